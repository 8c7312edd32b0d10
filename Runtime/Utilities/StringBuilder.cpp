/*
 * Builds text by copying appended bytes into a list of equal-size heap chunks, all allocated under
 * one memory label, and concatenates them once in ToString. Append fills the last chunk and calls
 * NextChunk only when more bytes arrive and that chunk is full. As a result, every chunk but the
 * last is completely filled, and m_Used counts only the last chunk's bytes. ToString relies on
 * this to know how much of each chunk to copy.
 */
#include "Runtime/Utilities/StringBuilder.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

StringBuilder::StringBuilder(MemLabelIdentifier label, size_t chunkSize)
    : m_Label(label), m_ChunkSize(chunkSize != 0 ? chunkSize : size_t(kDefaultChunkSize)), m_Chunks(label), m_Used(0), m_Length(0)
{
}

StringBuilder::~StringBuilder()
{
    for (char* chunk : m_Chunks)
        MIRUX_FREE(m_Label, chunk);
}

char* StringBuilder::NextChunk()
{
    char* chunk = static_cast<char*>(MIRUX_MALLOC(m_Label, m_ChunkSize));
    m_Chunks.push_back(chunk);
    m_Used = 0;
    return chunk;
}

StringBuilder& StringBuilder::Append(const char* bytes, size_t length)
{
    while (length != 0)
    {
        // A full chunk gets its successor only here, when bytes remain, so an append that ends
        // exactly at a chunk boundary allocates nothing extra.
        char* chunk = m_Chunks.empty() || m_Used == m_ChunkSize ? NextChunk() : m_Chunks.back();
        const size_t room = m_ChunkSize - m_Used;
        const size_t count = length < room ? length : room;
        std::memcpy(chunk + m_Used, bytes, count);
        m_Used += count;
        m_Length += count;
        bytes += count;
        length -= count;
    }
    return *this;
}

StringBuilder& StringBuilder::Append(const char* text)
{
    return text != nullptr ? Append(text, std::strlen(text)) : *this;
}

StringBuilder& StringBuilder::AppendInt(int32_t value)
{
    // 16 bytes hold the longest result, "-2147483648" (11 characters), plus the terminating NUL;
    // snprintf's return value excludes the NUL.
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%i", int(value));
    return Append(digits, size_t(length));
}

StringBuilder& StringBuilder::AppendUInt(uint32_t value)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%u", unsigned(value));
    return Append(digits, size_t(length));
}

core::string StringBuilder::ToString() const
{
    core::string text(m_Label);
    text.reserve(m_Length);
    for (size_t i = 0; i < m_Chunks.size(); ++i)
        text.append(m_Chunks[i], i + 1 == m_Chunks.size() ? m_Used : m_ChunkSize);
    return text;
}
