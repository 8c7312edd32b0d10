#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MiruxDefaultAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"

using AllocatorTest::CountErrors;
using AllocatorTest::IsAligned;
using AllocatorTest::Fill;
using AllocatorTest::HasFill;

namespace
{
typedef MiruxDefaultAllocator<LowLevelAllocator> DefaultAllocator;

uint64_t HeaderOf(const void* p)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(p) - 8, sizeof(header));
    return header;
}
}

TEST(MiruxDefaultAllocator, HeaderAndAlignmentGapFollowTheBlockLayout)
{
    DefaultAllocator allocator("ALLOC_TEST");
    // The system hands out 16-aligned blocks, so alignment 16 skips 8 bytes
    // after the header's first possible place.
    char* padded = static_cast<char*>(allocator.Allocate(40, 16));
    ASSERT_NE(nullptr, padded);
    EXPECT_TRUE(IsAligned(padded, 16));
    EXPECT_EQ((uint64_t(40) << 1) | 1u, HeaderOf(padded));
    uint32_t gap;
    memcpy(&gap, padded - 12, sizeof(gap));
    EXPECT_EQ(8u, gap);
    for (int i = 16; i > 12; i--)
        EXPECT_EQ(0xAA, static_cast<unsigned char>(padded[-i])) << i;

    char* unpadded = static_cast<char*>(allocator.Allocate(40, 8));
    ASSERT_NE(nullptr, unpadded);
    EXPECT_EQ(uint64_t(40) << 1, HeaderOf(unpadded));

    allocator.Deallocate(padded);
    allocator.Deallocate(unpadded);
}

TEST(MiruxDefaultAllocator, ServesEveryAlignmentAndReportsTheSizeAsked)
{
    DefaultAllocator allocator("ALLOC_TEST");
    const size_t alignments[] = {1, 4, 8, 16, 32, 64, 256, 4096, 65536};
    std::vector<void*> blocks;
    for (size_t alignment : alignments)
    {
        void* p = allocator.Allocate(13, alignment);
        ASSERT_NE(nullptr, p) << alignment;
        EXPECT_TRUE(IsAligned(p, alignment < 8 ? 8 : alignment)) << alignment;
        EXPECT_EQ(13u, allocator.GetPtrSize(p)) << alignment;
        EXPECT_TRUE(allocator.Contains(p)) << alignment;
        Fill(p, 13, unsigned(alignment));
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); i++)
    {
        EXPECT_TRUE(HasFill(blocks[i], 13, unsigned(alignments[i])));
        allocator.Deallocate(blocks[i]);
        EXPECT_FALSE(allocator.Contains(blocks[i]));
    }
    EXPECT_EQ(0, allocator.GetAllocationCount());
}

