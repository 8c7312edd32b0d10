/*
 * Exercises IndexFreeList: handle values and their generations, stack-like reuse of released
 * indices, generation wrap-around, ReleaseAll's order, and the errors logged for a bad release or
 * a full list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/IndexFreeList.h"

TEST(IndexFreeList, HandlesCarryAGenerationThatOutlivesRelease)
{
    IndexFreeList list(kMemTest);
    EXPECT_EQ(1u, list.GetEntryCount());

    const uint32_t first = list.AllocateHandle();
    // A fresh entry starts at generation 0 and is raised to 1 on allocation, giving 0x01000001 for
    // index 1.
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(list.IsValidHandle(first));

    list.ReleaseHandle(first);
    EXPECT_FALSE(list.IsValidHandle(first));

    const uint32_t second = list.AllocateHandle();
    EXPECT_EQ(0x02000001u, second);
    EXPECT_TRUE(list.IsValidHandle(second));
    // The stale handle names the same index with an older generation.
    EXPECT_FALSE(list.IsValidHandle(first));

    // Nothing that was never handed out validates, the reserved entry included.
    for (uint32_t handle : { 0u, 0x00FFFFFFu, 0x01000000u, 0x01000002u, 0xFFFFFFFFu })
        EXPECT_FALSE(list.IsValidHandle(handle)) << std::hex << handle;
}

TEST(IndexFreeList, ReusesTheMostRecentlyReleasedIndexFirst)
{
    IndexFreeList list(kMemTest);
    for (uint32_t expected = 1; expected <= 5; ++expected)
        EXPECT_EQ(expected, list.Allocate());
    EXPECT_EQ(6u, list.GetEntryCount());

    // Index 4, released last, sits above 2 on the free stack. Once both are taken the stack is
    // empty, and index 6 is appended.
    list.Release(2);
    list.Release(4);
    EXPECT_EQ(4u, list.Allocate());
    EXPECT_EQ(2u, list.Allocate());
    EXPECT_EQ(6u, list.Allocate());
    EXPECT_EQ(7u, list.GetEntryCount());
}

TEST(IndexFreeList, GenerationWrapsAfter256Rounds)
{
    IndexFreeList list(kMemTest);
    const uint32_t before = list.AllocateHandle();
    list.ReleaseHandle(before);
    std::vector<uint32_t> handles;
    for (int round = 0; round < 256; ++round)
    {
        handles.push_back(list.AllocateHandle());
        list.ReleaseHandle(handles.back());
    }
    // The handle named before has generation 1, and round k gives generation k + 2 modulo 256:
    // round 253 reaches 255, round 254 wraps to 0 and round 255 is back at 1.
    EXPECT_EQ(0xFF000001u, handles[253]);
    EXPECT_EQ(0x00000001u, handles[254]);
    EXPECT_EQ(before, handles[255]);
}

TEST(IndexFreeList, ReleaseAllFreesInAscendingOrder)
{
    IndexFreeList list(kMemTest);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 6; ++i)
        handles.push_back(list.AllocateHandle());
    // Index 3 is released first, so its link points to 7, the next unused index, and the five
    // indices ReleaseAll frees stack above it.
    list.Release(3);

    list.ReleaseAll();
    for (uint32_t handle : handles)
        EXPECT_FALSE(list.IsValidHandle(handle));
    // The highest index released last sits at the head; index 3, released
    // before, comes after all of them.
    for (uint32_t expected : { 6u, 5u, 4u, 2u, 1u, 3u, 7u })
        EXPECT_EQ(expected, list.Allocate());
}

TEST(IndexFreeList, ReleasingAnIndexNotInUseIsRefused)
{
    ConsoleCapture console;
    LogCapture log;
    IndexFreeList list(kMemTest);
    const uint32_t a = list.Allocate();
    const uint32_t b = list.Allocate();
    list.Release(a);

    // A second release of a, the reserved index and one never handed out.
    list.Release(a);
    list.Release(0);
    list.Release(1000);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Each of the three refused releases logs one error and leaves the entries unchanged.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("IndexFreeList: index 1 is not in use and cannot be released.", entries[0].message);
    EXPECT_EQ(kLogTypeError, entries[2].type);

    // The list is intact: a comes back once, then a new index.
    EXPECT_EQ(a, list.Allocate());
    // Index 1's link still points past the end, so the next allocation appends index 3.
    EXPECT_EQ(3u, list.Allocate());
    EXPECT_NE(a, b);
}

TEST(IndexFreeList, RefusesAllocationWhenEveryIndexIsInUse)
{
    ConsoleCapture console;
    LogCapture log;
    IndexFreeList list(kMemTest);
    // Allocates indices 1 to 16,777,214, which fills all 16,777,215 entries including the reserved
    // one.
    for (uint32_t i = 1; i < IndexFreeList::kMaxEntryCount; ++i)
        ASSERT_EQ(i, list.Allocate());
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(0u, list.AllocateHandle());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("IndexFreeList: all 16777214 indices are in use.", log.Entries()[0].message);

    // A released index is served from the free stack and needs no new entry, so it is reused even
    // at the limit.
    list.Release(77);
    EXPECT_EQ(77u, list.Allocate());
}
