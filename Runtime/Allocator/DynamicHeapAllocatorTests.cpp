/*
 * Tests the dynamic heap over a low-level allocator that wraps malloc, can be made to fail on
 * demand and counts its live blocks. The count shows when a region or large block has been taken
 * or given back. The cases cover size-class rounding, when a request goes to the front pool, to
 * every pool or to a large block, region halving, the retries for large blocks, overflow reports
 * and Reallocate's in-place and moving paths. A four-thread stress run ends the suite. Every test
 * resets the failure switches in SetUp and TearDown, so one test's failures cannot leak into the
 * next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/DynamicHeapAllocatorImpl.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

using AllocatorTest::Fill;
using AllocatorTest::HasFill;

namespace
{
// The system allocator, with failures on demand and a count of live blocks
// (regions and large blocks alike).
struct TestLowLevelAllocator
{
    // The number of upcoming Malloc calls that fail, whatever their size.
    static std::atomic<int> s_FailNext;
    // Any Malloc of this size or more fails.
    static std::atomic<size_t> s_FailAtOrAbove;
    // Successful Mallocs minus Frees of non-null pointers; atomic, since the stress test calls
    // from several threads.
    static std::atomic<int> s_Live;

    static void Reset()
    {
        s_FailNext = 0;
        s_FailAtOrAbove = SIZE_MAX;
        s_Live = 0;
    }
    static void* Malloc(size_t size)
    {
        // The failure count is checked first, so a call it fails never reaches the size test.
        if (s_FailNext > 0)
        {
            s_FailNext--;
            return nullptr;
        }
        if (size >= s_FailAtOrAbove)
            return nullptr;
        void* p = malloc(size);
        if (p != nullptr)
            s_Live++;
        return p;
    }
    static void Free(void* p)
    {
        if (p != nullptr)
            s_Live--;
        free(p);
    }
};

std::atomic<int> TestLowLevelAllocator::s_FailNext{0};
std::atomic<size_t> TestLowLevelAllocator::s_FailAtOrAbove{SIZE_MAX};
std::atomic<int> TestLowLevelAllocator::s_Live{0};

typedef DynamicHeapAllocator<TestLowLevelAllocator> TestHeap;

// 64 KiB regions, so a quarter region is 16 KiB.
const size_t kRegion = 64 * 1024;

class DynamicHeapAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLowLevelAllocator::Reset(); }
    void TearDown() override { TestLowLevelAllocator::Reset(); }
};

// True when another thread can use the heap within a few seconds, i.e. the
// heap's lock is free.
bool UsableFromAnotherThread(TestHeap& heap)
{
    // Runs on a new thread; if the calling thread still held the heap's recursive mutex, this
    // thread would block on it.
    auto result = std::async(std::launch::async, [&heap]() {
        void* p = heap.Allocate(64, 16);
        const bool ok = p != nullptr;
        heap.Deallocate(p);
        return ok;
    });
    // A wait of ten seconds counts as the lock being stuck.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return false;
    return result.get();
}
}

TEST_F(DynamicHeapAllocatorTest, PoolRequestsRoundUpToTheirSizeClass)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t blockSize;
    };
    // Each block size follows RoundRequest. For example, 100 at alignment 64 becomes 128, which is
    // already a multiple of its granule, 4. 9000 at alignment 16 becomes 9008 and then 9216, in
    // granules of 256.
    const Case cases[] = {
        {1, 16, 16}, {20, 16, 32}, {33, 16, 48}, {100, 16, 112}, {100, 64, 128},
        {1000, 16, 1008}, {3000, 16, 3008}, {5000, 16, 5120}, {9000, 16, 9216},
    };
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    size_t allocated = 0;
    std::vector<void*> blocks;
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.alignment);
        EXPECT_EQ(c.blockSize, heap.GetPtrSize(p)) << c.size;
        EXPECT_TRUE(heap.Contains(p));
        allocated += c.blockSize;
        blocks.push_back(p);
    }
    // Pool statistics count block sizes, so the total is the sum of the expected block sizes, not
    // of the requests.
    EXPECT_EQ(allocated, heap.GetAllocatedMemorySize());
    // All nine blocks, about 19 KiB, fit in the first region.
    EXPECT_EQ(kRegion, heap.GetReservedMemorySize());
    EXPECT_EQ(1, TestLowLevelAllocator::s_Live.load());
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : blocks)
        EXPECT_TRUE(heap.TryDeallocate(p));
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

TEST_F(DynamicHeapAllocatorTest, RequestsOfTheRegionSizeAndAboveAreLargeBlocks)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    struct Case
    {
        size_t size;
    };
    // kRegion - 16 still becomes a large block: 65520 rounds up in granules of 1024 to 65536,
    // which is not below the region size.
    const Case cases[] = {{kRegion}, {kRegion - 16}, {70000}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(heap.Allocate(c.size, 16));
        ASSERT_NE(nullptr, p);
        // No region: the block came straight from the low-level allocator.
        EXPECT_EQ(1, TestLowLevelAllocator::s_Live.load()) << c.size;
        // A large block reports the exact size asked for, not the rounded request.
        EXPECT_EQ(c.size, heap.GetPtrSize(p));
        EXPECT_EQ(c.size, heap.GetAllocatedMemorySize());
        EXPECT_EQ(c.size, heap.GetReservedMemorySize());
        EXPECT_GT(heap.GetOverheadMemorySize(), 16u);
        uint64_t header;
        memcpy(&header, p - 8, sizeof(header));
        EXPECT_EQ(uint64_t(c.size), header >> 1);
        EXPECT_TRUE(heap.Contains(p));
        // Large blocks match only their exact user pointer, not addresses inside them.
        EXPECT_FALSE(heap.Contains(p + 16));
        Fill(p, c.size, 5);
        EXPECT_TRUE(HasFill(p, c.size, 5));
        EXPECT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
        // Freeing the large block also gives back its bookkeeping bytes.
        EXPECT_EQ(0u, heap.GetOverheadMemorySize());
    }
}

// Below the region size only the front pool is tried; below a quarter region
// every pool is, and the one that serves moves to the front.
TEST_F(DynamicHeapAllocatorTest, QuarterRegionTriesOnlyTheFrontPool)
{
    // 12 KiB is below a quarter region, so every pool is tried; 16 KiB is a quarter exactly, so
    // only the front pool is.
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    const size_t medium = 12 * 1024;
    const size_t quarter = kRegion / 4;

    std::vector<void*> first;
    void* p;
    // Stops at the first block that needed a second region; that block is p, and the new pool is
    // now at the front.
    while ((p = heap.Allocate(medium, 16)) != nullptr && heap.GetReservedMemorySize() == kRegion)
        first.push_back(p);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(2 * kRegion, heap.GetReservedMemorySize());
    ASSERT_GE(first.size(), 4u);
    std::vector<void*> second = {p};
    // The new pool holds as many as the first did.
    for (size_t i = 1; i < first.size(); i++)
        second.push_back(heap.Allocate(medium, 16));
    ASSERT_EQ(2 * kRegion, heap.GetReservedMemorySize());
    ASSERT_EQ(2, TestLowLevelAllocator::s_Live.load());

    // A hole in the back pool.
    for (int i = 0; i < 3; i++)
        heap.Deallocate(first[i]);

    // The front pool is as full as the first one was, so the quarter-region request becomes a
    // large block. Reserved grows by exactly its size.
    void* large = heap.Allocate(quarter, 16);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(3, TestLowLevelAllocator::s_Live.load()) << "a quarter region never looks past the front pool";
    EXPECT_EQ(2 * kRegion + quarter, heap.GetReservedMemorySize());

    // The medium request finds the hole in the back pool, and that pool moves to the front.
    void* fromBack = heap.Allocate(medium, 16);
    ASSERT_NE(nullptr, fromBack);
    EXPECT_EQ(3, TestLowLevelAllocator::s_Live.load()) << "the back pool serves; no new region";
    EXPECT_EQ(2 * kRegion + quarter, heap.GetReservedMemorySize());

    // The pool that was at the back now serves the quarter region from its remaining free space.
    void* fromFront = heap.Allocate(quarter, 16);
    ASSERT_NE(nullptr, fromFront);
    EXPECT_EQ(3, TestLowLevelAllocator::s_Live.load()) << "the pool that served moved to the front";
    EXPECT_TRUE(heap.CheckIntegrity());

    for (void* block : second)
        heap.Deallocate(block);
    // Freeing every block of the second pool gives its region back; the first region and the large
    // block remain.
    EXPECT_EQ(kRegion + quarter, heap.GetReservedMemorySize());
    for (size_t i = 3; i < first.size(); i++)
        heap.Deallocate(first[i]);
    heap.Deallocate(large);
    heap.Deallocate(fromBack);
    heap.Deallocate(fromFront);
    EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0, heap.GetAllocationCount());
}

TEST_F(DynamicHeapAllocatorTest, FreeingThePoolsLastBlockReturnsItsRegion)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(200, 16);
    EXPECT_EQ(1, TestLowLevelAllocator::s_Live.load());
    EXPECT_EQ(2, heap.GetAllocationCount());
    heap.Deallocate(a);
    EXPECT_EQ(1, TestLowLevelAllocator::s_Live.load());
    heap.Deallocate(b);
    EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    // The region has gone, so the freed address belongs to no pool.
    EXPECT_FALSE(heap.Contains(a));
    EXPECT_FALSE(heap.TryDeallocate(a));
    EXPECT_TRUE(heap.CheckIntegrity());
    // The next request makes a fresh pool.
    void* c = heap.Allocate(100, 16);
    EXPECT_EQ(kRegion, heap.GetReservedMemorySize());
    heap.Deallocate(c);
}

TEST_F(DynamicHeapAllocatorTest, ARegionThatCannotBeHadIsHalved)
{
    struct Case
    {
        size_t failAtOrAbove;
        size_t size;
        size_t reserved;
    };
    // Tracing the cases: 64 KiB fails and 32 KiB succeeds. 64, 32 and 16 KiB fail and 8 KiB
    // succeeds, being above 2 × 112. For 10240, halving stops at 16 KiB, and the request becomes a
    // large block that reserves exactly 10240.
    const Case cases[] = {
        {kRegion, 100, kRegion / 2},
        {kRegion / 4, 100, kRegion / 8},
        // Halving stops once the region would no longer exceed twice the
        // request: the request becomes a large block.
        {kRegion / 2, 10240, 10240},
    };
    for (const Case& c : cases)
    {
        TestLowLevelAllocator::s_FailAtOrAbove = c.failAtOrAbove;
        TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
        void* p = heap.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.reserved, heap.GetReservedMemorySize()) << c.failAtOrAbove;
        heap.Deallocate(p);
    }
}

TEST_F(DynamicHeapAllocatorTest, LargeBlockFailuresAreProbedFourTimesThenGiveNull)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    // The 2 MiB request is a large block, and the first attempt and all four probes fail at 1 MiB
    // and above.
    TestLowLevelAllocator::s_FailAtOrAbove = 1024 * 1024;
    {
        ConsoleCapture console;
        // This call sleeps 500 ms in all across the four probes.
        EXPECT_EQ(nullptr, heap.Allocate(2 * 1024 * 1024, 16));
        const std::string expected =
            "DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 2097152.\n"
            "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 2097152.\n"
            "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 2097152.\n"
            "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 2097152.\n"
            "DynamicHeapAllocator out of memory - Could not get memory for large allocation 2097152!\n";
        EXPECT_EQ(expected, console.Text());
    }
    EXPECT_EQ(0, heap.GetAllocationCount());
    // The failed large allocation left the lock free.
    EXPECT_TRUE(UsableFromAnotherThread(heap));

    // Memory that comes back during the probes is used.
    TestLowLevelAllocator::s_FailAtOrAbove = SIZE_MAX;
    // The first attempt and probe 1's retry fail, so probe 2's retry succeeds, after "probe 1
    // failed" and "probe 2 failed" have been printed.
    TestLowLevelAllocator::s_FailNext = 2;
    {
        ConsoleCapture console;
        void* p = heap.Allocate(2 * 1024 * 1024, 16);
        EXPECT_NE(nullptr, p);
        EXPECT_NE(std::string::npos, console.Text().find("probe 2 failed"));
        EXPECT_EQ(std::string::npos, console.Text().find("probe 3"));
        EXPECT_EQ(std::string::npos, console.Text().find("out of memory"));
        heap.Deallocate(p);
    }
}

TEST_F(DynamicHeapAllocatorTest, SizeOverflowIsReportedAndLeavesTheHeapUsable)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    void* kept = heap.Allocate(100, 16);
    Fill(kept, 100, 9);
    // SIZE_MAX and SIZE_MAX - 5 overflow while rounding to the alignment. SIZE_MAX - 2^58 rounds
    // to exactly 63 × 2^58 and overflows only when the large-block record is added. 2^63 + 1
    // rounds fine but is too large for the header's size << 1.
    const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 5, SIZE_MAX - (size_t(1) << 58), (size_t(1) << 63) + 1};
    for (size_t size : sizes)
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, heap.Allocate(size, 16));
        EXPECT_EQ(nullptr, heap.Reallocate(kept, size, 16));
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        // One report from Allocate and one from Reallocate, which fails to resize in place and
        // then reaches Allocate.
        ASSERT_EQ(2u, entries.size()) << size;
        for (const LogCapture::Entry& entry : entries)
        {
            EXPECT_EQ("Size overflow in allocator.", entry.message);
            EXPECT_EQ(kLogModeError | kLogModeFatal, entry.mode);
        }
        // Each report left the lock free.
        EXPECT_TRUE(UsableFromAnotherThread(heap));
    }
    // The failed Reallocate calls left the kept block allocated and its contents intact.
    EXPECT_TRUE(HasFill(kept, 100, 9));
    EXPECT_EQ(1, heap.GetAllocationCount());
    heap.Deallocate(kept);
}

TEST_F(DynamicHeapAllocatorTest, ReallocateResizesInPlaceOrMovesKeepingContents)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");

    // The free rest of the pool follows: growing stays in place.
    char* p = static_cast<char*>(heap.Allocate(100, 16));
    Fill(p, 100, 1);
    // 100 at alignment 16 is a 112-byte block, and 400 rounds to exactly 400.
    char* grown = static_cast<char*>(heap.Reallocate(p, 400, 16));
    EXPECT_EQ(p, grown);
    EXPECT_EQ(400u, heap.GetPtrSize(grown));
    EXPECT_EQ(400u, heap.GetAllocatedMemorySize());
    EXPECT_TRUE(HasFill(grown, 100, 1));

    // A used neighbour: the block moves.
    char* neighbour = static_cast<char*>(heap.Allocate(64, 16));
    Fill(grown, 400, 2);
    char* moved = static_cast<char*>(heap.Reallocate(grown, 2000, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(grown, moved);
    EXPECT_TRUE(HasFill(moved, 400, 2));
    // The moved block and the neighbour; the old block was freed.
    EXPECT_EQ(2, heap.GetAllocationCount());

    // Into a large block and back into a pool.
    Fill(moved, 2000, 3);
    // 3 × kRegion is far above the region size, so the block leaves the pool for a large block.
    char* large = static_cast<char*>(heap.Reallocate(moved, 3 * kRegion, 16));
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(3 * kRegion, heap.GetPtrSize(large));
    EXPECT_TRUE(HasFill(large, 2000, 3));
    char* back = static_cast<char*>(heap.Reallocate(large, 50, 16));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(HasFill(back, 50, 3));
    // Moving back into a pool freed the large block, and a large block's address is known only
    // while it is live.
    EXPECT_FALSE(heap.Contains(large));

    // A larger alignment than the block has moves it.
    char* aligned = static_cast<char*>(heap.Reallocate(back, 50, 1024));
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 1024);
    EXPECT_TRUE(HasFill(aligned, 50, 3));

    // Size 0 frees; null allocates. (Pool ownership is by address range, so
    // the freed block still lies inside a live pool.)
    EXPECT_EQ(2, heap.GetAllocationCount());
    EXPECT_EQ(nullptr, heap.Reallocate(aligned, 0, 16));
    EXPECT_EQ(1, heap.GetAllocationCount());
    void* fresh = heap.Reallocate(nullptr, 10, 16);
    // Reallocate with null behaves as Allocate.
    EXPECT_TRUE(heap.Contains(fresh));
    EXPECT_EQ(2, heap.GetAllocationCount());

    int foreign = 0;
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, heap.Reallocate(&foreign, 10, 16));
        // A foreign pointer logs one error and is left alone.
        EXPECT_EQ(1u, capture.Entries().size());
    }
    // TryDeallocate gives false for it and logs nothing.
    EXPECT_FALSE(heap.TryDeallocate(&foreign));

    heap.Deallocate(fresh);
    heap.Deallocate(neighbour);
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
}

TEST_F(DynamicHeapAllocatorTest, TheSizeThresholdSeparatesThePoolLists)
{
    // With a threshold of 256, the 64-byte request uses list 0 and the 1024-byte one uses list 1,
    // so each list gets its own region.
    TestHeap heap(kRegion, 256, true, "ALLOC_TEST");
    void* small = heap.Allocate(64, 16);
    void* big = heap.Allocate(1024, 16);
    EXPECT_EQ(2 * kRegion, heap.GetReservedMemorySize());
    // 200 rounds to 208, below the threshold, so it joins the small pool.
    void* small2 = heap.Allocate(200, 16);
    EXPECT_EQ(2 * kRegion, heap.GetReservedMemorySize());
    heap.Deallocate(big);
    // Freeing the only block of list 1's pool gives back that region alone.
    EXPECT_EQ(kRegion, heap.GetReservedMemorySize());
    heap.Deallocate(small);
    heap.Deallocate(small2);
    EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
}

TEST_F(DynamicHeapAllocatorTest, ThreadsShareALockingHeapSafely)
{
    TestHeap heap(kRegion, 0, true, "ALLOC_TEST");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; t++)
    {
        threads.emplace_back([&heap, &failures, t]() {
            // A fixed seed per thread makes each thread's sequence repeat from run to run.
            std::mt19937 random(unsigned(t) + 1);
            struct Live
            {
                void* p;
                size_t size;
            };
            std::vector<Live> live;
            for (int i = 0; i < 3000; i++)
            {
                const unsigned action = random() % 8;
                if (action < 4 || live.empty())
                {
                    // One request in eight is up to 100000 bytes, so some become large blocks and
                    // others fall between a quarter region and the region size.
                    const size_t size = random() % 8 == 0 ? 1 + random() % 100000 : 1 + random() % 2000;
                    void* p = heap.Allocate(size, random() % 4 == 0 ? 64 : 16);
                    if (p == nullptr)
                    {
                        failures++;
                        continue;
                    }
                    // The fill pattern is keyed on the block's size, so the later check catches
                    // any overlap between blocks or any lost contents.
                    Fill(p, size, unsigned(size));
                    live.push_back(Live{p, size});
                }
                else if (action < 7)
                {
                    const size_t index = random() % live.size();
                    if (!HasFill(live[index].p, live[index].size, unsigned(live[index].size)))
                        failures++;
                    heap.Deallocate(live[index].p);
                    // Moves the last entry into the freed slot, so removal costs no shifting.
                    live[index] = live.back();
                    live.pop_back();
                }
                else
                {
                    Live& block = live[random() % live.size()];
                    const size_t size = 1 + random() % 5000;
                    void* q = heap.Reallocate(block.p, size, 16);
                    const size_t kept = size < block.size ? size : block.size;
                    // Only the kept prefix must still carry the old pattern.
                    if (q == nullptr || !HasFill(q, kept, unsigned(block.size)))
                        failures++;
                    block.p = q;
                    block.size = size;
                    // Refilled with a pattern keyed on the new size, for the next check.
                    Fill(q, size, unsigned(size));
                }
            }
            for (const Live& block : live)
                heap.Deallocate(block.p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // Checked after all threads have joined, when the pools are quiet.
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    // Every region and large block has gone back to the low-level allocator.
    EXPECT_EQ(0, TestLowLevelAllocator::s_Live.load());
}
