// The read cursor of every streamed read of serialized data: bytes come out
// of the blocks of a CacheReaderBase, one block held at a time. Reads that
// stay inside the held block are a pointer comparison and a copy, inline;
// only block changes call out.
//
// A reader is opened once on a stream range [position, position + size) of
// its source. The first read, skip or seek that leaves that range or the
// source logs "The file '<source>' is corrupted! Remove it and launch mirux
// again!\n[Position out of bounds!]" once; from then on the reader is out of
// bounds for good: every read yields zeros and the cursor no longer moves
// into other blocks. Only the first block is cut at the end of the range;
// reads inside later blocks are checked against the source's length only.
//
// Threading: one thread at a time, like its source. Limits: block numbers
// are signed 32-bit, so a range must end below 2^31 blocks.
//
//   CachedReader reader;
//   reader.Open(&cacher, objectOffset, objectSize);
//   uint32_t count;
//   reader.Read(count);
//   reader.Align4();
//   if (reader.Close() != objectOffset + objectSize) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheReaderBase.h"

class ResourceImage;

class CachedReader
{
public:
    enum { kResourceImageCount = 3 };

    CachedReader();

    // Binds the reader to [position, position + size) of the cacher and
    // positions it at `position`; holds that position's block.
    void Open(CacheReaderBase* cacher, uint64_t position, uint64_t size);
    // Releases the held block and answers the position reached.
    uint64_t Close();

    void Read(void* destination, size_t size)
    {
        if (m_Cursor <= m_BlockEnd && size <= size_t(m_BlockEnd - m_Cursor))
        {
            memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            ReadSlow(destination, size);
    }

    template<class T>
    void Read(T& value)
    {
        Read(&value, sizeof(T));
    }

    // The slow path of a read of at most one block that leaves the held
    // block; larger reads go through Read.
    void UpdateReadCache(void* destination, size_t size);

    void Skip(int64_t count)
    {
        if (count >= 0 && m_Cursor <= m_BlockEnd && uint64_t(count) <= uint64_t(m_BlockEnd - m_Cursor))
            m_Cursor += count;
        else
            SetPosition(GetPosition() + uint64_t(count));
    }

    // Rounds the cursor's offset inside the block up to a multiple of 4; no
    // bounds test and no block change.
    void Align4()
    {
        const uint32_t offset = uint32_t(m_Cursor - m_BlockStart);
        m_Cursor = m_BlockStart + ((offset + 3u) & ~3u);
    }

    void SetPosition(uint64_t position);
    uint64_t GetPosition() const
    {
        return uint64_t(m_Cursor - m_BlockStart) + uint64_t(int64_t(m_BlockIndex)) * m_BlockSize;
    }

    // Raw values at an absolute stream position (not byte-swapped); the
    // cursor ends after the value.
    uint8_t ReadAt8(uint64_t position) { uint8_t value; ReadAt(position, &value, sizeof(value)); return value; }
    uint16_t ReadAt16(uint64_t position) { uint16_t value; ReadAt(position, &value, sizeof(value)); return value; }
    uint32_t ReadAt32(uint64_t position) { uint32_t value; ReadAt(position, &value, sizeof(value)); return value; }
    uint64_t ReadAt64(uint64_t position) { uint64_t value; ReadAt(position, &value, sizeof(value)); return value; }

    void ReadAt(uint64_t position, void* destination, size_t size)
    {
        const uint64_t blockBegin = uint64_t(int64_t(m_BlockIndex)) * m_BlockSize;
        const uint64_t held = uint64_t(m_BlockEnd - m_BlockStart);
        if (m_BlockIndex >= 0 && position >= blockBegin && position - blockBegin <= held && size <= held - (position - blockBegin))
        {
            m_Cursor = m_BlockStart + (position - blockBegin);
            memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            ReadAtSlow(position, destination, size);
    }

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    uint64_t GetMinimumPosition() const { return m_MinimumPosition; }
    uint64_t GetMaximumPosition() const { return m_MaximumPosition; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // The images of the file being read ("resG", "res"); the third slot
    // ("resS") always stays null. Not owned.
    void SetResourceImages(ResourceImage* resG, ResourceImage* res);
    // Null for an index outside 0..2.
    ResourceImage* GetResourceImage(int index) const;

private:
    void ReadSlow(void* destination, size_t size);
    void ReadAtSlow(uint64_t position, void* destination, size_t size);
    // Logs and sets the flag when [position, position + size) leaves the
    // range or the source; false when the reader is (now) out of bounds.
    bool CheckBounds(uint64_t position, uint64_t size);
    void MarkOutOfBounds();
    void AcquireHeldBlock();
    void ReleaseHeldBlock();
    // Copies the part of [position, position + size) that lies in the held
    // block to its place in destination.
    void CopyFromHeldBlock(uint8_t* destination, uint64_t position, uint64_t size);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Cacher;
    int32_t m_BlockIndex;
    uint64_t m_BlockSize;
    uint64_t m_MinimumPosition;
    uint64_t m_MaximumPosition;
    bool m_OutOfBounds;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};
