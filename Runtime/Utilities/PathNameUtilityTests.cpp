/*
 * Table-driven checks of the path helpers. Each row gives inputs and the expected result, and each
 * loop compares them and streams the inputs into the failure message, so a failing row names
 * itself. The rows pin down edge behaviour such as empty inputs, doubled slashes, dots in
 * directory names and the root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
struct PathNameUtilityPairCase
{
    const char* a;
    const char* b;
    const char* expected;
};

struct PathNameUtilityUnaryCase
{
    const char* path;
    const char* expected;
};

TEST(PathNameUtility, AppendPathNameJoinsWithExactlyOneSlash)
{
    const PathNameUtilityPairCase cases[] = {
        { "a", "b", "a/b" },
        { "a/", "/b", "a/b" },
        { "a", "/b", "a/b" },
        { "a/", "b", "a/b" },
        { "", "b", "b" },
        { "a", "", "a" },
        { "", "", "" },
        { "x//", "/y", "x//y" },
        { "/", "/", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, AppendPathName(c.a, c.b)) << c.a << " + " << c.b;
}

TEST(PathNameUtility, ExtensionHelpers)
{
    EXPECT_EQ("file.txt", AppendPathNameExtension("file", "txt"));
    EXPECT_EQ("file", AppendPathNameExtension("file", ""));

    // A dot in a directory name yields no extension, a trailing dot yields an empty one, and a
    // leading dot counts, so ".hidden" gives "hidden".
    const PathNameUtilityUnaryCase extensions[] = {
        { "file.tar.gz", "gz" },
        { "dir.x/file", "" },
        { "file", "" },
        { "file.", "" },
        { "a/b.c/d.e", "e" },
        { ".hidden", "hidden" },
    };
    for (const auto& c : extensions)
        EXPECT_EQ(c.expected, GetPathNameExtension(c.path)) << c.path;

    const PathNameUtilityUnaryCase deletions[] = {
        { "file.tar.gz", "file.tar" },
        { "dir.x/file", "dir.x/file" },
        { "file", "file" },
        { "a/b.c/d.e", "a/b.c/d" },
    };
    for (const auto& c : deletions)
        EXPECT_EQ(c.expected, DeletePathNameExtension(c.path)) << c.path;
}

TEST(PathNameUtility, LastComponentAndParent)
{
    const PathNameUtilityUnaryCase lastComponents[] = {
        { "a/b/c", "c" },
        { "a/b/", "" },
        { "name", "name" },
        { "/", "" },
        { "a\\b", "a\\b" },
    };
    for (const auto& c : lastComponents)
        EXPECT_EQ(c.expected, GetLastPathNameComponent(c.path)) << c.path;

    // Separators are skipped on both sides of the last name, so "a/b/" and "a//b" both give "a",
    // and a path of only separators gives the empty string.
    const PathNameUtilityUnaryCase parents[] = {
        { "a/b/c", "a/b" },
        { "a/b/", "a" },
        { "a//b", "a" },
        { "/a", "/" },
        { "//a", "/" },
        { "a", "" },
        { "/", "" },
        { "", "" },
        { "///", "" },
        { "/a/b//", "/a" },
    };
    for (const auto& c : parents)
    {
        EXPECT_EQ(c.expected, DeleteLastPathNameComponent(c.path)) << c.path;
        // A separator set that repeats '/' is the same set, so every row must give the same
        // parent.
        EXPECT_EQ(c.expected, DeleteLastPathNameComponent(c.path, "//")) << c.path;
    }
}

TEST(PathNameUtility, FirstSeparatorAndLeadingSeparator)
{
    const PathNameUtilityUnaryCase afterFirst[] = {
        { "a/b/c", "b/c" },
        { "/a", "a" },
        { "name", "" },
        { "a/", "" },
    };
    for (const auto& c : afterFirst)
        EXPECT_EQ(c.expected, GetPathAfterFirstSeparator(c.path)) << c.path;

    const PathNameUtilityUnaryCase stripped[] = {
        { "/a", "a" },
        { "//a", "//a" },
        { "/", "/" },
        { "a/b", "a/b" },
        { "", "" },
    };
    for (const auto& c : stripped)
        EXPECT_EQ(c.expected, StripLeadingSeparator(c.path)) << c.path;
}

TEST(PathNameUtility, SplitPathComponentsDropsEmptyPieces)
{
    // The array holds more than is split: the length passed stops before "ignored", so that text
    // must not appear among the pieces.
    const char text[] = "//a/bc///d/ignored";
    const std::vector<core::string> pieces = SplitPathComponents(text, strlen("//a/bc///d/"), '/');
    ASSERT_EQ(3u, pieces.size());
    EXPECT_EQ("a", pieces[0]);
    EXPECT_EQ("bc", pieces[1]);
    EXPECT_EQ("d", pieces[2]);
    // Text of only separators gives no pieces; text without a separator gives a single piece.
    EXPECT_TRUE(SplitPathComponents("///", 3, '/').empty());
    EXPECT_EQ(1u, SplitPathComponents("abc", 3, '/').size());
}

TEST(PathNameUtility, RebasePathReplacesTheOldBase)
{
    // In the backslash row all three strings are converted first, so "C:/old" is matched in
    // "C:/old/file" and "/file" is appended to "D:/new".
    const struct
    {
        const char* path;
        const char* oldBase;
        const char* newBase;
        const char* expected;
    } cases[] = {
        { "/old/base/file", "/old/base", "/new", "/new/file" },
        { "C:\\old\\file", "C:\\old", "D:\\new", "D:/new/file" },
        { "/old/base", "/old/base", "/new", "/new" },
        // Not below the old base: only the backslashes change.
        { "/other\\file", "/old", "/new", "/other/file" },
        { "/o", "/old", "/new", "/o" },
    };
    // A path shorter than the old base, such as "/o" against "/old", comes back unchanged without
    // being compared past its end.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, RebasePath(c.path, c.oldBase, c.newBase)) << c.path;
}

TEST(PathNameUtility, ConvertBackslashesToSlashesInPlace)
{
    char text[] = "a\\b\\\\c/d";
    ConvertBackslashesToSlashes(text);
    // Each backslash becomes one slash, so the double backslash gives "//" and the existing slash
    // stays.
    EXPECT_STREQ("a/b//c/d", text);
    // A null pointer is accepted and ignored; this call only has to return.
    ConvertBackslashesToSlashes(static_cast<char*>(nullptr));
}

TEST(PathNameUtility, SkipPathPrefix)
{
    // Anchored rows match only at the start of the path. Unanchored rows find "/data" inside
    // "/other/data/level0" and return what follows the slash after it.
    const struct
    {
        const char* path;
        const char* prefix;
        bool anchored;
        const char* expected;
    } cases[] = {
        { "/data/level0", "/data", true, "level0" },
        { "/data//level0", "/data", true, "level0" },
        { "/other/data/level0", "/data", true, "/other/data/level0" },
        { "/other/data/level0", "/data", false, "level0" },
        { "/other/level0", "/data", false, "/other/level0" },
        { "/da", "/data", true, "/da" },
        { "/data", "/data", true, "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.expected, SkipPathPrefix(c.path, c.prefix, strlen(c.prefix), c.anchored)) << c.path << " " << c.prefix;

    // The prefix length decides, not the prefix's terminator.
    EXPECT_STREQ("x", SkipPathPrefix("/data/x", "/dataXYZ", 5, true));
}
}
