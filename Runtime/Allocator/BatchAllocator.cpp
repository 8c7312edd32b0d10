/*
 * Packs several arrays into one allocation. AddRequest gives each array an aligned offset in a
 * running total and keeps where its address must be written; Commit allocates the total once and
 * writes every address. One refused request marks the whole batch failed, so Commit then allocates
 * nothing.
 */
#include "Runtime/Allocator/BatchAllocator.h"

#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

int BatchAllocator::AddRequest(void* destination, int parent, size_t count, size_t elementSize, size_t alignment)
{
    const bool validAlignment = alignment != 0 && (alignment & (alignment - 1)) == 0;
    const bool validParent = parent >= -1 && parent < m_Count;
    // Rounds the running total up to the alignment: a total of 10 with alignment 8 gives offset
    // 16.
    size_t offset = validAlignment ? (m_Total + alignment - 1) & ~(alignment - 1) : 0;
    // offset < m_Total catches a wrap in that rounding, and the division catches count *
    // elementSize passing SIZE_MAX.
    const bool overflows = !validAlignment || offset < m_Total || (elementSize != 0 && count > (SIZE_MAX - offset) / elementSize);
    if (m_Count >= kMaxRequests || !validParent || overflows)
    {
        LogEntry("BatchAllocator request refused: too many requests, an invalid parent or alignment, or a size that overflows.", 0, __FILE__, __LINE__, kLogModeError);
        m_Failed = true;
        return -1;
    }

    m_Requests[m_Count] = Request{destination, parent, offset};
    m_Total = offset + count * elementSize;
    if (alignment > m_Alignment)
        m_Alignment = alignment;
    return m_Count++;
}

size_t BatchAllocator::GetAlignment() const
{
    return m_CacheLineAligned && m_Alignment < 64 ? 64 : m_Alignment;
}

size_t BatchAllocator::GetTotalSize() const
{
    // For example, 100 bytes rounds up to 128.
    return m_CacheLineAligned ? (m_Total + 63) & ~size_t(63) : m_Total;
}

void* BatchAllocator::Commit(MemLabelIdentifier label)
{
    if (m_Failed)
        return nullptr;
    char* block = static_cast<char*>(MallocWithLabel(GetTotalSize(), GetAlignment(), label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;

    // Parents precede their children, so a parent's array address is known
    // (stored in its destination) by the time a child is resolved.
    char* arrays[kMaxRequests];
    for (int i = 0; i < m_Count; i++)
    {
        const Request& request = m_Requests[i];
        arrays[i] = block + request.offset;
        void* destination = request.destination;
        if (request.parent >= 0)
            destination = arrays[request.parent] + reinterpret_cast<uintptr_t>(request.destination);
        *static_cast<char**>(destination) = arrays[i];
    }
    return block;
}
