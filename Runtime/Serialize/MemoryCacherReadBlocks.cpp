/*
 * Reads a length-limited stream spread over separately allocated blocks of equal size, each found
 * by number in a pointer table. Range reads go through a generic block walk. For each block the
 * range touches, the walk acquires it, copies its overlap with the range and releases it. The walk
 * uses only the block size and acquire/release, so it serves any CacheReaderBase.
 */
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, int64_t length, uint64_t blockSize)
    : m_Blocks(blocks)
    , m_Length(length < 0 ? 0 : length)
    , m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::ReadRange(void* destination, uint64_t position, uint64_t size)
{
    ReadRangeThroughBlocks(*this, destination, position, size);
}

void MemoryCacherReadBlocks::AcquireBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    *start = nullptr;
    *end = nullptr;
    const uint64_t length = uint64_t(m_Length);
    // Checked by division first so that block × block size cannot wrap.
    if (block < 0 || m_Blocks == nullptr || m_BlockSize == 0 || uint64_t(block) > length / m_BlockSize)
        return;
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    // The division check still passes the block that starts exactly at the length. For example,
    // block 3 of a 768-byte source with 256-byte blocks passes because 3 ≤ 768/256, and it is
    // refused here.
    if (offset >= length)
        return;
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, length - offset);
}

void* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    // A source without a table or with no bytes gives null.
    return m_Blocks != nullptr && m_Length > 0 ? m_Blocks[0] : nullptr;
}

void MemoryCacherReadBlocks::ReadRangeThroughBlocks(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size)
{
    const uint64_t blockSize = cacher.GetBlockSize();
    if (blockSize == 0 || size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // end saturates at the largest uint64_t instead of wrapping, so a size reaching past the top
    // still yields a sensible last block.
    const uint64_t end = size > std::numeric_limits<uint64_t>::max() - position ? std::numeric_limits<uint64_t>::max() : position + size;
    const uint64_t maxBlock = uint64_t(std::numeric_limits<int32_t>::max());
    const uint64_t first = position / blockSize;
    // Block numbers are capped at the int32_t limit because AcquireBlock takes an int32_t.
    const uint64_t last = std::min((end - 1) / blockSize, maxBlock);
    for (uint64_t block = first; block <= last; block++)
    {
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        cacher.AcquireBlock(int32_t(block), &start, &stop);
        if (start != nullptr && stop > start)
        {
            // Example with a block size of 256: position 300 and size 100 touch only block 1
            // (bytes 256 to 512). Then from is 300 and to is 400, so 100 bytes are copied from
            // offset 44 of the block to offset 0 of destination.
            const uint64_t blockBegin = block * blockSize;
            const uint64_t from = std::max(position, blockBegin);
            const uint64_t to = std::min(end, blockBegin + uint64_t(stop - start));
            if (from < to)
                memcpy(out + (from - position), start + (from - blockBegin), size_t(to - from));
        }
        // Every acquired block is released, including one that came back empty.
        cacher.ReleaseBlock(int32_t(block));
    }
}
