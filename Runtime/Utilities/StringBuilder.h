// A string assembled from many small appends: the text goes into fixed-size
// chunks, so appending never moves what was written, and it is flattened
// once into one string at the end.
//
// Threading: one thread at a time.
//
//   StringBuilder text(kMemTempAlloc);
//   text.Append("const int count = ").AppendInt(count).Append(";\n");
//   core::string flat = text.ToString();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class StringBuilder
{
public:
    enum { kDefaultChunkSize = 256 };

    explicit StringBuilder(MemLabelIdentifier label = kMemTempAlloc, size_t chunkSize = kDefaultChunkSize);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // Copies the bytes into the current chunk, going on in the next one
    // whenever it fills; a length of 0 appends nothing.
    StringBuilder& Append(const char* bytes, size_t length);
    StringBuilder& Append(const char* text);
    // The decimal text "%i" and "%u" make.
    StringBuilder& AppendInt(int32_t value);
    StringBuilder& AppendUInt(uint32_t value);

    size_t GetLength() const { return m_Length; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    core::string ToString() const;

private:
    // The next chunk to write into, made when none is left.
    char* NextChunk();

    MemLabelIdentifier m_Label;
    size_t m_ChunkSize;
    dynamic_array<char*> m_Chunks;
    size_t m_Used;      // bytes written into the last chunk
    size_t m_Length;
};
