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
// A thread takes from and gives back to its own cache without the lock: it
// knows the blocks that passed through its cache (its own record of them)
// and counts what it hands out and takes back in figures of its own, which
// every figure adds in. The 4 bytes after a small block's size class (inside
// the system block, never the caller's) name the thread cache the block
// belongs to, so that another thread freeing it hands it back to that cache
// instead of giving it to the system while its owner still records it. The
// peak stays exact: each thread may raise its bytes up to a ceiling without
// the lock, and the shared bytes plus every ceiling never exceed the peak.
//
// Threading: any thread; statistics, map, ceilings and the blocks handed back
// between threads are guarded by one recursive mutex. Allocate and
// Deallocate call the system outside it; Reallocate holds it throughout,
// since a moved block must be recorded before anyone may see it. Headers are
// read and written as atomic words, since a thread's own cache rewrites them
// without the lock.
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
    // Kept blocks too: they stay recorded while a cache holds them.
    bool Manages(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // The shared figures plus every thread cache's.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;
    int GetAllocationCount() const override;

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
        kRecentBlocks = 64,
        kMaxThreadCaches = 64,
    };
    // The header of a cached block; no live block has it (sizes stop far below).
    static constexpr uint64_t kCachedMark = ~uint64_t(0);

    // The thread's cache goes back: its blocks to the system, its place to
    // the next thread. Done at thread exit.
    void ReleaseThreadCache(int index);

private:
    // Written by its thread only, or once no thread uses the allocator,
    // except where a field says otherwise.
    struct alignas(64) ThreadCache
    {
        std::atomic<int32_t> owned{0};
        void* heads[kSizeClassCount];
        uint32_t depths[kSizeClassCount];
        // Bytes and blocks handed out minus taken back through the cache;
        // read by the figures under the mutex.
        std::atomic<int64_t> bytes{0};
        std::atomic<int32_t> blocks{0};
        // Under the mutex: how far `bytes` may rise without it.
        std::atomic<int64_t> ceiling{0};
        // Under the mutex: blocks of this cache other threads freed, linked
        // through their first word, and which use of the cache this is.
        void* returned[kSizeClassCount] = {};
        std::atomic<bool> hasReturned{false};
        uint32_t generation = 0;
        // Every block whose owner word names this cache: those in it, those
        // handed out from it and those handed back.
        AllocationMap circulating;
        // Some of them, one per slot by address, in front of the map: a
        // block found here is recorded there too.
        void* recent[kRecentBlocks] = {};

        static size_t RecentSlot(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) & (kRecentBlocks - 1); }
        bool Circulates(void* p)
        {
            void*& slot = recent[RecentSlot(p)];
            if (slot == p)
                return true;
            if (!circulating.Contains(p))
                return false;
            slot = p;
            return true;
        }
        bool AddCirculating(void* p)
        {
            if (!circulating.Add(p))
                return false;
            recent[RecentSlot(p)] = p;
            return true;
        }
        void RemoveCirculating(void* p)
        {
            circulating.Remove(p);
            void*& slot = recent[RecentSlot(p)];
            if (slot == p)
                slot = nullptr;
        }
    };

    static bool RawSizeFor(size_t size, size_t alignment, size_t& rawSize);
    static void* WriteHeader(void* raw, size_t size, size_t alignment);
    static void* RawBlockOf(const void* p);
    void AddMapOverhead(size_t usageBefore);
    ThreadCache* ThisThreadCache();
    ThreadCache* AcquireThreadCache();
    uint32_t OwnerWordOf(int index) const;
    // The live cache an owner word names, or null.
    ThreadCache* CacheOfOwnerWord(uint32_t word);
    // Frees a cache's blocks and drops their records; its figures join the
    // shared ones. Under the mutex.
    void FlushThreadCache(ThreadCache& cache);
    // Under the mutex: the blocks other threads handed back go into the cache.
    void TakeReturnedBlocks(ThreadCache& cache);
    // Under the mutex: a block leaves the cache's record and goes to the system.
    void FreeCachedBlock(ThreadCache& cache, void* p, size_t sizeClass);
    // Drops an owned live block from the figures and the map, or keeps it
    // recorded in a thread's cache; false for any other pointer.
    bool Release(void* p);
    bool ReleaseShared(void* p, ThreadCache* cache);
    // Under the mutex: a cache's bytes went past its ceiling.
    void RaiseCeiling(ThreadCache& cache, int64_t bytes);
    // Under the mutex, after the shared bytes or a ceiling grew.
    void KeepPeakAboveCeilings();
    void AddShared(size_t size);
    void RemoveShared(size_t size);
    int64_t SumCacheBytes() const;
    int32_t SumCacheBlocks() const;

    mutable Mutex m_Mutex;
    AllocationMap m_Map;
    ThreadCache* m_ThreadCaches;
    std::atomic<int32_t> m_ThreadCacheCount{0}; // the highest used so far
    // Under the mutex: the sum of the caches' ceilings.
    int64_t m_CeilingSum = 0;
    // Set when a thread's bytes fell below its ceiling: the sum of the
    // ceilings then says more than the threads hold.
    std::atomic<bool> m_CeilingsLoose{false};
    // Told apart from every allocator made before or after, for the
    // threads' record of which cache is theirs.
    uint64_t m_Id;
    MiruxDefaultAllocator* m_NextLive = nullptr;

    template<class, class> friend struct LiveAllocatorRegistry;
};
