/*
 * Implements a byte stream that either owns a heap buffer it grows for writes, or reads bytes that
 * it does not own. Write appends at m_WrittenLength and grows by copying into a fresh block. Read
 * advances m_ReadPosition up to the written length of an owning stream, or up to m_Size of a
 * read-only one. This lets one owning stream be written in full and then read back from the start.
 */
#include "Modules/Physics/MemoryStream.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

MemoryStream::MemoryStream(MemLabelIdentifier label)
    : m_OwnsBuffer(true)
    , m_Label(label)
{
}

MemoryStream::MemoryStream(MemLabelIdentifier label, const void* data, uint64_t length)
    : m_OwnsBuffer(false)
    , m_Label(label)
    , m_Size(data != nullptr ? length : 0)
    , m_Buffer(static_cast<uint8_t*>(const_cast<void*>(data)))
{
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, m_Label);
}

uint32_t MemoryStream::Write(const void* source, uint32_t count)
{
    if (!m_OwnsBuffer)
        return 0;
    // The test uses >=, so a write that would exactly fill the buffer still grows it. A zero-byte
    // write into an empty stream allocates 4096 bytes.
    if (m_WrittenLength + count >= m_Size)
    {
        // Example: 10 bytes into an empty stream grow it to 4096. Another 5000 bytes then add 2 ×
        // 5000, giving 14096.
        const uint64_t increment = count <= 4096 ? 4096 : 2 * uint64_t(count);
        const uint64_t size = m_Size + increment;
        // Exactly 4 GiB is allowed; only a larger size is refused, and the buffer and counters are
        // left unchanged.
        if (size > kMaxSize)
        {
            ErrorString("MemoryStream: a cooked mesh stream cannot grow past 4 GiB.");
            return 0;
        }
        uint8_t* buffer = static_cast<uint8_t*>(MallocWithLabel(size_t(size), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (buffer == nullptr)
            return 0;
        // Only the written bytes are copied; unused capacity in the old block is dropped.
        if (m_WrittenLength != 0)
            std::memcpy(buffer, m_Buffer, size_t(m_WrittenLength));
        if (m_Buffer != nullptr)
            FreeWithLabel(m_Buffer, m_Label);
        m_Buffer = buffer;
        m_Size = size;
    }
    if (count != 0)
        std::memcpy(m_Buffer + m_WrittenLength, source, count);
    m_WrittenLength += count;
    return count;
}

uint32_t MemoryStream::Read(void* destination, uint32_t count)
{
    // A written stream reads what was written; a read-only one its bytes.
    const uint64_t end = m_OwnsBuffer ? m_WrittenLength : m_Size;
    if (m_ReadPosition >= end)
        return 0;
    // A request past the end is cut to what remains. Example: with 5010 bytes written and 4 read,
    // a request for 8000 returns 5006.
    if (m_ReadPosition + count > end)
        count = uint32_t(end - m_ReadPosition);
    std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}
