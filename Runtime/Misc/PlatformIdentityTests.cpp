/*
 * Pins the constant platform answers, and checks language codes at both ends of the table, next to
 * its out-of-order entries, and at numbers with no code.
 */
#include "Runtime/Misc/PlatformIdentity.h"

#include <gtest/gtest.h>

#include <climits>

TEST(PlatformIdentity, AnswersThisPlatformsNumberNameAndFamily)
{
    EXPECT_EQ(8, GetRuntimePlatform());
    EXPECT_STREQ("iPhonePlayer", GetPlatformName());
    EXPECT_EQ(0, GetOperatingSystemFamily());
}

TEST(PlatformIdentity, SystemLanguageNumbersGiveTheirCodes)
{
    // Both ends, the neighbours of the two codes that break alphabetical
    // order, and a few in between.
    const struct { int number; const char* code; } cases[] = {
        { 0, "af" }, { 5, "ca" }, { 6, "zh" }, { 7, "cs" }, { 10, "en" }, { 17, "he" },
        { 26, "no" }, { 30, "ru" }, { 31, "hr" }, { 32, "sk" }, { 34, "es" }, { 39, "vi" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::string(c.code), SystemLanguageToCode(c.number)) << "language " << c.number;
}

TEST(PlatformIdentity, NumbersWithoutACodeGiveTheEmptyString)
{
    // INT_MIN and INT_MAX check the range test at the integer limits as well as just past the
    // table's 40 entries.
    for (int number : { 40, 41, 1000, INT_MAX, -1, INT_MIN })
        EXPECT_TRUE(SystemLanguageToCode(number).empty()) << "language " << number;
}
