// The allocator behind TempJobAlloc and TempBackgroundJobAlloc: lock-free
// linear allocation from a set of blocks. A block is refilled only once all
// of its allocations are freed; job memory must be freed within four frames,
// which FrameMaintenance checks.
//
// Each allocation is preceded by 16 bytes: the size asked (64-bit), then a
// tag word: bits 0-7 the block index, bit 8 overflow, bits 9-31 the distance
// from the start of the reservation to the pointer, bits 32-59 0xD06F00D
// while live and 0xDCDCDCD once freed, bits 60-63 the frame of allocation.
// Requests that do not fit a block (size + alignment + 15 at least the block
// size), or that find every block full, are served under TempOverflow.
//
// Threading: any thread. Allocation and release are atomic adds and
// compare-and-swaps; the mutex is taken only to switch blocks (and to record
// overflow allocations, so that a foreign pointer is told apart without
// reading memory in front of it). Each thread (up to kMaxThreadCaches of
// them) takes its share of the current block in runs of a sixteenth of a
// block and allocates inside its run, and keeps its own counts of the live
// allocations in that block and of each frame's, which every figure adds
// in: threads that allocate at once do not touch the same memory. A run
// held by a thread keeps its block from being reused.
// Limits: at most 256 blocks (the index has 8 bits); alignments up to
// kMaxAlignment.
//
//   ThreadsafeLinearAllocator jobs(256 * 1024, 64, "ALLOC_TEMP_JOB");
//   void* p = jobs.Allocate(1000, 16);
//   jobs.Deallocate(p);
//   jobs.FrameMaintenance(false);   // once per frame
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;
    ThreadsafeLinearAllocator(const ThreadsafeLinearAllocator&) = delete;
    ThreadsafeLinearAllocator& operator=(const ThreadsafeLinearAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer that is not a live allocation of this allocator is logged
    // and ignored.
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    enum : size_t
    {
        kHeaderSize = 16,
        kMaxBlocks = 256,
        kMaxThreadCaches = 64,
        // The distance field has 23 bits.
        kMaxAlignment = 1 << 22,
    };
    enum : uint32_t
    {
        kLiveTag = 0xD06F00D,
        kFreedTag = 0xDCDCDCD,
    };

    // The calling thread's share of the allocator goes back: its run ends,
    // its counts join the block's. Done at thread exit.
    void ReleaseThreadCache(int index);

private:
    struct Block
    {
        char* base;
        std::atomic<int32_t> used;
        // Allocations counted here; those of a run a thread holds are counted
        // by the thread until it lets the run go, and frees on that thread
        // of any allocation in the run's block too. Exact while no thread
        // holds a run in the block.
        std::atomic<int32_t> liveAllocations;
        // Threads holding a run in the block.
        std::atomic<int32_t> pins;
    };

    // One thread's run and counts. Written by that thread only, read by the
    // figures and the frame check.
    struct alignas(64) ThreadCache
    {
        std::atomic<int32_t> owned;
        // The run: [cursor, end) of `block` is free; the block's used count
        // stands at reservedEnd for it (beyond the block when the run was cut
        // at its end). -1 for no run.
        std::atomic<int32_t> block;
        std::atomic<int32_t> cursor;
        std::atomic<int32_t> end;
        std::atomic<int32_t> reservedEnd;
        std::atomic<int32_t> live;
        // Allocations made minus freed on this thread, by frame of
        // allocation; the frame check keeps where each stood.
        std::atomic<int32_t> livePerFrame[4];
    };

    ThreadCache* ThisThreadCache();
    ThreadCache* AcquireThreadCache();
    void* AllocateFromRun(ThreadCache& cache, size_t size, size_t alignment, int32_t need);
    // Ends the run: gives back its unused end when nothing came after it,
    // moves the counts to the block and lets the block go.
    void EndRun(ThreadCache& cache);
    // A block's live count: its own and that of every run in it.
    int32_t LiveAllocationsOf(int32_t blockIndex) const;
    // After a count fell to zero: makes the block current again when it is
    // empty and no block is current.
    void ReuseIfEmpty(int32_t blockIndex);
    bool IsEmpty(int32_t blockIndex) const;

    // Under m_Mutex, or at construction.
    bool TakeBlock();
    bool NewBlock();
    void* AllocateOverflow(size_t size, size_t need, size_t alignment);
    // The index of the block holding `p` (header included), or -1.
    int32_t FindBlock(const void* p) const;
    bool IsOverflowAllocation(const void* p) const;
    // The tag word of a live allocation of ours, or false without reading
    // anything for a foreign pointer.
    bool ReadLiveTag(const void* p, uint64_t& tag) const;

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_BlockCount;
    std::atomic<int32_t> m_OverflowAllocations;
    int32_t m_BlockSize;
    int32_t m_MaxBlockCount;
    Mutex m_Mutex;
    std::atomic<int32_t> m_FrameIndex;
    std::atomic<int32_t> m_LivePerFrame[4];

    mutable Mutex m_OverflowMutex;
    AllocationMap m_OverflowPointers;

    ThreadCache* m_ThreadCaches;
    // Where each thread's frame counts stood at the last frame check.
    int32_t (*m_FrameBaselines)[4];
    std::atomic<int32_t> m_ThreadCacheCount; // the highest used so far
    // Told apart from every allocator made before or after, for the
    // threads' record of which cache is theirs.
    uint64_t m_Id;
    ThreadsafeLinearAllocator* m_NextLive;
    int32_t m_RunSize;

    template<class, class> friend struct LiveAllocatorRegistry;
};
