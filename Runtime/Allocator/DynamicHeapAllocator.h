// A heap of TLSF pools over regions taken from a low-level allocator, with
// large requests going straight to the low-level allocator. The memory
// manager's fallback heap is one ("ALLOC_FALLBACK": 1 MB regions, locking):
// it serves every request before the manager's allocators exist and after
// they are gone.
//
// Requests below the size threshold use the first pool list, the rest the
// second. A request below the region size tries the front pool of its list;
// below a quarter region, every pool and then a new region; anything else is
// a large block with an 8-byte header (as the default allocator's) and a
// record in front of it. An empty pool gives its region back at once.
//
// Threading: with locking on, one recursive mutex guards everything. Without
// it the heap belongs to the main thread, yet Contains and GetPtrSize still
// lock when called from another thread.
//
//   DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, "ALLOC_FALLBACK");
//   void* p = heap.Allocate(200, 16);
//   heap.TryDeallocate(p); // true: the heap owned it
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class TlsfPool;

template<class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t regionSize, size_t sizeThreshold, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Checks and walks every pool.
    bool CheckIntegrity() override;

private:
    // Lives at the start of its region.
    struct Pool
    {
        Pool* next;
        TlsfPool* tlsf;
        size_t regionSize;
        size_t liveBlocks;
    };
    // Lives at the start of its system block; 48 bytes keep what follows
    // as aligned as the system block.
    struct LargeBlock
    {
        LargeBlock* next;
        void* raw;
        void* user;
        size_t rawSize;
        size_t userSize;
        size_t reserved;
    };

    void Lock() const;
    void Unlock() const;
    bool QueryNeedsLock() const;
    static bool RoundRequest(size_t size, size_t alignment, size_t& request);
    void ReportSizeOverflow() const;
    void* AllocateFromPool(Pool* pool, size_t request, size_t alignment);
    void* AllocateFromPools(Pool*& list, size_t request, size_t alignment);
    Pool* CreatePool(Pool*& list, size_t request);
    void* AllocateLarge(size_t size, size_t request, size_t alignment);
    Pool* FindPool(const void* p) const;
    LargeBlock* FindLargeBlock(const void* p) const;
    static void CountUsedBlock(void* p, size_t size, bool used, void* userData);

    mutable Mutex m_Mutex;
    size_t m_RegionSize;
    size_t m_SizeThreshold;
    bool m_UseLocking;
    Pool* m_PoolLists[2] = {};
    LargeBlock* m_LargeBlocks = nullptr;
};
