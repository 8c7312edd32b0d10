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
// reading memory in front of it).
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
        // The distance field has 23 bits.
        kMaxAlignment = 1 << 22,
    };
    enum : uint32_t
    {
        kLiveTag = 0xD06F00D,
        kFreedTag = 0xDCDCDCD,
    };

private:
    struct Block
    {
        char* base;
        std::atomic<int32_t> used;
        std::atomic<int32_t> liveAllocations;
    };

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
};
