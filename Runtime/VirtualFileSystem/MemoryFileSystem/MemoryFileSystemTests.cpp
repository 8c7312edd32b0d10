/*
 * Exercises memory-backed files at three levels: the block-list and single-block byte stores
 * directly, the MemoryFile stream over them, and the MemoryFileSystem handler mounted into the
 * global file system and reached through FileAccessor and FileEntryData paths. Byte-store tests
 * hold their data through MemoryDataHolder, which releases one reference at scope end. The fixture
 * mounts a fresh handler in SetUp and unmounts it in TearDown, so each TEST_F starts with only the
 * root entry. Expected bytes come from MemoryTestPattern or string literals.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MultiBlocksMemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/SingleBlockMemoryFileData.h"

namespace
{
// Byte i is char(seed + 7*i + i/8192); the last term adds one per 8192 bytes, so i = 0 gives seed
// while i = 8192 gives seed + 1 (57344 is a multiple of 256), and a run placed at the wrong
// 8192-byte offset reads back different.
std::string MemoryTestPattern(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++)
        bytes[i] = char(seed + i * 7 + i / 8192);
    return bytes;
}

// Holds a reference for the scope of a test.
struct MemoryDataHolder
{
    explicit MemoryDataHolder(MemoryFileData* held) : data(held) {}
    ~MemoryDataHolder() { data->Release(); }
    MemoryFileData* data;
};

MultiBlocksMemoryFileData* NewTestBlocks()
{
    return MIRUX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize);
}

std::string ReadAllData(MemoryFileData& data)
{
    // Pre-filled with 0x55 rather than zeros, so bytes that a short or failed read leaves
    // untouched cannot pass for the zero-filled holes the tests expect.
    std::string bytes(size_t(data.GetSize()), '\x55');
    EXPECT_EQ(bytes.size(), data.ReadData(0, bytes.size(), &bytes[0]));
    return bytes;
}

class MemoryFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(GetFileSystem()->Mount(&m_Memory)); }
    void TearDown() override { GetFileSystem()->Unmount(&m_Memory); }

    // True only when the open, a write of every byte and the close all succeed; with the default
    // write mode an existing file's bytes are replaced, as WriterExcludesOthersUntilClosed shows
    // ("text more" becomes "new").
    bool WriteFile(const char* path, const std::string& bytes, FilePermission mode = kFilePermissionWrite)
    {
        FileAccessor file;
        uint64_t written = 0;
        return file.OpenPath(path, mode) && file.Write(bytes.size(), bytes.data(), written) && written == bytes.size() && file.Close();
    }

    bool ReadFile(const char* path, std::string& bytes)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFilePermissionRead))
            return false;
        bytes.assign(size_t(file.Size()), '\0');
        uint64_t read = 0;
        // An empty file counts as read without calling Read; otherwise the whole size must arrive
        // in one call.
        return bytes.empty() || (file.Read(bytes.size(), &bytes[0], read) && read == bytes.size());
    }

    std::string ReadFileOrMark(const char* path)
    {
        std::string bytes;
        // The marker makes a failed read show in the EXPECT_EQ message instead of comparing as an
        // empty string.
        return ReadFile(path, bytes) ? bytes : std::string("<unreadable>");
    }

    bool Exists(const char* path)
    {
        FileEntryData entry(path);
        return entry.Exists();
    }

    std::vector<std::string> List(const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntryData entry(path);
        FileEntryInfoList list(kMemDynamicArray);
        // Calls the handler directly, not through mount lookup; listed paths start with the path
        // given here ("mem:/" gives "mem:/Save/A.bin", "" gives "Save/A.bin") and come in key
        // order.
        EXPECT_TRUE(m_Memory.Enumerate(entry, list, recursive, nullptr, filter));
        std::vector<std::string> paths;
        for (size_t i = 0; i < list.size(); i++)
            paths.push_back(list[i].path);
        return paths;
    }

    // Default mount name "mem:/"; as a fixture member, a new handler exists for each test.
    MemoryFileSystem m_Memory;
};
}

TEST(MultiBlocksMemoryFileDataTest, BytesAroundBlockBoundariesReadBack)
{
    const struct
    {
        uint64_t offset;
        size_t size;
        // The expected counts equal end / 8192 + 1: an end of 8191 gives 1, 8192 gives 2, 8190 +
        // 8196 = 16386 gives 3, 20000 gives 3.
        size_t blockListSize;
    } cases[] = {
        { 0, 8191, 1 }, { 0, 8192, 2 }, { 0, 8193, 2 }, { 8191, 2, 2 }, { 8190, 8196, 3 }, { 0, 20000, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        MemoryDataHolder holder(NewTestBlocks());
        MultiBlocksMemoryFileData& data = static_cast<MultiBlocksMemoryFileData&>(*holder.data);
        const std::string bytes = MemoryTestPattern(c.size, 'a');
        EXPECT_EQ(c.size, data.WriteData(c.offset, c.size, bytes.data()));
        // The data starts empty, so the size becomes offset + size, the gap before the write
        // counting.
        EXPECT_EQ(c.offset + c.size, data.GetSize());
        EXPECT_EQ(c.blockListSize, data.GetBlockListSize());

        std::string back(c.size, '\0');
        EXPECT_EQ(c.size, data.ReadData(c.offset, c.size, &back[0]));
        EXPECT_EQ(bytes, back);
        // Reads are cut at the end; nothing comes from past it.
        char beyond = 'x';
        EXPECT_EQ(0u, data.ReadData(c.offset + c.size, 1, &beyond));
        // Asking for 100 bytes from the last one yields only that byte, which is all the single
        // char beyond receives.
        EXPECT_EQ(1u, data.ReadData(c.offset + c.size - 1, 100, &beyond));
        EXPECT_EQ(bytes.back(), beyond);
    }
}

TEST(MultiBlocksMemoryFileDataTest, HolesReadAsZerosWithoutAllocatedBlocks)
{
    MemoryDataHolder holder(NewTestBlocks());
    MultiBlocksMemoryFileData& data = static_cast<MultiBlocksMemoryFileData&>(*holder.data);
    EXPECT_EQ(3u, data.WriteData(16384, 3, "abc"));
    EXPECT_EQ(16387u, data.GetSize());
    // Only one block is allocated for the write at 16384; the range before it has none yet reads
    // as zeros.
    EXPECT_EQ(1u, data.GetAllocatedBlockCount());
    std::string expected(16384, '\0');
    expected += "abc";
    EXPECT_EQ(expected, ReadAllData(data));

    // Inside a written block, the bytes before the first write are zeros too.
    EXPECT_EQ(1u, data.WriteData(20000, 1, "z"));
    std::string tail(4, 'x');
    // Reads 19997 to 20000: three untouched bytes of the written block, then the 'z'.
    data.ReadData(19997, 4, &tail[0]);
    EXPECT_EQ(std::string("\0\0\0z", 4), tail);
}

TEST(MultiBlocksMemoryFileDataTest, ResizingFreesBlocksAndNeverShowsOldBytes)
{
    MemoryDataHolder holder(NewTestBlocks());
    MultiBlocksMemoryFileData& data = static_cast<MultiBlocksMemoryFileData&>(*holder.data);
    const std::string bytes = MemoryTestPattern(20000, 'q');
    data.WriteData(0, bytes.size(), bytes.data());
    ASSERT_EQ(3u, data.GetAllocatedBlockCount());

    // Shrinking to 100 keeps one block; growing to 9000 afterwards must show zeros past 100, not
    // the pattern bytes that were there before.
    EXPECT_TRUE(data.SetSize(100));
    EXPECT_EQ(100u, data.GetSize());
    EXPECT_EQ(1u, data.GetAllocatedBlockCount());
    EXPECT_TRUE(data.SetSize(9000));
    EXPECT_EQ(bytes.substr(0, 100) + std::string(8900, '\0'), ReadAllData(data));
}

TEST(MultiBlocksMemoryFileDataTest, WrappedOrHugeRequestsAreRefused)
{
    MemoryDataHolder holder(NewTestBlocks());
    MultiBlocksMemoryFileData& data = static_cast<MultiBlocksMemoryFileData&>(*holder.data);
    // UINT64_MAX - 1 + 4 wraps past 2^64; the write is refused with 0 rather than placed at a
    // wrapped offset.
    EXPECT_EQ(0u, data.WriteData(UINT64_MAX - 1, 4, "abcd"));
    // A write starting at the size limit, and a size one past it, are refused.
    EXPECT_EQ(0u, data.WriteData(uint64_t(kMaxMemoryFileSize), 1, "a"));
    EXPECT_FALSE(data.SetSize(uint64_t(kMaxMemoryFileSize) + 1));
    // The refusals changed nothing.
    EXPECT_EQ(0u, data.GetSize());
    EXPECT_LE(data.GetBlockListSize(), 1u);
}

TEST(MultiBlocksMemoryFileDataTest, LockDataGivesAllBytesContiguously)
{
    MemoryDataHolder holder(NewTestBlocks());
    MemoryFileData& data = *holder.data;
    // Seeded with a non-null value so the check below sees LockData set it to null for empty data.
    void* bytes = &data;
    EXPECT_TRUE(data.LockData(bytes));
    EXPECT_EQ(nullptr, bytes);
    data.UnlockData(bytes);

    const std::string pattern = MemoryTestPattern(20000, 'k');
    data.WriteData(0, pattern.size(), pattern.data());
    // The 20000 bytes span three blocks, yet the locked view holds them all in order.
    EXPECT_TRUE(data.LockData(bytes));
    EXPECT_EQ(pattern, std::string(static_cast<const char*>(bytes), pattern.size()));
    data.UnlockData(bytes);

    // A size set without writes has no first block: the copy is zeros.
    MemoryDataHolder sized(NewTestBlocks());
    sized.data->SetSize(10);
    EXPECT_TRUE(sized.data->LockData(bytes));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(std::string(10, '\0'), std::string(static_cast<const char*>(bytes), 10));
    sized.data->UnlockData(bytes);
}

TEST(SingleBlockMemoryFileDataTest, BytesNotOwnedNeverGrow)
{
    char buffer[100];
    memset(buffer, '.', sizeof(buffer));
    // With false the caller's 100-byte buffer is used in place without being owned; its length
    // caps writes.
    MemoryDataHolder holder(MIRUX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, buffer, sizeof(buffer), false));
    MemoryFileData& data = *holder.data;
    const std::string bytes = MemoryTestPattern(150, 'b');
    // 150 bytes offered, 100 taken, and they land in the caller's buffer.
    EXPECT_EQ(100u, data.WriteData(0, bytes.size(), bytes.data()));
    EXPECT_EQ(std::string(buffer, 100), bytes.substr(0, 100));
    EXPECT_EQ(0u, data.WriteData(100, 1, "x"));
    EXPECT_EQ(100u, data.GetSize());

    // Resizing moves the bytes into memory of its own; the caller's stay as they were.
    EXPECT_TRUE(data.SetSize(120));
    EXPECT_EQ(1u, data.WriteData(0, 1, "!"));
    // The buffer still holds the earlier byte, so the '!' went to the data's own copy.
    EXPECT_EQ(bytes[0], buffer[0]);
    EXPECT_EQ("!" + bytes.substr(1, 99) + std::string(20, '\0'), ReadAllData(data));
}

TEST(SingleBlockMemoryFileDataTest, OwnedBytesGrowWithZeroedGaps)
{
    // With a null pointer the 4 does not become the size: the data starts empty.
    MemoryDataHolder holder(MIRUX_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 4, false));
    MemoryFileData& data = *holder.data;
    EXPECT_EQ(0u, data.GetSize());
    // Writing at 10 zero-fills bytes 0 to 9.
    EXPECT_EQ(3u, data.WriteData(10, 3, "xyz"));
    EXPECT_EQ(std::string(10, '\0') + "xyz", ReadAllData(data));
    EXPECT_TRUE(data.SetSize(2));
    // Shrinking to 2 then growing to 12 does not bring back "xyz" at 10 to 12.
    EXPECT_TRUE(data.SetSize(12));
    EXPECT_EQ(std::string(12, '\0'), ReadAllData(data));
    // UINT64_MAX + 2 wraps; refused.
    EXPECT_EQ(0u, data.WriteData(UINT64_MAX, 2, "ab"));

    MemoryDataHolder clone(data.Clone());
    // The clone taken before this write keeps a zero at byte 0.
    data.WriteData(0, 1, "m");
    EXPECT_EQ(std::string(12, '\0'), ReadAllData(*clone.data));
}

TEST(MemoryFileTest, ModesDecideWhatAFileMayDo)
{
    // Both files have null data; mode alone decides: read refuses Write and SetLength, append
    // allows Write but refuses Read.
    MemoryFile reader(kMemFile, nullptr, kFilePermissionRead);
    MemoryFile appender(kMemFile, nullptr, kFilePermissionAppend);
    uint64_t count = 0;
    char byte = 0;
    EXPECT_FALSE(reader.Write(1, "a", count));
    EXPECT_FALSE(reader.SetLength(4));
    EXPECT_TRUE(appender.Write(1, "a", count));
    EXPECT_FALSE(appender.Read(1, &byte, count));
    EXPECT_TRUE(reader.Close());
    // After Close the file is invalid and reports size 0.
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(0u, reader.Size());
}

TEST(MemoryFileTest, ReadsAndSeeksFollowThePosition)
{
    MemoryFile file(kMemFile, nullptr, kFilePermissionReadWrite);
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(10, "0123456789", count));
    EXPECT_EQ(10u, file.Tell());

    const struct
    {
        int64_t offset;
        FileOrigin origin;
        bool succeeds;
        // Each row starts where the previous row left the position, and a failed seek keeps it:
        // from the end 4 gives 10 - 4 = 6, -1 would give 11, past the 10 bytes, and fails like 11
        // from the start; INT64_MIN from the end and INT64_MAX from 10 overflow and fail.
        uint64_t position;
    } seeks[] = {
        { 3, kFileOriginBegin, true, 3 },
        { 2, kFileOriginCurrent, true, 5 },
        { -5, kFileOriginCurrent, true, 0 },
        { -1, kFileOriginCurrent, false, 0 },
        // From the end the offset counts backwards.
        { 4, kFileOriginEnd, true, 6 },
        { 0, kFileOriginEnd, true, 10 },
        { -1, kFileOriginEnd, false, 10 },
        { 11, kFileOriginBegin, false, 10 },
        { INT64_MIN, kFileOriginEnd, false, 10 },
        { INT64_MAX, kFileOriginCurrent, false, 10 },
    };
    for (const auto& s : seeks)
    {
        SCOPED_TRACE(testing::Message() << "offset " << s.offset << " origin " << int(s.origin));
        EXPECT_EQ(s.succeeds, file.Seek(s.offset, s.origin));
        EXPECT_EQ(s.position, file.Tell());
    }

    char bytes[4] = {};
    ASSERT_TRUE(file.Seek(8, kFileOriginBegin));
    EXPECT_TRUE(file.Read(4, bytes, count));
    // Only 2 of the 4 bytes lie before the end at 10; the position advances by what was read.
    EXPECT_EQ(2u, count);
    EXPECT_EQ(10u, file.Tell());
    // Past the end: success with nothing read, the position unchanged.
    EXPECT_TRUE(file.ReadAt(50, 4, bytes, count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(10u, file.Tell());
}

TEST(MemoryFileTest, EntryOverCallerBytes)
{
    char text[] = "header-bytes";
    {
        // Not owned (false): reads come from text, and the check after the block shows text
        // unchanged.
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFilePermissionRead, text, 12, false);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFilePermissionRead));
        char read[6] = {};
        uint64_t count = 0;
        // "header-" is 7 bytes, so offset 7 reaches "bytes".
        EXPECT_TRUE(file.ReadAt(7, 5, read, count));
        EXPECT_EQ("bytes", std::string(read, size_t(count)));
        EXPECT_EQ(12u, file.Size());
        EXPECT_TRUE(file.Close());
    }
    EXPECT_STREQ("header-bytes", text);

    // Adopted bytes are freed with the file (the leak checker watches this).
    void* owned = MIRUX_MALLOC(kMemFile, 4);
    memcpy(owned, "abcd", 4);
    FileEntryData entry = CreateMemoryFileEntry(kMemFile, kFilePermissionReadWrite, owned, 4, true);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFilePermissionReadWrite));
    uint64_t count = 0;
    // The adopted 4 bytes do not cap the file: writing at 4 grows it to 8.
    EXPECT_TRUE(file.WriteAt(4, 4, "efgh", count));
    EXPECT_EQ(8u, file.Size());
    EXPECT_TRUE(file.Close());
}

TEST_F(MemoryFileSystemTest, PathsDifferingInCaseNameOneEntry)
{
    ASSERT_TRUE(WriteFile("mem:/Save/A.bin", "first"));
    // Each alias has the key "save/a.bin": letters fold to lower case, the '/' after the mount
    // name and the trailing '/' are dropped, and text before "mem:" is skipped.
    const char* aliases[] = { "mem:/save/a.BIN", "mem:/SAVE/A.BIN", "mem://save/a.bin/", "cache/mem:/save/a.bin" };
    for (const char* alias : aliases)
    {
        SCOPED_TRACE(alias);
        EXPECT_EQ("first", ReadFileOrMark(alias));
    }
    // Writing through another spelling replaces the bytes but keeps the stored spelling.
    ASSERT_TRUE(WriteFile("mem:/save/a.BIN", "second"));
    EXPECT_EQ("second", ReadFileOrMark("mem:/Save/A.bin"));
    // Enumeration shows the path as it was first given.
    EXPECT_EQ(std::vector<std::string>({ "mem:/Save/A.bin" }), List("mem:/", true));
    EXPECT_EQ(std::vector<std::string>({ "Save/A.bin" }), List("", true));
}

TEST_F(MemoryFileSystemTest, WriterExcludesOthersUntilClosed)
{
    ASSERT_TRUE(WriteFile("mem:/doc.txt", "text"));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/doc.txt", kFilePermissionRead));
    FileAccessor writer;
    // Readers do not block a writer.
    ASSERT_TRUE(writer.OpenPath("mem:/doc.txt", kFilePermissionAppend));
    FileEntryData entry("mem:/doc.txt");
    // IsLocked reports the open writer.
    EXPECT_TRUE(entry.IsLocked());

    FileAccessor second;
    // Read-write counts as a writer and is refused while one is open, leaving error
    // kFileSystemErrorFailed.
    EXPECT_FALSE(second.OpenPath("mem:/doc.txt", kFilePermissionReadWrite));
    EXPECT_EQ(uint32_t(kFileSystemErrorFailed), second.GetEntry().GetError());
    FileAccessor lateReader;
    // A reader arriving after the writer is refused as well, though the earlier reader stays open.
    EXPECT_FALSE(lateReader.OpenPath("mem:/doc.txt", kFilePermissionRead));

    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(5, " more", count));
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(reader.Close());
    // Unlocked once both have closed.
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ("text more", ReadFileOrMark("mem:/doc.txt"));
    EXPECT_TRUE(WriteFile("mem:/doc.txt", "new"));
    EXPECT_EQ("new", ReadFileOrMark("mem:/doc.txt"));
}

TEST_F(MemoryFileSystemTest, FailedOpens)
{
    FileAccessor file;
    EXPECT_FALSE(file.OpenPath("mem:/missing.bin", kFilePermissionRead));
    // A read open of a missing file fails with kFileSystemErrorFailed.
    EXPECT_EQ(uint32_t(kFileSystemErrorFailed), file.GetEntry().GetError());
    FileEntryData folder("mem:/folder");
    ASSERT_TRUE(folder.CreateDirectory());
    // A directory entry cannot be opened as a file.
    EXPECT_FALSE(file.OpenPath("mem:/folder", kFilePermissionWrite));
    EXPECT_FALSE(file.OpenPath("mem:/x", FilePermission(7)));
    // The failed open with an unknown mode left no entry behind.
    EXPECT_FALSE(Exists("mem:/x"));
}

TEST_F(MemoryFileSystemTest, CopyOwnsItsBytes)
{
    ASSERT_TRUE(WriteFile("mem:/original", "source bytes"));
    FileEntryData from("mem:/original");
    FileEntryData to("mem:/copy");
    // Copying to a missing destination creates it.
    ASSERT_TRUE(m_Memory.Copy(from, to));
    EXPECT_EQ("source bytes", ReadFileOrMark("mem:/copy"));

    ASSERT_TRUE(WriteFile("mem:/copy", "changed copy"));
    EXPECT_EQ("source bytes", ReadFileOrMark("mem:/original"));
    ASSERT_TRUE(WriteFile("mem:/original", "changed source"));
    EXPECT_EQ("changed copy", ReadFileOrMark("mem:/copy"));

    // Copying over an existing file replaces its bytes with a copy as well.
    ASSERT_TRUE(m_Memory.Copy(from, to));
    // The source holds "changed source" at this point; appending to it afterwards leaves the fresh
    // copy as it was.
    ASSERT_TRUE(WriteFile("mem:/original", "again", kFilePermissionAppend));
    EXPECT_EQ("changed source", ReadFileOrMark("mem:/copy"));
}

TEST_F(MemoryFileSystemTest, CopyRefusals)
{
    FileEntryData folder("mem:/folder");
    ASSERT_TRUE(folder.CreateDirectory());
    FileEntryData to("mem:/target");
    // A directory source, a missing source and a source open for writing are each refused.
    EXPECT_FALSE(m_Memory.Copy(folder, to));
    FileEntryData missing("mem:/missing");
    EXPECT_FALSE(m_Memory.Copy(missing, to));

    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/busy", kFilePermissionWrite));
    FileEntryData busy("mem:/busy");
    EXPECT_FALSE(m_Memory.Copy(busy, to));
    // None of the refused copies created the target.
    EXPECT_FALSE(Exists("mem:/target"));
}

TEST_F(MemoryFileSystemTest, DeleteDirectoriesOnlyWhenRecursive)
{
    ASSERT_TRUE(FileEntryData("mem:/dir").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/dir/a", "a"));
    ASSERT_TRUE(WriteFile("mem:/dir/sub/b", "b"));
    // Neighbours that share the name's beginning are not inside it.
    ASSERT_TRUE(WriteFile("mem:/dir.txt", "n"));
    ASSERT_TRUE(WriteFile("mem:/dirx", "n"));

    FileEntryData directory("mem:/dir");
    // A non-recursive delete of a directory with entries below fails and removes nothing.
    EXPECT_FALSE(directory.Delete(false));
    EXPECT_TRUE(Exists("mem:/dir/a"));
    EXPECT_TRUE(Exists("mem:/dir/sub/b"));

    EXPECT_TRUE(directory.Delete(true));
    EXPECT_FALSE(Exists("mem:/dir"));
    EXPECT_FALSE(Exists("mem:/dir/a"));
    EXPECT_FALSE(Exists("mem:/dir/sub/b"));
    // Only keys below "dir/" go, so "dir.txt" and "dirx" survive.
    EXPECT_TRUE(Exists("mem:/dir.txt"));
    EXPECT_TRUE(Exists("mem:/dirx"));

    FileEntryData root("mem:/");
    // The root cannot be deleted, even recursively.
    EXPECT_FALSE(root.Delete(true));
    EXPECT_TRUE(Exists("mem:/"));
}

TEST_F(MemoryFileSystemTest, DeletedFileStaysReadableWhileOpen)
{
    ASSERT_TRUE(WriteFile("mem:/temp", "still here"));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/temp", kFilePermissionRead));
    FileEntryData entry("mem:/temp");
    // The delete succeeds while a reader is open; the entry goes, the reader's bytes stay.
    ASSERT_TRUE(entry.Delete(false));
    EXPECT_FALSE(Exists("mem:/temp"));
    char bytes[10] = {};
    uint64_t count = 0;
    EXPECT_TRUE(reader.Read(10, bytes, count));
    EXPECT_EQ("still here", std::string(bytes, size_t(count)));
    EXPECT_TRUE(reader.Close());
}

TEST_F(MemoryFileSystemTest, MoveCarriesDirectoriesAndTheirContents)
{
    ASSERT_TRUE(FileEntryData("mem:/Old").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/Old/One", "1"));
    ASSERT_TRUE(WriteFile("mem:/Old/deep/Two", "2"));
    FileEntryData from("mem:/Old");
    FileEntryData to("mem:/New");
    ASSERT_TRUE(m_Memory.Move(from, to));
    EXPECT_FALSE(Exists("mem:/old"));
    EXPECT_FALSE(Exists("mem:/old/one"));
    EXPECT_EQ("1", ReadFileOrMark("mem:/new/one"));
    EXPECT_EQ("2", ReadFileOrMark("mem:/new/deep/two"));
    // In key order; the moved directory takes the destination's spelling "New", while entries
    // below keep theirs ("deep/Two", "One").
    EXPECT_EQ(std::vector<std::string>({ "mem:/New", "mem:/New/deep/Two", "mem:/New/One" }), List("mem:/", true));

    // A file moves onto an existing file, replacing its bytes.
    ASSERT_TRUE(WriteFile("mem:/a", "A"));
    ASSERT_TRUE(WriteFile("mem:/b", "B"));
    FileEntryData a("mem:/a");
    FileEntryData b("mem:/b");
    // "b" already exists as a file; the move replaces it.
    ASSERT_TRUE(m_Memory.Move(a, b));
    EXPECT_EQ("A", ReadFileOrMark("mem:/b"));
    EXPECT_FALSE(Exists("mem:/a"));
}

TEST_F(MemoryFileSystemTest, MoveRefusals)
{
    ASSERT_TRUE(FileEntryData("mem:/src").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/src/file", "f"));
    ASSERT_TRUE(FileEntryData("mem:/existing").CreateDirectory());
    FileEntryData source("mem:/src");
    FileEntryData existing("mem:/existing");
    FileEntryData inside("mem:/src/file/inner");
    FileEntryData self("mem:/SRC");
    FileEntryData missing("mem:/missing");
    FileEntryData elsewhere("mem:/elsewhere");
    // Onto an existing directory.
    EXPECT_FALSE(m_Memory.Move(source, existing));
    // Into the source's own subtree.
    EXPECT_FALSE(m_Memory.Move(source, inside));
    // The source's own key in another case is refused too.
    EXPECT_FALSE(m_Memory.Move(source, self));
    EXPECT_FALSE(m_Memory.Move(missing, elsewhere));
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("mem:/src/file", kFilePermissionAppend));
        // A file below the source open for append blocks the whole move.
        EXPECT_FALSE(m_Memory.Move(source, elsewhere));
    }
    // Every refusal left the tree as it was.
    EXPECT_EQ("f", ReadFileOrMark("mem:/src/file"));
    EXPECT_FALSE(Exists("mem:/elsewhere"));
}

TEST_F(MemoryFileSystemTest, MoveOntoAnAncestorLosesNothing)
{
    // "top" itself was never made: entries need no parent entry.
    ASSERT_TRUE(FileEntryData("mem:/top/a").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/top/a/z", "outer"));
    ASSERT_TRUE(WriteFile("mem:/top/a/a/z", "inner"));
    FileEntryData from("mem:/top/a");
    FileEntryData to("mem:/top");
    // "top/a/z" becomes "top/z" and "top/a/a/z" becomes "top/a/z", a key the source itself held,
    // so rekeying must not let one entry overwrite the other.
    ASSERT_TRUE(m_Memory.Move(from, to));
    EXPECT_EQ("outer", ReadFileOrMark("mem:/top/z"));
    EXPECT_EQ("inner", ReadFileOrMark("mem:/top/a/z"));
    EXPECT_FALSE(Exists("mem:/top/a/a/z"));
}

TEST_F(MemoryFileSystemTest, EnumerationListsWhatLiesBelow)
{
    ASSERT_TRUE(FileEntryData("mem:/a").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/a/b", "b"));
    ASSERT_TRUE(WriteFile("mem:/a/c/d", "d"));
    // Sorts between "a" and "a/b": it must not end the listing of "a".
    ASSERT_TRUE(WriteFile("mem:/a.txt", "t"));

    // Recursive listing gives the whole subtree but neither "a" itself nor "a.txt", even though
    // "a.txt" lies inside the key range that follows "a".
    EXPECT_EQ(std::vector<std::string>({ "mem:/a/b", "mem:/a/c/d" }), List("mem:/a", true));
    // Non-recursive lists direct children only; "a/c" was never made an entry, so nothing from
    // "a/c/d" appears.
    EXPECT_EQ(std::vector<std::string>({ "mem:/a/b" }), List("mem:/a", false));
    EXPECT_EQ(std::vector<std::string>({ "mem:/a", "mem:/a.txt" }), List("mem:/", false));

    FileEntryData missing("mem:/none");
    FileEntryInfoList list(kMemDynamicArray);
    // Enumerating a missing directory fails.
    EXPECT_FALSE(m_Memory.Enumerate(missing, list, true, nullptr, 0));
}

TEST_F(MemoryFileSystemTest, EnumerationFilterUsesTheLastComponent)
{
    ASSERT_TRUE(FileEntryData("mem:/dir").CreateDirectory());
    ASSERT_TRUE(WriteFile("mem:/dir/save.TMP", "t"));
    ASSERT_TRUE(WriteFile("mem:/dir/notes~", "n"));
    ASSERT_TRUE(WriteFile("mem:/dir/keep.bin", "k"));
    ASSERT_TRUE(FileEntryData("mem:/dir/x.tmp").CreateDirectory());

    // From the expected lists: skipping temporary files drops "save.TMP", matched regardless of
    // case, yet keeps the directory "x.tmp"; skipping version control and backups drops "notes~";
    // skipping other files leaves only the directory.
    EXPECT_EQ(std::vector<std::string>({ "mem:/dir/keep.bin", "mem:/dir/notes~", "mem:/dir/x.tmp" }),
        List("mem:/dir", false, kEnumerateSkipTemporaryFiles));
    EXPECT_EQ(std::vector<std::string>({ "mem:/dir/keep.bin", "mem:/dir/save.TMP", "mem:/dir/x.tmp" }),
        List("mem:/dir", false, kEnumerateSkipVersionControlAndBackups));
    EXPECT_EQ(std::vector<std::string>({ "mem:/dir/x.tmp" }), List("mem:/dir", false, kEnumerateSkipOtherFiles));
}

TEST_F(MemoryFileSystemTest, EntryQueries)
{
    ASSERT_TRUE(WriteFile("mem:/dir/file", "12345"));
    FileEntryData file("mem:/dir/file");
    // CreateFile on an existing file fails.
    EXPECT_FALSE(file.CreateFile());
    EXPECT_EQ(5u, file.Size());
    EXPECT_FALSE(file.IsDirectory());

    EXPECT_FALSE(m_Memory.HasFileFlag4(file));
    EXPECT_TRUE(file.SetFileFlags(4 | 1, 4 | 1));
    // Value bits apply only under the mask: 4 and 1 are set, then 1 alone is cleared, so 4 stays.
    EXPECT_TRUE(file.SetFileFlags(1, 0));
    EXPECT_TRUE(m_Memory.HasFileFlag4(file));
    FileEntryData missing("mem:/missing");
    // Flags cannot be set on a missing entry, while CreateFile below makes it as an empty file.
    EXPECT_FALSE(missing.SetFileFlags(4, 4));
    EXPECT_TRUE(missing.CreateFile());
    EXPECT_EQ(0u, missing.Size());

    core::string parent;
    // False while "dir" is not an entry, yet the parent path is still filled in.
    EXPECT_FALSE(m_Memory.GetParentDirectory("mem:/dir/file", parent));
    EXPECT_EQ(core::string("mem:/dir"), parent);
    ASSERT_TRUE(FileEntryData("mem:/dir").CreateDirectory());
    EXPECT_TRUE(m_Memory.GetParentDirectory("mem:/dir/file", parent));
    // The parent of "mem:/dir" is the root, which always exists.
    EXPECT_TRUE(m_Memory.GetParentDirectory("mem:/dir", parent));

    // A relative path gets the mount name in front.
    EXPECT_EQ(core::string("mem:/x/y"), m_Memory.ToAbsolutePath("x/y"));
    EXPECT_TRUE(m_Memory.IsAbsolutePath("mem:/x"));
    // Absolute only when the path starts with the mount name, whereas CanHandlePath accepts it
    // anywhere in the path.
    EXPECT_FALSE(m_Memory.IsAbsolutePath("x/mem:/x"));
    EXPECT_TRUE(m_Memory.CanHandlePath("x/mem:/x"));
    EXPECT_FALSE(m_Memory.CanHandlePath("/tmp/x"));
    EXPECT_FALSE(m_Memory.Lock(file, kFileLockExclusive));
}

TEST_F(MemoryFileSystemTest, SharedBytesServeAWriterAndAReaderOnTwoThreads)
{
    // The file starts empty and the reader opens before the writer.
    ASSERT_TRUE(WriteFile("mem:/log", ""));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/log", kFilePermissionRead));
    const int kLines = 2000;
    std::thread writerThread([]() {
        FileAccessor writer;
        if (!writer.OpenPath("mem:/log", kFilePermissionAppend))
            return;
        uint64_t count = 0;
        for (int i = 0; i < kLines; i++)
            writer.Write(8, "01234567", count);
        writer.Close();
    });
    // Meanwhile other entries come and go under the same handler.
    for (int i = 0; i < 200; i++)
    {
        const std::string path = "mem:/other/" + std::to_string(i);
        WriteFile(path.c_str(), "x");
        // Creating and deleting other entries contends for the handler's entry lock while the
        // writer works on the shared bytes.
        FileEntryData(path.c_str()).Delete(false);
        uint64_t size = reader.Size();
        EXPECT_EQ(0u, size % 8);
    }
    writerThread.join();
    // 2000 writes of 8 bytes give 16000 once the writer has joined; a failed open in the thread
    // would show here as a smaller size.
    EXPECT_EQ(uint64_t(kLines) * 8, reader.Size());
}
