/*
 * Keeps pending main-thread items in a circular doubly linked list around a heap sentinel that
 * exists only between the runtime's initialise and clean-up callbacks. Producers create items,
 * link them at the tail and set their flags; RunMainThreadTasks walks the list from the sentinel
 * and completes the ready ones. A release that drops an item's count to zero unlinks it, releases
 * its payload twice and frees it. The mutex must be recursive, because completion and clean-up
 * call ReleasePendingMainThreadItem while already holding it.
 */
#include "Runtime/Mono/Bridge/MainThreadTasks.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// The circular list's sentinel; null outside the runtime's lifetime.
PendingMainThreadItem* s_PendingHead = nullptr;

RegisterRuntimeInitializeAndCleanup s_PendingItemsRegistration(&InitializePendingMainThreadItems, &CleanupPendingMainThreadItems);

// The release runs where the payload's last reference goes.
class ReleaseCallPayload : public PendingItemPayload
{
public:
    ReleaseCallPayload(void (*release)(void*), void* data) : PendingItemPayload(kMemMono), m_Release(release), m_Data(data) {}
    ~ReleaseCallPayload() override { m_Release(m_Data); }

private:
    void (*m_Release)(void*);
    void* m_Data;
};

// A null next marks an item that is not in the list, so a second unlink, as RunMainThreadTasks
// causes through the release it calls, does nothing.
void Unlink(PendingMainThreadItem* item)
{
    if (item->next == nullptr)
        return;
    item->previous->next = item->next;
    item->next->previous = item->previous;
    item->previous = nullptr;
    item->next = nullptr;
}
}

Mutex& GetPendingMainThreadItemsMutex()
{
    // Never destroyed: producers may still release items while statics go.
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

PendingMainThreadItem* NewPendingMainThreadItem(const char* name, PendingItemPayload* payload)
{
    PendingMainThreadItem* item = MIRUX_NEW(PendingMainThreadItem, kMemFile)();
    item->previous = nullptr;
    item->next = nullptr;
    item->refCount = 1;
    item->done = 0;
    item->ready = 0;
    item->blocked = 0;
    item->name = name != nullptr ? name : "";
    item->payload = payload;
    return item;
}

// Inserts before the sentinel, at the tail: with an empty list both links of the item point to the
// sentinel and both of the sentinel's point to the item. An item whose next is set, being linked
// already, is refused.
bool LinkPendingMainThreadItem(PendingMainThreadItem* item)
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    if (s_PendingHead == nullptr || item == nullptr || item->next != nullptr)
        return false;
    item->previous = s_PendingHead->previous;
    item->next = s_PendingHead;
    s_PendingHead->previous->next = item;
    s_PendingHead->previous = item;
    return true;
}

void RetainPendingMainThreadItem(PendingMainThreadItem* item)
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    ++item->refCount;
}

// Example: a new item has count 1; a producer's retain makes 2; completion drops it to 1 and the
// item stays alive but unlinked; the producer's release then frees it.
void ReleasePendingMainThreadItem(PendingMainThreadItem* item)
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    if (--item->refCount > 0)
        return;
    Unlink(item);
    if (item->payload != nullptr)
    {
        item->payload->Release();
        item->payload->Release();
    }
    MIRUX_DELETE(item, kMemFile);
}

void RunMainThreadTasks()
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    if (s_PendingHead == nullptr)
        return;
    // next is read first because Unlink clears the item's links and the release may free it.
    for (PendingMainThreadItem* item = s_PendingHead->next; item != s_PendingHead;)
    {
        PendingMainThreadItem* next = item->next;
        if (item->blocked == 0 && item->payload != nullptr && item->ready != 0)
        {
            item->done = 1;
            Unlink(item);
            ReleasePendingMainThreadItem(item);
        }
        item = next;
    }
}

size_t GetPendingMainThreadItemCount()
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    size_t count = 0;
    if (s_PendingHead != nullptr)
        for (PendingMainThreadItem* item = s_PendingHead->next; item != s_PendingHead; item = item->next)
            ++count;
    return count;
}

void InitializePendingMainThreadItems(void*)
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    if (s_PendingHead != nullptr)
        return;
    s_PendingHead = MIRUX_NEW(PendingMainThreadItem, kMemFile)();
    s_PendingHead->previous = s_PendingHead;
    s_PendingHead->next = s_PendingHead;
    s_PendingHead->refCount = 1;
    s_PendingHead->payload = nullptr;
}

void CleanupPendingMainThreadItems(void*)
{
    Mutex::AutoLock lock(GetPendingMainThreadItemsMutex());
    PendingMainThreadItem* head = s_PendingHead;
    if (head == nullptr)
        return;
    // Nulling the head before any release makes a link attempted from a payload destructor return
    // false instead of entering the list being emptied.
    s_PendingHead = nullptr;
    // Taken out whole first: a release may reach code that links again.
    while (head->next != head)
    {
        PendingMainThreadItem* item = head->next;
        Unlink(item);
        ReleasePendingMainThreadItem(item);
    }
    MIRUX_DELETE(head, kMemFile);
}

void RunReleaseOnMainThread(const char* name, void (*release)(void*), void* data)
{
    if (CurrentThread::IsMainThread())
    {
        release(data);
        return;
    }
    ReleaseCallPayload* payload = MIRUX_NEW(ReleaseCallPayload, kMemMono)(release, data);
    // The item's final release drops two payload references, so one more is added here.
    payload->AddRef();
    PendingMainThreadItem* item = NewPendingMainThreadItem(name, payload);
    item->ready = 1;
    // An unlinked item's last release frees the payload, which runs the call here.
    if (!LinkPendingMainThreadItem(item))
        ReleasePendingMainThreadItem(item);
}