TEST(MiruxDefaultAllocator, BadRequestsGiveNull)
{
    DefaultAllocator allocator("ALLOC_TEST");
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX, 16));
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX / 2, 16));
    EXPECT_EQ(nullptr, allocator.Allocate(64, 0));
    EXPECT_EQ(nullptr, allocator.Allocate(64, 24));
    void* p = allocator.Allocate(64, 16);
    EXPECT_EQ(nullptr, allocator.Reallocate(p, SIZE_MAX - 8, 16));
    EXPECT_EQ(64u, allocator.GetPtrSize(p));
    allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(MiruxDefaultAllocator, StatisticsCountSizeAndBookkeeping)
{
    DefaultAllocator allocator("ALLOC_TEST");
    void* a = allocator.Allocate(100, 16);
    void* b = allocator.Allocate(1000, 16);
    EXPECT_EQ(2, allocator.GetAllocationCount());
    EXPECT_EQ(1100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(1100u + 2 * 23, allocator.GetReservedMemorySize());
    // The map's nodes are bookkeeping too.
    EXPECT_GT(allocator.GetOverheadMemorySize(), 2u * 23);
    EXPECT_EQ(1100u, allocator.GetPeakAllocatedMemorySize());

    allocator.Deallocate(b);
    EXPECT_EQ(100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(1100u, allocator.GetPeakAllocatedMemorySize());
    a = allocator.Reallocate(a, 300, 16);
    EXPECT_EQ(300u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(300u + 23, allocator.GetReservedMemorySize());
    allocator.Deallocate(a);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    // Every node is freed again; at most the map's spare nodes and table remain.
    EXPECT_LT(allocator.GetOverheadMemorySize(), 4096u);
}

TEST(MiruxDefaultAllocator, ReallocateKeepsContentsAcrossSizesAndAlignments)
{
    struct Case
    {
        size_t fromSize;
        size_t fromAlignment;
        size_t toSize;
        size_t toAlignment;
    };
    const Case cases[] = {
        {64, 16, 100000, 16},
        {100000, 16, 64, 16},
        {500, 16, 500, 256},
        // A large old gap that the new alignment no longer needs, shrinking:
        // the kept bytes must still be inside the new system block.
        {4000, 4096, 3000, 16},
        {4000, 65536, 10, 8},
        {10, 8, 20, 65536},
    };
    DefaultAllocator allocator("ALLOC_TEST");
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.fromSize, c.fromAlignment);
        ASSERT_NE(nullptr, p);
        Fill(p, c.fromSize, 3);
        void* q = allocator.Reallocate(p, c.toSize, c.toAlignment);
        ASSERT_NE(nullptr, q);
        EXPECT_TRUE(IsAligned(q, c.toAlignment));
        EXPECT_TRUE(HasFill(q, c.fromSize < c.toSize ? c.fromSize : c.toSize, 3)) << c.fromSize << " -> " << c.toSize;
        EXPECT_EQ(c.toSize, allocator.GetPtrSize(q));
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        allocator.Deallocate(q);
    }
    void* fresh = allocator.Reallocate(nullptr, 32, 16);
    EXPECT_TRUE(allocator.Contains(fresh));
    allocator.Deallocate(fresh);
    EXPECT_EQ(0, allocator.GetAllocationCount());
}

// AddressSanitizer stops the process on a failed allocation by default.
#if !defined(MIRUX_SANITIZE)
TEST(MiruxDefaultAllocator, AFailedSystemReallocationKeepsTheOldBlock)
{
    DefaultAllocator allocator("ALLOC_TEST");
    void* p = allocator.Allocate(64, 16);
    Fill(p, 64, 8);
    // Far more than any system gives, yet no overflow of the header.
    EXPECT_EQ(nullptr, allocator.Reallocate(p, SIZE_MAX / 4, 16));
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(64u, allocator.GetPtrSize(p));
    EXPECT_EQ(64u, allocator.GetAllocatedMemorySize());
    EXPECT_TRUE(HasFill(p, 64, 8));
    allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetAllocationCount());
}
#endif

// A pointer the allocator never handed out is refused without touching the
// memory in front of it.
TEST(MiruxDefaultAllocator, ForeignPointersAreReportedAndLeftAlone)
{
    DefaultAllocator allocator("ALLOC_TEST");
    void* own = allocator.Allocate(64, 16);
    char* foreign = static_cast<char*>(malloc(64));
    ASSERT_NE(nullptr, foreign);
    memset(foreign, 0x11, 64);

    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(static_cast<char*>(own) + 16));
    {
        LogCapture capture;
        allocator.Deallocate(foreign);
        EXPECT_EQ(nullptr, allocator.Reallocate(foreign, 128, 16));
        // A block already freed is foreign too.
        allocator.Deallocate(own);
        allocator.Deallocate(own);
        EXPECT_EQ(2u, CountErrors(capture, "Deallocating a pointer that the default allocator does not own"));
        EXPECT_EQ(1u, CountErrors(capture, "Reallocating a pointer that the default allocator does not own"));
    }
    EXPECT_EQ(0x11, foreign[63]);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    free(foreign);
}

