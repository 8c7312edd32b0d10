// The interface every allocator of the engine implements. The memory manager
// routes each label to one of these; statistics belong to the allocator, not
// to the label.
//
// Threading: each implementation documents its own locking. The base keeps
// plain counters that implementations update under their own lock.
#pragma once

#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name) : m_Name(name) {}
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // True when this allocator owned the block and freed it.
    virtual bool TryDeallocate(void* p)
    {
        if (!Contains(p))
            return false;
        Deallocate(p);
        return true;
    }
    virtual bool Contains(const void* p) const = 0;
    // True while the address is memory the allocator holds, handed out or
    // kept for reuse: a block it refuses as foreign but still holds must not
    // go to the system's free.
    virtual bool Manages(const void* p) const { return Contains(p); }
    // The size the caller asked for when the block was allocated.
    virtual size_t GetPtrSize(const void* p) const = 0;

    // May the allocator be asked on the calling thread?
    virtual bool IsAvailable() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalRequestedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakRequestedBytes; }
    virtual size_t GetOverheadMemorySize() const { return m_BookKeepingMemoryUsage; }
    virtual int GetAllocationCount() const { return m_NumAllocations; }

    // Per-thread hooks: the thread-local temporary allocator installs and
    // removes the calling thread's own allocator through these.
    virtual void ThreadInitialize(BaseAllocator* /*threadAllocator*/) {}
    virtual void ThreadCleanup() {}
    // Once per frame (cleanup false) and once at engine shut-down (true).
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }

protected:
    // Callers hold the implementation's lock.
    void RegisterAllocation(size_t requested, size_t overhead)
    {
        m_NumAllocations++;
        m_TotalRequestedBytes += requested;
        m_TotalReservedBytes += requested + overhead;
        m_BookKeepingMemoryUsage += overhead;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
    }
    void RegisterDeallocation(size_t requested, size_t overhead)
    {
        m_NumAllocations--;
        m_TotalRequestedBytes -= requested;
        m_TotalReservedBytes -= requested + overhead;
        m_BookKeepingMemoryUsage -= overhead;
    }

    const char* m_Name;
    int32_t m_NumAllocations = 0;
    size_t m_TotalRequestedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakRequestedBytes = 0;
    size_t m_BookKeepingMemoryUsage = 0;
};
