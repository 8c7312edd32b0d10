/*
 * Each test runs in a forked child that points the platform's locations at a temporary folder
 * through environment variables. The child asks the folder functions and returns a string of
 * mismatches, which must come back empty. ExpectFolder gathers every mismatch in one pass rather
 * than stopping at the first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/ApplicationFolders.h"

namespace
{
bool ApplicationFolderExists(const std::string& path)
{
    struct stat status;
    // True only for an existing directory, not for a file.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ExpectFolder(const char* what, const core::string& actual, const std::string& expected)
{
    // Empty on a match, otherwise a note for the caller to append. The compare is by string, so an
    // empty actual path matches an empty expected one.
    if (expected != actual.c_str())
        return std::string(what) + ": '" + actual.c_str() + "' instead of '" + expected + "'; ";
    return std::string();
}

// The platform keeps its first answer for each folder, so every case asks in
// a forked child with fresh answers.
class ApplicationFoldersTest : public TemporaryFolderTest
{
protected:
    ApplicationFoldersTest() : TemporaryFolderTest("mirux-folders") {}
};

TEST_F(ApplicationFoldersTest, FoldersComeFromThePlatformLocations)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        // The expected paths below show where each variable leads: the data path goes under the
        // bundle, and documents and caches go under the XDG folders.
        setenv("MIRUX_BUNDLE_PATH", (root + "/App.app").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        std::string problems;
        problems += ExpectFolder("data", GetDataPath(), root + "/App.app/Data");
        problems += ExpectFolder("persistent", GetPersistentDataPath(), root + "/data/Mirux/Documents");
        problems += ExpectFolder("cache", GetTemporaryCachePath(), root + "/cache/Mirux");
        problems += ExpectFolder("shared", GetSharedFolderName(), "Shared");
        return problems;
    }));
}

TEST_F(ApplicationFoldersTest, MissingFoldersAreCreatedWithTheirParents)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        std::string problems;
        // The first answers are kept; then the folders vanish.
        const core::string documents = GetPersistentDataPath();
        const core::string caches = GetTemporaryCachePath();
        RemoveFolderTree(root + "/data");
        RemoveFolderTree(root + "/cache");
        problems += ExpectFolder("persistent", GetPersistentDataPath(), documents.c_str());
        problems += ExpectFolder("cache", GetTemporaryCachePath(), caches.c_str());
        // Checks the disk, not only the returned strings.
        if (!ApplicationFolderExists(documents.c_str()) || !ApplicationFolderExists(caches.c_str()))
            problems += "a folder was not created again; ";
        return problems;
    }));
}

TEST_F(ApplicationFoldersTest, FolderThatCannotBeCreatedGivesAnEmptyPath)
{
    // A file where a parent folder should be: no one can create below it.
    const std::string blocker = m_Root + "/blocker";
    // A regular file named blocker cannot hold entries, so no folder below it can be made.
    std::ofstream(blocker) << "x";
    EXPECT_EQ("", RunInForkedChild([blocker]() {
        setenv("XDG_DATA_HOME", (blocker + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (blocker + "/cache").c_str(), 1);
        ConsoleCapture console;
        std::string problems;
        // Creation fails, so each path comes back empty.
        problems += ExpectFolder("persistent", GetPersistentDataPath(), "");
        problems += ExpectFolder("cache", GetTemporaryCachePath(), "");
        return problems;
    }));
}
}
