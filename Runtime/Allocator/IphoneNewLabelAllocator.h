// The allocator behind the global operators new and delete: plain system
// blocks (malloc, or posix_memalign above the alignment every malloc block
// has, 16 bytes here) with no header and no statistics. Its blocks are recorded in an allocation map, so that
// ownership is decided without asking the system about pointers it may never
// have handed out.
//
// Threading: any thread. The record is split by address into stripes, each
// a map under its own spin lock (a few dozen instructions under it, no calls
// out but the system's own on a reallocation): the system gives each thread
// its own arenas, so threads that allocate at once mostly take different
// locks. The system allocator is thread-safe by itself.
//
//   IphoneNewLabelAllocator allocator("IOS new_delete");
//   void* p = allocator.Allocate(24, 16);
//   allocator.TryDeallocate(p); // true: it was this allocator's
#pragma once

#include <cstddef>

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/SpinLock.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;
    IphoneNewLabelAllocator(const IphoneNewLabelAllocator&) = delete;
    IphoneNewLabelAllocator& operator=(const IphoneNewLabelAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer the allocator does not own is reported and left alone.
    void Deallocate(void* p) override;
    // Look-up and removal under one lock: this runs for every delete.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The usable size the system reports for an owned block; 0 otherwise.
    size_t GetPtrSize(const void* p) const override;

    enum
    {
        // What the system's malloc and realloc guarantee for every block.
        kSystemAlignment = alignof(std::max_align_t),
        kStripeCount = 16,
        // The system's arenas for threads are 64 MB apart.
        kStripeShift = 26,
    };

private:
    struct alignas(64) Stripe
    {
        mutable SpinLock lock;
        AllocationMap map;
    };

    static void* SystemAllocate(size_t size, size_t alignment);
    Stripe& StripeOf(const void* p) const;
    // Records a new block; false (and nothing recorded) without memory for it.
    bool Record(void* p);
    // Drops an owned block from the map; false for any other pointer.
    bool Forget(void* p);
    // Caller holds the block's stripe lock and has checked ownership. A
    // block that moved to another stripe is left for the caller to record
    // there (recordElsewhere), once it has let go of this one.
    void* ReallocateOwned(Stripe& stripe, void* p, size_t size, size_t alignment, bool& recordElsewhere);

    // From the system: the allocator itself lives in the memory manager's
    // small arena. One stripe inline when the system had no memory for more.
    Stripe* m_Stripes;
    uintptr_t m_StripeMask;
    Stripe m_FallbackStripe;
};
