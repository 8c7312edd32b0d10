#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Testing/LogCapture.h"

using AllocatorTest::CountErrors;
using AllocatorTest::IsAligned;

TEST(IphoneNewLabelAllocator, OwnsExactlyTheBlocksItHandedOut)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    const size_t alignments[] = {1, 8, 16, 64, 4096};
    for (size_t alignment : alignments)
    {
        void* p = allocator.Allocate(24, alignment);
        ASSERT_NE(nullptr, p) << alignment;
        EXPECT_TRUE(IsAligned(p, alignment)) << alignment;
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_GE(allocator.GetPtrSize(p), 24u);
        // Only the pointer handed out: none inside the block.
        for (size_t offset : {size_t(1), size_t(8), size_t(15), size_t(16)})
        {
            EXPECT_FALSE(allocator.Contains(static_cast<char*>(p) + offset)) << alignment << " " << offset;
            EXPECT_FALSE(allocator.TryDeallocate(static_cast<char*>(p) + offset)) << alignment << " " << offset;
        }
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
        EXPECT_FALSE(allocator.TryDeallocate(p));
    }

    // Addresses no block can have, beyond the usual user address space too.
    const uintptr_t farAddresses[] = {16, uintptr_t(1) << 46, uintptr_t(1) << 50, ~uintptr_t(15)};
    for (uintptr_t address : farAddresses)
    {
        EXPECT_FALSE(allocator.Contains(reinterpret_cast<void*>(address))) << address;
        EXPECT_EQ(0u, allocator.GetPtrSize(reinterpret_cast<void*>(address))) << address;
        EXPECT_FALSE(allocator.TryDeallocate(reinterpret_cast<void*>(address))) << address;
    }

    // A block of the system's that the allocator never saw: no usable-size
    // query, no free.
    void* foreign = malloc(32);
    ASSERT_NE(nullptr, foreign);
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_EQ(0u, allocator.GetPtrSize(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(nullptr));
    {
        LogCapture capture;
        allocator.Deallocate(foreign);
        EXPECT_EQ(nullptr, allocator.Reallocate(foreign, 64, 16));
        EXPECT_EQ(1u, CountErrors(capture, "Deallocating a pointer that the new/delete allocator does not own"));
        EXPECT_EQ(1u, CountErrors(capture, "Reallocating a pointer that the new/delete allocator does not own"));
    }
    free(foreign);

    // It keeps no statistics.
    EXPECT_EQ(0, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(IphoneNewLabelAllocator, ReallocateMovesTheRecordWithTheBlock)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    struct Case
    {
        size_t alignment;
        size_t toSize;
    };
    // A megabyte comes from the system's own mapping, far from the small
    // blocks: the record moves to another stripe with it.
    const Case cases[] = {{8, 100000}, {8, 4}, {16, 100000}, {64, 10}, {4096, 5000}, {8, 1 << 20}, {64, 1 << 20}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(allocator.Allocate(40, c.alignment));
        ASSERT_NE(nullptr, p);
        for (int i = 0; i < 40; i++)
            p[i] = char(i);
        char* q = static_cast<char*>(allocator.Reallocate(p, c.toSize, c.alignment));
        ASSERT_NE(nullptr, q);
        EXPECT_TRUE(IsAligned(q, c.alignment));
        const size_t kept = c.toSize < 40 ? c.toSize : 40;
        for (size_t i = 0; i < kept; i++)
            ASSERT_EQ(char(i), q[i]);
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        EXPECT_TRUE(allocator.TryDeallocate(q));
    }

    // Size 0 frees.
    void* p = allocator.Allocate(40, 16);
    EXPECT_EQ(nullptr, allocator.Reallocate(p, 0, 16));
    EXPECT_FALSE(allocator.Contains(p));
}

// AddressSanitizer stops the process on a failed allocation by default.
#if !defined(MIRUX_SANITIZE)
TEST(IphoneNewLabelAllocator, AFailedReallocationKeepsTheOldBlock)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    const size_t alignments[] = {8, 64};
    for (size_t alignment : alignments)
    {
        void* p = allocator.Allocate(40, alignment);
        EXPECT_EQ(nullptr, allocator.Reallocate(p, SIZE_MAX / 4, alignment));
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_TRUE(allocator.TryDeallocate(p));
    }
}
#endif

// Blocks made on some threads and released on others while the system hands
// their addresses out again: every release is answered once and exactly.
TEST(IphoneNewLabelAllocator, BlocksReleasedOnOtherThreadsAreAnsweredExactly)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    const int kThreads = 4;
    const int kBlocks = 2000;
    std::vector<std::vector<void*> > made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kBlocks; i++)
                made[t].push_back(allocator.Allocate(size_t(8 + (i * 24) % 300), i % 5 == 0 ? 64 : 16));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();

    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t]() {
            // Another thread's blocks, freed while this thread allocates and
            // frees blocks of its own at the addresses that come free.
            for (void* p : made[(t + 1) % kThreads])
            {
                if (p == nullptr || !allocator.TryDeallocate(p))
                    wrong[t]++;
                void* own = allocator.Allocate(24, 16);
                if (!allocator.Contains(own))
                    wrong[t]++;
                void* grown = allocator.Reallocate(own, 200, 16);
                if (grown == nullptr || !allocator.TryDeallocate(grown))
                    wrong[t]++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
    {
        EXPECT_EQ(0, wrong[t]) << t;
        for (void* p : made[t])
            EXPECT_FALSE(allocator.Contains(p));
    }
}
