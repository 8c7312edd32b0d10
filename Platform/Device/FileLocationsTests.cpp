/*
 * Checks the location queries and the no-backup attribute against a temporary folder. Each
 * location case runs its queries in a child made by RunInForkedChild, which hands back a text of
 * problems that the parent expects to be empty. Because of this, one failed child reports every
 * mismatch it found at once. The helpers build those texts: each returns an empty string when its
 * check passes, so results are simply joined with +=.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Platform/Device/FileLocations.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
// Returns a problem naming the location when the query gave null or a different path. Null is
// tested first, because comparing a std::string with a null char pointer is undefined. The
// comparison that follows compares contents, not pointers.
std::string ExpectLocation(const char* what, const char* actual, const std::string& expected)
{
    if (actual == nullptr)
        return std::string(what) + ": no path; ";
    if (expected != actual)
        return std::string(what) + ": '" + actual + "' instead of '" + expected + "'; ";
    return std::string();
}

// Fails when the path is missing or is not a folder. It also fails when the permission bits are
// not exactly 0700; masking with 0777 drops the type bits and the set-id and sticky bits before
// the comparison.
std::string ExpectPrivateFolder(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return path + " was not created; ";
    if ((status.st_mode & 0777) != 0700)
        return path + " does not have mode 0700; ";
    return std::string();
}

// The location queries keep their first answer for the life of the process,
// so each case asks them in a forked child whose caches are still empty.
class FileLocationsTest : public TemporaryFolderTest
{
protected:
    FileLocationsTest() : TemporaryFolderTest("mirux-locations") {}
};
}

TEST_F(FileLocationsTest, XdgFoldersAreUsedAndCreatedPrivate)
{
    // Copied out of the fixture so the lambda captures the text by value instead of the test
    // object.
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        // The variables are set inside the child, so the parent's environment and the answers it
        // has already kept stay untouched.
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        std::string problems;
        problems += ExpectLocation("caches", GetCachesPath(), root + "/cache/Mirux");
        problems += ExpectLocation("documents", GetDocumentsPath(), root + "/data/Mirux/Documents");
        problems += ExpectLocation("library", GetLibraryPath(), root + "/data/Mirux/Library");
        // The folder checks come after the queries, since asking for these locations is what
        // creates the folders.
        problems += ExpectPrivateFolder(root + "/cache/Mirux");
        problems += ExpectPrivateFolder(root + "/data/Mirux/Documents");
        problems += ExpectPrivateFolder(root + "/data/Mirux/Library");
        return problems;
    }));
}

TEST_F(FileLocationsTest, HomeIsTheFallbackForMissingOrRelativeXdgFolders)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        // XDG folders must be absolute; a relative one is ignored.
        setenv("XDG_DATA_HOME", "relative/data", 1);
        std::string problems;
        // XDG_CACHE_HOME is unset and XDG_DATA_HOME is relative, so both fall back under HOME:
        // root/.cache/Mirux and root/.local/share/Mirux/Documents.
        problems += ExpectLocation("caches", GetCachesPath(), root + "/.cache/Mirux");
        problems += ExpectLocation("documents", GetDocumentsPath(), root + "/.local/share/Mirux/Documents");
        problems += ExpectPrivateFolder(root + "/.cache/Mirux");
        return problems;
    }));
}

TEST_F(FileLocationsTest, AnswersAreKeptAfterTheFirstQuery)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        setenv("XDG_CACHE_HOME", (root + "/first").c_str(), 1);
        setenv("MIRUX_BUNDLE_PATH", (root + "/bundle-first").c_str(), 1);
        // The first answers are kept as pointers so the later queries can be checked for identity,
        // not just equal text.
        const char* caches = GetCachesPath();
        const char* bundle = GetBundlePath();
        // Changing both variables after the first answers must change neither answer.
        setenv("XDG_CACHE_HOME", (root + "/second").c_str(), 1);
        setenv("MIRUX_BUNDLE_PATH", (root + "/bundle-second").c_str(), 1);
        std::string problems;
        problems += ExpectLocation("caches", GetCachesPath(), root + "/first/Mirux");
        problems += ExpectLocation("bundle", GetBundlePath(), root + "/bundle-first");
        // A pointer comparison: the very same kept text must come back, not an equal one built
        // again.
        if (caches != GetCachesPath() || bundle != GetBundlePath())
            problems += "a second query computed a new text; ";
        return problems;
    }));
}

TEST_F(FileLocationsTest, BundleIsTheOverrideOrTheExecutablesFolder)
{
    const std::string root = m_Root;
    EXPECT_EQ("", RunInForkedChild([root]() {
        setenv("MIRUX_BUNDLE_PATH", root.c_str(), 1);
        return ExpectLocation("bundle", GetBundlePath(), root);
    }));
    EXPECT_EQ("", RunInForkedChild([]() {
        // An empty override counts as none.
        setenv("MIRUX_BUNDLE_PATH", "", 1);
        const char* bundle = GetBundlePath();
        if (bundle == nullptr)
            return std::string("bundle: no path");
        // The fallback is the running executable's folder, so the test binary by this name must be
        // found there and be executable.
        const std::string executable = std::string(bundle) + "/MiruxPlatformDeviceTests";
        if (access(executable.c_str(), X_OK) != 0)
            return "bundle: " + executable + " is not this test executable";
        return std::string();
    }));
}

TEST_F(FileLocationsTest, NoBackupFlagIsSetAndRemoved)
{
    const std::string file = m_Root + "/save.dat";
    FILE* stream = fopen(file.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    fclose(stream);

    char value = 0;
    // When setting fails with ENOTSUP, the errno left by the call shows the file system holds no
    // user attributes at all. In that case the case is skipped instead of failed.
    if (!SetNoBackupFlag(file.c_str(), true))
    {
        if (errno == ENOTSUP)
            GTEST_SKIP() << "this file system keeps no user extended attributes";
        FAIL() << "setting the attribute failed with errno " << errno;
    }
    // Reads back at most one byte; the attribute must be exactly one byte long and hold the value
    // 1.
    ASSERT_EQ(1, getxattr(file.c_str(), "user.mirux.nobackup", &value, 1));
    EXPECT_EQ(1, value);

    EXPECT_TRUE(SetNoBackupFlag(file.c_str(), false));
    // getxattr returns -1 once the attribute has been removed.
    EXPECT_EQ(-1, getxattr(file.c_str(), "user.mirux.nobackup", &value, 1));
    // Removing an attribute that is not there reports the failure.
    EXPECT_FALSE(SetNoBackupFlag(file.c_str(), false));
    // A missing file and a null path both report false.
    EXPECT_FALSE(SetNoBackupFlag((m_Root + "/missing").c_str(), true));
    EXPECT_FALSE(SetNoBackupFlag(nullptr, true));
}
