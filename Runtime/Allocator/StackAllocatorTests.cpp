#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const size_t kStackTestBlockSize = 4096;

bool StackTestIsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

char* StackTestAllocate(StackAllocator& stack, size_t size, size_t alignment = 16)
{
    return static_cast<char*>(stack.Allocate(size, alignment));
}
}

TEST(StackAllocator, OutOfOrderFreesAreReclaimedWithTheTop)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = StackTestAllocate(stack, 100);
    char* b = StackTestAllocate(stack, 200);
    char* c = StackTestAllocate(stack, 300);
    ASSERT_TRUE(stack.Contains(a) && stack.Contains(b) && stack.Contains(c));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(size_t(600), stack.GetAllocatedMemorySize());
    EXPECT_EQ(size_t(48), stack.GetOverheadMemorySize());
    EXPECT_EQ(3, stack.GetAllocationCount());

    // Freeing the middle block only counts it out: the stack still ends after c.
    stack.Deallocate(b);
    EXPECT_EQ(size_t(400), stack.GetAllocatedMemorySize());
    EXPECT_EQ(2, stack.GetAllocationCount());
    char* d = StackTestAllocate(stack, 16);
    EXPECT_GE(d, c + 300);
    stack.Deallocate(d);

    // Freeing the top now releases c and the block below it that was freed earlier.
    stack.Deallocate(c);
    char* e = StackTestAllocate(stack, 200);
    EXPECT_EQ(b, e);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_EQ(size_t(0), stack.GetAllocatedMemorySize());
    EXPECT_EQ(0, stack.GetAllocationCount());
    EXPECT_EQ(size_t(600), stack.GetPeakAllocatedMemorySize());

    // Empty again: the next block starts right after the first header.
    char* f = StackTestAllocate(stack, 8);
    EXPECT_EQ(a, f);
    stack.Deallocate(f);
}

TEST(StackAllocator, LargeAlignmentsWidenTheHeaderArea)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    const size_t alignments[] = {16, 32, 64, 256};
    for (size_t alignment : alignments)
    {
        char* first = StackTestAllocate(stack, 10, alignment);
        char* second = StackTestAllocate(stack, 10, alignment);
        ASSERT_TRUE(stack.Contains(first) && stack.Contains(second)) << alignment;
        EXPECT_TRUE(StackTestIsAligned(first, alignment));
        EXPECT_TRUE(StackTestIsAligned(second, alignment));
        // The header area in front of `second` is 16 rounded up to the alignment.
        const size_t headerArea = alignment > 16 ? alignment : 16;
        EXPECT_EQ(size_t(((10 + alignment - 1) / alignment) * alignment + headerArea), size_t(second - first)) << alignment;
        EXPECT_EQ(size_t(10), stack.GetPtrSize(second));
        stack.Deallocate(second);
        stack.Deallocate(first);
    }
    EXPECT_EQ(0, stack.GetAllocationCount());
}

TEST(StackAllocator, WhatDoesNotFitGoesToTheOverflowLabelAndBack)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    const int before = overflow->GetAllocationCount();
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");

    // On an empty stack the whole block but the first header fits; one byte more does not.
    char* exact = StackTestAllocate(stack, kStackTestBlockSize - 16);
    ASSERT_NE(nullptr, exact);
    EXPECT_EQ(before, overflow->GetAllocationCount());
    stack.Deallocate(exact);

    char* small = StackTestAllocate(stack, 64);
    char* big = StackTestAllocate(stack, kStackTestBlockSize - 15);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(before + 1, overflow->GetAllocationCount());
    EXPECT_TRUE(overflow->Contains(big));
    EXPECT_TRUE(stack.Contains(big)); // answered by the overflow allocator
    EXPECT_EQ(kStackTestBlockSize - 15, stack.GetPtrSize(big));
    EXPECT_EQ(size_t(64), stack.GetAllocatedMemorySize());
    EXPECT_TRUE(StackTestIsAligned(StackTestAllocate(stack, 0), 16)) << "a zero-size block still gets its own place";

    EXPECT_TRUE(stack.TryDeallocate(big));
    EXPECT_EQ(before, overflow->GetAllocationCount());
    EXPECT_TRUE(stack.TryDeallocate(nullptr));
    stack.Deallocate(small);

    // A stack whose system block could not be had serves everything from overflow.
    StackAllocator none(0, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    EXPECT_EQ(size_t(0), none.GetBlockSize());
    EXPECT_EQ(size_t(0), none.GetConfiguredSize());
    void* p = none.Allocate(8, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(before + 1, overflow->GetAllocationCount());
    none.Deallocate(p);
    EXPECT_EQ(before, overflow->GetAllocationCount());
}

TEST(StackAllocator, OverflowRaisesTheAlignmentAndRefusesBadOnes)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* p = stack.Allocate(2 * kStackTestBlockSize, 4);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(StackTestIsAligned(p, 16));
    stack.Deallocate(p);

    EXPECT_EQ(nullptr, stack.Allocate(16, 0));
    EXPECT_EQ(nullptr, stack.Allocate(16, 48));
    EXPECT_EQ(nullptr, stack.Allocate(SIZE_MAX, 16)) << "refused by the overflow allocator";
    EXPECT_EQ(0, stack.GetAllocationCount());
}

