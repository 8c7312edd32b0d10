/*
 * Keeps written data in separately allocated 16-byte-aligned blocks whose pointers sit in
 * m_Blocks. Every change to the block count goes through ResizeBlocks, which frees the blocks past
 * the new count or allocates new ones up to it. AcquireBlock grows the list as the writer's cursor
 * moves forward, FinishWriting sets it to the length's blocks, and the destructor frees them all.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelIdentifier label)
    : m_Length(0)
    , m_LockCount(0)
    , m_MemLabel(label)
    , m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

bool BlockMemoryCacheWriter::FinishWriting(uint64_t size)
{
    m_Length = size;
    // One block more than the full blocks, also when size is a multiple of
    // the block size: the block the writer's cursor moved on to.
    return ResizeBlocks(size_t(size / kBlockSize) + 1);
}

void BlockMemoryCacheWriter::AcquireBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    m_LockCount++;
    *start = nullptr;
    *end = nullptr;
    // A negative index hands out the empty range. Otherwise the list only grows: block 3 with 2
    // blocks held allocates blocks 2 and 3, while block 0 with 5 held keeps all 5. The lock count
    // rises even on failure, so each call still needs a ReleaseBlock.
    if (block < 0 || !ResizeBlocks(std::max(size_t(block) + 1, m_Blocks.size())))
        return;
    *start = m_Blocks[size_t(block)];
    *end = *start + kBlockSize;
}

void BlockMemoryCacheWriter::ReleaseBlock(int32_t)
{
    m_LockCount--;
}

bool BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); i++)
        MIRUX_FREE(m_MemLabel, m_Blocks[i]);
    if (count <= m_Blocks.size())
    {
        m_Blocks.resize_uninitialized(count);
        return true;
    }
    // Doubling keeps growth by one block at a time amortized; the second test catches a reserve
    // that still falls short of count.
    if (m_Blocks.capacity() < count)
        m_Blocks.reserve(std::max(m_Blocks.capacity() * 2, count));
    if (m_Blocks.capacity() < count)
        return false;
    while (m_Blocks.size() < count)
    {
        uint8_t* block = static_cast<uint8_t*>(MIRUX_MALLOC_ALIGNED(m_MemLabel, kBlockSize, 16));
        // Blocks appended before a failed allocation stay in the list and are freed by a later
        // ResizeBlocks.
        if (block == nullptr)
            return false;
        m_Blocks.push_back(block);
    }
    return true;
}