TEST(MiruxDefaultAllocator, ThreadsShareOneAllocatorSafely)
{
    DefaultAllocator allocator("ALLOC_TEST");
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; t++)
    {
        threads.emplace_back([&allocator, &failures, t]() {
            std::vector<void*> blocks;
            for (int i = 0; i < 4000; i++)
            {
                const size_t size = size_t(16 + (i * 37 + t) % 2000);
                void* p = allocator.Allocate(size, 16);
                if (p == nullptr)
                {
                    failures[t]++;
                    continue;
                }
                Fill(p, size, unsigned(t));
                blocks.push_back(p);
                if (i % 3 == 0)
                {
                    void* q = allocator.Reallocate(blocks.front(), size, 16);
                    if (q == nullptr || !allocator.Contains(q))
                        failures[t]++;
                    blocks.front() = q;
                }
                if (i % 2 == 0)
                {
                    allocator.Deallocate(blocks.back());
                    blocks.pop_back();
                }
            }
            for (void* p : blocks)
                allocator.Deallocate(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : failures)
        EXPECT_EQ(0, count);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

// Small blocks a thread frees are kept for its next requests: while kept they
// are as foreign as any freed block, and handed out again they are laid out
// and counted as new ones.
TEST(MiruxDefaultAllocator, KeptSmallBlocksAreForeignUntilHandedOutAgain)
{
    DefaultAllocator allocator("ALLOC_TEST");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(nullptr, p);
    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.Contains(p));
    EXPECT_EQ(0, allocator.GetAllocationCount());
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, allocator.Reallocate(p, 128, 16));
        EXPECT_FALSE(allocator.TryDeallocate(p));
        EXPECT_EQ(1u, CountErrors(capture, "Reallocating a pointer that the default allocator does not own"));
    }

    // Another size of the same class of sixteen bytes.
    char* q = static_cast<char*>(allocator.Allocate(50, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(allocator.Contains(q));
    EXPECT_EQ(50u, allocator.GetPtrSize(q));
    EXPECT_EQ((uint64_t(50) << 1) | 1u, HeaderOf(q));
    uint32_t gap;
    memcpy(&gap, q - 12, sizeof(gap));
    EXPECT_EQ(8u, gap);
    EXPECT_EQ(0xAA, static_cast<unsigned char>(q[-16]));
    EXPECT_EQ(1, allocator.GetAllocationCount());
    EXPECT_EQ(50u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(50u + 23, allocator.GetReservedMemorySize());
    EXPECT_EQ(64u, allocator.GetPeakAllocatedMemorySize());
    Fill(q, 50, 5);
    q = static_cast<char*>(allocator.Reallocate(q, 5000, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(HasFill(q, 50, 5));
    allocator.Deallocate(q);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

// Blocks handed from thread to thread: each release is answered once, by
// whichever thread makes it, and a thread's kept blocks go back when it ends.
TEST(MiruxDefaultAllocator, BlocksFreedOnOtherThreadsAreAnsweredExactly)
{
    DefaultAllocator allocator("ALLOC_TEST");
    const int kBlocks = 500;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; i++)
        blocks.push_back(allocator.Allocate(size_t(1 + i % 256), 16));

    std::vector<int> refused(2, 0);
    std::vector<void*> reused;
    std::thread releaser([&]() {
        for (void* p : blocks)
        {
            if (!allocator.TryDeallocate(p))
                refused[0]++;
        }
        // A second release of the same blocks, kept by this thread now, is refused.
        for (void* p : blocks)
        {
            if (allocator.TryDeallocate(p) || allocator.Contains(p))
                refused[1]++;
        }
        for (int i = 0; i < 50; i++)
            reused.push_back(allocator.Allocate(size_t(1 + i % 256), 16));
        allocator.ThreadCleanup();
    });
    releaser.join();
    EXPECT_EQ(0, refused[0]);
    EXPECT_EQ(0, refused[1]);
    EXPECT_EQ(50, allocator.GetAllocationCount());

    // The main thread frees what the other thread took again.
    for (void* p : reused)
    {
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_TRUE(allocator.TryDeallocate(p));
    }
    for (void* p : blocks)
        EXPECT_FALSE(allocator.Contains(p));
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

namespace
{
// A thread that stays alive between steps, so that its cache does too: each
// Run hands it one step and waits for it.
class StepThread
{
public:
    StepThread() : m_Thread([this]() { Loop(); }) {}
    ~StepThread()
    {
        Run(nullptr);
        m_Thread.join();
    }

    void Run(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Step = step ? std::move(step) : std::function<void()>([this]() { m_Quit = true; });
        m_HasStep = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this]() { return !m_HasStep; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Quit)
        {
            m_Changed.wait(lock, [this]() { return m_HasStep; });
            m_Step();
            m_HasStep = false;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::function<void()> m_Step;
    bool m_HasStep = false;
    bool m_Quit = false;
    std::thread m_Thread;
};
}

// Every thread counts what its cache hands out and takes back on its own;
// the figures add them up, and the peak is the largest sum ever reached, not
// the shared part alone nor what a thread could have reached.
TEST(MiruxDefaultAllocator, FiguresAddUpTheThreadsAndThePeakStaysExact)
{
    DefaultAllocator allocator("ALLOC_TEST");
    void* mine = allocator.Allocate(200, 16);
    allocator.Deallocate(mine);
    mine = allocator.Allocate(200, 16); // from this thread's cache
    EXPECT_EQ(200u, allocator.GetPeakAllocatedMemorySize());

    void* theirs = nullptr;
    {
        StepThread other;
        other.Run([&]() {
            void* blocks[3];
            for (void*& p : blocks)
                p = allocator.Allocate(100, 16);
            for (void* p : blocks)
                allocator.Deallocate(p);
            // One of them again: the other thread now holds 100 and keeps 200.
            theirs = allocator.Allocate(100, 16);
        });
        EXPECT_EQ(500u, allocator.GetPeakAllocatedMemorySize());
        EXPECT_EQ(300u, allocator.GetAllocatedMemorySize());
        EXPECT_EQ(2, allocator.GetAllocationCount());
        EXPECT_EQ(300u + 2 * 23, allocator.GetReservedMemorySize());

        void* large = allocator.Allocate(1000, 16);
        EXPECT_EQ(1300u, allocator.GetPeakAllocatedMemorySize());
        allocator.Deallocate(large);
        other.Run([&]() {
            void* again = allocator.Allocate(100, 16);
            allocator.Deallocate(again);
        });
        EXPECT_EQ(1300u, allocator.GetPeakAllocatedMemorySize());
        EXPECT_EQ(300u, allocator.GetAllocatedMemorySize());
    }
    // The other thread ended: its figures stayed with the allocator.
    EXPECT_EQ(2, allocator.GetAllocationCount());
    EXPECT_EQ(300u, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(theirs);
    allocator.Deallocate(mine);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    EXPECT_EQ(1300u, allocator.GetPeakAllocatedMemorySize());
}

// A block a thread's cache handed out and another thread frees goes back to
// that cache: foreign at once, refused a second time, and handed out again
// by its own thread. Moved by another thread, its contents go along.
TEST(MiruxDefaultAllocator, BlocksOfALiveThreadsCacheGoBackToIt)
{
    DefaultAllocator allocator("ALLOC_TEST");
    StepThread owner;
    char* block = nullptr;
    owner.Run([&]() {
        allocator.Deallocate(allocator.Allocate(64, 16));
        block = static_cast<char*>(allocator.Allocate(64, 16));
    });
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_TRUE(allocator.TryDeallocate(block));
    EXPECT_FALSE(allocator.Contains(block));
    {
        LogCapture capture;
        EXPECT_FALSE(allocator.TryDeallocate(block));
        EXPECT_EQ(nullptr, allocator.Reallocate(block, 100, 16));
        EXPECT_EQ(1u, CountErrors(capture, "Reallocating a pointer that the default allocator does not own"));
    }
    EXPECT_EQ(0, allocator.GetAllocationCount());

    char* again = nullptr;
    owner.Run([&]() {
        again = static_cast<char*>(allocator.Allocate(50, 16));
        // Twice on the owner's own path: refused too.
        allocator.Deallocate(again);
        EXPECT_FALSE(allocator.TryDeallocate(again));
        again = static_cast<char*>(allocator.Allocate(50, 16));
    });
    EXPECT_EQ(block, again);
    EXPECT_EQ(50u, allocator.GetPtrSize(again));
    EXPECT_EQ((uint64_t(50) << 1) | 1u, HeaderOf(again));
    EXPECT_EQ(1, allocator.GetAllocationCount());

    Fill(again, 50, 9);
    char* moved = static_cast<char*>(allocator.Reallocate(again, 120, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(again, moved);
    EXPECT_TRUE(HasFill(moved, 50, 9));
    EXPECT_FALSE(allocator.Contains(again));
    EXPECT_EQ(120u, allocator.GetAllocatedMemorySize());
    owner.Run([&]() { EXPECT_EQ(again, allocator.Allocate(60, 16)); });
    EXPECT_EQ(180u, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(again);
    allocator.Deallocate(moved);
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}
