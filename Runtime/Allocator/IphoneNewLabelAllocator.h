// The allocator behind the global operators new and delete: plain system
// blocks (malloc, or posix_memalign above 8-byte alignment) with no header
// and no statistics. Its blocks are recorded in an allocation map, so that
// ownership is decided without asking the system about pointers it may never
// have handed out.
//
// Threading: any thread; the map is guarded by the allocator's own recursive
// mutex, the system allocator is thread-safe by itself.
//
//   IphoneNewLabelAllocator allocator("IOS new_delete");
//   void* p = allocator.Allocate(24, 16);
//   allocator.TryDeallocate(p); // true: it was this allocator's
#pragma once

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer the allocator does not own is reported and left alone.
    void Deallocate(void* p) override;
    // Look-up and removal under one lock: this runs for every delete.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The usable size the system reports for an owned block; 0 otherwise.
    size_t GetPtrSize(const void* p) const override;

private:
    static void* SystemAllocate(size_t size, size_t alignment);
    // Drops an owned block from the map; false for any other pointer.
    bool Forget(void* p);
    // Caller holds the mutex and has checked ownership.
    void* ReallocateOwned(void* p, size_t size, size_t alignment);

    mutable Mutex m_Mutex;
    AllocationMap m_Map;
};
