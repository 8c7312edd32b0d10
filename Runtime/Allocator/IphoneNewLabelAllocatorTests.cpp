#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

size_t CountErrors(const LogCapture& capture, const std::string& text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.message.find(text) != std::string::npos && (entry.mode & kLogModeError) != 0)
            count++;
    }
    return count;
}
}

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
        EXPECT_TRUE(allocator.TryDeallocate(p));
        EXPECT_FALSE(allocator.Contains(p));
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
