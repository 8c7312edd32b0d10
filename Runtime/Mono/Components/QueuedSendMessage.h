// Queued messages: requests to send a message by name to a game object found
// by its name or "/" path, queued by code outside the main thread's script
// calls and delivered once per frame by the player loop. Undeliverable
// requests are reported on the console and dropped.
//
// An argument is an integer, a float, a text or a list of arguments; lists
// nest at most 10 levels deep when converted (deeper values arrive as null).
// Texts and lists are owned by the request and freed with delete[].
//
// Threading: requests may be added from any thread under the queue's mutex;
// delivery runs on the main thread and takes the requests out under the
// mutex, then delivers them outside it, so a receiver may queue again (its
// request waits for the next delivery).
//
//   QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
//   Mutex::AutoLock lock(queue.mutex);
//   queue.requests.push_back(request);
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

struct QueuedMessageArgument
{
    enum Type : int32_t
    {
        kInteger = 2,
        kFloat = 3,
        kText = 4,
        kList = 5,
    };

    // Any other value: no argument.
    int32_t type;
    int32_t integer;
    float floatValue;
    int32_t textLength;
    // UTF-8, textLength bytes (null counts as empty).
    char* text;
    int32_t listCount;
    QueuedMessageArgument* list;
};

struct QueuedSendMessageRequest
{
    // Zero-terminated, owned.
    char* objectName;
    char* methodName;
    QueuedMessageArgument argument;
};

struct QueuedSendMessageQueue
{
    Mutex mutex;
    std::vector<QueuedSendMessageRequest> requests;
};

// Created on first use; lives to the end of the process.
QueuedSendMessageQueue& GetQueuedSendMessageQueue();
// Delivers every queued request and empties the queue.
void DeliverQueuedSendMessages(QueuedSendMessageQueue& queue);
// The script value of the argument: a boxed Int32 or Single, a string, an
// object array, or null.
ScriptingObject* QueuedMessageArgumentToScripting(const QueuedMessageArgument& argument);
// Frees the argument's text and lists (not the argument itself).
void FreeQueuedMessageArgument(QueuedMessageArgument& argument);
