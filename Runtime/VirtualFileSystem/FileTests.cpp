/*
 * Tests DateTime, the File class and the free file utilities at two levels. FileOverHandlerTest
 * mounts a FileSystemTestHandler that claims file: paths as absolute. Its counters and failure
 * switches show open retries, position handling, close errors and the order of directory creation.
 * FileOnDiskTest makes the TemporaryFolderTest root the data folder, so relative paths reach the
 * real disk through the local handler, and results are checked with std::filesystem. Each fixture
 * undoes its global change in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/DateTime.h"
#include "Runtime/VirtualFileSystem/File.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemTestHandler.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Each second is 10,000,000 ticks: second 1 is 10,000,000 above second 0, and -62135596800 seconds
// lands on tick 0. Inputs whose ticks would not fit in int64 come back as INT64_MAX or INT64_MIN
// rather than wrapping.
TEST(DateTime, CountsTicksOfAHundredNanosecondsFromTheYearOne)
{
    EXPECT_EQ(0, DateTime().GetTicks());
    const struct
    {
        int64_t seconds;
        int64_t ticks;
    } cases[] = {
        { 0, 621355968000000000LL },
        { 1, 621355968010000000LL },
        { -1, 621355967990000000LL },
        // 2017-07-01 00:00:00
        { 1498867200, 636344640000000000LL },
        { -62135596800LL, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ticks, DateTime::FromUnixTime(c.seconds).GetTicks()) << c.seconds;

    EXPECT_EQ(INT64_MAX, DateTime::FromUnixTime(INT64_MAX).GetTicks());
    EXPECT_EQ(INT64_MIN, DateTime::FromUnixTime(INT64_MIN).GetTicks());
    EXPECT_TRUE(DateTime::FromUnixTime(1) < DateTime::FromUnixTime(2));
}

// Files of a handler that claims its paths as absolute, so File resolves them to themselves.
class FileOverHandlerTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so every test starts with file:/data holding the
    // ten bytes 0123456789 and with zeroed counters.
    FileOverHandlerTest() : handler("file:")
    {
        handler.claimsAbsolute = true;
        handler.files["file:/data"] = "0123456789";
    }
    void SetUp() override { ASSERT_TRUE(GetFileSystem()->Mount(&handler)); }
    void TearDown() override { GetFileSystem()->Unmount(&handler); }

    FileSystemTestHandler handler;
};

// openFailuresLeft makes the handler fail that many opens first. With kRetryOpen, File calls the
// handler up to five times, so four failures still open on the fifth call, while 100 failures give
// up after five. Without the flag, one failure ends the open after a single call.
TEST_F(FileOverHandlerTest, RetryFlagMakesFiveAttempts)
{
    const struct
    {
        int failures;
        uint32_t flags;
        bool opens;
        int attempts;
    } cases[] = {
        { 4, File::kRetryOpen, true, 5 },
        { 100, File::kRetryOpen, false, 5 },
        { 1, 0, false, 1 },
        { 0, 0, true, 1 },
    };
    for (const auto& c : cases)
    {
        handler.openCalls = 0;
        handler.openFailuresLeft = c.failures;
        File file;
        EXPECT_EQ(c.opens, file.Open("file:/data", kFilePermissionRead, c.flags)) << c.failures;
        EXPECT_EQ(c.attempts, handler.openCalls) << c.failures;
        EXPECT_EQ(c.opens, file.IsValid()) << c.failures;
    }
}

// Read with only a buffer uses the current position; Read with an offset starts there. Both move
// the position past what they read, so reading 4 at offset 8 of ten bytes returns 2 and leaves the
// position at 10. Writing there appends, growing the file to 12 bytes. After Close, reads return 0
// and writes fail.
TEST_F(FileOverHandlerTest, ReadsAndWritesMoveThePosition)
{
    File file;
    ASSERT_TRUE(file.Open("file:/data", kFilePermissionReadWrite));
    EXPECT_EQ(10u, file.GetFileLength());

    char buffer[4] = {};
    EXPECT_EQ(4u, file.Read(buffer, 4));
    EXPECT_EQ(0, memcmp(buffer, "0123", 4));
    EXPECT_EQ(4u, file.GetPosition());
    EXPECT_EQ(2u, file.Read(8, buffer, 4));
    EXPECT_EQ(0, memcmp(buffer, "89", 2));
    EXPECT_EQ(10u, file.GetPosition());

    EXPECT_TRUE(file.Write("ab", 2));
    EXPECT_EQ(12u, file.GetPosition());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ("0123456789ab", handler.files["file:/data"]);

    EXPECT_EQ(0u, file.Read(buffer, 4));
    EXPECT_FALSE(file.Write("ab", 2));
}

// Destroying a File that is still open closes it. A failed close there logs exactly one error
// naming the path.
TEST_F(FileOverHandlerTest, FailedCloseOfAnOpenFileIsLogged)
{
    LogCapture log;
    {
        File file;
        ASSERT_TRUE(file.Open("file:/data", kFilePermissionRead));
        handler.failClose = true;
    }
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Closing file file:/data", log.Entries()[0].message);
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);

    // A failed open leaves nothing to close and logs nothing.
    log.Clear();
    File missing;
    EXPECT_FALSE(missing.Open("file:/missing", kFilePermissionRead));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_TRUE(missing.Close());
    EXPECT_TRUE(log.Entries().empty());
}

// The handler already holds the root file:, so each missing level is created from the outermost
// in. The second call finds all three levels and creates nothing.
TEST_F(FileOverHandlerTest, RecursiveCreationMakesTheOutermostFolderFirst)
{
    handler.directories.insert("file:");
    EXPECT_TRUE(CreateDirectoryRecursive("file:/x/y/z"));
    const std::vector<std::string> expected = { "file:/x", "file:/x/y", "file:/x/y/z" };
    EXPECT_EQ(expected, handler.createdDirectories);
    EXPECT_TRUE(CreateDirectoryRecursive("file:/x/y/z"));
    EXPECT_EQ(3u, handler.createdDirectories.size());
}

// When the handler only pretends to create directories, CreateDirectoryRecursive returns false.
TEST_F(FileOverHandlerTest, RecursiveCreationEndsWhenAHandlerOnlyPretendsToCreate)
{
    handler.directories.insert("file:");
    handler.pretendCreateDirectory = true;
    EXPECT_FALSE(CreateDirectoryRecursive("file:/a/b/c"));
}

// A refused creation prints one console line with the path, an empty reason and the data folder.
// An existing directory counts as success, while a path held by a file fails; neither prints
// anything.
TEST_F(FileOverHandlerTest, FailedCreateDirectoryPrintsTheConsoleLine)
{
    const core::string previous = FileSystem::SetDataFolder("/the/data");
    handler.failCreateDirectory = true;
    ConsoleCapture console;
    EXPECT_FALSE(CreateDirectory("file:/denied"));
    EXPECT_EQ("CreateDirectory 'file:/denied' failed:  (current dir: /the/data)\n", console.Text());

    console.Clear();
    handler.directories.insert("file:/dir");
    EXPECT_TRUE(CreateDirectory("file:/dir"));
    EXPECT_FALSE(CreateDirectory("file:/data"));
    EXPECT_EQ("", console.Text());
    FileSystem::SetDataFolder(previous.c_str());
}

// A fresh folder under /tmp that is the data folder while the test runs.
class FileOnDiskTest : public TemporaryFolderTest
{
protected:
    FileOnDiskTest() : TemporaryFolderTest("mirux-file-tests") {}

    // The base SetUp runs first so m_Root exists before it becomes the data folder. TearDown
    // restores the folder before the base TearDown runs.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_PreviousDataFolder = FileSystem::SetDataFolder(m_Root.c_str());
    }
    void TearDown() override
    {
        FileSystem::SetDataFolder(m_PreviousDataFolder.c_str());
        TemporaryFolderTest::TearDown();
    }

    // Absolute joins m_Root directly, for checks through std::filesystem and std::ofstream, which
    // do not use the data folder.
    std::string Absolute(const char* relative) const { return m_Root + "/" + relative; }
    // The temporary ofstream is flushed and closed at the end of the statement, so the text is on
    // disk before the next call.
    void WriteText(const char* relative, const std::string& text) const { std::ofstream(Absolute(relative), std::ios::binary) << text; }

    core::string m_PreviousDataFolder;
};

// A regular file in the way makes recursive creation fail, and nothing is created below it.
TEST_F(FileOnDiskTest, RecursiveCreationUnderTheDataFolder)
{
    EXPECT_TRUE(CreateDirectoryRecursive("x/y/z"));
    EXPECT_TRUE(std::filesystem::is_directory(Absolute("x/y/z")));
    EXPECT_TRUE(IsDirectoryCreated("x/y"));
    EXPECT_TRUE(CreateDirectoryRecursive("x/y/z"));

    WriteText("x/file", "f");
    EXPECT_FALSE(CreateDirectoryRecursive("x/file/z"));
    EXPECT_FALSE(std::filesystem::exists(Absolute("x/file/z")));
}

// An empty path counts as not existing. PathToAbsolutePath joins a relative path to m_Root.
TEST_F(FileOnDiskTest, ExistenceQueries)
{
    WriteText("file", "12345");
    ASSERT_TRUE(CreateDirectory("dir"));
    EXPECT_TRUE(IsFileCreated("file"));
    EXPECT_FALSE(IsFileCreated("dir"));
    EXPECT_TRUE(IsDirectoryCreated("dir"));
    EXPECT_FALSE(IsDirectoryCreated("file"));
    EXPECT_TRUE(FileOrDirectoryExists("file"));
    EXPECT_TRUE(FileOrDirectoryExists(Absolute("dir").c_str()));
    EXPECT_FALSE(FileOrDirectoryExists("missing"));
    EXPECT_FALSE(FileOrDirectoryExists(""));
    EXPECT_EQ(5u, GetFileLength("file"));
    EXPECT_EQ(Absolute("file"), std::string(PathToAbsolutePath("file").c_str()));
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
}

// CreateFileAtPath succeeds again on an existing file but fails on a folder. CreateDirectoryAtPath
// creates missing parents only when its second argument is true, and fails where a file holds the
// path. DeleteFileOrDirectory removes a folder together with its contents.
TEST_F(FileOnDiskTest, CreateAndDeleteAtPath)
{
    EXPECT_TRUE(CreateFileAtPath("new"));
    EXPECT_TRUE(IsFileCreated("new"));
    EXPECT_TRUE(CreateFileAtPath("new"));
    EXPECT_TRUE(CreateDirectoryAtPath("folder", false));
    EXPECT_FALSE(CreateFileAtPath("folder"));
    EXPECT_FALSE(CreateDirectoryAtPath("new", true));
    EXPECT_FALSE(CreateDirectoryAtPath("a/b", false));
    EXPECT_TRUE(CreateDirectoryAtPath("a/b", true));
    EXPECT_TRUE(IsDirectoryCreated("a/b"));

    EXPECT_FALSE(DeleteFileAtPath("missing", false));
    EXPECT_TRUE(DeleteFileAtPath("new", false));
    EXPECT_FALSE(FileOrDirectoryExists("new"));
    WriteText("a/b/inner", "i");
    EXPECT_TRUE(DeleteFileOrDirectory("a"));
    EXPECT_FALSE(std::filesystem::exists(Absolute("a")));
}

// ReadFileToString replaces the string, leaving it empty both for an empty file and when the file
// cannot be read. ReadFromFile reads 4 bytes from offset 6 of hello file, giving file. Writing
// into a folder that does not exist fails.
TEST_F(FileOnDiskTest, WholeFileReadsAndWrites)
{
    ASSERT_TRUE(WriteBytesToFile("hello file", 10, "text"));
    core::string text("stale");
    EXPECT_TRUE(ReadFileToString(text, "text"));
    EXPECT_EQ("hello file", text);

    char buffer[4] = {};
    EXPECT_TRUE(ReadFromFile(Absolute("text").c_str(), buffer, 6, 4));
    EXPECT_EQ(0, memcmp(buffer, "file", 4));

    WriteText("empty", "");
    EXPECT_TRUE(ReadFileToString(text, "empty"));
    EXPECT_TRUE(text.empty());

    text = "stale";
    EXPECT_FALSE(ReadFileToString(text, "missing"));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(ReadFromFile(Absolute("missing").c_str(), buffer, 0, 4));
    EXPECT_FALSE(WriteBytesToFile("x", 1, "no/such/folder/file"));
}

// kFolderContentsRelativeToDataFolder leaves bare names because m_Root is the data folder.
// kFolderContentsRelativeToBasePath strips the given base, and kFolderContentsFullPath gives
// absolute paths. The listing is one level deep, since sub/c.txt is absent from the first set. A
// folder that does not exist still returns true, with an empty set.
TEST_F(FileOnDiskTest, FolderContentsAreNamedByTheNamingMode)
{
    WriteText("a.txt", "a");
    WriteText("b.txt", "b");
    ASSERT_TRUE(CreateDirectory("sub"));
    WriteText("sub/c.txt", "c");

    std::set<core::string> names;
    EXPECT_TRUE(GetFolderContentsAtPath(m_Root.c_str(), names, kFolderContentsRelativeToDataFolder));
    EXPECT_EQ((std::set<core::string>{ "a.txt", "b.txt", "sub" }), names);

    std::set<core::string> relative;
    EXPECT_TRUE(GetFolderContentsAtPath("sub", relative, kFolderContentsRelativeToBasePath, Absolute("sub").c_str()));
    EXPECT_EQ((std::set<core::string>{ "c.txt" }), relative);

    std::set<core::string> full;
    EXPECT_TRUE(GetFolderContentsAtPath("sub", full, kFolderContentsFullPath));
    EXPECT_EQ((std::set<core::string>{ Absolute("sub/c.txt").c_str() }), full);

    std::set<core::string> none;
    EXPECT_TRUE(GetFolderContentsAtPath("missing", none, kFolderContentsFullPath));
    EXPECT_TRUE(none.empty());
}

// The reader asks for 16 bytes from offset 5 of an eight-byte file, gets 3, and ends at position
// 8.
TEST_F(FileOnDiskTest, FileReadsAndWritesALocalFile)
{
    File writer;
    ASSERT_TRUE(writer.Open("local.bin", kFilePermissionWrite));
    EXPECT_TRUE(writer.Write("abcdefgh", 8));
    EXPECT_EQ(8u, writer.GetPosition());
    EXPECT_TRUE(writer.Close());

    File reader;
    ASSERT_TRUE(reader.Open("local.bin", kFilePermissionRead));
    EXPECT_EQ(8u, reader.GetFileLength());
    char buffer[8] = {};
    EXPECT_EQ(3u, reader.Read(5, buffer, 16));
    EXPECT_EQ(0, memcmp(buffer, "fgh", 3));
    EXPECT_EQ(8u, reader.GetPosition());

    File missing;
    EXPECT_FALSE(missing.Open("missing.bin", kFilePermissionRead));
    EXPECT_FALSE(missing.IsValid());
}
}
