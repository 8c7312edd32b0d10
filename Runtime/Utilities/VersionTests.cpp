/*
 * Tests ParseVersion on a table of texts with their expected fields and error messages. It also
 * tests the ordering VersionLess gives over an ascending list. Finally it checks the engine
 * version getters, including a value read during this file's static initialisation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Version.h"

namespace
{
// Read during static construction, before the engine starts.
const int32_t s_EngineMajorDuringStaticInit = GetEngineVersion().major;

// Joins the five fields with commas, the release type as its enum number, so one string comparison
// checks a whole record.
std::string Fields(const MiruxVersion& v)
{
    return std::to_string(v.major) + "," + std::to_string(v.minor) + "," + std::to_string(v.revision) + "," +
        std::to_string(v.releaseType) + "," + std::to_string(v.patch);
}

MiruxVersion Version(const char* text)
{
    MiruxVersion v;
    ParseVersion(v, text);
    return v;
}
}

TEST(ParseVersion, ReadsFieldsAndReportsMalformedText)
{
    const struct
    {
        const char* text;
        const char* fields;
        const char* error;   // what was expected and the offending character, or null
    } cases[] = {
        { "2017.2.0f3", "2017,2,0,2,3", nullptr },
        { "5.0.0a1", "5,0,0,0,1", nullptr },
        { "5.0.0b12", "5,0,0,1,12", nullptr },
        { "5.0.0p2", "5,0,0,3,2", nullptr },
        { "5.0.0F1", "5,0,0,2,1", nullptr },
        { "2017", "2017,0,0,2,0", nullptr },
        { "5.1", "5,1,0,2,0", nullptr },
        { "5.", "5,0,0,2,0", nullptr },
        { "", "0,0,0,2,0", nullptr },
        { "5.0.0a", "5,0,0,0,0", nullptr },
        { "5.0.0x7", "5,0,0,4,0", nullptr },
        { "5.0.0X", "5,0,0,4,0", nullptr },
        { "5.0.0f3-extra", "5,0,0,2,3", nullptr },
        { "99999999999999999999.1", "2147483647,1,0,2,0", nullptr },
        { "5,0", "5,0,0,0,0", "separator (.) or end of string expected, got ," },
        { "5.0.0q1", "5,0,0,0,0", "release type(a|b|f|p|x) or end of string expected, got q" },
        { "5.0.0f-1", "5,0,0,2,0", "number digit(0 - 9) or end of string expected, got -" },
        { "5.x", "5,0,0,0,0", "number digit(0 - 9) or end of string expected, got x" },
        { "v5", "0,0,0,0,0", "number digit(0 - 9) or end of string expected, got v" },
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        LogCapture log;
        MiruxVersion v;
        // A leftover patch value that every row must see cleared.
        v.patch = 99;   // a reused record starts over
        EXPECT_EQ(c.fields, Fields(ParseVersion(v, c.text))) << c.text;

        // Rows without an error must log nothing; rows with one must log exactly one error entry,
        // and the console text must hold the expected message.
        const std::vector<LogCapture::Entry> entries = log.Entries();
        if (c.error == nullptr)
        {
            EXPECT_TRUE(entries.empty()) << c.text;
            continue;
        }
        EXPECT_NE(std::string::npos, console.Text().find(std::string("Invalid version provided - ") + c.error)) << c.text << ": " << console.Text();
        ASSERT_EQ(1u, entries.size()) << c.text;
        EXPECT_EQ(kLogTypeError, entries[0].type);
    }
}

TEST(ParseVersion, NullTextReadsAsEmpty)
{
    EXPECT_EQ("0,0,0,2,0", Fields(Version(nullptr)));
}

TEST(VersionLess, OrdersFieldByField)
{
    // Each text must compare less than every later one; "4.9.9x" comes first because major is
    // compared before release type, and "5.0.0x" sits above "5.0.0p1" because experimental is the
    // highest release type.
    const char* const ascending[] = {
        "4.9.9x", "5.0.0a1", "5.0.0a2", "5.0.0b1", "5.0.0f1", "5.0.0p1", "5.0.0x", "5.0.1a0", "5.1.0a0", "2017.2.0f3",
    };
    const int count = int(sizeof(ascending) / sizeof(ascending[0]));
    for (int i = 0; i < count; ++i)
    {
        // A version is never less than itself.
        EXPECT_FALSE(VersionLess(Version(ascending[i]), Version(ascending[i]))) << ascending[i];
        for (int j = i + 1; j < count; ++j)
        {
            EXPECT_TRUE(VersionLess(Version(ascending[i]), Version(ascending[j]))) << ascending[i] << " < " << ascending[j];
            EXPECT_FALSE(VersionLess(Version(ascending[j]), Version(ascending[i]))) << ascending[j] << " < " << ascending[i];
        }
    }
}

TEST(EngineVersion, IsParsedBeforeMain)
{
    EXPECT_STREQ("2017.2.0f3", GetMiruxVersion());
    EXPECT_EQ("2017,2,0,2,3", Fields(GetEngineVersion()));
    EXPECT_STREQ("2017.2.0f3 (46dda1414e51)", GetEngineVersionString());
    // Shows the record was already parsed when this file's static initialiser ran.
    EXPECT_EQ(2017, s_EngineMajorDuringStaticInit);
}
