/*
 * Tests a guard-page debug allocator created under the name "ALLOC_DEBUG". It checks that blocks
 * end exactly where a protected page begins, that requests it cannot serve give null, that
 * ownership goes by a tag word in front of the block, and that the statistics count both the size
 * and the page slack. Death tests check what each protection mode does to an access one byte past
 * a block. They also check that a long run of allocate/free pairs keeps succeeding, even with
 * address randomisation turned off.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/personality.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Testing/LogCapture.h"

using AllocatorTest::IsAligned;

namespace
{
// Block ends and guard pages are measured against the system page size, not a fixed 4096.
size_t PageSize()
{
    return size_t(sysconf(_SC_PAGESIZE));
}

// Keeps the compiler from dropping or moving the access under test.
char ReadByte(const char* p)
{
    return *static_cast<const volatile char*>(p);
}

// Writes 1, which the mode-zero test reads back to prove the byte after the block is ordinary
// memory.
void WriteByte(char* p)
{
    *static_cast<volatile char*>(p) = 1;
}
}

TEST(DebugAllocator, BlocksEndRightBeforeTheGuardPage)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    // Mode 2 is what the allocator starts in under this name; the death tests below set each mode
    // explicitly.
    EXPECT_EQ(2, allocator.GetProtectionMode());
    struct Case
    {
        size_t size;
        size_t alignment;
    };
    // The cases mix sizes below, at and above a page, byte alignment, page alignment and a
    // zero-size block, which must still end on a page boundary.
    const Case cases[] = {{64, 16}, {1, 1}, {13, 1}, {4096, 16}, {99968, 64}, {8192, 4096}, {0, 16}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(allocator.Allocate(c.size, c.alignment));
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_TRUE(IsAligned(p, c.alignment));
        // The block's end is the guard page's start once the size is a
        // multiple of the alignment.
        EXPECT_TRUE(IsAligned(p + c.size, PageSize())) << c.size << " / " << c.alignment;
        // GetPtrSize gives back the requested size, not the page-rounded length.
        EXPECT_EQ(c.size, allocator.GetPtrSize(p));
        EXPECT_TRUE(allocator.Contains(p));
        // Writing the whole block touches its last byte, right next to the guard page, without
        // faulting.
        memset(p, 0x42, c.size);
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0, allocator.GetAllocationCount());
}

TEST(DebugAllocator, BadRequestsGiveNull)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    // Sizes at or near SIZE_MAX, a zero alignment and a non-power-of-two alignment all give null
    // without counting an allocation.
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX, 16));
    EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX - 2 * PageSize(), 16));
    EXPECT_EQ(nullptr, allocator.Allocate(64, 0));
    EXPECT_EQ(nullptr, allocator.Allocate(64, 3));
    // The block's offset and slack are 16-bit fields.
    EXPECT_EQ(nullptr, allocator.Allocate(64, 65536));
    EXPECT_EQ(0, allocator.GetAllocationCount());
}

TEST(DebugAllocator, ContainsIsTrueExactlyForTaggedPointers)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    void* own = allocator.Allocate(40, 16);
    EXPECT_TRUE(allocator.Contains(own));
    EXPECT_FALSE(allocator.Contains(nullptr));

    alignas(16) unsigned char buffer[64] = {};
    EXPECT_FALSE(allocator.Contains(buffer + 32));
    // Contains goes by the 32-bit word just before the pointer: the stack buffer counts as owned
    // once kTag sits in the four bytes before buffer + 32.
    const uint32_t tag = DebugAllocator::kTag;
    memcpy(buffer + 28, &tag, sizeof(tag));
    EXPECT_TRUE(allocator.Contains(buffer + 32));

    // Deallocate refuses an untagged pointer instead of unmapping from it.
    memset(buffer, 0, sizeof(buffer));
    {
        LogCapture capture;
        allocator.Deallocate(buffer + 32);
        EXPECT_EQ(nullptr, allocator.Reallocate(buffer + 32, 10, 16));
        size_t errors = 0;
        for (const LogCapture::Entry& entry : capture.Entries())
        {
            if (entry.message.find("the debug allocator does not own") != std::string::npos)
                errors++;
        }
        // One error from Deallocate and one from Reallocate; neither touches the buffer's memory.
        EXPECT_EQ(2u, errors);
    }
    allocator.Deallocate(own);
}

TEST(DebugAllocator, StatisticsCountSizeAndSlack)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    void* p = allocator.Allocate(1000, 16);
    // With 4096-byte pages this is (1000 + 16 + 8192 + 15 + 4095) / 4096 = 3 pages, so 12288 bytes
    // reserved and 11288 of them overhead.
    const size_t length = (1000 + 16 + 2 * PageSize() + 15 + PageSize() - 1) / PageSize() * PageSize();
    EXPECT_EQ(1, allocator.GetAllocationCount());
    EXPECT_EQ(1000u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(length - 1000, allocator.GetOverheadMemorySize());
    EXPECT_EQ(length, allocator.GetReservedMemorySize());

    char* q = static_cast<char*>(allocator.Reallocate(p, 3000, 16));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(3000u, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(q);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    // Reserved drops to zero, so each block's pages go back as soon as it is freed.
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    // Both blocks were live while the contents moved.
    EXPECT_EQ(4000u, allocator.GetPeakAllocatedMemorySize());
}

TEST(DebugAllocator, ReallocateCopiesTheSmallerSize)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    for (int i = 0; i < 100; i++)
        p[i] = char(i);
    char* grown = static_cast<char*>(allocator.Reallocate(p, 5000, 16));
    ASSERT_NE(nullptr, grown);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(char(i), grown[i]);
    char* shrunk = static_cast<char*>(allocator.Reallocate(grown, 48, 16));
    ASSERT_NE(nullptr, shrunk);
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(char(i), shrunk[i]);
    EXPECT_EQ(1, allocator.GetAllocationCount());
    allocator.Deallocate(shrunk);
}

// Every block takes fresh address space; a long run of allocations must not
// run the hints out. Exits 0 when every block was served.
static void AllocateManyBlocksAndExit()
{
    DebugAllocator allocator("ALLOC_DEBUG");
    // Each pass maps 60000 bytes plus guard pages at a fresh address, so 20000 passes move through
    // more than a gigabyte of address space.
    for (int i = 0; i < 20000; i++)
    {
        void* p = allocator.Allocate(60000, 16);
        // _exit ends the death-test child at once with the code EXPECT_EXIT checks, skipping
        // destructors and exit handlers.
        if (p == nullptr)
            _exit(1);
        allocator.Deallocate(p);
    }
    _exit(0);
}

TEST(DebugAllocatorDeathTest, ManyBlocksInARowAllSucceed)
{
    EXPECT_EXIT(AllocateManyBlocksAndExit(), ::testing::ExitedWithCode(0), "");
    // Without address randomisation the free space above the mappings is
    // small (about 128 MB), so the hints reach its end within this run. The
    // death test's child is a fresh process and inherits the persona.
    const int persona = personality(0xffffffff);
    // If the persona cannot be read or changed, the second run is skipped rather than failed.
    if (persona == -1 || personality(persona | ADDR_NO_RANDOMIZE) == -1)
        return;
    EXPECT_EXIT(AllocateManyBlocksAndExit(), ::testing::ExitedWithCode(0), "");
    // Restores the persona so later tests and their children run with randomisation again.
    personality(persona);
}

TEST(DebugAllocatorDeathTest, WriteOnePastTheBlockFaultsInModeTwo)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    allocator.SetProtectionMode(2);
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(nullptr, p);
    // The last byte of the block is writable in every mode.
    WriteByte(p + 63);
    // In mode 2 the guard page allows neither writes nor reads.
    EXPECT_DEATH(WriteByte(p + 64), "");
    EXPECT_DEATH(ReadByte(p + 64), "");
    allocator.Deallocate(p);
}

TEST(DebugAllocatorDeathTest, ModeOneAllowsReadingPastButNotWriting)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    allocator.SetProtectionMode(1);
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(nullptr, p);
    // In mode 1 the guard page reads as zeros; only a write faults.
    EXPECT_EQ(0, ReadByte(p + 64));
    EXPECT_DEATH(WriteByte(p + 64), "");
    allocator.Deallocate(p);
}

TEST(DebugAllocator, ModeZeroLeavesTheLastPageOpen)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    allocator.SetProtectionMode(0);
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(nullptr, p);
    // In mode 0 the page after the block takes writes and reads them back.
    WriteByte(p + 64);
    EXPECT_EQ(1, ReadByte(p + 64));
    allocator.Deallocate(p);
}
