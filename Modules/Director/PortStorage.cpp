/*
 * Implements the port storage pool. Each size class has a lock-free free stack and a relaxed free
 * count; Acquire pops from the stack or allocates anew, Release pushes back, and Grow moves ports
 * to the next class up. A fresh allocation marks the pool as needing a refill, which Refill acts
 * on once by allocating created × refillFactor storages for each used class whose free list is
 * empty. Shutdown frees only what sits on the free lists.
 */
#include "Modules/Director/PortStorage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
// Indexed by size class; what gets pushed is the AtomicNode at the start of each PortStorage.
AtomicStack g_PortFreeLists[kPortStorageClassCount];
// Kept beside each stack because the stack gives no count; it is updated after the push or pop, so
// it can lag the stack briefly.
std::atomic<int32_t> g_PortFreeCounts[kPortStorageClassCount];

// The arrays reserve CapacityOfClass; for example, class 2 gives 4 << 2 = 16 ports per array.
PortStorage* NewStorage(int sizeClass)
{
    PortStorage* storage = MIRUX_NEW(PortStorage, kMemDirector);
    storage->link.Link(nullptr);
    storage->sizeClass = sizeClass;
    storage->inputs.reserve(size_t(PortStorage::CapacityOfClass(sizeClass)));
    storage->outputs.reserve(size_t(PortStorage::CapacityOfClass(sizeClass)));
    return storage;
}

void PushFree(PortStorage* storage)
{
    g_PortFreeLists[storage->sizeClass].Push(&storage->link);
    g_PortFreeCounts[storage->sizeClass].fetch_add(1, std::memory_order_relaxed);
}

PortStorage* PopFree(int sizeClass)
{
    AtomicNode* link = g_PortFreeLists[sizeClass].Pop();
    if (link == nullptr)
        return nullptr;
    g_PortFreeCounts[sizeClass].fetch_sub(1, std::memory_order_relaxed);
    // This works because link is PortStorage's first member, so a node's address is its storage's
    // address.
    return reinterpret_cast<PortStorage*>(link);
}
}

PortStoragePool& PortStoragePool::Get()
{
    static PortStoragePool pool;
    return pool;
}

PortStorage* PortStorage::Acquire(int sizeClass)
{
    PortStoragePool& pool = PortStoragePool::Get();
    PortStorage* storage = PopFree(sizeClass);
    if (storage != nullptr)
    {
        // A recycled storage counts as in use but not as newly created.
        pool.inUse[sizeClass].fetch_add(1);
    }
    else
    {
        storage = NewStorage(sizeClass);
        pool.created[sizeClass].fetch_add(1);
        pool.inUse[sizeClass].fetch_add(1);
        // Stores 1 whatever the flag held, so the next Refill tops up the classes that ran dry.
        int32_t expected = pool.refillNeeded.load();
        while (!pool.refillNeeded.compare_exchange_weak(expected, 1))
        {
        }
    }
    // Recycled storages still hold their old ports; this sets the sizes to 0 and leaves the
    // capacity untouched.
    storage->inputs.resize_uninitialized(0);
    storage->outputs.resize_uninitialized(0);
    return storage;
}

PortStorage* PortStorage::Grow(PortStorage* storage)
{
    // The last class (64 ports) has no bigger pool, so its arrays double in place, for example
    // from 64 to 128.
    if (storage->sizeClass >= kPortStorageLastClass)
    {
        storage->inputs.reserve(storage->inputs.capacity() * 2);
        storage->outputs.reserve(storage->outputs.capacity() * 2);
        return storage;
    }
    PortStorage* grown = Acquire(storage->sizeClass + 1);
    // The live ports are copied before the old storage is released, because once released it may
    // be handed out again.
    grown->inputs.assign(storage->inputs.begin(), storage->inputs.end());
    grown->outputs.assign(storage->outputs.begin(), storage->outputs.end());
    Release(storage);
    return grown;
}

void PortStorage::Release(PortStorage* storage)
{
    PortStoragePool::Get().inUse[storage->sizeClass].fetch_sub(1);
    PushFree(storage);
}

void PortStoragePool::Reset()
{
    refillFactor = 1.0f;
    refillNeeded.store(0);
    for (int i = 0; i < kPortStorageClassCount; i++)
    {
        created[i].store(0);
        inUse[i].store(0);
    }
}

void PortStoragePool::Refill()
{
    if (refillNeeded.load() == 0)
        return;
    for (int sizeClass = 0; sizeClass < kPortStorageClassCount; sizeClass++)
    {
        // everCreated includes earlier refills; for example, with 3 created and a factor of 1.0, 3
        // are pushed and created becomes 6.
        const int32_t everCreated = created[sizeClass].load();
        if (everCreated <= 0 || !g_PortFreeLists[sizeClass].IsEmpty())
            continue;
        const int count = int(float(everCreated) * refillFactor);
        for (int i = 0; i < count; i++)
            PushFree(NewStorage(sizeClass));
        created[sizeClass].fetch_add(count);
    }
    refillNeeded.store(0);
}

void PortStoragePool::Shutdown()
{
    for (int sizeClass = 0; sizeClass < kPortStorageClassCount; sizeClass++)
    {
        while (PortStorage* storage = PopFree(sizeClass))
            MIRUX_DELETE(storage, kMemDirector);
    }
}

int PortStoragePool::CountFree(int sizeClass) const
{
    return g_PortFreeCounts[sizeClass].load(std::memory_order_relaxed);
}
