/*
 * Checks the comparison against strings sorted by hand, then checks that every element is found
 * and that near misses are not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/GameCenter/Public/FindSortedString.h"

namespace
{
TEST(FindSortedString, FindsOnlyEqualStringsInByteOrder)
{
    // Bytes above 0x7F sort after ASCII (unsigned), and a prefix before its extensions.
    const std::vector<std::string> sorted = {"", "G:1", "G:10", "G:2", "Z", "a", "ab", "\xC3\xA9t\xC3\xA9"};
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), &SortedStringLess));
    // "G:1" is a prefix of "G:10", so it sorts first, and "G:10" still sorts before "G:2" byte by
    // byte.
    EXPECT_TRUE(SortedStringLess("G:1", "G:10"));
    EXPECT_FALSE(SortedStringLess("G:10", "G:1"));
    EXPECT_TRUE(SortedStringLess("z", "\xC3\xA9"));
    EXPECT_FALSE(SortedStringLess("a", "a"));

    const std::string* begin = sorted.data();
    const std::string* end = begin + sorted.size();
    for (const std::string& present : sorted)
    {
        const std::string* found = FindSortedString(begin, end, present);
        ASSERT_NE(end, found) << present;
        EXPECT_EQ(present, *found);
    }
    // The absent keys fall before, between and after the present ones, and include prefixes and
    // extensions of them, so the equality test after the lower bound matters.
    for (const char* absent : {"G:", "G:100", "G:3", "aa", "b", "\xC3\xA9", "\xFF"})
        EXPECT_EQ(end, FindSortedString(begin, end, absent)) << absent;
    // On an empty range, end is returned, which here is begin.
    EXPECT_EQ(begin, FindSortedString(begin, begin, ""));
}
}
