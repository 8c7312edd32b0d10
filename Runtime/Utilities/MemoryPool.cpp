/*
 * Serves fixed-size blocks from bubbles obtained from the memory manager. The constructor only
 * fixes the sizes. The first Allocate with an empty free list calls AllocNewBubble, which links
 * every block of the new bubble into the free list. Allocate and Deallocate then pop and push the
 * head of that list. Bubble pointers are kept in bubbles so that DeallocateAll and the destructor
 * can free them. MemoryPoolList owns the pools added to it and deletes them when it is destroyed.
 */
#include "Runtime/Utilities/MemoryPool.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The largest multiple of the bubble granularity a 32-bit size can hold.
const uint64_t kMemoryPoolMaxBubbleSize = 0xFFFFF000u;

StaticInstance<MemoryPoolList> s_MemoryPoolList(kMemPoolAlloc, 16, "MemoryPoolList", "", kStaticInstanceCreateOnInitialize, 0);

// Blocks need not be pointer-aligned (any block size of 8 or more is
// allowed), so the link is copied rather than dereferenced.
void* ReadMemoryPoolLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

void WriteMemoryPoolLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}
}

MemoryPool::MemoryPool(MemLabelIdentifier poolLabel, bool, const char*, uint32_t requestedBlockSize, uint32_t requestedBubbleSize, uint32_t poolAlignment)
    : blockSize(requestedBlockSize < uint32_t(kMinBlockSize) ? uint32_t(kMinBlockSize) : requestedBlockSize)
    , bubbleSize(0)
    , blocksPerBubble(0)
    , bubbles(poolLabel)
    , freeList(nullptr)
    , allowGrow(true)
    , alignment(poolAlignment)
    , label(poolLabel)
{
    // A bubble smaller than one block would be carved past its end.
    const uint64_t wanted = requestedBubbleSize > blockSize ? requestedBubbleSize : blockSize;
    // Rounds up in 64 bits so a 32-bit request cannot overflow. Block 24 with bubble 4097 gives
    // 8192 bytes and 341 blocks; block 5000 with bubble 4096 gives 8192 bytes and 1 block.
    const uint64_t rounded = (wanted + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    if (rounded > kMemoryPoolMaxBubbleSize)
    {
        ErrorString(FormatString("MemoryPool: block size %u with bubble size %u does not fit a bubble; the pool will refuse every request.",
            requestedBlockSize, requestedBubbleSize).c_str());
        // bubbleSize and blocksPerBubble stay 0, so AllocNewBubble returns at once and every
        // request gives null.
        return;
    }
    bubbleSize = uint32_t(rounded);
    blocksPerBubble = bubbleSize / blockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
    bubbles.clear_dealloc();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > blockSize)
    {
        ErrorString(FormatString("requested larger amount than block size! requested: %zu, blocksize: %u", size, blockSize).c_str());
        return nullptr;
    }
    if (freeList == nullptr)
        AllocNewBubble();
    if (freeList == nullptr)
        return nullptr;

    void* block = freeList;
    // The first bytes of the block hold the next free block, so reading them advances the head.
    freeList = ReadMemoryPoolLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteMemoryPoolLink(block, freeList);
    freeList = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : bubbles)
        FreeWithLabel(bubble, label);
    bubbles.clear();
    freeList = nullptr;
}

void MemoryPool::AllocNewBubble()
{
    // With growth off, or when the sizes did not fit, no bubble is added, and Allocate returns
    // null without logging an error.
    if (!allowGrow || blocksPerBubble == 0)
        return;

    char* bubble = static_cast<char*>(MallocWithLabel(bubbleSize, alignment, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    const size_t bubbleCount = bubbles.size();
    if (bubble != nullptr)
        bubbles.push_back(bubble);
    if (bubble == nullptr || bubbles.size() == bubbleCount)
    {
        // A bubble the pool cannot record could never be freed.
        FreeWithLabel(bubble, label);
        ErrorString("out of memory!");
        return;
    }

    // Links block k to block k + 1, so blocks leave in address order, and the last block links to
    // the old head. Blocks sit at multiples of blockSize from the bubble start, so they share the
    // bubble's alignment only when blockSize is a multiple of it.
    for (uint32_t k = 0; k + 1 < blocksPerBubble; ++k)
        WriteMemoryPoolLink(bubble + size_t(k) * blockSize, bubble + size_t(k + 1) * blockSize);
    WriteMemoryPoolLink(bubble + size_t(blocksPerBubble - 1) * blockSize, freeList);
    freeList = bubble;
}

MemoryPoolList::MemoryPoolList()
    : m_Pools(kMemPoolAlloc)
{
}

MemoryPoolList::~MemoryPoolList()
{
    for (MemoryPool* pool : m_Pools)
        MIRUX_DELETE(pool, kMemPoolAlloc);
}

void MemoryPoolList::Add(MemoryPool* pool)
{
    if (pool != nullptr)
        m_Pools.push_back(pool);
}

void RegisterMemoryPool(MemoryPool* pool)
{
    MemoryPoolList* list = s_MemoryPoolList.Get();
    if (list == nullptr)
    {
        ErrorString("RegisterMemoryPool: the pool list exists only between engine start-up and shut-down; the pool stays with its caller.");
        return;
    }
    list->Add(pool);
}
