/*
 * Tests the line rules of ParseText and the switch rules of ParseArguments, then ReadFile's merge
 * of the command line over a real file and its refusals. LogCapture counts the warnings and errors
 * that are raised.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
std::string Value(const BootConfigData& config, const char* key, size_t index = 0)
{
    const char* value = config.GetValue(key, index);
    return value != nullptr ? value : "<none>";
}

TEST(BootConfigData, LinesAreTrimmedKeyValuePairsAndMalformedOnesAreReportedAndSkipped)
{
    const std::string text =
        "gfx-enable-gfx-jobs=1\n"
        "  spaced key \t=  spaced value \r\n"
        "\n"
        "   \r\n"
        "no equals sign\n"
        "=no key\n"
        "empty=\n"
        "url=http://host/?a=b\n"
        "gfx-enable-gfx-jobs=0\n"
        "last=without newline";
    BootConfigData config;
    LogCapture log;
    BootConfigParser(config).ParseText(text.data(), text.size(), "boot.config");
    // The explicit length of 28 (12 + 16 bytes) keeps the text past the zero bytes. Both lines
    // hold a zero and are refused.
    const std::string withZero("cut\0short=1\nvalue=cut\0short\n", 28);
    BootConfigData zero;
    BootConfigParser(zero).ParseText(withZero.data(), withZero.size(), "zero.config");
    EXPECT_EQ(0u, zero.GetKeyCount());

    EXPECT_EQ("0", Value(config, "gfx-enable-gfx-jobs"));
    EXPECT_EQ("spaced value", Value(config, "spaced key"));
    EXPECT_EQ("", Value(config, "empty"));
    EXPECT_EQ("http://host/?a=b", Value(config, "url"));
    EXPECT_EQ("without newline", Value(config, "last"));
    // The five keys are gfx-enable-gfx-jobs, spaced key, empty, url and last; the blank, no-'='
    // and empty-key lines add none.
    ASSERT_EQ(5u, config.GetKeyCount());
    EXPECT_STREQ("gfx-enable-gfx-jobs", config.GetKey(0));
    EXPECT_STREQ("last", config.GetKey(4));
    EXPECT_EQ(nullptr, config.GetKey(5));
    EXPECT_FALSE(config.HasKey("no equals sign"));

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].message.find("line 5 is not \"key=value\""));
    EXPECT_NE(std::string::npos, entries[1].message.find("line 6"));
    EXPECT_NE(std::string::npos, entries[1].message.find("boot.config"));
}

TEST(BootConfigData, ArgumentsAreSwitchesWithTheValuesThatFollowThem)
{
    // The count of 12 leaves out the trailing null. Traced through the parser: screen-width takes
    // 640; batchmode stops at -offset; offset takes "-", "-5" and "x"; cut stops at ""; and
    // "stray", "after" and the final "-" are skipped.
    const char* args[] = {"stray", "-screen-width", "640", "-batchmode", "-offset", "-", "-5", "x", "-cut", "", "after", "-", nullptr};
    BootConfigData config;
    BootConfigParser(config).ParseArguments(args, 12);

    EXPECT_FALSE(config.HasKey("stray"));
    EXPECT_EQ("640", Value(config, "screen-width"));
    EXPECT_TRUE(config.HasKey("batchmode"));
    EXPECT_EQ(0u, config.GetValueCount("batchmode"));
    ASSERT_EQ(3u, config.GetValueCount("offset"));
    EXPECT_EQ("-", Value(config, "offset", 0));
    EXPECT_EQ("-5", Value(config, "offset", 1));
    EXPECT_EQ("x", Value(config, "offset", 2));
    EXPECT_EQ("<none>", Value(config, "offset", 3));
    // An empty argument ends the values.
    EXPECT_EQ(0u, config.GetValueCount("cut"));
    EXPECT_FALSE(config.HasKey("after"));
    EXPECT_EQ(4u, config.GetKeyCount());

    // A null entry reads as empty; a null vector does nothing.
    const char* withNull[] = {"-a", nullptr, "b"};
    // The null at index 1 reads as "", which ends a's values; "b" is then skipped as a non-switch.
    BootConfigParser(config).ParseArguments(withNull, 3);
    EXPECT_EQ(0u, config.GetValueCount("a"));
    BootConfigParser(config).ParseArguments(nullptr, 4);
    // A null key makes Find return null, so GetValue gives null.
    EXPECT_EQ("<none>", Value(config, nullptr));
}

class BootConfigFileTest : public TemporaryFolderTest
{
protected:
    BootConfigFileTest() : TemporaryFolderTest("mirux-boot") {}
};

TEST_F(BootConfigFileTest, ReadFileMergesTheCommandLineOverTheFileAndAMissingOrHugeFileChangesNothing)
{
    // The temporary stream is flushed and closed at the end of the statement, before ReadFile
    // opens the file.
    std::ofstream(m_Root + "/boot.config") << "width=320\nheight=200\n";
    const char* args[] = {"-width", "640", "-windowed"};
    BootConfigData config;
    // The file's width of 320 is replaced by the argument's 640, while height keeps the file's
    // 200.
    ASSERT_TRUE(config.ReadFile(args, 3, "%s/%s", m_Root.c_str(), "boot.config"));
    EXPECT_EQ("640", Value(config, "width"));
    EXPECT_EQ("200", Value(config, "height"));
    EXPECT_TRUE(config.HasKey("windowed"));

    BootConfigData untouched;
    EXPECT_FALSE(untouched.ReadFile(args, 3, "%s/%s", m_Root.c_str(), "missing.config"));
    EXPECT_EQ(0u, untouched.GetKeyCount());
    // This path names the folder itself, which fails the regular-file check.
    EXPECT_FALSE(untouched.ReadFile(args, 3, "%s", m_Root.c_str()));
    EXPECT_EQ(0u, untouched.GetKeyCount());

    {
        std::ofstream huge(m_Root + "/huge.config");
        // The file is 2 + 1048576 + 1 bytes, just over the limit.
        huge << "a=" << std::string(1024 * 1024, 'x') << "\n";
    }
    LogCapture log;
    EXPECT_FALSE(untouched.ReadFile(args, 3, "%s/huge.config", m_Root.c_str()));
    EXPECT_EQ(0u, untouched.GetKeyCount());
    // The single entry is the size error; no parse warning follows because the text is never
    // parsed.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("huge.config"));
}
}
