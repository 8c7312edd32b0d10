/*
 * Tests LoadBundleInfo against files written into a temporary folder. Each test uses a fresh
 * ShellBundle and captures the log, so it can check which keys were set and what was reported. The
 * tests cover a missing file, converting each value type, refusing malformed content as a whole,
 * and the size limit.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/Device/BundleInfo.h"
#include "Platform/Shell/ShellBundle.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
// Each test gets its own temporary root from TemporaryFolderTest.
class BundleInfoTest : public TemporaryFolderTest
{
protected:
    BundleInfoTest() : TemporaryFolderTest("mirux-bundle-info") {}

    // Always writes to the same Info.json, replacing it, so a loop can reuse one path for each
    // case.
    std::string Write(const std::string& content)
    {
        const std::string path = m_Root + "/Info.json";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};
}

TEST_F(BundleInfoTest, MissingFileSetsNothing)
{
    ShellBundle bundle;
    LogCapture log;
    // The file was never written, so the open fails with ENOENT and the call must succeed
    // silently.
    EXPECT_TRUE(LoadBundleInfo((m_Root + "/Info.json").c_str(), bundle));
    EXPECT_FALSE(bundle.HasInfo("UIStatusBarHidden"));
    EXPECT_TRUE(log.Entries().empty());
}

// "UIStatusBarStyle" is set beforehand to show that the file replaces it, and "Kept" to show that
// keys not in the file survive. "Empty" checks that an empty array still sets its key.
TEST_F(BundleInfoTest, ValuesBecomeTheirTexts)
{
    ShellBundle bundle;
    bundle.SetInfo("Kept", "before");
    bundle.SetInfo("UIStatusBarStyle", "old");
    const std::string path = Write(
        "{ \"UIStatusBarHidden\": true, \"UIRequiresFullScreen\": false,\n"
        "  \"UIStatusBarStyle\": \"UIStatusBarStyleLightContent\",\n"
        "  \"MiruxCount\": 12, \"MiruxScale\": 1.5,\n"
        "  \"UISupportedInterfaceOrientations\": [\"UIInterfaceOrientationPortrait\", \"UIInterfaceOrientationLandscapeLeft\"],\n"
        "  \"Empty\": [] }\n");
    EXPECT_TRUE(LoadBundleInfo(path.c_str(), bundle));
    EXPECT_TRUE(bundle.GetInfoBool("UIStatusBarHidden"));
    EXPECT_TRUE(bundle.HasInfo("UIRequiresFullScreen"));
    EXPECT_FALSE(bundle.GetInfoBool("UIRequiresFullScreen"));
    EXPECT_EQ("UIStatusBarStyleLightContent", bundle.GetInfoString("UIStatusBarStyle"));
    EXPECT_EQ("12", bundle.GetInfoString("MiruxCount"));
    EXPECT_EQ("1.5", bundle.GetInfoString("MiruxScale"));
    EXPECT_EQ("UIInterfaceOrientationPortrait,UIInterfaceOrientationLandscapeLeft", bundle.GetInfoString("UISupportedInterfaceOrientations"));
    EXPECT_TRUE(bundle.HasInfo("Empty"));
    EXPECT_EQ("before", bundle.GetInfoString("Kept"));
}

TEST_F(BundleInfoTest, MalformedFileIsRefusedWholeWithItsName)
{
    // Nesting deep enough to overflow a parser that recurses per level.
    const std::string deeplyNested = "{ \"UIStatusBarHidden\": true, \"Bad\": " + std::string(1000000, '[');
    // This content is about 1,000,036 bytes, under the 1 MiB limit, so it reaches the parser
    // rather than the size check.
    const std::string cases[] = {
        "",
        "{ \"UIStatusBarHidden\": true",
        "[\"UIStatusBarHidden\"]",
        "{ \"UIStatusBarHidden\": true } trailing",
        "{ \"UIStatusBarHidden\": true, \"Bad\": null }",
        "{ \"UIStatusBarHidden\": true, \"Bad\": { \"inner\": 1 } }",
        "{ \"UIStatusBarHidden\": true, \"Bad\": [\"a\", 2] }",
        "{ \"UIStatusBarHidden\": true, \"Bad\": [\"a,b\"] }",
        "{ \"UIStatusBarHidden\": true, \"Bad\": [\"a b\"] }",
        deeplyNested,
        "{ \"UIStatusBarHidden\": true, \"Bad\": \"\xC3\x28\" }",
    };
    for (const std::string& content : cases)
    {
        // Only the first 80 characters are traced, so the million-bracket case does not flood the
        // output.
        SCOPED_TRACE(content.substr(0, 80));
        ShellBundle bundle;
        const std::string path = Write(content);
        LogCapture log;
        EXPECT_FALSE(LoadBundleInfo(path.c_str(), bundle));
        EXPECT_FALSE(bundle.HasInfo("UIStatusBarHidden"));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        // Exactly one error per case: the conversion stops at the first fault instead of logging
        // several.
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(kLogTypeError, entries[0].type);
        // The log message must contain the path in quotes.
        EXPECT_NE(std::string::npos, entries[0].message.find("\"" + path + "\"")) << entries[0].message;
    }
}

TEST_F(BundleInfoTest, OversizedFileIsRefused)
{
    ShellBundle bundle;
    std::string content = "{ \"UIStatusBarHidden\": true, \"Pad\": \"";
    // The padding alone is 1 MiB, so with the JSON around it the file is over the limit.
    content.append(1024 * 1024, 'x');
    content += "\" }";
    const std::string path = Write(content);
    LogCapture log;
    EXPECT_FALSE(LoadBundleInfo(path.c_str(), bundle));
    EXPECT_FALSE(bundle.HasInfo("UIStatusBarHidden"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("1 MiB"));
}
