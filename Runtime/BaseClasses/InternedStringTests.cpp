/*
 * Tests for the common-string block and InternedString. The block's texts must sit at fixed
 * offsets and be found by their characters rather than by their address. Texts found in the block
 * must make shared strings with no allocation. Any other text must become one heap copy, counted
 * across its copies and freed by the last holder. The routed test allocator counts allocations and
 * frees, which lets each test see every heap copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/CommonStringTable.h"
#include "Runtime/BaseClasses/InternedString.h"
#include "Runtime/Containers/ContainersTestAllocator.h"

TEST(CommonStringTable, BlockHoldsTheTextsAtTheirOffsets)
{
    EXPECT_EQ(1094u, sizeof(CommonStringBuffer));
    struct
    {
        const char* text;
        size_t offset;
    } const cases[] = {{"AABB", 0}, {"AnimationClip", 5}, {"m_Name", 427}, {"BoundsInt", 1083}, {"", 1093}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, CommonStringBuffer + c.offset);

    // Steps from one text to the next by skipping past each NUL. The cases above put the empty
    // text at offset 1093, the final byte of the 1094-byte block, so the walk ends exactly at the
    // block's end after 105 texts.
    int texts = 0;
    for (const char* text = CommonStringBuffer; text < CommonStringBuffer + kCommonStringBufferSize; text += std::strlen(text) + 1)
    {
        // The std::string copy lives at another address, so a match proves Find compares
        // characters and answers the block's own pointer, not the caller's.
        EXPECT_EQ(text, CommonStringTable::Find(std::string(text).c_str())) << text;
        texts++;
    }
    EXPECT_EQ(105, texts);
}

TEST(CommonStringTable, FindMatchesCharactersNotOnlyBuckets)
{
    ASSERT_NE(nullptr, CommonStringTable::Get());
    const std::string name = "m_Name";
    EXPECT_EQ(CommonStringBuffer + 427, CommonStringTable::Find(name.c_str()));
    EXPECT_EQ(CommonStringBuffer + 5, CommonStringTable::Find(CommonStringBuffer + 5));
    // A null text answers null, not the empty text; InternedString turns null into the empty text
    // itself.
    EXPECT_EQ(nullptr, CommonStringTable::Find(nullptr));
    const std::string empty;
    EXPECT_EQ(CommonStringTable::GetEmptyString(), CommonStringTable::Find(empty.c_str()));
    EXPECT_EQ(0x811C9DC5u, CommonStringTable::Hash(""));

    // A text that falls into the same bucket as "m_Name" but is another text.
    const uint32_t bucket = CommonStringTable::Hash("m_Name") % CommonStringTable::kBucketCount;
    std::string stranger;
    // Tries "m_Nam0", "m_Nam1" and so on until a candidate lands in the same bucket as "m_Name".
    // Find must still answer null, because the characters differ.
    for (int i = 0; stranger.empty(); ++i)
    {
        const std::string candidate = "m_Nam" + std::to_string(i);
        if (CommonStringTable::Hash(candidate.c_str()) % CommonStringTable::kBucketCount == bucket)
            stranger = candidate;
    }
    EXPECT_EQ(nullptr, CommonStringTable::Find(stranger.c_str()));
    // Matching is byte-exact, so a difference in case alone is no match.
    EXPECT_EQ(nullptr, CommonStringTable::Find("m_name"));
}

TEST(InternedString, CommonTextsCostNoAllocation)
{
    ContainersTestAllocator allocator;
    // While route is in scope, the test reads allocator's counters to see each heap copy.
    ScopedTestLabelRoute route(allocator);

    InternedString empty;
    EXPECT_EQ(CommonStringTable::GetEmptyString(), empty.c_str());

    const std::string name = "m_Name";
    InternedString shared(name.c_str(), kMemTest);
    EXPECT_TRUE(shared.IsShared());
    EXPECT_EQ(CommonStringBuffer + 427, shared.c_str());
    EXPECT_EQ(0, shared.GetRefCount());
    // Copying a shared string copies only the pointer, so the allocation count stays at zero.
    InternedString copy(shared);
    EXPECT_EQ(shared.c_str(), copy.c_str());
    EXPECT_EQ(0, allocator.allocations);

    shared.Assign("", kMemTest);
    EXPECT_EQ(CommonStringTable::GetEmptyString(), shared.c_str());
    // Both the empty text and null end at the block's empty text, again with no allocation.
    shared.Assign(nullptr, kMemTest);
    EXPECT_EQ(CommonStringTable::GetEmptyString(), shared.c_str());
    EXPECT_EQ(0, allocator.allocations);
}

TEST(InternedString, OtherTextsAreCountedCopiesFreedAtTheLastRelease)
{
    ContainersTestAllocator allocator;
    ScopedTestLabelRoute route(allocator);
    {
        InternedString first("Player Ship", kMemTest);
        EXPECT_FALSE(first.IsShared());
        EXPECT_STREQ("Player Ship", first.c_str());
        EXPECT_EQ(1, first.GetRefCount());
        EXPECT_EQ(kMemTest, first.GetLabel());
        ASSERT_EQ(1, allocator.allocations);
        // The heap copy holds a 4-byte count, a 4-byte label, the text and a NUL: 11 + 4 + 4 + 1 =
        // 20 bytes for "Player Ship".
        EXPECT_EQ(std::strlen("Player Ship") + 9, allocator.lastSize);

        InternedString second;
        second = first;
        EXPECT_EQ(first.c_str(), second.c_str());
        EXPECT_EQ(2, first.GetRefCount());

        // Assigning a string to itself, or its own characters, keeps the text.
        second = second;
        EXPECT_STREQ("Player Ship", second.c_str());
        // Assigning a string its own characters makes a fresh copy. Afterwards first and second
        // each hold one reference to different texts.
        first.Assign(first.c_str(), kMemTest);
        EXPECT_STREQ("Player Ship", first.c_str());
        EXPECT_EQ(1, first.GetRefCount());
        EXPECT_EQ(1, second.GetRefCount());
        // Re-assigning its own characters made a fresh copy; the old one lives on in `second`.
        EXPECT_EQ(2, allocator.allocations);
        EXPECT_EQ(0, allocator.frees);
        EXPECT_NE(first.c_str(), second.c_str());

        // Clear drops first's copy, so second's text is the only live block.
        first.Clear();
        EXPECT_EQ(CommonStringTable::GetEmptyString(), first.c_str());
        EXPECT_EQ(1u, allocator.LiveBlocks());
    }
    // Leaving the scope destroys second, which releases the last reference and frees the last
    // block.
    EXPECT_EQ(0u, allocator.LiveBlocks());
    EXPECT_EQ(allocator.allocations, allocator.frees);
}
