// Fixed-size blocks carved from larger "bubbles" (at least 4,096 bytes each),
// handed out and taken back in constant time: the memory manager is asked
// once per bubble, never per block. Free blocks form a list through their
// first 8 bytes. Bubbles are kept until DeallocateAll or the destructor.
//
// RegisterMemoryPool hands a pool to the process-wide pool list, which
// destroys it at engine shut-down.
//
// Threading: a pool takes no lock (the thread-safety flag is accepted and
// ignored); one thread at a time. The pool list is used on the main thread.
// Limits: a request larger than the block size is refused with an error; a
// block size or bubble size beyond 4,294,963,200 bytes makes a pool that
// refuses every request.
//
//   MemoryPool pool(kMemManager, false, "Events", 32, 4096, 16);
//   void* block = pool.Allocate();
//   pool.Deallocate(block);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class MemoryPool
{
public:
    enum { kBubbleGranularity = 4096, kMinBlockSize = 8 };

    // The block size is raised to 8 and the bubble size to a multiple of
    // 4,096 that holds at least one block. Allocates nothing.
    MemoryPool(MemLabelIdentifier label, bool threadSafe, const char* name, uint32_t blockSize, uint32_t bubbleSize, uint32_t alignment);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block of blockSize bytes.
    void* Allocate() { return Allocate(blockSize); }
    // Null with an error when size exceeds the block size; null when no
    // block is free and no bubble could be added.
    void* Allocate(size_t size);
    // Null is ignored. The block is not checked for belonging to the pool.
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    // While false the pool serves only blocks it already has.
    void SetAllowGrow(bool allow) { allowGrow = allow; }
    bool GetAllowGrow() const { return allowGrow; }

    uint32_t GetBlockSize() const { return blockSize; }
    uint32_t GetBubbleSize() const { return bubbleSize; }
    uint32_t GetBlocksPerBubble() const { return blocksPerBubble; }
    size_t GetBubbleCount() const { return bubbles.size(); }
    uint32_t GetAlignment() const { return alignment; }
    MemLabelIdentifier GetLabel() const { return label; }

private:
    void AllocNewBubble();

    uint32_t blockSize;
    uint32_t bubbleSize;
    uint32_t blocksPerBubble;
    dynamic_array<void*> bubbles;
    void* freeList;
    bool allowGrow;
    uint32_t alignment;
    MemLabelIdentifier label;
};

// The process-wide pool list: owns its pools, and destroys each with the label
// PoolAlloc when it is destroyed itself (at engine shut-down for the process
// list). Main thread.
class MemoryPoolList
{
public:
    MemoryPoolList();
    ~MemoryPoolList();

    MemoryPoolList(const MemoryPoolList&) = delete;
    MemoryPoolList& operator=(const MemoryPoolList&) = delete;

    // `pool` was created with MIRUX_NEW(MemoryPool, kMemPoolAlloc).
    void Add(MemoryPool* pool);
    size_t GetCount() const { return m_Pools.size(); }

private:
    dynamic_array<MemoryPool*> m_Pools;
};

// Hands the pool (created with MIRUX_NEW(MemoryPool, kMemPoolAlloc)) to the
// process-wide list. The list exists from the engine's start-up initialisation
// to its shut-down; outside that the pool is refused with an error and stays
// with the caller.
void RegisterMemoryPool(MemoryPool* pool);
