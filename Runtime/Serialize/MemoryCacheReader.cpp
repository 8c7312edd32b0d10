/*
 * Serves reads from a borrowed byte array, either copied out by range or handed out in place as
 * 256-byte blocks. A lock count goes up on each block acquire and down on each release.
 */
#include "Runtime/Serialize/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

MemoryCacheReader::MemoryCacheReader(dynamic_array<uint8_t>& bytes)
    : m_Bytes(bytes)
    , m_LockCount(0)
{
}

void MemoryCacheReader::ReadRange(void* destination, uint64_t position, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t length = m_Bytes.size();
    // available is 0 when position is at or past the end. For example, position 300 in a 256-byte
    // array copies nothing and zero-fills all of size.
    const uint64_t available = position < length ? length - position : 0;
    const uint64_t copied = std::min(size, available);
    if (copied > 0)
        memcpy(out, m_Bytes.data() + position, size_t(copied));
    if (size > copied)
        memset(out + copied, 0, size_t(size - copied));
}

void MemoryCacheReader::AcquireBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // The count rises even when the block is refused below, so every acquire still needs its
    // ReleaseBlock, whatever pointers come back.
    m_LockCount++;
    *start = nullptr;
    *end = nullptr;
    if (block < 0)
        return;
    // The last block may be short: block 2 of a 600-byte array starts at 512 and ends at 600,
    // which is 88 bytes rather than 256.
    const uint64_t offset = uint64_t(block) * kBlockSize;
    const uint64_t length = m_Bytes.size();
    if (offset >= length)
        return;
    *start = m_Bytes.data() + offset;
    *end = *start + std::min<uint64_t>(kBlockSize, length - offset);
}

void MemoryCacheReader::ReleaseBlock(int32_t)
{
    m_LockCount--;
}
