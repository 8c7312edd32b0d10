/*
 * Checks the font lookups against the machine's fontconfig. The tests cover the four style
 * combinations of the installed Liberation Sans family, missing and empty families, a
 * configuration that holds only one copied face deep in a long folder path, descriptor reading
 * with missing or wrongly typed elements, and the copy of the fallback-name list. The
 * configuration fixture swaps fontconfig's current configuration for one built in a temporary
 * folder and restores the earlier one on teardown. The tests depend on Liberation Sans being
 * installed, and the fixture copies its regular face from kLiberationRegular.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "Platform/Device/DeviceSettings.h"
#include "Platform/Fonts/SystemFont.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
const char* const kLiberationRegular = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

bool FileExists(const core::string& path)
{
    struct stat info;
    // S_ISREG rejects a folder, so a path cut back to one of its parent folders fails the check.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void ExpectEmpty(const SystemFont& font)
{
    EXPECT_TRUE(font.name.empty());
    EXPECT_TRUE(font.family.empty());
    EXPECT_TRUE(font.style.empty());
    EXPECT_TRUE(font.filePath.empty());
    EXPECT_FALSE(font.bold);
    EXPECT_FALSE(font.italic);
}
}

TEST(SystemFontTest, InstalledFamilyGivesTheFaceOfTheAskedStyle)
{
    struct Case { bool bold; bool italic; const char* style; };
    const Case cases[] = {
        { false, false, "Regular" },
        { true, false, "Bold" },
        { false, true, "Italic" },
        { true, true, "Bold Italic" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        const SystemFont font = FindSystemFont("Liberation Sans", c.bold, c.italic);
        EXPECT_EQ(std::string(font.family.c_str()), "Liberation Sans");
        EXPECT_EQ(std::string(font.style.c_str()), c.style);
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.italic, c.italic);
        EXPECT_FALSE(font.name.empty());
        // A leading slash shows that the path was made absolute.
        EXPECT_EQ(font.filePath.c_str()[0], '/');
        EXPECT_TRUE(FileExists(font.filePath)) << font.filePath.c_str();
    }
}

TEST(SystemFontTest, MissingFamilyGivesTheEmptyRecordNotASubstitute)
{
    // fontconfig itself would answer a default face for these.
    for (const char* family : { "No Such Family", "" })
    {
        SCOPED_TRACE(family);
        // Both flags are asked for, yet the empty record must still report them false.
        ExpectEmpty(FindSystemFont(family, true, true));
    }
}

class SystemFontConfigurationTest : public TemporaryFolderTest
{
protected:
    SystemFontConfigurationTest() : TemporaryFolderTest("mirux-systemfont") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_Previous = FcConfigGetCurrent();
        // FcConfigGetCurrent adds no reference; the one taken here keeps the earlier configuration
        // alive after UseOnlyFolder replaces it, and TearDown drops it only after making it
        // current again.
        FcConfigReference(m_Previous);
    }

    void TearDown() override
    {
        FcConfigSetCurrent(m_Previous);
        FcConfigDestroy(m_Previous);
        TemporaryFolderTest::TearDown();
    }

    // A configuration that holds only the faces of folder.
    void UseOnlyFolder(const std::string& folder)
    {
        FcConfig* config = FcConfigCreate();
        ASSERT_NE(config, nullptr);
        // Only a cache folder inside the temporary folder is configured: no system font folders
        // are listed, and fontconfig writes its cache nowhere else.
        const std::string settings = "<fontconfig><cachedir>" + m_Root + "/cache</cachedir></fontconfig>";
        ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(settings.c_str()), FcTrue));
        // The folder is scanned when it is added, so its faces are the configuration's only faces.
        ASSERT_TRUE(FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str())));
        ASSERT_TRUE(FcConfigSetCurrent(config));
        // FcConfigSetCurrent holds its own reference, so dropping the creation reference leaves
        // the configuration alive as the current one.
        FcConfigDestroy(config);
    }

    FcConfig* m_Previous = nullptr;
};

TEST_F(SystemFontConfigurationTest, RegularOnlyFamilyAskedBoldGivesTheRegularFaceWithItsWholeLongPath)
{
    // Deeper than 256 bytes: a cut path would name another file.
    std::string folder = m_Root;
    // Each level adds 49 bytes, so six levels add 294, and the 27-byte file name takes the copy
    // past 300 before the root is counted.
    for (int i = 0; i < 6; ++i)
    {
        folder += "/a-folder-name-of-fifty-characters-for-the-path-" + std::to_string(i);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    const std::string copy = folder + "/LiberationSans-Regular.ttf";
    {
        std::ifstream in(kLiberationRegular, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ofstream out(copy, std::ios::binary);
        // The streams close at the end of the block, so the copy is complete on disk before
        // fontconfig scans the folder.
        out << in.rdbuf();
    }
    ASSERT_GT(copy.size(), 300u);
    UseOnlyFolder(folder);

    // The folder holds only the regular face, so a bold request must still answer it rather than
    // the empty record.
    const SystemFont font = FindSystemFont("Liberation Sans", true, false);
    EXPECT_EQ(std::string(font.family.c_str()), "Liberation Sans");
    EXPECT_EQ(std::string(font.style.c_str()), "Regular");
    EXPECT_EQ(std::string(font.name.c_str()), "LiberationSans");
    EXPECT_FALSE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_EQ(std::string(font.filePath.c_str()), copy);

    // Liberation Serif is absent from this configuration, so the empty record shows that lookups
    // use only the current configuration.
    ExpectEmpty(FindSystemFont("Liberation Serif", false, false));
}

TEST(SystemFontTest, DescriptorWithoutTraitsOrStringsReadsAsPlain)
{
    // A hand-made pattern with only a family: no file, style, weight or slant.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Somefamily"));
    const SystemFont font = DescribeFontDescriptor(pattern);
    EXPECT_EQ(std::string(font.family.c_str()), "Somefamily");
    EXPECT_TRUE(font.filePath.empty());
    EXPECT_TRUE(font.style.empty());
    EXPECT_FALSE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_TRUE(CopyFontStringAttribute(pattern, FC_STYLE).empty());
    // A value of another type is no string.
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    EXPECT_TRUE(CopyFontStringAttribute(pattern, FC_WEIGHT).empty());
    EXPECT_TRUE(DescribeFontDescriptor(pattern).bold);
    FcPatternDestroy(pattern);
    // A null descriptor gives the empty record rather than failing.
    ExpectEmpty(DescribeFontDescriptor(nullptr));
}

TEST(SystemFontTest, FallbackNamesAreTheDeviceListInOrder)
{
    const std::vector<core::string> names = GetSystemFallbackFontNames();
    size_t count = 0;
    // Walks the device list alongside the copy; ASSERT_LT stops the test before names is indexed
    // past its end.
    for (const char* const* name = GetFallbackFontNames(); *name != nullptr; ++name, ++count)
    {
        ASSERT_LT(count, names.size());
        EXPECT_EQ(std::string(names[count].c_str()), *name);
    }
    EXPECT_EQ(names.size(), count);
    // The device list is expected to hold sixteen names.
    EXPECT_EQ(count, 16u);
}
