/*
 * Tests the user-defaults store against files in a temporary folder. It covers values of each type
 * written and read back by a second store, a failed write that keeps the previous file, and writes
 * that leave other files beside the target alone. It also covers subnormal numbers, files that are
 * not ours, and the size limit. The fixture's helpers read and write whole files and list a
 * folder's entries, sorted and without the dot entries, so tests can compare exact contents.
 */
#include "Platform/Device/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/Testing/FileSizeLimit.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
class UserDefaultsTest : public TemporaryFolderTest
{
protected:
    UserDefaultsTest() : TemporaryFolderTest("mirux-user-defaults") {}

    std::string PathOf(const char* name) const { return m_Root + "/" + name; }

    std::string ReadText(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void WriteText(const std::string& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    // Sorted so the listing compares equal whatever order readdir returns; a folder that cannot be
    // opened gives an empty list.
    static std::vector<std::string> FilesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* directory = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(directory))
            {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            }
            closedir(directory);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};


TEST_F(UserDefaultsTest, TypedValuesSurviveAWriteAndANewReading)
{
    // The Preferences folder does not exist yet, so the write must create it.
    const std::string path = PathOf("Preferences/app.defaults");
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.SetInteger("runs", -3));
        EXPECT_TRUE(defaults.SetInteger("wide", int64_t(1) << 40));
        EXPECT_TRUE(defaults.SetFloat("volume", 0.1f));
        EXPECT_TRUE(defaults.SetDouble("seconds", 1.0 / 3.0));
        EXPECT_TRUE(defaults.SetBool("muted", true));
        // The key and text carry a backslash, a blank, a tab and line feeds so that every escape
        // is exercised. The empty key and empty text check that empty fields still read back.
        EXPECT_TRUE(defaults.SetString("name with \\ and \n", "two words\tand a line\n"));
        EXPECT_TRUE(defaults.SetString("", ""));
        std::string error;
        ASSERT_TRUE(defaults.Synchronize(error)) << error;
    }
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // Only the permission bits are compared; the file must have mode 0600.
    EXPECT_EQ(0600u, info.st_mode & 0777u);

    UserDefaults again(path);
    EXPECT_EQ("", again.GetLoadError());
    ASSERT_NE(nullptr, again.Find("runs"));
    EXPECT_EQ(UserDefaults::kInteger, again.Find("runs")->type);
    EXPECT_EQ(-3, again.Find("runs")->integer);
    EXPECT_EQ(int64_t(1) << 40, again.Find("wide")->integer);
    EXPECT_EQ(UserDefaults::kFloat, again.Find("volume")->type);
    // Compared after narrowing, since a float is kept widened to double.
    EXPECT_EQ(0.1f, float(again.Find("volume")->real));
    EXPECT_EQ(1.0 / 3.0, again.Find("seconds")->real);
    EXPECT_EQ(UserDefaults::kBool, again.Find("muted")->type);
    ASSERT_NE(nullptr, again.Find("name with \\ and \n"));
    EXPECT_EQ("two words\tand a line\n", again.Find("name with \\ and \n")->text);
    EXPECT_NE(nullptr, again.Find(""));
    again.Remove("runs");
    EXPECT_EQ(nullptr, again.Find("runs"));
    // Seven keys were set and one was removed, leaving six.
    EXPECT_EQ(6u, again.GetKeys().size());
}

TEST_F(UserDefaultsTest, AFailedWriteNamesTheFileAndKeepsThePreviousOne)
{
    const std::string path = PathOf("app.defaults");
    UserDefaults defaults(path);
    defaults.SetInteger("kept", 1);
    std::string error;
    ASSERT_TRUE(defaults.Synchronize(error));
    const std::string before = ReadText(path);

    // Files may not grow past a few bytes: the temporary's write fails.
    {
        // The limit lasts only for this block, so the reads and checks that follow run without it.
        FileSizeLimit limit;
        defaults.SetInteger("kept", 2);
        EXPECT_FALSE(defaults.Synchronize(error));
    }
    EXPECT_NE(std::string::npos, error.find(path)) << error;
    // The error must carry the system's reason for the failed write, not only the file's name.
    EXPECT_NE(std::string::npos, error.find("File too large")) << error;
    EXPECT_EQ(before, ReadText(path));
    EXPECT_EQ(1, UserDefaults(path).Find("kept")->integer);
    // Only the target remains, because the failed temporary was unlinked.
    EXPECT_EQ(std::vector<std::string>{"app.defaults"}, FilesIn(m_Root)) << "the temporary is gone";
}

