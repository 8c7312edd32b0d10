/*
 * Each thread keeps its own allocator in a thread-local slot, tagged with the instance that
 * installed it, and every allocation call is forwarded only when the tag names this instance.
 * ThreadInitialize fills the slot and records the allocator in the instance's fixed table;
 * ThreadCleanup clears both and then destroys the allocator. The statistics walk the table under a
 * process-wide mutex that is built once and kept for the life of the process. A global count of
 * live instances detects a second instance.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include <atomic>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Counts the constructed instances; the constructor reads the value from before its own increment.
std::atomic<int> s_TLSAllocatorInstances(0);

// Built on first use and never destroyed: threads may clean up after the
// static destructors have run.
Mutex& TLSAllocatorTableMutex()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
}

template<class UnderlyingAllocator>
thread_local typename TLSAllocator<UnderlyingAllocator>::Slot TLSAllocator<UnderlyingAllocator>::s_Slot = {nullptr, nullptr};

// m_ThreadAllocators() value-initializes the table, so every entry starts null, which is what
// marks a free entry.
template<class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::TLSAllocator(const char* name)
    : BaseAllocator(name)
    , m_ThreadAllocators()
{
    // fetch_add returns the count from before this instance, so any value above zero means another
    // instance already exists; construction still goes ahead.
    if (s_TLSAllocatorInstances.fetch_add(1) > 0)
        LogEntry("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, __FILE__, __LINE__, kLogModeError);
}

template<class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::~TLSAllocator()
{
    s_TLSAllocatorInstances.fetch_sub(1);
}

template<class UnderlyingAllocator>
UnderlyingAllocator* TLSAllocator<UnderlyingAllocator>::GetThreadAllocator() const
{
    const Slot& slot = s_Slot;
    // A slot filled by another instance gives null here, so that instance's allocator is neither
    // served from nor destroyed through this one.
    return slot.owner == this ? slot.allocator : nullptr;
}

template<class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Allocate(size_t size, size_t alignment)
{
    UnderlyingAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

template<class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, size_t alignment)
{
    UnderlyingAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->Reallocate(p, size, alignment) : nullptr;
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::Deallocate(void* p)
{
    if (UnderlyingAllocator* allocator = GetThreadAllocator())
        allocator->Deallocate(p);
}

template<class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::TryDeallocate(void* p)
{
    UnderlyingAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->TryDeallocate(p);
}

template<class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::Contains(const void* p) const
{
    UnderlyingAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->Contains(p);
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetPtrSize(const void* p) const
{
    UnderlyingAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->GetPtrSize(p) : 0;
}

template<class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::IsAvailable() const
{
    return GetThreadAllocator() != nullptr;
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::FrameMaintenance(bool cleanup)
{
    if (UnderlyingAllocator* allocator = GetThreadAllocator())
        allocator->FrameMaintenance(cleanup);
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetAllocatedMemorySize() const
{
    // ThreadInitialize and ThreadCleanup change the table under the same mutex, and ThreadCleanup
    // destroys an allocator only after removing its entry, so no allocator is destroyed while it
    // is being summed.
    Mutex::AutoLock lock(TLSAllocatorTableMutex());
    size_t total = 0;
    for (UnderlyingAllocator* allocator : m_ThreadAllocators)
    {
        // Null entries are free places, either never used or left by threads that have ended.
        if (allocator != nullptr)
            total += allocator->GetAllocatedMemorySize();
    }
    return total;
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(TLSAllocatorTableMutex());
    size_t total = 0;
    for (UnderlyingAllocator* allocator : m_ThreadAllocators)
    {
        if (allocator != nullptr)
            total += allocator->GetReservedMemorySize();
    }
    return total;
}

template<class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetOverheadMemorySize() const
{
    Mutex::AutoLock lock(TLSAllocatorTableMutex());
    size_t total = 0;
    for (UnderlyingAllocator* allocator : m_ThreadAllocators)
    {
        if (allocator != nullptr)
            total += allocator->GetOverheadMemorySize();
    }
    return total;
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadInitialize(BaseAllocator* threadAllocator)
{
    // A null allocator changes nothing; the slot keeps whatever it held.
    if (threadAllocator == nullptr)
        return;
    UnderlyingAllocator* allocator = static_cast<UnderlyingAllocator*>(threadAllocator);
    // The slot is set before the table is touched, so the thread is served even when the table
    // turns out to be full.
    s_Slot = Slot{allocator, this};

    Mutex::AutoLock lock(TLSAllocatorTableMutex());
    // The first free entry is used; with all kMaxThreadAllocators entries taken, the loop ends
    // without recording the allocator.
    for (UnderlyingAllocator*& entry : m_ThreadAllocators)
    {
        if (entry == nullptr)
        {
            entry = allocator;
            return;
        }
    }
}

template<class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadCleanup()
{
    // Another instance's allocator is left alone: destroying it would leave
    // that instance with a dangling table entry.
    UnderlyingAllocator* allocator = GetThreadAllocator();
    if (allocator == nullptr)
        return;
    // Cleared first, so that nothing on this thread reaches the allocator once its destruction
    // begins.
    s_Slot = Slot{nullptr, nullptr};
    {
        Mutex::AutoLock lock(TLSAllocatorTableMutex());
        for (UnderlyingAllocator*& entry : m_ThreadAllocators)
        {
            // Only the first match is cleared. An allocator missing from the table, as on a thread
            // past the first 128, finds no match and is still destroyed below.
            if (entry == allocator)
            {
                entry = nullptr;
                break;
            }
        }
    }
    // The object was placement-constructed in memory taken under the label Manager, so its
    // destructor is run explicitly before that memory is freed under the same label.
    allocator->~UnderlyingAllocator();
    FreeWithLabel(allocator, kMemManager);
}

// The member definitions live only in this file, so this explicit instantiation is what makes
// TLSAllocator<StackAllocator> usable from other files.
template class TLSAllocator<StackAllocator>;
