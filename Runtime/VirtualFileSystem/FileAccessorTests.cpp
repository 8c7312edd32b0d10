/*
 * Tests FileAccessor against a FileSystemTestHandler built with the prefix "accessor:". Each
 * fixture test mounts it and unmounts it afterwards; the handler counts close, attach and detach
 * calls and keeps file contents keyed by path. Further tests cover an accessor whose entry has no
 * handler. Others cover entries that CreateFileEntryForFile builds around an in-memory IFile, with
 * and without ownership.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemTestHandler.h"
#include "Runtime/VirtualFileSystem/IFileAdapter.h"

namespace
{
class FileAccessorTest : public ::testing::Test
{
protected:
    FileAccessorTest() : handler("accessor:") {}
    void SetUp() override { ASSERT_TRUE(GetFileSystem()->Mount(&handler)); }
    void TearDown() override { GetFileSystem()->Unmount(&handler); }

    FileSystemTestHandler handler;
};

TEST_F(FileAccessorTest, ForwardsEveryOperationToTheAccessorHandler)
{
    FileAccessor file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.OpenPath("accessor:/data.bin", kFilePermissionReadWrite));
    EXPECT_TRUE(file.IsOpen());

    uint64_t written = 0;
    EXPECT_TRUE(file.Write(6, "abcdef", written));
    EXPECT_EQ(6u, written);
    // Overwrites bytes 2 and 3, giving "abXYef". The test expects the handler to leave the
    // position at 2 + 2 = 4 and the size at 6.
    EXPECT_TRUE(file.WriteAt(2, 2, "XY", written));
    EXPECT_EQ(4u, file.Tell());
    EXPECT_EQ(6u, file.Size());

    char buffer[8] = {};
    uint64_t read = 0;
    // End minus 2 is offset 4, so the 8-byte read gets only the 2 remaining bytes "ef".
    EXPECT_TRUE(file.Seek(-2, kFileOriginEnd));
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(0, memcmp(buffer, "ef", 2));
    EXPECT_TRUE(file.ReadAt(1, 3, buffer, read));
    EXPECT_EQ(0, memcmp(buffer, "bXY", 3));

    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ("abXYef", handler.files["accessor:/data.bin"]);
}

TEST_F(FileAccessorTest, DestructionClosesOnceAndDetaches)
{
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath("accessor:/a", kFilePermissionWrite));
    }
    // Leaving the scope closed the still-open file through the destructor.
    EXPECT_EQ(1, handler.closeCalls);

    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath("accessor:/a", kFilePermissionWrite));
        EXPECT_TRUE(file.Close());
    }
    // The explicit Close cleared the open flag, so the destructor added no second close.
    EXPECT_EQ(2, handler.closeCalls);
    // Every entry copy the handler attached was detached again, including the temporary entry that
    // OpenPath builds.
    EXPECT_EQ(handler.attachCalls, handler.detachCalls);
}

TEST_F(FileAccessorTest, FailedOpenReadsNothingAndClosesThroughTheHandler)
{
    FileAccessor file;
    EXPECT_FALSE(file.OpenPath("accessor:/missing", kFilePermissionRead));
    // An accessor counts as open even when the handler fails. The handler left not-found in the
    // accessor's copy of the entry.
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(uint32_t(kFileSystemErrorNotFound), file.GetEntry().GetError());

    char buffer[4] = { 'x', 'x', 'x', 'x' };
    // Starts at 7 to show that Read zeroes it; the buffer keeps its 'x' bytes.
    uint64_t read = 7;
    EXPECT_FALSE(file.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(0u, read);
    EXPECT_EQ('x', buffer[0]);
    // The test handler, like the local one, closes an entry with no handle successfully.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(1, handler.closeCalls);
    // The open flag is already clear, so the handler is not called again.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(1, handler.closeCalls);
}

TEST_F(FileAccessorTest, OpeningAgainClosesTheFileStillOpen)
{
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("accessor:/first", kFilePermissionWrite));
    ASSERT_TRUE(file.OpenPath("accessor:/second", kFilePermissionWrite));
    // Reopening closed "/first" through the handler before "/second" was opened.
    EXPECT_EQ(1, handler.closeCalls);
    EXPECT_STREQ("accessor:/second", file.GetEntry().GetPath());
}

TEST(FileAccessorWithoutHandler, AnswersFalseOrZero)
{
    FileAccessor file;
    const FileEntryData entry;
    uint64_t count = 3;
    char buffer[2];
    EXPECT_FALSE(file.Open(entry, kFilePermissionRead));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.Read(2, buffer, count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(file.ReadAt(0, 2, buffer, count));
    EXPECT_FALSE(file.Write(2, "ab", count));
    EXPECT_FALSE(file.WriteAt(0, 2, "ab", count));
    EXPECT_FALSE(file.Seek(0, kFileOriginBegin));
    EXPECT_EQ(0u, file.Tell());
    EXPECT_EQ(0u, file.Size());
    // False because the accessor was open but has no handler to close it. That Close still cleared
    // the flag, so the next one answers true.
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(file.Close());
}

// An IFile over a string that reports its own destruction.
class FileAccessorTestFile : public IFile
{
public:
    FileAccessorTestFile(const char* text, bool* destroyed) : m_Bytes(text), m_Position(0), m_Destroyed(destroyed) {}
    ~FileAccessorTestFile() override { *m_Destroyed = true; }

    bool IsValid() const override { return true; }
    bool Close() override { closed = true; return true; }
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        m_Position = offset;
        return Read(size, buffer, bytesRead);
    }
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        // Clamps to the bytes left. With 13 bytes at position 8, a request for 5 bytes or for 10
        // bytes reads 5.
        const uint64_t available = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        bytesRead = size < available ? size : available;
        memcpy(buffer, m_Bytes.data() + m_Position, bytesRead);
        m_Position += bytesRead;
        return true;
    }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    bool Write(uint64_t, const void*, uint64_t&) override { return false; }
    bool Seek(int64_t offset, FileOrigin) override
    {
        // Ignores the origin and takes the offset as absolute.
        m_Position = uint64_t(offset);
        return true;
    }
    uint64_t Tell() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Bytes.size(); }

    bool closed = false;

private:
    std::string m_Bytes;
    uint64_t m_Position;
    bool* m_Destroyed;
};

TEST(IFileAdapter, OwningEntryForwardsAndDeletesTheFileAtClose)
{
    bool destroyed = false;
    IFile* file = MIRUX_NEW(FileAccessorTestFile, kMemFile)("adapter bytes", &destroyed);
    // true makes the entry own the file. The entry gets no path and no FileSystemHandler, only an
    // accessor handler.
    const FileEntryData entry = CreateFileEntryForFile(kMemFile, file, true);
    EXPECT_STREQ("", entry.GetPath());
    EXPECT_EQ(nullptr, entry.GetHandler());
    ASSERT_NE(nullptr, entry.GetAccessorHandler());

    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFilePermissionRead));
    EXPECT_EQ(file, accessor.GetEntry().GetFileHandle());
    EXPECT_EQ(13u, accessor.Size());
    char buffer[5] = {};
    uint64_t read = 0;
    // Offset 8 of "adapter bytes" (13 bytes) holds "bytes", and the read leaves Tell at 8 + 5 =
    // 13.
    EXPECT_TRUE(accessor.ReadAt(8, 5, buffer, read));
    EXPECT_EQ(0, memcmp(buffer, "bytes", 5));
    EXPECT_EQ(13u, accessor.Tell());

    EXPECT_TRUE(accessor.Close());
    // Closing an owning entry deleted the IFile and cleared both the accessor handler and the file
    // handle in the accessor's entry.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, accessor.GetEntry().GetAccessorHandler());
    EXPECT_EQ(nullptr, accessor.GetEntry().GetFileHandle());
}

TEST(IFileAdapter, EntryThatDoesNotOwnTheFileLeavesItAlive)
{
    bool destroyed = false;
    FileAccessorTestFile file("kept", &destroyed);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(CreateFileEntryForFile(kMemFile, &file, false), kFilePermissionRead));
        char buffer[4];
        uint64_t read = 0;
        EXPECT_TRUE(accessor.Read(4, buffer, read));
        EXPECT_EQ(4u, read);
    }
    // A non-owning entry neither deletes nor closes the file when the accessor is destroyed.
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(file.closed);
}
}
