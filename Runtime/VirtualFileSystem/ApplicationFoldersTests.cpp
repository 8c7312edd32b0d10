#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/VirtualFileSystem/ApplicationFolders.h"

namespace
{
int RemoveApplicationFoldersTestNode(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

bool ApplicationFolderExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The platform keeps its first answer for each folder, so every case asks in
// a forked child with fresh answers; the child reports problems as text.
std::string RunFoldersInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        const std::string problems = body();
        const ssize_t written = write(channel[1], problems.data(), problems.size());
        _exit(written == ssize_t(problems.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string problems;
    char buffer[512];
    ssize_t count;
    while ((count = read(channel[0], buffer, sizeof(buffer))) > 0)
        problems.append(buffer, size_t(count));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problems += " (child did not exit cleanly)";
    return problems;
}

std::string ExpectFolder(const char* what, const core::string& actual, const std::string& expected)
{
    if (expected != actual.c_str())
        return std::string(what) + ": '" + actual.c_str() + "' instead of '" + expected + "'; ";
    return std::string();
}

class ApplicationFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mirux-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }

    void TearDown() override
    {
        nftw(m_Root.c_str(), RemoveApplicationFoldersTestNode, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string m_Root;
};

TEST_F(ApplicationFoldersTest, FoldersComeFromThePlatformLocations)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunFoldersInChild([root]() {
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
    EXPECT_EQ("", RunFoldersInChild([root]() {
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        std::string problems;
        // The first answers are kept; then the folders vanish.
        const core::string documents = GetPersistentDataPath();
        const core::string caches = GetTemporaryCachePath();
        nftw((root + "/data").c_str(), RemoveApplicationFoldersTestNode, 16, FTW_DEPTH | FTW_PHYS);
        nftw((root + "/cache").c_str(), RemoveApplicationFoldersTestNode, 16, FTW_DEPTH | FTW_PHYS);
        problems += ExpectFolder("persistent", GetPersistentDataPath(), documents.c_str());
        problems += ExpectFolder("cache", GetTemporaryCachePath(), caches.c_str());
        if (!ApplicationFolderExists(documents.c_str()) || !ApplicationFolderExists(caches.c_str()))
            problems += "a folder was not created again; ";
        return problems;
    }));
}

TEST_F(ApplicationFoldersTest, FolderThatCannotBeCreatedGivesAnEmptyPath)
{
    // A file where a parent folder should be: no one can create below it.
    const std::string blocker = m_Root + "/blocker";
    std::ofstream(blocker) << "x";
    EXPECT_EQ("", RunFoldersInChild([blocker]() {
        setenv("XDG_DATA_HOME", (blocker + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (blocker + "/cache").c_str(), 1);
        ConsoleCapture console;
        std::string problems;
        problems += ExpectFolder("persistent", GetPersistentDataPath(), "");
        problems += ExpectFolder("cache", GetTemporaryCachePath(), "");
        return problems;
    }));
}
}
