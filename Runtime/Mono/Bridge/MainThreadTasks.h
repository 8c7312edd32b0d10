// Pending main-thread items: work a producer on any thread finishes on the
// main thread. A producer links an item carrying a reference-counted
// payload; once it marks the item ready (and not blocked), the player-loop
// step completes it: sets its done flag, unlinks it and drops the list's
// reference. The last reference frees the item and releases the payload's
// two references.
//
// Threading: one process-wide recursive mutex guards the list and every
// item's count; the done, ready and blocked flags are read under it.
// The list exists between the runtime initialisation and its clean-up.
//
//   PendingMainThreadItem* item = NewPendingMainThreadItem("Upload", payload);   // payload holds 2 refs for it
//   LinkPendingMainThreadItem(item);
//   ... item->ready = 1;              // from the producer, under the mutex
//   RunMainThreadTasks();             // the player loop
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class PendingItemPayload : public ThreadSharedObject<PendingItemPayload>
{
public:
    explicit PendingItemPayload(MemLabelIdentifier label) : ThreadSharedObject<PendingItemPayload>(label) {}
    virtual ~PendingItemPayload() {}
};

struct PendingMainThreadItem
{
    PendingMainThreadItem* previous;
    PendingMainThreadItem* next;
    int32_t refCount;
    uint8_t done;
    uint8_t ready;
    uint8_t blocked;
    core::string name;
    PendingItemPayload* payload;
};

Mutex& GetPendingMainThreadItemsMutex();
// An unlinked item with one reference (the list's, once linked); it takes
// over two references of the payload. Freed with the label File.
PendingMainThreadItem* NewPendingMainThreadItem(const char* name, PendingItemPayload* payload);
// False (and nothing linked) outside the runtime's lifetime.
bool LinkPendingMainThreadItem(PendingMainThreadItem* item);
void RetainPendingMainThreadItem(PendingMainThreadItem* item);
void ReleasePendingMainThreadItem(PendingMainThreadItem* item);
// Completes every linked item that is ready, not blocked and has a payload.
void RunMainThreadTasks();
size_t GetPendingMainThreadItemCount();

// Runs `release(data)` on the main thread: at once when called there,
// otherwise as a ready item the next RunMainThreadTasks completes (script
// finalisers call this from the runtime's own thread). Outside the
// runtime's lifetime there is no main-thread list, and it runs at once.
void RunReleaseOnMainThread(const char* name, void (*release)(void*), void* data);

// The runtime-initialise and clean-up callbacks; the clean-up drops the
// list's reference of every item left.
void InitializePendingMainThreadItems(void* = nullptr);
void CleanupPendingMainThreadItems(void* = nullptr);
