/*
 * Table-driven tests of the string helpers: comparison signs and exact differences, bounded
 * comparison limits, prefix and suffix matching, substring search, ASCII checks, number parsing
 * with its stopping rules, splitting with piece limits, trimming, joining and ASCII-only case
 * folding. Each loop names the failing case through SCOPED_TRACE or a streamed message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
int Sign(int value)
{
    // The comparisons return byte differences, so the tables compare only the sign.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Converts the pieces to std::string so whole vectors can be compared with EXPECT_EQ.
std::vector<std::string> Split(const char* text, char separator, int maxPieces)
{
    std::vector<core::string> pieces;
    SplitString(core::string(text), separator, pieces, maxPieces);
    std::vector<std::string> result;
    for (const core::string& piece : pieces)
        result.push_back(piece.c_str());
    return result;
}
}

TEST(StringHelpers, CompareFunctions)
{
    struct Case
    {
        const char* a;
        const char* b;
        int strCmp;
        int strICmp;
    };
    // StrCmp puts "Batchmode" first because 'B' (0x42) is below 'b' (0x62), while StrICmp folds
    // both to 'b'. For "[" against "A", unfolded '[' (0x5B) is above 'A' (0x41), but folded 'A'
    // becomes 'a' (0x61), which is above '['.
    const Case cases[] = {
        {"", "", 0, 0},
        {"Batchmode", "batchMODE", -1, 0},
        {"a", "b", -1, -1},
        {"abc", "ab", 1, 1},
        {"ab", "abc", -1, -1},
        {"[", "a", -1, -1},   // '[' lies between 'Z' and 'a': folding changes the order
        {"[", "A", 1, -1},
        {"\xC4", "z", 1, 1},  // bytes above 0x7F are unsigned and never folded
        {"\xC4", "\xE4", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        EXPECT_EQ(c.strCmp, Sign(StrCmp(c.a, c.b)));
        EXPECT_EQ(c.strICmp, Sign(StrICmp(c.a, c.b)));
    }
    EXPECT_EQ('a' - 'b', StrCmp("a", "b"));
    // 'Z' folds to 'z', and 0xC4 stays unsigned, so the exact result is 196 - 122 = 74.
    EXPECT_EQ(0xC4 - 'z', StrICmp("\xC4", "Z"));
}

TEST(StringHelpers, BoundedCompareStopsAtTheLimitOrANul)
{
    EXPECT_EQ(0, StrNCmp("abcX", "abcY", 3));
    EXPECT_GT(0, StrNCmp("abcX", "abcY", 4));
    // a's NUL ends the comparison at index 2, where b holds a NUL too, so the bytes after it are
    // never looked at.
    EXPECT_EQ(0, StrNCmp("ab", "ab\0zz", 5));
    // At index 2, a's 0 meets 'c', giving a negative result before n is reached.
    EXPECT_GT(0, StrNCmp("ab", "abc", 5));
    EXPECT_EQ(0, StrNCmp("x", "y", 0));
    EXPECT_EQ(0, StrNICmp("HELLOx", "helloY", 5));
    // The first five bytes fold equal; at the sixth, 'z' is above 'y'.
    EXPECT_LT(0, StrNICmp("HELLOz", "helloY", 6));
    EXPECT_GT(0, StrNICmp("\xC4", "\xE4", 1));
}

TEST(StringHelpers, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWith("", ""));
    EXPECT_TRUE(BeginsWith("archive:/x", "archive:/"));
    EXPECT_FALSE(BeginsWith("Archive:/x", "archive:/"));
    EXPECT_FALSE(BeginsWith("arc", "archive"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("Archive:/x", "ARCHIVE:"));
    // Bytes above 0x7F are not folded, so these two differ.
    EXPECT_FALSE(BeginsWithCaseInsensitive("\xC4x", "\xE4"));

    EXPECT_TRUE(EndsWith("level0.assets", 13, ".assets", 7));
    EXPECT_FALSE(EndsWith("level0.ASSETS", 13, ".assets", 7));
    EXPECT_FALSE(EndsWith("ts", 2, ".assets", 7));
    EXPECT_TRUE(EndsWith("abc", 3, "", 0));
    // Only the given length of the text counts.
    EXPECT_TRUE(EndsWith("abcdef", 3, "bc", 2));
    EXPECT_TRUE(EndsWithCaseInsensitive("level0.ASSETS", 13, ".assets", 7));
    EXPECT_FALSE(EndsWithCaseInsensitive("s", 1, ".assets", 7));
}

TEST(StringHelpers, FindSubstringAndAscii)
{
    const char* text = "one two two";
    EXPECT_EQ(text + 4, FindSubstring(text, "two"));
    EXPECT_EQ(nullptr, FindSubstring(text, "three"));
    // An empty pattern matches at the start of the text.
    EXPECT_EQ(text, FindSubstring(text, ""));

    const uint16_t ascii[] = {'a', 0x7F, 0};
    const uint16_t wide[] = {'a', 0x80};
    const uint16_t high[] = {0xFFFF};
    EXPECT_TRUE(IsAllAscii(ascii, 3));
    EXPECT_FALSE(IsAllAscii(wide, 2));
    // Only count units are read, so the 0x80 unit at index 1 is ignored.
    EXPECT_TRUE(IsAllAscii(wide, 1));
    EXPECT_FALSE(IsAllAscii(high, 1));
    // A count of 0 reads nothing, so a null pointer is accepted.
    EXPECT_TRUE(IsAllAscii(nullptr, 0));
}

TEST(StringHelpers, IntegerConversions)
{
    struct Case
    {
        const char* text;
        long value;
    };
    const Case cases[] = {{"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"9223372036854775807", INT64_MAX}, {"99999999999999999999", INT64_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, StringToInt(c.text)) << c.text;

    EXPECT_EQ(18446744073709551615ull, StringToUInt64("18446744073709551615"));
    EXPECT_EQ(123u, StringToUInt64(" 123abc"));
    EXPECT_EQ(0u, StringToUInt64("x"));
}

TEST(StringHelpers, StringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        size_t consumed;
    };
    // Leading space is not skipped, a lone sign still counts as consumed, and parsing stops at 'e'
    // or any other non-digit.
    const Case cases[] = {
        {"-12.5x", -12.5f, 5},
        {"1e5", 1.0f, 1},
        {"3.", 3.0f, 2},
        {"+0.25", 0.25f, 5},
        {".5", 0.5f, 2},
        {"-", 0.0f, 1},
        {" 1", 0.0f, 0},
        {"inf", 0.0f, 0},
        {"", 0.0f, 0},
        {"100", 100.0f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 99 shows that the parser writes consumed in every case, including 0.
        size_t consumed = 99;
        EXPECT_FLOAT_EQ(c.value, StringToFloat(c.text, &consumed));
        EXPECT_EQ(c.consumed, consumed);
        // The same value must come back when no consumed pointer is given.
        EXPECT_FLOAT_EQ(c.value, StringToFloat(c.text));
    }
}

TEST(StringHelpers, SplitString)
{
    struct Case
    {
        const char* text;
        int maxPieces;
        std::vector<std::string> pieces;
    };
    // With a limit of 2 on "a,b,c", the loop stops once "a" is pushed, and "b,c" becomes the last
    // piece. In ",,a,,b,c", the leading empty pieces do not count, so the rest after "a," keeps
    // its separators as ",b,c".
    const Case cases[] = {
        {"a,,b", 0, {"a", "b"}},
        {"a,b,c", 2, {"a", "b,c"}},
        {",a,", 0, {"a"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"", 1, {}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"a,b,c", -1, {"a", "b", "c"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,b,c", 10, {"a", "b", "c"}},
        {",,a,,b,c", 2, {"a", ",b,c"}},
        {"abc", 0, {"abc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" max " << c.maxPieces);
        EXPECT_EQ(c.pieces, Split(c.text, ',', c.maxPieces));
    }
}

TEST(StringHelpers, SplitStringAppendsToTheList)
{
    // Any container with push_back works; the existing element stays, so "x" and "y" follow it.
    std::vector<core::string, stl_allocator<core::string, kMemUtility> > pieces;
    pieces.push_back(core::string("kept"));
    SplitString(core::string("x.y"), '.', pieces);
    ASSERT_EQ(3u, pieces.size());
    EXPECT_TRUE(pieces[0] == "kept");
    EXPECT_TRUE(pieces[2] == "y");
}

TEST(StringHelpers, TrimAndJoin)
{
    struct TrimCase
    {
        const char* text;
        const char* set;
        const char* expected;
    };
    const TrimCase trims[] = {
        {"  ", " ", ""},
        {"", " ", ""},
        {" \tkey = value\n", " \t\n", "key = value"},
        {"xxaxx", "x", "a"},
        {"abc", "", "abc"},
    };
    for (const TrimCase& c : trims)
    {
        const core::string trimmed = Trim(core::string(c.text), c.set);
        EXPECT_STREQ(c.expected, trimmed.c_str()) << '"' << c.text << '"';
        // Every result carries kMemString, whatever label the input had.
        EXPECT_EQ(kMemString, trimmed.get_memory_label());
    }

    struct JoinCase
    {
        const char* a;
        const char* b;
        const char* expected;
    };
    const JoinCase joins[] = {{"", "b", "b"}, {"a", "", "a"}, {"", "", ""}, {"a", "b", "a/b"}};
    for (const JoinCase& c : joins)
    {
        // The inputs use kMemFile so the test can tell that the early-return paths also give
        // kMemString.
        const core::string joined = JoinWithSeparator(core::string(c.a, kMemFile), "/", core::string(c.b, kMemFile));
        EXPECT_STREQ(c.expected, joined.c_str());
        EXPECT_EQ(kMemString, joined.get_memory_label());
    }
}

TEST(StringHelpers, ToLowerFoldsOnlyAsciiLetters)
{
    EXPECT_EQ('a', ToLower('A'));
    EXPECT_EQ('z', ToLower('Z'));
    EXPECT_EQ('[', ToLower('['));
    EXPECT_EQ('@', ToLower('@'));
    EXPECT_EQ('\xC4', ToLower('\xC4'));
    EXPECT_EQ('m', ToLower('m'));
}