TEST(StackAllocator, ReallocateInPlaceOnlyWhereTheRulesAllow)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = StackTestAllocate(stack, 100);
    memset(a, 'a', 100);
    char* top = StackTestAllocate(stack, 100);
    memset(top, 't', 100);

    // The top grows in place while it stays inside the block.
    EXPECT_EQ(top, stack.Reallocate(top, 1000, 16));
    EXPECT_EQ(size_t(1000), stack.GetPtrSize(top));
    EXPECT_EQ(size_t(1100), stack.GetAllocatedMemorySize());

    // A block below the top shrinks in place but moves to grow, keeping its bytes.
    EXPECT_EQ(a, stack.Reallocate(a, 50, 16));
    EXPECT_EQ(size_t(50), stack.GetPtrSize(a));
    char* grown = static_cast<char*>(stack.Reallocate(a, 200, 16));
    ASSERT_NE(nullptr, grown);
    EXPECT_GT(grown, top);
    for (int i = 0; i < 50; i++)
        ASSERT_EQ('a', grown[i]);
    EXPECT_EQ(2, stack.GetAllocationCount());

    // A block not aligned to the new alignment moves.
    char* moved = static_cast<char*>(stack.Reallocate(top, 100, 4096));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(top, moved);
    EXPECT_TRUE(StackTestIsAligned(moved, 4096));
    EXPECT_EQ('t', moved[99]);

    // The top grown past the block's end moves to the overflow label and keeps its bytes.
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    char* last = StackTestAllocate(stack, 64);
    memset(last, 'l', 64);
    char* outside = static_cast<char*>(stack.Reallocate(last, 2 * kStackTestBlockSize, 16));
    ASSERT_NE(nullptr, outside);
    EXPECT_TRUE(overflow->Contains(outside));
    EXPECT_EQ('l', outside[63]);
    // An overflow block reallocates in the overflow allocator.
    outside = static_cast<char*>(stack.Reallocate(outside, 3 * kStackTestBlockSize, 16));
    ASSERT_NE(nullptr, outside);
    EXPECT_EQ('l', outside[0]);
    stack.Deallocate(outside);

    stack.Deallocate(moved);
    stack.Deallocate(grown);
    EXPECT_EQ(0, stack.GetAllocationCount());
    EXPECT_EQ(size_t(0), stack.GetAllocatedMemorySize());

    // A failed move leaves the old block as it was.
    char* kept = StackTestAllocate(stack, 32);
    EXPECT_EQ(nullptr, stack.Reallocate(kept, SIZE_MAX / 2, 16));
    EXPECT_EQ(size_t(32), stack.GetPtrSize(kept));
    stack.Deallocate(kept);
    char* fresh = static_cast<char*>(stack.Reallocate(nullptr, 8, 16));
    EXPECT_EQ(kept, fresh);
    stack.Deallocate(fresh);
}

TEST(StackAllocator, ContainsCoversTheBlockOnlyWhileTheStackHoldsSomething)
{
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* p = StackTestAllocate(stack, 32);
    EXPECT_TRUE(stack.Contains(p));
    EXPECT_TRUE(stack.Contains(p + 1000)) << "any pointer inside the block";
    int onTheStack = 0;
    EXPECT_FALSE(stack.Contains(&onTheStack));
    stack.Deallocate(p);
    EXPECT_FALSE(stack.Contains(p));
}

TEST(StackAllocator, StaleAndDoubleFreesAreRefused)
{
    ConsoleCapture console;
    LogCapture log;
    StackAllocator stack(kStackTestBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = StackTestAllocate(stack, 100);
    char* b = StackTestAllocate(stack, 100);
    char* c = StackTestAllocate(stack, 100);

    stack.Deallocate(b);
    stack.Deallocate(b); // marked already
    stack.Deallocate(c);
    stack.Deallocate(c); // past the top now
    EXPECT_EQ(nullptr, stack.Reallocate(c, 10, 16));
    ASSERT_EQ(3u, log.Entries().size());
    for (const LogCapture::Entry& entry : log.Entries())
    {
        EXPECT_EQ("Freeing a TempAlloc block that is not live; the pointer is ignored.", entry.message);
        EXPECT_EQ(kLogModeError, entry.mode);
    }
    // The live block and the statistics are untouched.
    EXPECT_EQ(1, stack.GetAllocationCount());
    EXPECT_EQ(size_t(100), stack.GetAllocatedMemorySize());
    EXPECT_EQ(b, StackTestAllocate(stack, 100));
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_EQ(0, stack.GetAllocationCount());
}
