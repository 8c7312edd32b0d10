/*
 * Hands out MetalTextureRecord slots from a chain of fixed 255-slot blocks, so records avoid the
 * general allocator. Every block keeps an intrusive free list threaded through the first byte of
 * its free slots. Allocate and Free push and pop that list under the pool mutex. Blocks are only
 * ever appended and are released all together by the destructor. A single process-wide pool is
 * created and destroyed through the runtime init/cleanup registration.
 */
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

// A free slot's first byte holds the index of the next free slot; the
// block's tail holds the chain link, the first free index and the count.
struct MetalTextureRecordPool::Block
{
    MetalTextureRecord slots[kSlotsPerBlock];
    Block* next;
    uint8_t firstFree;
    uint8_t freeCount;
};

namespace
{
// Set only by CreateMetalTextureRecordPool and cleared by DestroyMetalTextureRecordPool.
MetalTextureRecordPool* s_Pool = nullptr;

void InitPool(void*)
{
    CreateMetalTextureRecordPool();
}

void CleanupPool(void*)
{
    DestroyMetalTextureRecordPool();
}

// Runs InitPool at runtime initialization and CleanupPool at cleanup.
RegisterRuntimeInitializeAndCleanup s_PoolRegistration(InitPool, CleanupPool);
}

// Blocks are freed raw; records are never destroyed one by one, and anything still handed out
// becomes dangling.
MetalTextureRecordPool::~MetalTextureRecordPool()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        MIRUX_FREE(kMemGfxDevice, block);
        block = next;
    }
}

// The last block served is tried first. Otherwise the chain is scanned for the first block with a
// free slot, and `last` tracks the tail so that a new block can be appended.
MetalTextureRecord* MetalTextureRecordPool::Allocate()
{
    Mutex::AutoLock lock(m_Mutex);
    Block* block = m_LastServed != nullptr && m_LastServed->freeCount != 0 ? m_LastServed : nullptr;
    Block* last = nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
    {
        if (b->freeCount != 0)
            block = b;
        last = b;
    }
    if (block == nullptr)
    {
        block = static_cast<Block*>(MIRUX_MALLOC(kMemGfxDevice, sizeof(Block)));
        if (block == nullptr)
            return nullptr;
        // Slot i points at i + 1, giving the list 0, 1, ... 254. The last slot's link of 255 is
        // never followed, because freeCount reaches 0 first.
        for (int i = 0; i < kSlotsPerBlock; ++i)
            *reinterpret_cast<uint8_t*>(&block->slots[i]) = uint8_t(i + 1);
        block->next = nullptr;
        block->firstFree = 0;
        block->freeCount = kSlotsPerBlock;
        if (last != nullptr)
            last->next = block;
        else
            m_First = block;
    }
    // Pops the head: the slot's first byte names the next free index. It has to be read before the
    // memset below erases it.
    MetalTextureRecord* record = &block->slots[block->firstFree];
    block->firstFree = *reinterpret_cast<uint8_t*>(record);
    --block->freeCount;
    m_LastServed = block;
    std::memset(static_cast<void*>(record), 0, sizeof(MetalTextureRecord));
    return record;
}

// Pushes the slot onto its block's list. Freeing slot 0 while firstFree is 2, for example, stores
// 2 in slot 0 and makes 0 the head.
void MetalTextureRecordPool::Free(MetalTextureRecord* record)
{
    if (record == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    Block* block = FindBlock(record);
    if (block == nullptr)
    {
        // A pointer outside every block is logged and left alone.
        ErrorString("Metal: a texture record that the pool did not hand out was given back");
        return;
    }
    *reinterpret_cast<uint8_t*>(record) = block->firstFree;
    block->firstFree = uint8_t(record - block->slots);
    ++block->freeCount;
}

// Linear over the chain; a record belongs to the block whose slot range contains its address. The
// caller holds the mutex.
MetalTextureRecordPool::Block* MetalTextureRecordPool::FindBlock(const MetalTextureRecord* record) const
{
    for (Block* block = m_First; block != nullptr; block = block->next)
        if (record >= block->slots && record < block->slots + kSlotsPerBlock)
            return block;
    return nullptr;
}

size_t MetalTextureRecordPool::GetBlockCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t MetalTextureRecordPool::GetUsedCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t used = 0;
    for (Block* block = m_First; block != nullptr; block = block->next)
        used += kSlotsPerBlock - block->freeCount;
    return used;
}

MetalTextureRecordPool* GetMetalTextureRecordPool()
{
    return s_Pool;
}

// Repeated creates keep the first pool.
void CreateMetalTextureRecordPool()
{
    if (s_Pool == nullptr)
        s_Pool = MIRUX_NEW(MetalTextureRecordPool, kMemGfxDevice)();
}

void DestroyMetalTextureRecordPool()
{
    if (s_Pool != nullptr)
        MIRUX_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}
