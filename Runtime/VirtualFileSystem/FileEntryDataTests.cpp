/*
 * Checks FileEntryData against a FileSystemTestHandler mounted under the prefix "entry:". It
 * covers path normalisation and the length limit, and how copying, assignment, destruction and
 * Reset pair with the handler's attach and detach calls. It also covers forwarding of queries and
 * changes, and handing a locked file over to a FileAccessor. The fixture mounts the handler in
 * SetUp and unmounts it in TearDown, so entries built inside a test find it through the file
 * system. Tests declared with plain TEST use no mounted handler; the last of them check the errno
 * mapping and the FileSystemHandler defaults.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemTestHandler.h"

namespace
{
class FileEntryDataTest : public ::testing::Test
{
protected:
    FileEntryDataTest() : handler("entry:") {}
    void SetUp() override { ASSERT_TRUE(GetFileSystem()->Mount(&handler)); }
    void TearDown() override { GetFileSystem()->Unmount(&handler); }

    // Lives as long as the fixture, which outlives every entry made in a test body, so the handler
    // stays valid until TearDown unmounts it.
    FileSystemTestHandler handler;
};

TEST_F(FileEntryDataTest, PathFindsItsHandlerAndBackslashesBecomeSlashes)
{
    FileEntryData entry("entry:\\dir\\file.txt");
    EXPECT_STREQ("entry:/dir/file.txt", entry.GetPath());
    EXPECT_EQ(&handler, entry.GetHandler());
    EXPECT_EQ(&handler, entry.GetAccessorHandler());
    // Constructing the entry attached it exactly once.
    EXPECT_EQ(1, handler.attachCalls);
    EXPECT_EQ(nullptr, entry.GetFileHandle());
    EXPECT_EQ(0u, entry.GetError());
}

TEST_F(FileEntryDataTest, PathOfTheLongestLengthIsKeptWhole)
{
    // 6 is the length of "entry:", so the whole path is exactly kMaxPathLength characters; the
    // assert pins that at 1039.
    const std::string path = "entry:" + std::string(FileEntryData::kMaxPathLength - 6, 'a');
    ASSERT_EQ(1039u, path.size());
    FileEntryData entry(path.c_str());
    EXPECT_EQ(path, entry.GetPath());
    EXPECT_EQ(&handler, entry.GetHandler());
}

TEST_F(FileEntryDataTest, LongerPathIsRefusedNotCut)
{
    // A file at the 1039-character prefix of the longer path: if the path were cut instead of
    // refused, the entry would name this file and Exists would be true.
    handler.files["entry:" + std::string(FileEntryData::kMaxPathLength - 6, 'a')] = "the file a cut path would name";
    // One character over the limit, 1040 in all.
    const std::string path = "entry:" + std::string(FileEntryData::kMaxPathLength - 5, 'a');
    ASSERT_EQ(1040u, path.size());

    LogCapture log;
    FileEntryData entry(path.c_str());
    EXPECT_STREQ("", entry.GetPath());
    EXPECT_EQ(nullptr, entry.GetHandler());
    EXPECT_EQ(nullptr, entry.GetAccessorHandler());
    EXPECT_EQ(uint32_t(kFileSystemErrorFailed), entry.GetError());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("too long"));

    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(0u, entry.Size());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(entry, kFilePermissionRead));
    // openCalls staying 0 shows the refused entry never reached the handler.
    EXPECT_EQ(0, handler.openCalls);
}

TEST_F(FileEntryDataTest, RefusedPathDetachesFromThePreviousHandler)
{
    FileEntryData entry("entry:/a");
    // 2000 characters is far over the limit; the refusal must still release the handler attached
    // for "entry:/a".
    entry.SetPath(std::string(2000, 'b').c_str());
    EXPECT_EQ(1, handler.detachCalls);
    EXPECT_EQ(nullptr, entry.GetHandler());
}

TEST_F(FileEntryDataTest, CopyAttachesAndAssignmentDetachesFirst)
{
    FileEntryData original("entry:/a");
    // Any non-null pointer serves here; the copy must start with no handle and no error.
    original.SetFileHandle(&original);
    original.SetError(kFileSystemErrorNotFound);

    FileEntryData copy(original);
    EXPECT_STREQ("entry:/a", copy.GetPath());
    EXPECT_EQ(&handler, copy.GetHandler());
    EXPECT_EQ(nullptr, copy.GetFileHandle());
    EXPECT_EQ(0u, copy.GetError());
    // One attach for the original and one for the copy.
    EXPECT_EQ(2, handler.attachCalls);
    EXPECT_EQ(0, handler.detachCalls);

    FileEntryData other("entry:/b");
    other = original;
    EXPECT_STREQ("entry:/a", other.GetPath());
    EXPECT_EQ(1, handler.detachCalls);
    // other's own construction is the third attach; assigning detaches it from "entry:/b" and
    // attaches again for "entry:/a", the fourth.
    EXPECT_EQ(4, handler.attachCalls);

    // Self-assignment must neither detach nor attach.
    other = other;
    EXPECT_EQ(1, handler.detachCalls);
    EXPECT_EQ(4, handler.attachCalls);
}

TEST_F(FileEntryDataTest, DestructionDetaches)
{
    {
        FileEntryData entry("entry:/a");
    }
    EXPECT_EQ(1, handler.detachCalls);
}

TEST_F(FileEntryDataTest, ResetClearsEverythingWithoutDetaching)
{
    FileEntryData entry("entry:/a");
    entry.SetFileHandle(&entry);
    entry.SetError(kFileSystemErrorAccessDenied);
    // Reset drops the handler without calling DetachEntry.
    entry.Reset();
    EXPECT_STREQ("", entry.GetPath());
    EXPECT_EQ(nullptr, entry.GetHandler());
    EXPECT_EQ(nullptr, entry.GetAccessorHandler());
    EXPECT_EQ(nullptr, entry.GetFileHandle());
    EXPECT_EQ(0u, entry.GetError());
    EXPECT_EQ(0, handler.detachCalls);
}

TEST_F(FileEntryDataTest, ForwardingOperationsReachTheHandler)
{
    handler.files["entry:/file"] = "12345";
    handler.directories.insert("entry:/dir");

    FileEntryData file("entry:/file");
    FileEntryData directory("entry:/dir");
    FileEntryData missing("entry:/missing");
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(file.DirectoryExists());
    EXPECT_TRUE(directory.DirectoryExists());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(5u, file.Size());

    // missing is absent, so CreateDirectory succeeds; the test handler's Delete then erases it
    // from its directory set before CreateFile makes it a file.
    EXPECT_TRUE(missing.CreateDirectory());
    EXPECT_TRUE(missing.DirectoryExists());
    EXPECT_TRUE(missing.Delete(true));
    EXPECT_TRUE(handler.lastDeleteRecursive);
    EXPECT_TRUE(missing.CreateFile());
    EXPECT_TRUE(missing.Exists());
}

// No fixture and a default entry: there is no handler to forward to, and nothing may be logged.
TEST(FileEntryDataNoHandler, EveryForwardedOperationFailsQuietly)
{
    LogCapture log;
    FileEntryData entry;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.DirectoryExists());
    EXPECT_FALSE(entry.CreateDirectory());
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_FALSE(entry.SetFileFlags(1, 1));
    EXPECT_EQ(0u, entry.Size());
    EXPECT_FALSE(entry.Lock(kFileLockExclusive));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(FileEntryDataTest, LockWithAnAccessorHandsOverTheOpenFile)
{
    handler.files["entry:/locked"] = "data";
    FileAccessor accessor;
    {
        FileEntryData entry("entry:/locked");
        // The open file passes to accessor, so the entry keeps no handle and its destruction at
        // the end of the block must not close it.
        ASSERT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
        EXPECT_EQ(nullptr, entry.GetFileHandle());
    }
    EXPECT_TRUE(accessor.IsOpen());
    EXPECT_NE(nullptr, accessor.GetEntry().GetFileHandle());
    char buffer[4];
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(4u, read);
    EXPECT_TRUE(accessor.Close());
    // A single close, from accessor.Close, shows the entry did not close the file it handed over.
    EXPECT_EQ(1, handler.closeCalls);
}

TEST(FileSystemErrorFromErrno, MapsEachErrorNumber)
{
    const struct
    {
        int error;
        FileSystemError code;
    } cases[] = {
        { 0, kFileSystemErrorNone },
        { EPERM, kFileSystemErrorAccessDenied },
        { EACCES, kFileSystemErrorAccessDenied },
        { ENOENT, kFileSystemErrorNotFound },
        { EXDEV, kFileSystemErrorCrossDevice },
        { EIO, kFileSystemErrorFailed },
        { ENOSPC, kFileSystemErrorFailed },
    };
    // EIO and ENOSPC have no code of their own and both map to kFileSystemErrorFailed.
    for (const auto& c : cases)
        EXPECT_EQ(c.code, FileSystemErrorFromErrno(c.error)) << c.error;
    // Pins the numeric value of kFileSystemErrorNotSupported.
    EXPECT_EQ(15u, uint32_t(kFileSystemErrorNotSupported));
}

TEST(FileSystemHandlerDefaults, AnswerNotSupportedOrNeutral)
{
    FileSystemTestHandler handler("defaults:");
    FileEntryData entry;
    FileEntryData other;
    // The handler is never mounted; attaching directly gives entry a handler for the calls below.
    handler.AttachEntry(entry);

    const struct
    {
        const char* name;
        bool (*call)(FileSystemHandler&, FileEntryData&, FileEntryData&);
    } notSupported[] = {
        { "IsReadOnly", [](FileSystemHandler& h, FileEntryData& e, FileEntryData&) { return h.IsReadOnly(e); } },
        { "SetReadOnly", [](FileSystemHandler& h, FileEntryData& e, FileEntryData&) { return h.SetReadOnly(e, true); } },
        { "Move", [](FileSystemHandler& h, FileEntryData& e, FileEntryData& o) { return h.Move(e, o); } },
        { "PerformEntryOperation", [](FileSystemHandler& h, FileEntryData& e, FileEntryData&) { return h.PerformEntryOperation(e); } },
    };
    for (const auto& c : notSupported)
    {
        // Cleared before each call so the check sees the error that call set.
        entry.SetError(kFileSystemErrorNone);
        EXPECT_FALSE(c.call(handler, entry, other)) << c.name;
        EXPECT_EQ(uint32_t(kFileSystemErrorNotSupported), entry.GetError()) << c.name;
    }

    EXPECT_FALSE(handler.QueryEntryFlag(entry, 7));
    const FileEntryWords words = handler.QueryEntryWords(entry);
    EXPECT_EQ(0u, words.first);
    EXPECT_EQ(0u, words.second);
    // The qualified call skips the test handler's override and reaches the base default.
    EXPECT_FALSE(handler.FileSystemHandler::ResolvesRelativePaths("x"));

    // DeleteRecursive deletes with recursion and answers true even when nothing was deleted.
    EXPECT_TRUE(handler.DeleteRecursive(entry));
    // The default goes through the virtual Delete, so the test handler counts it and records the
    // recursive flag.
    EXPECT_EQ(1, handler.deleteCalls);
    EXPECT_TRUE(handler.lastDeleteRecursive);
}
}
