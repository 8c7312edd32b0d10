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
// Small blocks (up to kMaxCachedSize bytes, laid out as alignment 16 lays
// them out) are not given back to the system at once: each thread keeps a
// few of every size class it freed and hands them out again. A cached block
// stays recorded in the map, its header replaced by kCachedMark, so it is
// answered as foreign like any freed block, and neither its release nor its
// reuse changes the map. The figures change with every block as before.
//
// Threading: any thread; statistics, map and headers of cached blocks are
// guarded by one recursive mutex, taken once per call. Allocate and Deallocate
// call the system outside it; Reallocate holds it throughout, since a moved
// block must be recorded before anyone may see it. A thread's cache is its
// own: taking a block from it or putting one in needs no lock beyond that.
//
//   MiruxDefaultAllocator<LowLevelAllocator> allocator("ALLOC_DEFAULT");
//   void* p = allocator.Allocate(100, 16);
//   p = allocator.Reallocate(p, 400, 16);
//   allocator.Deallocate(p);
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

template<class LLAlloc>
class MiruxDefaultAllocator : public BaseAllocator
{
public:
    explicit MiruxDefaultAllocator(const char* name);
    ~MiruxDefaultAllocator() override;
    MiruxDefaultAllocator(const MiruxDefaultAllocator&) = delete;
    MiruxDefaultAllocator& operator=(const MiruxDefaultAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer the allocator does not own is reported and left alone.
    void Deallocate(void* p) override;
    // Look-up and removal under one lock: this runs for every release.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // The calling thread's cached blocks go back to the system.
    void ThreadCleanup() override;

    enum : size_t
    {
        kHeaderSize = 8,
        kOverheadPerBlock = 23,
        kMaxCachedSize = 256,
        kSizeClassCount = kMaxCachedSize / 16,
        // Blocks a thread keeps per size class.
        kCacheDepth = 32,
        kMaxThreadCaches = 64,
    };
    // The header of a cached block; no live block has it (sizes stop far below).
    static constexpr uint64_t kCachedMark = ~uint64_t(0);

    // The thread's cache goes back: its blocks to the system, its place to
    // the next thread. Done at thread exit.
    void ReleaseThreadCache(int index);

private:
    // Written by its thread only, or once no thread uses the allocator.
    struct alignas(64) ThreadCache
    {
        std::atomic<int32_t> owned{0};
        void* heads[kSizeClassCount];
        uint32_t depths[kSizeClassCount];
    };

    static bool RawSizeFor(size_t size, size_t alignment, size_t& rawSize);
    static void* WriteHeader(void* raw, size_t size, size_t alignment);
    static void* RawBlockOf(const void* p);
    void AddMapOverhead(size_t usageBefore);
    ThreadCache* ThisThreadCache();
    ThreadCache* AcquireThreadCache();
    // Frees a cache's blocks and drops their records.
    void FlushThreadCache(ThreadCache& cache);
    // Drops an owned live block from the figures and the map, or keeps it
    // recorded in the calling thread's cache; false for any other pointer.
    bool Release(void* p);

    mutable Mutex m_Mutex;
    AllocationMap m_Map;
    ThreadCache* m_ThreadCaches;
    // Told apart from every allocator made before or after, for the
    // threads' record of which cache is theirs.
    uint64_t m_Id;
    MiruxDefaultAllocator* m_NextLive = nullptr;

    template<class> friend struct DefaultAllocatorRegistry;
};
