#include "Runtime/Serialize/CachedReader.h"

#include <algorithm>
#include <limits>

#include "Runtime/Logging/LogAssert.h"

CachedReader::CachedReader()
    : m_Cursor(nullptr)
    , m_BlockStart(nullptr)
    , m_BlockEnd(nullptr)
    , m_Cacher(nullptr)
    , m_BlockIndex(-1)
    , m_BlockSize(0)
    , m_MinimumPosition(0)
    , m_MaximumPosition(0)
    , m_OutOfBounds(false)
    , m_ResourceImages{}
{
}

void CachedReader::Open(CacheReaderBase* cacher, uint64_t position, uint64_t size)
{
    m_Cacher = cacher;
    m_BlockSize = cacher != nullptr ? cacher->GetBlockSize() : 0;
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    if (m_BlockSize == 0)
    {
        ErrorString("CachedReader opened on a source without blocks");
        m_OutOfBounds = true;
        return;
    }
    // Positions come from files: a range that wraps, or whose blocks cannot
    // be numbered, is corrupt data and is never acquired.
    if (m_MaximumPosition < position || m_MaximumPosition / m_BlockSize > uint64_t(std::numeric_limits<int32_t>::max()))
    {
        m_MaximumPosition = position;
        MarkOutOfBounds();
        return;
    }

    m_BlockIndex = int32_t(position / m_BlockSize);
    AcquireHeldBlock();
    // Only the first block is cut at the range's end, so the fast path of a
    // small object inside a large block cannot run past the object.
    const uint64_t rangeInBlock = m_MaximumPosition - uint64_t(m_BlockIndex) * m_BlockSize;
    if (uint64_t(m_BlockEnd - m_BlockStart) > rangeInBlock)
        m_BlockEnd = m_BlockStart + rangeInBlock;
    SetPosition(position);
}

uint64_t CachedReader::Close()
{
    const uint64_t position = GetPosition();
    CheckBounds(position, 0);
    ReleaseHeldBlock();
    m_BlockIndex = -1;
    return position;
}

void CachedReader::SetPosition(uint64_t position)
{
    if (!CheckBounds(position, 0))
        return;
    // Bounded by Open's check of the range's last block.
    const int32_t block = int32_t(position / m_BlockSize);
    if (block != m_BlockIndex)
    {
        ReleaseHeldBlock();
        m_BlockIndex = block;
        AcquireHeldBlock();
    }
    m_Cursor = m_BlockStart + (position - uint64_t(block) * m_BlockSize);
}

void CachedReader::ReadSlow(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(out, 0, size);
        return;
    }

    // The rest of the current block first.
    const uint64_t offsetInBlock = position % m_BlockSize;
    if (offsetInBlock != 0 && size != 0)
    {
        const uint64_t count = std::min<uint64_t>(m_BlockSize - offsetInBlock, size);
        if (position / m_BlockSize != uint64_t(int64_t(m_BlockIndex)))
            SetPosition(position);
        memset(out, 0, count);
        CopyFromHeldBlock(out, position, count);
        m_Cursor = m_BlockStart + offsetInBlock + count;
        out += count;
        position += count;
        size -= count;
    }

    // Whole blocks straight from the source, bypassing its block buffers;
    // the cursor passes the held block's end and the next slow path
    // acquires the block it lands in.
    const uint64_t end = std::min(m_Cacher->GetLength(), position + size);
    const uint64_t wholeBytes = (end - position) / m_BlockSize * m_BlockSize;
    if (wholeBytes > 0)
    {
        m_Cacher->ReadRange(out, position, wholeBytes);
        m_Cursor += wholeBytes;
        out += wholeBytes;
        size -= wholeBytes;
    }

    while (size > 0)
    {
        const size_t chunk = size_t(std::min<uint64_t>(size, m_BlockSize));
        UpdateReadCache(out, chunk);
        out += chunk;
        size -= chunk;
    }
}

void CachedReader::UpdateReadCache(void* destination, size_t size)
{
    if (size > m_BlockSize)
    {
        ReadSlow(destination, size);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(out, 0, size);
        return;
    }

    // Whatever a source fails to cover reads as zeros, never as old memory.
    memset(out, 0, size);
    SetPosition(position);
    CopyFromHeldBlock(out, position, size);
    if (m_Cursor <= m_BlockEnd && size <= size_t(m_BlockEnd - m_Cursor))
    {
        m_Cursor += size;
        return;
    }
    // The range runs into the next block.
    SetPosition(position + size);
    CopyFromHeldBlock(out, position, size);
}

void CachedReader::ReadAtSlow(uint64_t position, void* destination, size_t size)
{
    if (!CheckBounds(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    SetPosition(position);
    Read(destination, size);
}

bool CachedReader::CheckBounds(uint64_t position, uint64_t size)
{
    if (m_OutOfBounds || m_Cacher == nullptr)
        return false;
    const uint64_t end = position + size;
    if (end < position || end > m_Cacher->GetLength() || end > m_MaximumPosition || position < m_MinimumPosition)
    {
        MarkOutOfBounds();
        return false;
    }
    return true;
}

void CachedReader::MarkOutOfBounds()
{
    // One message per reader: a corrupt object would otherwise log once per
    // field that follows the bad position.
    const core::string message = "The file '" + m_Cacher->GetSourceName() + "' is corrupted! Remove it and launch mirux again!\n[Position out of bounds!]";
    ErrorString(message.c_str());
    m_OutOfBounds = true;
    // An empty held range sends every later read down the slow path, which
    // yields zeros from now on.
    m_BlockEnd = m_BlockStart;
}

void CachedReader::AcquireHeldBlock()
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Cacher->AcquireBlock(m_BlockIndex, &start, &end);
    if (start == nullptr || end < start)
        end = start;
    m_BlockStart = start;
    m_BlockEnd = end;
    m_Cursor = start;
}

void CachedReader::ReleaseHeldBlock()
{
    if (m_Cacher != nullptr && m_BlockIndex >= 0)
        m_Cacher->ReleaseBlock(m_BlockIndex);
}

void CachedReader::CopyFromHeldBlock(uint8_t* destination, uint64_t position, uint64_t size)
{
    if (m_BlockIndex < 0)
        return;
    const uint64_t blockBegin = uint64_t(m_BlockIndex) * m_BlockSize;
    const uint64_t blockLimit = blockBegin + uint64_t(m_BlockEnd - m_BlockStart);
    const uint64_t from = std::max(position, blockBegin);
    const uint64_t to = std::min(position + size, blockLimit);
    if (from < to)
        memcpy(destination + (from - position), m_BlockStart + (from - blockBegin), size_t(to - from));
}

void CachedReader::SetResourceImages(ResourceImage* resG, ResourceImage* res)
{
    m_ResourceImages[0] = resG;
    m_ResourceImages[1] = res;
    m_ResourceImages[2] = nullptr;
}

ResourceImage* CachedReader::GetResourceImage(int index) const
{
    if (index < 0 || index >= kResourceImageCount)
        return nullptr;
    return m_ResourceImages[index];
}
