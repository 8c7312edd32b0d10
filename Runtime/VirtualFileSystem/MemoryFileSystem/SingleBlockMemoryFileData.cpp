/*
 * Keeps a memory file's bytes in one contiguous buffer that is either owned, and grown through
 * realloc, or a caller's buffer wrapped as is. ReserveOwned is the single place that moves data
 * into owned storage; WriteData and SetSize call it when they need room or ownership. A mutex
 * guards the buffer, the size and the capacity.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/SingleBlockMemoryFileData.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelIdentifier label, void* bytes, uint64_t length, bool adopt)
    : MemoryFileData(label)
    , m_BytesLabel(label)
    , m_Bytes(nullptr)
    , m_Size(0)
    , m_Capacity(0)
    , m_Owned(true)
{
    // With no bytes, an owned capacity is reserved only for a nonzero length within
    // kMaxMemoryFileSize; otherwise the data starts empty, with no buffer.
    if (bytes != nullptr && length != 0)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Size = length;
        m_Capacity = length;
        m_Owned = adopt;
    }
    else if (length != 0 && length <= kMaxMemoryFileSize)
        ReserveOwned(length);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Bytes != nullptr)
        MIRUX_FREE(m_BytesLabel, m_Bytes);
}

bool SingleBlockMemoryFileData::ReserveOwned(uint64_t capacity)
{
    // A buffer not owned is always copied into fresh memory, even when its capacity suffices.
    if (m_Owned && capacity <= m_Capacity)
        return true;
    if (capacity < m_Size)
        capacity = m_Size;
    uint8_t* block;
    if (m_Owned && m_Bytes != nullptr)
        block = static_cast<uint8_t*>(MIRUX_REALLOC(m_BytesLabel, m_Bytes, size_t(capacity)));
    else
    {
        block = static_cast<uint8_t*>(MIRUX_MALLOC(m_BytesLabel, size_t(capacity)));
        if (block != nullptr && m_Size != 0)
            memcpy(block, m_Bytes, size_t(m_Size));
    }
    // On failure nothing changes, so the old buffer and its ownership stay valid.
    if (block == nullptr)
        return false;
    m_Bytes = block;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

bool SingleBlockMemoryFileData::LockData(void*& bytes)
{
    // The mutex stays held until UnlockData, and an empty file gives null.
    m_Mutex.Lock();
    bytes = m_Size != 0 ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::ReadData(uint64_t offset, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (offset >= m_Size)
        return 0;
    const uint64_t count = size < m_Size - offset ? size : m_Size - offset;
    if (count != 0)
        memcpy(destination, m_Bytes + offset, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::WriteData(uint64_t offset, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end = 0;
    if (!MemoryRequestEnd(offset, size, end))
        return 0;
    if (!m_Owned)
    {
        // Bytes not owned never grow, so a write is cut at their capacity and one that starts past
        // it writes nothing.
        if (offset >= m_Capacity)
            return 0;
        if (end > m_Capacity)
            end = m_Capacity;
    }
    else if (end > m_Capacity)
    {
        // Growth doubles the capacity, capped at kMaxMemoryFileSize, or goes straight to end:
        // capacity 100 and end 150 reserve 200, end 300 reserves 300.
        const uint64_t doubled = m_Capacity <= kMaxMemoryFileSize / 2 ? m_Capacity * 2 : uint64_t(kMaxMemoryFileSize);
        if (!ReserveOwned(end > doubled ? end : doubled))
            return 0;
    }
    // A gap between the old size and the offset is zeroed so it reads as zeros.
    if (offset > m_Size)
        memset(m_Bytes + m_Size, 0, size_t(offset - m_Size));
    const uint64_t count = end - offset;
    if (count != 0)
        memcpy(m_Bytes + offset, source, size_t(count));
    if (end > m_Size)
        m_Size = end;
    return count;
}

bool SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > kMaxMemoryFileSize)
        return false;
    // Resizing needs owned memory, so a wrapped buffer is first copied at its current capacity.
    if (!m_Owned && !ReserveOwned(m_Capacity))
        return false;
    if (size > m_Capacity && !ReserveOwned(size))
        return false;
    if (size > m_Size)
        memset(m_Bytes + m_Size, 0, size_t(size - m_Size));
    m_Size = size;
    return true;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // A null buffer with length m_Size gives the copy that much owned capacity under kMemFile,
    // which the write then fills.
    SingleBlockMemoryFileData* copy = MIRUX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, m_Size, false);
    copy->WriteData(0, m_Size, m_Bytes);
    return copy;
}
