// The allocator behind most labels: every block is one system block with an
// 8-byte header in front of the caller's pointer, and every block is recorded
// in an allocation map so that ownership never depends on reading memory the
// allocator may not own.
//
// Header: (size << 1) | padded, in the 8 bytes before the pointer; when
// padded, the bytes skipped for alignment are 0xAA and the 32-bit word before
// the header holds their number. Each block counts 23 bytes of overhead; the
// map's nodes count as overhead too.
//
// Threading: any thread; statistics and map are guarded by one recursive
// mutex, taken once per call. Allocate and Deallocate call the system outside
// it; Reallocate holds it throughout, since a moved block must be recorded
// before anyone may see it.
//
//   MiruxDefaultAllocator<LowLevelAllocator> allocator("ALLOC_DEFAULT");
//   void* p = allocator.Allocate(100, 16);
//   p = allocator.Reallocate(p, 400, 16);
//   allocator.Deallocate(p);
#pragma once

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

template<class LLAlloc>
class MiruxDefaultAllocator : public BaseAllocator
{
public:
    explicit MiruxDefaultAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer the allocator does not own is reported and left alone.
    void Deallocate(void* p) override;
    // Look-up and removal under one lock: this runs for every release.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    enum : size_t
    {
        kHeaderSize = 8,
        kOverheadPerBlock = 23,
    };

private:
    static bool RawSizeFor(size_t size, size_t alignment, size_t& rawSize);
    static void* WriteHeader(void* raw, size_t size, size_t alignment);
    static void* RawBlockOf(const void* p);
    void AddMapOverhead(size_t usageBefore);
    // Drops an owned block from the map and the figures; null for any other pointer.
    void* Forget(void* p);

    mutable Mutex m_Mutex;
    AllocationMap m_Map;
};
