/*
 * Checks that the global keyword map gives built-in keywords fixed indices. Checks that a fresh
 * map fills to 256 keywords and refuses further ones with a single logged error. Also checks
 * text-to-mask and mask-to-text conversion and the mask's bounds checks. All tests except the
 * second share the process-wide map, so a keyword one test creates stays registered for the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogEntryOnce.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Create doubles as lookup: a known name returns its existing index and adds nothing.
int KeywordMapTestIndex(const char* name)
{
    return GetShaderKeywordMap().Create(name);
}

TEST(ShaderKeywordMapTest, BuiltinKeywordsHoldFixedIndicesAndNewOnesFollow)
{
    EXPECT_EQ(0, KeywordMapTestIndex("SPOT"));
    EXPECT_EQ(16, KeywordMapTestIndex("FOG_LINEAR"));
    EXPECT_EQ(18, KeywordMapTestIndex("FOG_EXP2"));
    EXPECT_EQ(19, KeywordMapTestIndex("_EMISSION"));
    EXPECT_EQ(31, KeywordMapTestIndex("EDITOR_VISUALIZATION"));

    // Names compare byte-wise: another spelling is another keyword.
    const int lower = KeywordMapTestIndex("fog_linear");
    // Lower case is a different name, so it gets a fresh index after the 32 built-ins; the exact
    // value depends on what earlier tests registered.
    EXPECT_GE(lower, 32);
    EXPECT_EQ(lower, KeywordMapTestIndex("fog_linear"));
    EXPECT_EQ("fog_linear", GetShaderKeywordMap().GetKeywordName(lower));
    // 256 is one past the last valid index, so no keyword has it and the empty string comes back.
    EXPECT_EQ("", GetShaderKeywordMap().GetKeywordName(ShaderKeywordMap::kMaxKeywords));
}

TEST(ShaderKeywordMapTest, AFreshMapNumbersFromThirtyTwoAndRefusesThe257th)
{
    ClearLoggedMessages();
    ShaderKeywordMap keywords;
    // Built-ins take 0 to 31, so the first new keyword gets 32.
    keywords.RegisterBuiltinKeywords();
    EXPECT_EQ(32, keywords.Create("BILLBOARD_FACE_CAMERA_POS"));
    EXPECT_EQ(33, keywords.Create(""));   // the empty name is a keyword like any other
    // Indices 34 to 255 fill the map to exactly 256 entries.
    for (int i = 34; i < ShaderKeywordMap::kMaxKeywords; ++i)
        ASSERT_EQ(i, keywords.Create(FormatString("KW_%03d", i).c_str()));

    LogCapture log;
    // Both refusals answer 255, the last valid index, so a caller can still set a bit in a mask
    // without leaving it.
    EXPECT_EQ(255, keywords.Create("ONE_TOO_MANY"));
    EXPECT_EQ(255, keywords.Create("ONE_TOO_MANY"));
    EXPECT_EQ(size_t(ShaderKeywordMap::kMaxKeywords), keywords.GetCount());
    // A full map still resolves names it already holds.
    EXPECT_EQ(6, keywords.Create("SHADOWS_SCREEN"));   // known keywords still answer

    // One entry only: the second refusal of the same keyword logs nothing.
    ASSERT_EQ(1u, log.Entries().size());
    const std::string text = log.Entries()[0].message;
    // The message opens with the refusal text and then lists every keyword in byte-wise order, so
    // the empty name comes first and leaves two spaces after "now:".
    EXPECT_EQ(0u, text.find("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\n"
                           "Keywords used in project now: "));
    // Listed in byte-wise name order, the empty keyword first.
    EXPECT_NE(std::string::npos, text.find("now:  BILLBOARD_FACE_CAMERA_POS DIRECTIONAL"));
}

TEST(ShaderKeywordMapTest, StringsAndMasksConvertBothWays)
{
    ShaderKeywordMask mask;
    // Leading, trailing and doubled spaces make empty tokens, which are skipped, leaving the two
    // built-ins at 1 and 11.
    KeywordStringToMask("  DIRECTIONAL  LIGHTMAP_ON ", mask);
    EXPECT_EQ(2, mask.Count());
    EXPECT_TRUE(mask.IsEnabled(1));
    EXPECT_TRUE(mask.IsEnabled(11));

    // Parsing replaces the mask's contents, so empty text clears the bits left by the previous
    // call.
    KeywordStringToMask("", mask);
    EXPECT_TRUE(mask.IsEmpty());

    mask.Enable(6);
    mask.Enable(1);
    mask.Enable(11);
    core::string text;
    KeywordMaskToString(mask, text);
    // Indices 1, 6 and 11 come out ordered by their names.
    EXPECT_EQ("DIRECTIONAL LIGHTMAP_ON SHADOWS_SCREEN", text);   // by name, not by index
    KeywordMaskToString(ShaderKeywordMask(), text);
    EXPECT_EQ("", text);

    // Tabs are part of a keyword; only spaces separate.
    KeywordStringToMask("A\tB", mask);
    // The tab does not split, so "A\tB" is registered as one new keyword.
    EXPECT_EQ(1, mask.Count());
    ShaderKeywordNames names;
    KeywordMaskToNames(mask, names);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("A\tB", names[0]);

    ShaderKeywordNames unsorted;
    unsorted.push_back(core::string("_EMISSION"));
    unsorted.push_back(core::string("FOG_LINEAR"));
    SortAndJoinKeywordNames(unsorted, text);
    // Byte-wise order puts 'F' before '_', so the sorted join reverses the input.
    EXPECT_EQ("FOG_LINEAR _EMISSION", text);
    JoinKeywordNames(unsorted, text);
    EXPECT_EQ("_EMISSION FOG_LINEAR", text);
}

TEST(ShaderKeywordMapTest, LongKeywordTextIsParsedOffTheStack)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "FOG_EXP ";
    text += "POINT";
    // 300 copies of "FOG_EXP " plus "POINT" make 2405 bytes of text.
    ASSERT_GT(text.size(), 1999u);
    ShaderKeywordMask mask;
    KeywordStringToMask(text.c_str(), mask);
    // Repeats of one keyword set a single bit, so 301 tokens give two bits.
    EXPECT_EQ(2, mask.Count());
    EXPECT_TRUE(mask.IsEnabled(17));
    EXPECT_TRUE(mask.IsEnabled(3));
}

TEST(ShaderKeywordMaskTest, BitsOutsideTheSetAreIgnored)
{
    ShaderKeywordMask mask;
    // 255 is the last valid index, bit 63 of word 3; 256 and -1 fall outside and leave the mask
    // unchanged.
    mask.Enable(255);
    mask.Enable(256);
    mask.Enable(-1);
    EXPECT_EQ(1, mask.Count());
    EXPECT_EQ(uint64_t(1) << 63, mask.words[3]);
    EXPECT_FALSE(mask.IsEnabled(256));
    ShaderKeywordMask other;
    other.Enable(64);
    mask.Or(other);
    EXPECT_TRUE(mask.IsEnabled(64));
    mask.Disable(255);
    // Removing 255 leaves only bit 64, the same as the other mask.
    EXPECT_EQ(other, mask);
}
}
