/*
 * Implements the three allocators. MotionAllocator forwards to the labelled heap, while the other
 * two are bump allocators: each rounds a cursor up to the alignment and moves it past the request.
 * A request is refused if its end would pass the region or block limit or wrap the address space.
 * ChainedAllocator starts a new tail block when the current one is too small, and Reset frees the
 * whole chain.
 */
#include "Modules/Animation/motion/MotionAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace motion
{
namespace memory
{
void* MotionAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    return MallocWithLabel(size_t(size), size_t(alignment), m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void MotionAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, m_Label);
}

namespace
{
uintptr_t MotionAlignUp(uintptr_t address, uint64_t alignment)
{
    // Alignment 0 is treated as 1. For example, address 3 with alignment 8 gives mask 7, and (3 +
    // 7) & ~7 is 8.
    const uintptr_t mask = uintptr_t(alignment == 0 ? 1 : alignment) - 1;
    return (address + mask) & ~mask;
}

// End of [start, start + size) unless it wraps around the address space.
bool MotionFits(uintptr_t start, uint64_t size, uintptr_t limit)
{
    return start <= limit && size <= uint64_t(limit - start);
}
}

void* InPlaceAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    const uintptr_t aligned = MotionAlignUp(m_Cursor, alignment);
    // aligned < m_Cursor catches rounding that wrapped past the top of the address space.
    if (aligned < m_Cursor || !MotionFits(aligned, size, m_Base + m_Capacity))
        return nullptr;
    m_Cursor = aligned + size;
    return reinterpret_cast<void*>(aligned);
}

void* ChainedAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    if (m_Tail != nullptr)
    {
        const uintptr_t aligned = MotionAlignUp(m_Cursor, alignment);
        if (aligned >= m_Cursor && MotionFits(aligned, size, m_Tail->dataStart + m_Tail->capacity))
        {
            m_Cursor = aligned + size;
            return reinterpret_cast<void*>(aligned);
        }
    }

    // An oversized request gets a block of exactly its size; whatever room the old tail still had
    // is not used again.
    Block* block = AppendBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
    if (block == nullptr)
        return nullptr;
    // AppendBlock already aligned dataStart for this request, so no further rounding is needed.
    m_Cursor = block->dataStart + size;
    return reinterpret_cast<void*>(block->dataStart);
}

ChainedAllocator::Block* ChainedAllocator::AppendBlock(uint64_t capacity, uint64_t alignment)
{
    // alignment - 1 spare bytes let dataStart be rounded up past the header without eating into
    // capacity.
    const uint64_t padding = alignment > 1 ? alignment - 1 : 0;
    // Rejects capacities whose total size would overflow, leaving the chain unchanged.
    if (capacity > UINT64_MAX - sizeof(Block) - padding)
        return nullptr;
    void* memory = MallocWithLabel(size_t(sizeof(Block) + padding + capacity), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = MotionAlignUp(reinterpret_cast<uintptr_t>(block + 1), alignment);
    block->capacity = capacity;
    if (m_Tail != nullptr)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Cursor = block->dataStart;
    return block;
}

void ChainedAllocator::Reserve(uint64_t size)
{
    if (size == 0 || size > UINT64_MAX - 15)
        return;
    // Rounds up to a multiple of 16; for example, 100 becomes 112.
    AppendBlock((size + 15) & ~uint64_t(15), 16);
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_Head; block != nullptr;)
    {
        Block* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Cursor = 0;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}
}
}
