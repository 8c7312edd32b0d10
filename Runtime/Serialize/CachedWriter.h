// The write cursor of every streamed write of serialized data: bytes go into
// the blocks of a CacheWriterBase, one block held at a time. A write that
// ends strictly before the held block's end is a pointer comparison and a
// copy, inline; a write reaching the block's end moves on to the next block
// at once, so the cursor never rests at a block's end.
//
// Threading: one thread at a time, like its sink. Limits: block numbers are
// signed 32-bit. A sink that cannot hand out a block (out of memory) makes
// the writer drop the rest of the data and Finish answer false.
//
//   dynamic_array<uint8_t> bytes(kMemSerialization);
//   MemoryCacheWriter sink(bytes);
//   CachedWriter writer;
//   writer.Open(&sink);
//   writer.Write(uint32_t(7));
//   writer.Align4();
//   bool ok = writer.Finish();                  // bytes.size() == 4
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CacheWriterBase.h"

class CachedWriter
{
public:
    CachedWriter();

    // Holds block 0 of the writer, cursor at its start.
    void Open(CacheWriterBase* writer);

    void Write(const void* source, size_t size)
    {
        if (size < size_t(m_BlockEnd - m_Cursor))
        {
            memcpy(m_Cursor, source, size);
            m_Cursor += size;
        }
        else
            WriteSlow(source, size);
    }

    template<class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T));
    }

    void Write8(uint8_t value)
    {
        if (1 < size_t(m_BlockEnd - m_Cursor))
            *m_Cursor++ = value;
        else
            UpdateWriteCache(&value, 1);
    }

    // The slow path of a write of at most one block that reaches the held
    // block's end; larger writes go through Write.
    void UpdateWriteCache(const void* source, size_t size);

    // Zero bytes up to the next multiple of 4 of the offset inside the block.
    void Align4();

    uint64_t GetPosition() const
    {
        return uint64_t(m_Cursor - m_BlockStart) + uint64_t(int64_t(m_BlockIndex)) * m_BlockSize;
    }
    void SetPosition(uint64_t position);

    // Releases the held block and hands the position reached to the
    // writer's FinishWriting; its answer, false also when data was dropped.
    bool Finish();

private:
    void WriteSlow(const void* source, size_t size);
    void AcquireHeldBlock();

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_BlockIndex;
    CacheWriterBase* m_Writer;
    uint64_t m_BlockSize;
    bool m_Failed;
};
