/*
 * Moves the write cursor through the blocks of a CacheWriterBase, holding one block at a time.
 * Every slow path funnels into UpdateWriteCache. It copies what fits, lets SetPosition release the
 * held block and acquire the next, then copies the remainder at the new block's start. A block the
 * sink cannot give sets m_Failed and nulls the pointers. The inline writes then see no room and
 * fall to the slow path, where the data is dropped; Finish reports false.
 */
#include "Runtime/Serialize/CachedWriter.h"

#include <algorithm>
#include <limits>

#include "Runtime/Logging/LogAssert.h"

CachedWriter::CachedWriter()
    : m_Cursor(nullptr)
    , m_BlockStart(nullptr)
    , m_BlockEnd(nullptr)
    , m_BlockIndex(-1)
    , m_Writer(nullptr)
    , m_BlockSize(0)
    // Unopened: nothing to write into.
    , m_Failed(true)
{
}

void CachedWriter::Open(CacheWriterBase* writer)
{
    m_Writer = writer;
    // A null sink counts as one with block size zero, so both log the same error and leave the
    // writer failed, as constructed.
    m_BlockSize = writer != nullptr ? writer->GetBlockSize() : 0;
    if (m_BlockSize == 0)
    {
        ErrorString("CachedWriter opened on a sink without blocks");
        return;
    }
    m_Failed = false;
    m_BlockIndex = 0;
    AcquireHeldBlock();
}

void CachedWriter::WriteSlow(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (size > 0 && !m_Failed)
    {
        // Chunks of at most one block let UpdateWriteCache cross at most one block boundary per
        // call; with 256-byte blocks a 600-byte write goes as 256, 256, 88.
        const size_t chunk = size_t(std::min<uint64_t>(size, m_BlockSize));
        UpdateWriteCache(in, chunk);
        in += chunk;
        size -= chunk;
    }
}

void CachedWriter::UpdateWriteCache(const void* source, size_t size)
{
    if (m_Failed)
        return;
    if (size > m_BlockSize)
    {
        WriteSlow(source, size);
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    // Example with 256-byte blocks: cursor at offset 250 and size 10 copies 6 here.
    // SetPosition(260) moves to block 1 offset 4, and the other 4 bytes land at offsets 0 to 3.
    const size_t fits = std::min(size, size_t(m_BlockEnd - m_Cursor));
    memcpy(m_Cursor, in, fits);
    SetPosition(position + size);
    if (m_Failed)
        return;
    if (size > fits)
        memcpy(m_BlockStart, in + fits, size - fits);
}

void CachedWriter::Align4()
{
    const uint8_t zero = 0;
    while (!m_Failed && ((m_Cursor - m_BlockStart) & 3) != 0)
    {
        // With one byte left the slow path pads, so the move to the next block happens at once.
        if (1 < size_t(m_BlockEnd - m_Cursor))
            *m_Cursor++ = zero;
        else
            UpdateWriteCache(&zero, 1);
    }
}

void CachedWriter::SetPosition(uint64_t position)
{
    if (m_Failed)
        return;
    // Example: position 600 with 256-byte blocks is block 2, cursor at offset 88.
    const uint64_t block = position / m_BlockSize;
    if (block > uint64_t(std::numeric_limits<int32_t>::max()))
    {
        ErrorString("CachedWriter position beyond the last block it can number");
        m_Failed = true;
        return;
    }
    if (int32_t(block) != m_BlockIndex)
    {
        m_Writer->ReleaseBlock(m_BlockIndex);
        m_BlockIndex = int32_t(block);
        AcquireHeldBlock();
        if (m_Failed)
            return;
    }
    m_Cursor = m_BlockStart + (position - block * m_BlockSize);
}

bool CachedWriter::Finish()
{
    if (m_Writer == nullptr)
        return false;
    const uint64_t position = GetPosition();
    if (m_BlockIndex >= 0)
        m_Writer->ReleaseBlock(m_BlockIndex);
    const bool finished = m_Writer->FinishWriting(position);
    return finished && !m_Failed;
}

void CachedWriter::AcquireHeldBlock()
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Writer->AcquireBlock(m_BlockIndex, &start, &end);
    // The cursor arithmetic needs whole blocks; a sink that cannot give one
    // (it logged why) ends the writing: the rest is dropped.
    if (start == nullptr || end < start || uint64_t(end - start) < m_BlockSize)
    {
        m_Failed = true;
        start = nullptr;
    }
    m_BlockStart = start;
    m_BlockEnd = start == nullptr ? nullptr : start + m_BlockSize;
    m_Cursor = start;
}
