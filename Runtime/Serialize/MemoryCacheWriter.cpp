/*
 * Backs a cached writer with a borrowed byte array. Blocks are handed out by growing the array in
 * whole zeroed blocks, and FinishWriting trims the array to the written length, moving owned
 * storage into an exact-size allocation.
 */
#include "Runtime/Serialize/MemoryCacheWriter.h"

MemoryCacheWriter::MemoryCacheWriter(dynamic_array<uint8_t>& bytes)
    : m_Bytes(bytes)
    , m_LockCount(0)
{
}

bool MemoryCacheWriter::FinishWriting(uint64_t size)
{
    m_Bytes.resize_initialized(size_t(size), 0);
    // A resize that fell short of size fails the finish.
    if (m_Bytes.size() != size)
        return false;
    // Borrowed storage, and storage whose capacity already equals the size, are kept as they are.
    if (!m_Bytes.owns_data() || m_Bytes.capacity() == m_Bytes.size())
        return true;
    if (m_Bytes.empty())
    {
        m_Bytes.clear_dealloc();
        return true;
    }
    // An empty array given exactly this many bytes reserves exactly that.
    dynamic_array<uint8_t> exact(m_Bytes.get_memory_label());
    exact.assign(m_Bytes.begin(), m_Bytes.end());
    if (exact.size() != m_Bytes.size())
        return false;
    // The swap gives the caller's array the exact-size storage; the larger old storage leaves with
    // exact when it goes out of scope.
    m_Bytes.swap(exact);
    return true;
}

void MemoryCacheWriter::AcquireBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    m_LockCount++;
    *start = nullptr;
    *end = nullptr;
    if (block < 0)
        return;
    // Block 3 needs (3+1)×256 = 1024 bytes. The array always covers the whole block even if
    // writing stops partway, and FinishWriting later trims the unused tail.
    const size_t needed = (size_t(block) + 1) * kBlockSize;
    if (m_Bytes.size() < needed)
        m_Bytes.resize_initialized(needed, 0);
    // The array logged why it could not grow.
    if (m_Bytes.size() < needed)
        return;
    *start = m_Bytes.data() + size_t(block) * kBlockSize;
    *end = *start + kBlockSize;
}

void MemoryCacheWriter::ReleaseBlock(int32_t)
{
    m_LockCount--;
}
