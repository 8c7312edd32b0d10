// The allocator behind TempAlloc: it forwards every request to the calling
// thread's own allocator (a StackAllocator), found through a thread-local
// slot, so temporary requests take no lock. A thread without one gets null
// (Allocate, Reallocate) or false (TryDeallocate, Contains, IsAvailable);
// the memory manager then serves it under TempOverflow.
//
// ThreadInitialize installs the given allocator as the calling thread's;
// ThreadCleanup destroys it and frees its object under the label Manager,
// where the memory manager allocated it.
//
// Threading: the slot belongs to its thread. The statistics (allocated,
// reserved and overhead bytes) are sums over a table of the installed
// allocators, kept under one process-wide mutex.
// Limits: one instance per process, since the slot is one per thread; a
// second logs an error and shares the slot, yet each instance only uses and
// removes the allocators it installed itself. The table counts 128 threads;
// further threads are served but not counted.
//
//   TLSAllocator<StackAllocator> temp("ALLOC_TEMP_THREAD");
//   temp.ThreadInitialize(stack);   // on the thread that owns `stack`
//   void* p = temp.Allocate(64, 16);
//   temp.Deallocate(p);
//   temp.ThreadCleanup();           // destroys `stack`
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"

template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreadAllocators = 128 };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;
    TLSAllocator(const TLSAllocator&) = delete;
    TLSAllocator& operator=(const TLSAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAvailable() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;

    // `threadAllocator` must be an UnderlyingAllocator made under the label
    // Manager; this instance owns it from now on.
    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator when this instance installed it.
    UnderlyingAllocator* GetThreadAllocator() const;

private:
    struct Slot
    {
        UnderlyingAllocator* allocator;
        const TLSAllocator* owner;
    };

    static thread_local Slot s_Slot;

    UnderlyingAllocator* m_ThreadAllocators[kMaxThreadAllocators];
};
