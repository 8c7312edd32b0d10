/*
 * Holds one shared queue of SendMessage requests behind a mutex and delivers them later, on the
 * main thread. Delivery first swaps all pending requests out of the queue. For each request it
 * finds the target object by path and converts the request's argument into a script value: a boxed
 * int or float, a string, or an object array built recursively for lists. It then calls
 * SendMessage and finally frees the request's owned strings and argument tree.
 */
#include "Runtime/Mono/Components/QueuedSendMessage.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Components/SendMessage.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Lists nested deeper than this become null elements rather than recursing further.
const int kMaxArgumentDepth = 10;
int s_ArgumentDepth = 0;

// Copies the raw value bytes into the new box's unboxed storage; with no class, or when allocation
// fails, the result is null.
ScriptingObject* NewBoxed(ScriptingClass* klass, const void* value, size_t size)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObject* boxed = ScriptingObjectNew(klass);
    if (boxed != nullptr)
        std::memcpy(ScriptingObjectUnbox(boxed), value, size);
    return boxed;
}
}

QueuedSendMessageQueue& GetQueuedSendMessageQueue()
{
    // Never destroyed: producers may still reach it while statics go.
    static QueuedSendMessageQueue* s_Queue = new QueuedSendMessageQueue();
    return *s_Queue;
}

ScriptingObject* QueuedMessageArgumentToScripting(const QueuedMessageArgument& argument)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager there are no common classes to box into, so every argument converts to
    // null.
    if (manager == nullptr)
        return nullptr;
    const CommonScriptingClasses& classes = manager->GetCommonClasses();
    switch (argument.type)
    {
    case QueuedMessageArgument::kInteger:
        return NewBoxed(classes.int32, &argument.integer, sizeof(argument.integer));
    case QueuedMessageArgument::kFloat:
        return NewBoxed(classes.single, &argument.floatValue, sizeof(argument.floatValue));
    case QueuedMessageArgument::kText:
        // Uses the stored length instead of a terminator; a null text becomes an empty script
        // string.
        return reinterpret_cast<ScriptingObject*>(argument.text != nullptr
            ? ScriptingStringNewWithLength(argument.text, argument.textLength) : ScriptingStringNew(""));
    case QueuedMessageArgument::kList:
    {
        // Not thread-local: conversion runs on the main thread only.
        if (s_ArgumentDepth >= kMaxArgumentDepth)
            return nullptr;
        // A negative count is clamped to 0, which gives an empty array.
        const uint32_t count = argument.listCount > 0 ? uint32_t(argument.listCount) : 0u;
        ScriptingArray* array = ScriptingArrayNew(classes.systemObject, sizeof(void*), count);
        if (array == nullptr)
            return nullptr;
        ++s_ArgumentDepth;
        // With a null list but a positive count, the array keeps all count elements null. Each
        // child is converted one level deeper, so a child list reached at depth 10 becomes a null
        // element.
        for (uint32_t i = 0; i < count && argument.list != nullptr; ++i)
            ScriptingArraySetObjectElement(array, i, QueuedMessageArgumentToScripting(argument.list[i]));
        --s_ArgumentDepth;
        return reinterpret_cast<ScriptingObject*>(array);
    }
    default:
        return nullptr;
    }
}

// Frees the text and then the list's children depth-first before the list array itself; the
// pointers are nulled, so a second call frees nothing.
void FreeQueuedMessageArgument(QueuedMessageArgument& argument)
{
    delete[] argument.text;
    argument.text = nullptr;
    if (argument.list != nullptr)
    {
        for (int32_t i = 0; i < argument.listCount; ++i)
            FreeQueuedMessageArgument(argument.list[i]);
        delete[] argument.list;
        argument.list = nullptr;
    }
}

void DeliverQueuedSendMessages(QueuedSendMessageQueue& queue)
{
    // Taken out under the lock and delivered outside it: receivers run
    // script code that may queue again or wait on a producer holding the lock.
    std::vector<QueuedSendMessageRequest> requests;
    {
        Mutex::AutoLock lock(queue.mutex);
        requests.swap(queue.requests);
    }
    for (QueuedSendMessageRequest& request : requests)
    {
        // Null names are treated as empty strings, both for the lookup and for the console
        // message.
        const char* objectName = request.objectName != nullptr ? request.objectName : "";
        const char* methodName = request.methodName != nullptr ? request.methodName : "";
        Transform* transform = FindGameObjectByPath(objectName);
        // A missing object and a missing receiver are each logged and do not stop the remaining
        // requests.
        if (transform == nullptr)
            ConsolePrint("SendMessage: object %s not found!\n", objectName);
        else if (!SendMessage(transform->GetGameObject(), methodName, QueuedMessageArgumentToScripting(request.argument)))
            ConsolePrint("SendMessage: object %s does not have receiver for function %s!\n", objectName, methodName);
    }
    // Freeing waits until every request has been delivered; each request owns its name strings and
    // its argument tree.
    for (size_t i = requests.size(); i-- > 0;)
    {
        delete[] requests[i].objectName;
        delete[] requests[i].methodName;
        FreeQueuedMessageArgument(requests[i].argument);
    }
}