// Another player writing the same file has a temporary of its own beside it.
TEST_F(UserDefaultsTest, AWriteLeavesAnotherWritersTemporaryAlone)
{
    const std::string path = PathOf("app.defaults");
    // Files beside the target under other names must survive the write untouched.
    for (const char* other : { "app.defaults.new", "app.defaults.tmp" })
        WriteText(PathOf(other), "another player's half-written file");
    UserDefaults defaults(path);
    defaults.SetInteger("runs", 3);
    std::string error;
    ASSERT_TRUE(defaults.Synchronize(error)) << error;
    EXPECT_EQ(3, UserDefaults(path).Find("runs")->integer);
    for (const char* other : { "app.defaults.new", "app.defaults.tmp" })
        EXPECT_EQ("another player's half-written file", ReadText(PathOf(other))) << other;
    // Three entries: the two other files and the target, with no temporary left behind.
    EXPECT_EQ(3u, FilesIn(m_Root).size());
}

// The reader reports a subnormal number as out of range; the file holding
// one must still read, or every value in it would be set aside.
TEST_F(UserDefaultsTest, SubnormalNumbersSurviveAWriteAndANewReading)
{
    const std::string path = PathOf("tiny.defaults");
    {
        UserDefaults defaults(path);
        // The smallest positive double, another double subnormal and a float subnormal.
        defaults.SetDouble("smallest", 4.9406564584124654e-324);
        defaults.SetDouble("subnormal", -1e-310);
        defaults.SetFloat("float", 1.4e-45f);
        std::string error;
        ASSERT_TRUE(defaults.Synchronize(error)) << error;
    }
    UserDefaults again(path);
    // An empty load error shows that no line was refused for ERANGE.
    EXPECT_EQ("", again.GetLoadError());
    ASSERT_NE(nullptr, again.Find("smallest"));
    EXPECT_EQ(4.9406564584124654e-324, again.Find("smallest")->real);
    EXPECT_EQ(-1e-310, again.Find("subnormal")->real);
    EXPECT_EQ(1.4e-45f, float(again.Find("float")->real));
}

TEST_F(UserDefaultsTest, AFileThatIsNotOursIsNotReadAndIsMovedAsideBeforeTheNextWrite)
{
    // Each case breaks one rule that Load checks: a foreign first line, a missing final line feed,
    // a non-numeric integer, an unknown escape, an unknown type letter, and a double that
    // overflows.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        { "foreign", "<?xml version=\"1.0\"?><plist></plist>\n" },
        { "cut short", "mirux user defaults 1\ni runs 5\ns name unfinish" },
        { "bad number", "mirux user defaults 1\ni runs five\n" },
        { "bad escape", "mirux user defaults 1\ns name a\\q\n" },
        { "unknown type", "mirux user defaults 1\nx runs 5\n" },
        { "overflowing number", "mirux user defaults 1\nd runs 1e400\n" },
    };
    for (const auto& c : cases)
    {
        const std::string path = PathOf(c.name);
        WriteText(path, c.text);
        UserDefaults defaults(path);
        // The error names the file, and no value from the file is visible.
        EXPECT_NE(std::string::npos, defaults.GetLoadError().find(path)) << c.name;
        EXPECT_EQ(nullptr, defaults.Find("runs")) << c.name;
        EXPECT_TRUE(defaults.SetInteger("runs", 1));
        std::string error;
        EXPECT_TRUE(defaults.Synchronize(error)) << error;
        // The original bytes survive in the file moved aside, while the new file holds only the
        // fresh value.
        EXPECT_EQ(c.text, ReadText(path + ".unreadable")) << c.name;
        EXPECT_EQ(1, UserDefaults(path).Find("runs")->integer) << c.name;
    }
}

TEST_F(UserDefaultsTest, AValuePastTheSizeLimitIsRefused)
{
    UserDefaults defaults(PathOf("big.defaults"));
    // 40 MiB each: one fits the 64 MiB limit, but a second would bring the total to about 80 MiB.
    const std::string big(40u << 20, 'x');
    EXPECT_TRUE(defaults.SetString("first", big));
    // A refused value is not stored.
    EXPECT_FALSE(defaults.SetString("second", big));
    EXPECT_EQ(nullptr, defaults.Find("second"));
    // Replacing the first one fits again.
    EXPECT_TRUE(defaults.SetString("first", big));
}
}
