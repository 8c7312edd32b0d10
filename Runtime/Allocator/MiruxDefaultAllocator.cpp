#include "Runtime/Allocator/MiruxDefaultAllocator.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kDefaultAllocatorForeignFree = "Deallocating a pointer that the default allocator does not own; the pointer is ignored.";
const char* const kDefaultAllocatorForeignRealloc = "Reallocating a pointer that the default allocator does not own; the pointer is ignored.";

// The header must be 8-aligned, so smaller alignments place the pointer as 8 does.
inline uintptr_t DefaultAllocatorUserPointer(const void* raw, size_t alignment)
{
    const size_t effective = alignment < 8 ? 8 : alignment;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + 8;
    return (base + effective - 1) & ~uintptr_t(effective - 1);
}

inline uint64_t DefaultAllocatorHeader(const void* p)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(p) - 8, sizeof(header));
    return header;
}

inline size_t DefaultAllocatorGap(const void* p)
{
    if ((DefaultAllocatorHeader(p) & 1) == 0)
        return 0;
    uint32_t gap;
    memcpy(&gap, static_cast<const char*>(p) - 12, sizeof(gap));
    return gap;
}
}

template<class LLAlloc>
MiruxDefaultAllocator<LLAlloc>::MiruxDefaultAllocator(const char* name)
    : BaseAllocator(name)
{
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::RawSizeFor(size_t size, size_t alignment, size_t& rawSize)
{
    // The header keeps size << 1 and the gap has 32 bits.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 0x80000000u)
        return false;
    const size_t effective = alignment < 8 ? 8 : alignment;
    if (size > (SIZE_MAX >> 1) - effective - 7)
        return false;
    rawSize = size + effective + 7;
    return true;
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::WriteHeader(void* raw, size_t size, size_t alignment)
{
    const uintptr_t user = DefaultAllocatorUserPointer(raw, alignment);
    const size_t gap = user - reinterpret_cast<uintptr_t>(raw) - kHeaderSize;
    if (gap != 0)
    {
        memset(raw, 0xAA, gap);
        const uint32_t gapWord = uint32_t(gap);
        memcpy(reinterpret_cast<char*>(user) - 12, &gapWord, sizeof(gapWord));
    }
    const uint64_t header = (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u);
    memcpy(reinterpret_cast<char*>(user) - 8, &header, sizeof(header));
    return reinterpret_cast<void*>(user);
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::RawBlockOf(const void* p)
{
    return const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize - DefaultAllocatorGap(p);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::AddMapOverhead(size_t usageBefore)
{
    // Unsigned wrap-around makes a shrinking map subtract.
    m_BookKeepingMemoryUsage += m_Map.GetMemoryUsage() - usageBefore;
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    size_t rawSize;
    if (!RawSizeFor(size, alignment, rawSize))
        return nullptr;
    void* raw = LLAlloc::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* p = WriteHeader(raw, size, alignment);

    bool recorded;
    {
        Mutex::AutoLock lock(m_Mutex);
        const size_t usage = m_Map.GetMemoryUsage();
        recorded = m_Map.Add(p);
        if (recorded)
        {
            AddMapOverhead(usage);
            RegisterAllocation(size, kOverheadPerBlock);
        }
    }
    if (!recorded)
    {
        // An unrecorded block could never be freed.
        LLAlloc::Free(raw);
        return nullptr;
    }
    return p;
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::Forget(void* p)
{
    Mutex::AutoLock lock(m_Mutex);
    const size_t usage = m_Map.GetMemoryUsage();
    // The header is read only once the map has shown the block is ours.
    if (!m_Map.Remove(p))
        return nullptr;
    AddMapOverhead(usage);
    RegisterDeallocation(size_t(DefaultAllocatorHeader(p) >> 1), kOverheadPerBlock);
    return RawBlockOf(p);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    void* raw = Forget(p);
    if (raw == nullptr)
    {
        LogEntry(kDefaultAllocatorForeignFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    LLAlloc::Free(raw);
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return false;
    void* raw = Forget(p);
    if (raw == nullptr)
        return false;
    LLAlloc::Free(raw);
    return true;
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t rawSize;
    if (!RawSizeFor(size, alignment, rawSize))
        return nullptr;

    // The lock is held across the system reallocation: once the block has
    // moved it must be recorded at once, and the spare map nodes reserved
    // for that must not be taken by another thread meanwhile.
    m_Mutex.Lock();
    if (!m_Map.Contains(p))
    {
        m_Mutex.Unlock();
        LogEntry(kDefaultAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    const size_t oldSize = size_t(DefaultAllocatorHeader(p) >> 1);
    const size_t oldGap = DefaultAllocatorGap(p);
    void* raw = RawBlockOf(p);
    const size_t keep = size < oldSize ? size : oldSize;
    // The kept bytes sit at their old offset until moved: the new system
    // block must still hold them there, also when the old alignment gap was
    // larger than the new alignment asks for.
    if (kHeaderSize + oldGap + keep > rawSize)
        rawSize = kHeaderSize + oldGap + keep;

    const size_t usage = m_Map.GetMemoryUsage();
    void* newRaw = m_Map.Reserve() ? LLAlloc::Realloc(raw, rawSize) : nullptr;
    if (newRaw == nullptr)
    {
        // The old block is intact and stays recorded.
        AddMapOverhead(usage);
        m_Mutex.Unlock();
        return nullptr;
    }

    const uintptr_t user = DefaultAllocatorUserPointer(newRaw, alignment);
    const size_t newGap = user - reinterpret_cast<uintptr_t>(newRaw) - kHeaderSize;
    if (newGap != oldGap)
        memmove(reinterpret_cast<void*>(user), static_cast<char*>(newRaw) + kHeaderSize + oldGap, keep);
    void* result = WriteHeader(newRaw, size, alignment);

    if ((reinterpret_cast<uintptr_t>(result) >> 4) != (reinterpret_cast<uintptr_t>(p) >> 4))
    {
        // Recorded before the old entry goes, so shared nodes are not freed
        // and made again; the reservation keeps this from failing.
        m_Map.Add(result);
        m_Map.Remove(p);
    }
    AddMapOverhead(usage);
    RegisterDeallocation(oldSize, kOverheadPerBlock);
    RegisterAllocation(size, kOverheadPerBlock);
    m_Mutex.Unlock();
    return result;
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::Contains(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(p);
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    return size_t(DefaultAllocatorHeader(p) >> 1);
}

template class MiruxDefaultAllocator<LowLevelAllocator>;
