/*
 * Exercises the archive file system through the real file system. The fixtures write archives in
 * several layouts into a temporary folder and mount them on one ArchiveFileSystem chained with the
 * local handler. They then read nodes back through FileAccessor and compare them with the bytes
 * written. ArchiveFileSystemTest builds the handler and chain lazily on the first MountedHandler
 * call and releases both in TearDown. PlayerDataArchiveTest replaces the global file system so
 * that InstallPlayerDataArchive runs on a fresh one, and rebuilds it and restores the saved data
 * folder afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveTestFixture.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"

namespace
{
// The raw bytes of a C string without its terminator, so "first" gives five bytes that compare
// directly with node contents.
std::vector<uint8_t> ArchiveFsBytes(const char* text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

// Everything an accessor reads from its current position on, in pieces of pieceSize.
std::vector<uint8_t> ArchiveFsReadAll(FileAccessor& file, uint64_t pieceSize)
{
    // The loop ends on a failed read or on a read of zero bytes. Only the first `read` bytes of
    // each piece are kept, because the last piece is usually short: 700 bytes in pieces of 256
    // append 256, 256 and 188, and then a read of 0 stops.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> piece(pieceSize);
    uint64_t read = 0;
    while (file.Read(pieceSize, piece.data(), read) && read > 0)
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + read);
    return bytes;
}

// Put in front of the local handler in a chain, as the player data archive
// is, and the chain mounted for the test: entries of the mount path attach to
// it as they would to the root chain, and archive files themselves (which lie
// in folders the archive handler claims) still open from the disk.
class ArchiveFileSystemTest : public ArchiveTestFolder
{
protected:
    void SetUp() override
    {
        ArchiveTestFolder::SetUp();
        // The mount path of the handler, and also the data folder in the player data archive
        // tests.
        m_Data = m_Root + "/Data";
        std::filesystem::create_directories(m_Data);
    }

    void TearDown() override
    {
        ReleaseHandler();
        ArchiveTestFolder::TearDown();
    }

    ArchiveFileSystem& MountedHandler()
    {
        // Built only once per test, so tests that mount several archives in a loop add them all to
        // the same handler and chain. The handler lives until ReleaseHandler.
        if (m_Archives == nullptr)
        {
            // The trailing slash is dropped from the mount path.
            m_Archives = MIRUX_NEW(ArchiveFileSystem, kMemFile)((m_Data + "/").c_str());
            m_Chain = MIRUX_NEW(HandlerChain, kMemFile)();
            m_Chain->Add(GetFileSystem()->GetLocalHandler());
            m_Chain->Add(m_Archives);
            // EXPECT rather than ASSERT because the function must still return a reference.
            EXPECT_TRUE(GetFileSystem()->Mount(m_Chain));
        }
        return *m_Archives;
    }

    void ReleaseHandler()
    {
        // The chain is unmounted before anything is deleted, so the file system no longer routes
        // paths to either object.
        if (m_Chain != nullptr)
            GetFileSystem()->Unmount(m_Chain);
        // The readers' archive entries are attached to the chain: they go first.
        MIRUX_DELETE(m_Archives, kMemFile);
        MIRUX_DELETE(m_Chain, kMemFile);
        // Both pointers are reset, so a later MountedHandler call would build a new handler and
        // chain.
        m_Chain = nullptr;
        m_Archives = nullptr;
    }

    std::string SaveArchive(const std::string& name, const char* layout, const std::vector<ArchiveTestFile>& files)
    {
        // The name is relative to the test root, as the "Data/..." and "Packs/..." names show, and
        // the saved file's path is returned. The layout name selects a block layout through the
        // fixture's Layout.
        return SaveBytes(name, WriteArchive(Layout(layout), files));
    }

    std::string DataPath(const char* name) const { return m_Data + "/" + name; }

    std::vector<uint8_t> ReadNode(const char* name)
    {
        FileAccessor file;
        // A failed open is reported with the node name, but the read still runs and yields an
        // empty vector.
        EXPECT_TRUE(file.OpenPath(DataPath(name).c_str(), kFilePermissionRead)) << name;
        return ArchiveFsReadAll(file, 64 * 1024);
    }

    std::set<std::string> EnumeratePaths(const std::string& path, bool recursive, uint32_t filter = 0, bool* result = nullptr)
    {
        FileEntryInfoList list(kMemTempAlloc);
        // The result of Enumerate is handed back only when asked for, so callers can tell an empty
        // listing from a failed one.
        const bool listed = GetFileSystem()->Enumerate(path.c_str(), list, recursive, filter);
        if (result != nullptr)
            *result = listed;
        std::set<std::string> paths;
        for (const FileEntryInfo& info : list)
            paths.insert(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return paths;
    }

    std::string m_Data;
    ArchiveFileSystem* m_Archives = nullptr;
    HandlerChain* m_Chain = nullptr;
};
}

TEST_F(ArchiveFileSystemTest, MountedNodesReadByteForByteInEveryCompressedLayout)
{
    // Every layout gets the same set of files, so any difference in the bytes read comes from the
    // layout's decoding.
    const std::vector<ArchiveTestFile> files = MakeArchiveTestFiles(700 * 1024);
    const char* const layouts[] = { "stored", "lz4", "lzma", "lzma-streamed", "indexed", "legacy-raw" };
    for (const char* layout : layouts)
    {
        SCOPED_TRACE(layout);
        ArchiveFileSystem& archives = MountedHandler();
        // Each layout mounts under its own name as prefix. The handler keeps the archives of
        // earlier iterations, and the distinct prefixes keep their keys apart.
        ASSERT_TRUE(archives.MountArchive(SaveArchive(std::string(layout) + ".mirux3d", layout, files).c_str(), layout));
        for (const ArchiveTestFile& file : files)
        {
            // Directory entries have no bytes to compare.
            if (file.directory)
                continue;
            const std::string path = std::string(layout) + file.path;
            FileAccessor accessor;
            ASSERT_TRUE(accessor.OpenPath(DataPath(path.c_str()).c_str(), kFilePermissionRead)) << path;
            // This confirms the archive handler served the file and not the local disk behind it
            // in the chain.
            EXPECT_STREQ("Archive", static_cast<FileSystemHandler*>(accessor.GetEntry().GetAccessorHandler())->Name());
            EXPECT_EQ(file.bytes.size(), accessor.Size());
            // Odd piece sizes cross block and window edges.
            EXPECT_TRUE(file.bytes == ArchiveFsReadAll(accessor, 7777)) << path;
            // After reading to the end, the position equals the node size.
            EXPECT_EQ(file.bytes.size(), accessor.Tell());
            EXPECT_TRUE(accessor.Close());
        }
    }
}

TEST_F(ArchiveFileSystemTest, ReadsAndSeeksStayInsideTheNode)
{
    // The node under test, "b", lies between two neighbours, so a read that ran past its end would
    // return bytes of "c".
    const std::vector<uint8_t> bytes = MakeArchiveTestBytes(1000, 5);
    std::vector<ArchiveTestFile> files = { { "a", ArchiveFsBytes("first"), false }, { "b", bytes, false }, { "c", ArchiveFsBytes("last"), false } };
    ASSERT_TRUE(MountedHandler().MountArchive(SaveArchive("data.mirux3d", "lz4", files).c_str(), nullptr));

    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(DataPath("b").c_str(), kFilePermissionRead));
    uint8_t buffer[2000];
    uint64_t read = 0;

    // A read asking past the node ends at the node's end, not in the next node.
    EXPECT_TRUE(file.ReadAt(990, sizeof(buffer), buffer, read));
    EXPECT_EQ(10u, read);
    EXPECT_TRUE(std::equal(bytes.begin() + 990, bytes.end(), buffer));
    EXPECT_EQ(1000u, file.Tell());
    // A read that starts beyond the end fails and reports zero bytes.
    EXPECT_FALSE(file.ReadAt(1001, 1, buffer, read));
    EXPECT_EQ(0u, read);

    // The end itself cannot be sought; from the end the target is size - offset.
    EXPECT_FALSE(file.Seek(1000, kFileOriginBegin));
    // 999 is the last seekable position of a 1000-byte node, and 1000 (the size) is refused.
    EXPECT_TRUE(file.Seek(999, kFileOriginBegin));
    EXPECT_EQ(999u, file.Tell());
    EXPECT_FALSE(file.Seek(0, kFileOriginEnd));
    // From the end the target is 1000 - 10 = 990. An offset of 0 would be 1000, the end itself, so
    // it is refused.
    EXPECT_TRUE(file.Seek(10, kFileOriginEnd));
    EXPECT_EQ(990u, file.Tell());
    // From 990 back 90 gives 900. The next seek, back 901 from 900, would give -1 and fails.
    EXPECT_TRUE(file.Seek(-90, kFileOriginCurrent));
    EXPECT_EQ(900u, file.Tell());
    EXPECT_FALSE(file.Seek(-901, kFileOriginCurrent));
    EXPECT_FALSE(file.Seek(INT64_MIN, kFileOriginEnd));
    EXPECT_FALSE(file.Seek(-1, kFileOriginBegin));
    // None of the failed seeks moved the position from 900.
    EXPECT_EQ(900u, file.Tell());
    EXPECT_TRUE(file.Read(5, buffer, read));
    EXPECT_EQ(5u, read);
    EXPECT_TRUE(std::equal(bytes.begin() + 900, bytes.begin() + 905, buffer));

    uint64_t written = 0;
    // Both writes are refused, whatever the permission of the open.
    EXPECT_FALSE(file.Write(1, "x", written));
    EXPECT_FALSE(file.WriteAt(0, 1, "x", written));
}

TEST_F(ArchiveFileSystemTest, NodesAreReadOnlyAndAnsweredWithoutOpening)
{
    // The MakeArchiveTestFiles set used here includes a 300-byte level0 node and a Resources
    // directory, as the checks below expect.
    ASSERT_TRUE(MountedHandler().MountArchive(SaveArchive("data.mirux3d", "lz4", MakeArchiveTestFiles(1000)).c_str(), nullptr));
    ArchiveFileSystem& archives = MountedHandler();

    // These entries are queried through the global file system, which answers from the mounted
    // directory without opening any node.
    FileEntryData level0(DataPath("level0").c_str());
    FileEntryData resources(DataPath("Resources").c_str());
    FileEntryData missing(DataPath("level1").c_str());
    EXPECT_TRUE(level0.Exists());
    EXPECT_FALSE(level0.IsDirectory());
    EXPECT_EQ(300u, level0.Size());
    EXPECT_TRUE(resources.IsDirectory());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(0u, missing.Size());

    // Asked directly: in a chain the local disk would take the request.
    for (FilePermission mode : { kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend })
    {
        // Every mode other than read is refused, and no file handle is left on the entry.
        EXPECT_FALSE(archives.Open(level0, mode, 0)) << mode;
        EXPECT_EQ(nullptr, level0.GetFileHandle());
    }
    // Read mode is refused too when the node does not exist.
    EXPECT_FALSE(archives.Open(missing, kFilePermissionRead, 0));
    EXPECT_FALSE(archives.Delete(level0, true));
    EXPECT_FALSE(archives.CreateFile(missing));
    EXPECT_FALSE(archives.CreateDirectory(missing));
    EXPECT_FALSE(archives.SetLength(level0, 0));
    // Close fails on an entry that was never opened.
    EXPECT_FALSE(archives.Close(level0));
    EXPECT_EQ(300u, archives.Size(level0));
    EXPECT_EQ(0u, archives.Size(missing));
    // Nodes carry no modification time, so zero ticks is reported.
    EXPECT_EQ(0, archives.GetModificationTime(level0).GetTicks());

    core::string parent;
    // The parent of a node in a directory is reported with true. For a top-level node the result
    // is false, yet parent is still set to the mount path.
    EXPECT_TRUE(archives.GetParentDirectory(DataPath("Resources/shared0.resource").c_str(), parent));
    EXPECT_STREQ(DataPath("Resources").c_str(), parent.c_str());
    EXPECT_FALSE(archives.GetParentDirectory(DataPath("level0").c_str(), parent));
    EXPECT_STREQ(m_Data.c_str(), parent.c_str());

    EXPECT_STREQ(DataPath("level0").c_str(), archives.ToAbsolutePath("level0").c_str());
    // Every path under the mount path is claimed, whether or not a node exists there.
    EXPECT_TRUE(archives.CanHandlePath(DataPath("anything").c_str()));
    EXPECT_FALSE(archives.CanHandlePath("/elsewhere/level0"));
}

TEST_F(ArchiveFileSystemTest, RelativePathsDropTheMountPathOrTheArchiveFolder)
{
    std::filesystem::create_directories(m_Root + "/Packs");
    ArchiveFileSystem& archives = MountedHandler();
    // The archive lies in Packs, outside the mount path, so its own folder becomes a second root.
    ASSERT_TRUE(archives.MountArchive(SaveArchive("Packs/extra.mirux3d", "stored", { { "bonus", ArchiveFsBytes("b"), false } }).c_str(), nullptr));

    const std::string inData = DataPath("a/b");
    const std::string inPacks = m_Root + "/Packs/bonus";
    // The mount path is stripped, and the mount path itself leaves an empty string.
    EXPECT_STREQ("a/b", archives.ToRelativePath(inData.c_str()));
    EXPECT_STREQ("", archives.ToRelativePath(m_Data.c_str()));
    EXPECT_STREQ("bonus", archives.ToRelativePath(inPacks.c_str()));
    // A relative path is returned as it stands, and only one leading '/' is skipped: "//level0"
    // keeps its second slash.
    EXPECT_STREQ("level0", archives.ToRelativePath("level0"));
    EXPECT_STREQ("level0", archives.ToRelativePath("/level0"));
    EXPECT_STREQ("/level0", archives.ToRelativePath("//level0"));

    // The archive's own folder is served too.
    EXPECT_TRUE(archives.IsAbsolutePath(inPacks.c_str()));
    FileAccessor file;
    // The open goes through the global file system and still reaches the node in the archive's
    // folder.
    ASSERT_TRUE(file.OpenPath(inPacks.c_str(), kFilePermissionRead));
    EXPECT_TRUE(ArchiveFsBytes("b") == ArchiveFsReadAll(file, 16));
}

TEST_F(ArchiveFileSystemTest, SecondMountOfAPathFailsAndLaterArchivesWinSharedKeys)
{
    ArchiveFileSystem& archives = MountedHandler();
    const std::string first = SaveArchive("first.mirux3d", "lz4", { { "shared", ArchiveFsBytes("first"), false }, { "only-first", ArchiveFsBytes("1"), false } });
    const std::string second = SaveArchive("second.mirux3d", "lzma", { { "shared", ArchiveFsBytes("second"), false } });
    ASSERT_TRUE(archives.MountArchive(first.c_str(), nullptr));
    // The refused second mount leaves the first mount's nodes readable.
    EXPECT_FALSE(archives.MountArchive(first.c_str(), nullptr));
    EXPECT_TRUE(ArchiveFsBytes("first") == ReadNode("shared"));

    ASSERT_TRUE(archives.MountArchive(second.c_str(), nullptr));
    // The later archive replaces the key "shared", while a key only the first archive has stays
    // served by it.
    EXPECT_TRUE(ArchiveFsBytes("second") == ReadNode("shared"));
    EXPECT_TRUE(ArchiveFsBytes("1") == ReadNode("only-first"));

    // A prefix puts the same nodes under another key.
    const std::string third = SaveArchive("third.mirux3d", "stored", { { "shared", ArchiveFsBytes("third"), false } });
    // The key is the prefix joined directly to the node path, so the prefix brings its own '/'.
    ASSERT_TRUE(archives.MountArchive(third.c_str(), "dlc/"));
    EXPECT_TRUE(ArchiveFsBytes("third") == ReadNode("dlc/shared"));
    EXPECT_TRUE(ArchiveFsBytes("second") == ReadNode("shared"));
}

TEST_F(ArchiveFileSystemTest, MissingOrDamagedArchivesDoNotMount)
{
    ArchiveFileSystem& archives = MountedHandler();
    LogCapture log;
    // A missing file, a file of random bytes and a null path are all refused.
    EXPECT_FALSE(archives.MountArchive(DataPath("missing.mirux3d").c_str(), nullptr));
    const std::string garbage = SaveBytes("garbage.mirux3d", MakeArchiveTestBytes(4096, 9));
    EXPECT_FALSE(archives.MountArchive(garbage.c_str(), nullptr));
    EXPECT_FALSE(archives.MountArchive(nullptr, nullptr));

    bool headerLogged = false;
    for (const LogCapture::Entry& entry : log.Entries())
        headerLogged = headerLogged || entry.message == "Unable to read header from archive file: " + garbage;
    EXPECT_TRUE(headerLogged);
    // A failed mount leaves nothing behind, not even its folder.
    EXPECT_FALSE(archives.IsAbsolutePath((m_Root + "/level0").c_str()));
    // Neither the archive handler nor the empty Data folder on disk lists anything.
    EXPECT_TRUE(EnumeratePaths(m_Data, true).empty());
}

TEST_F(ArchiveFileSystemTest, EnumerationListsDirectChildrenUnlessRecursive)
{
    std::vector<ArchiveTestFile> files = {
        { "sub", {}, true },
        { "sub/a.txt", ArchiveFsBytes("a"), false },
        { "sub/inner", {}, true },
        { "sub/inner/b.txt", ArchiveFsBytes("b"), false },
        { "sub-2/c.txt", ArchiveFsBytes("c"), false },
        { "top.txt", ArchiveFsBytes("t"), false },
    };
    // Placed in the mount folder, as the player data archive is, so listed
    // absolute paths (the archive's folder joined with the key) name the nodes.
    ASSERT_TRUE(MountedHandler().MountArchive(SaveArchive("Data/data.mirux3d", "lz4", files).c_str(), nullptr));

    const std::string sub = DataPath("sub");
    const std::set<std::string> direct = { sub + "/a.txt", sub + "/inner/" };
    // The listing is the same with or without a trailing '/'.
    EXPECT_EQ(direct, EnumeratePaths(sub, false));
    EXPECT_EQ(direct, EnumeratePaths(sub + "/", false));
    const std::set<std::string> all = { sub + "/a.txt", sub + "/inner/", sub + "/inner/b.txt" };
    // Recursion adds what lies below the inner directory.
    EXPECT_EQ(all, EnumeratePaths(sub, true));
    // The filter drops the inner directory from the direct listing.
    EXPECT_EQ((std::set<std::string>{ sub + "/a.txt" }), EnumeratePaths(sub, false, kEnumerateSkipOtherDirectories));
    // The local disk lists the archive file itself beside the nodes.
    EXPECT_EQ((std::set<std::string>{ DataPath("sub/"), DataPath("top.txt"), DataPath("data.mirux3d") }), EnumeratePaths(m_Data, false));

    bool listed = true;
    // A path that is neither a node nor a disk entry fails to list.
    EXPECT_TRUE(EnumeratePaths(DataPath("nothing"), true, 0, &listed).empty());
    EXPECT_FALSE(listed);
    // A file node has nothing below it, which is still a successful listing.
    EXPECT_TRUE(EnumeratePaths(DataPath("top.txt"), true, 0, &listed).empty());
    EXPECT_TRUE(listed);

    // Paths that are not absolute for the handler list by key.
    FileEntryData relative;
    FileEntryInfoList list(kMemTempAlloc);
    EXPECT_TRUE(MountedHandler().Enumerate(relative, list, false, nullptr, 0));
    std::set<std::string> keys;
    for (const FileEntryInfo& info : list)
        keys.insert(info.path);
    EXPECT_EQ((std::set<std::string>{ "sub", "top.txt" }), keys);
}

TEST_F(ArchiveFileSystemTest, FilesOfOneArchiveReadOnSeveralThreadsAtOnce)
{
    std::vector<ArchiveTestFile> files;
    // Four files of about 600 KiB each, with different sizes and seeds, so a read that got another
    // file's bytes would not match.
    for (uint32_t i = 0; i < 4; i++)
        files.push_back({ "file" + std::to_string(i), MakeArchiveTestBytes(600 * 1024 + i * 1000, 20 + i), false });
    for (const char* layout : { "lz4", "lzma-streamed" })
    {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(MountedHandler().MountArchive(SaveArchive(std::string(layout) + ".mirux3d", layout, files).c_str(), layout));
        std::atomic<int> mismatches(0);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 8; t++)
        {
            // Eight threads share four files, so two threads read each one at a time. The piece
            // size 4096 + 1000·t differs per thread, so the reads hit the shared reader at
            // different offsets.
            threads.emplace_back([&, t]() {
                const ArchiveTestFile& file = files[t % files.size()];
                const std::string path = DataPath((std::string(layout) + file.path).c_str());
                for (int round = 0; round < 3; round++)
                {
                    FileAccessor accessor;
                    // A failure is only counted here, and the count is checked once all threads
                    // have joined.
                    if (!accessor.OpenPath(path.c_str(), kFilePermissionRead) || ArchiveFsReadAll(accessor, 4096 + 1000 * t) != file.bytes)
                        mismatches++;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, mismatches.load());
    }
}

TEST_F(ArchiveFileSystemTest, AnOpenNodeOutlivesItsHandler)
{
    const std::vector<uint8_t> bytes = MakeArchiveTestBytes(300 * 1024, 4);
    ASSERT_TRUE(MountedHandler().MountArchive(SaveArchive("data.mirux3d", "lzma", { { "level0", bytes, false } }).c_str(), nullptr));
    // The bytes are read with the handler gone, so the node's file is taken over by hand.
    IFile* node = nullptr;
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(DataPath("level0").c_str(), kFilePermissionRead));
        // Taken over from the entry, so that the handler can go first.
        node = static_cast<IFile*>(file.GetEntry().GetFileHandle());
        // With the handle cleared, the FileAccessor's destructor at the end of the scope leaves
        // the node open.
        file.GetEntry().SetFileHandle(nullptr);
    }
    // The chain stays until the test ends: the reader's own entry of the archive file is attached to it.
    GetFileSystem()->Unmount(m_Chain);
    // m_Archives is cleared after the delete, so MountedHandler cannot hand back the deleted
    // handler.
    MIRUX_DELETE(m_Archives, kMemFile);
    m_Archives = nullptr;

    // The open node holds its own reference on the archive's reader.
    std::vector<uint8_t> read(bytes.size());
    uint64_t count = 0;
    ASSERT_TRUE(node->IsValid());
    ASSERT_TRUE(node->ReadAt(0, read.size(), read.data(), count));
    EXPECT_EQ(bytes.size(), count);
    EXPECT_TRUE(bytes == read);
    // Close succeeds twice. After the first close the node is invalid and reads fail.
    EXPECT_TRUE(node->Close());
    EXPECT_FALSE(node->IsValid());
    EXPECT_FALSE(node->ReadAt(0, 1, read.data(), count));
    EXPECT_TRUE(node->Close());
    // The node was taken from the entry, so the test frees it itself.
    MIRUX_DELETE(node, kMemFile);
}

// ---------------------------------------------------------------------------
// The player data archive, installed in a fresh file system as the engine's
// start does; the test's own file system is put back afterwards.

namespace
{
class PlayerDataArchiveTest : public ArchiveFileSystemTest
{
protected:
    void SetUp() override
    {
        ArchiveFileSystemTest::SetUp();
        m_SavedDataFolder = FileSystem::GetDataFolder();
        // InstallPlayerDataArchive must start from a file system with only the local handler, as
        // at engine start.
        DestroyFileSystem();
        CreateFileSystem();
        FileSystem::SetDataFolder(m_Data.c_str());
        // Loose files on disk: "globalgamemanagers" is also in some archives, while
        // "only-loose.txt" never is.
        SaveBytes("Data/globalgamemanagers", ArchiveFsBytes("loose managers"));
        SaveBytes("Data/only-loose.txt", ArchiveFsBytes("loose only"));
    }

    void TearDown() override
    {
        // Rebuilt again, so the chain installed by the test does not carry over to later tests.
        DestroyFileSystem();
        CreateFileSystem();
        FileSystem::SetDataFolder(m_SavedDataFolder.c_str());
        ArchiveFileSystemTest::TearDown();
    }

    std::string ReadText(const std::string& path)
    {
        core::string text;
        // Relative paths resolve against the data folder set in SetUp.
        EXPECT_TRUE(ReadFileToString(text, core::string(path.c_str()))) << path;
        return std::string(text.c_str(), text.size());
    }

    core::string m_SavedDataFolder;
};
}

TEST_F(PlayerDataArchiveTest, ArchiveFilesAreReadInPreferenceToLooseOnes)
{
    const std::vector<ArchiveTestFile> files = {
        { "globalgamemanagers", ArchiveFsBytes("archived managers"), false },
        { "level0", ArchiveFsBytes("archived level"), false },
    };
    const std::string archive = SaveArchive("Data/data.mirux3d", "lz4", files);

    ConsoleCapture console;
    EXPECT_TRUE(GetFileSystem()->InstallPlayerDataArchive(m_Data.c_str(), archive.c_str()));
    // A successful install prints nothing to the console.
    EXPECT_EQ("", console.Text());
    EXPECT_STREQ("Chain", GetFileSystem()->GetRootHandler()->Name());
    ASSERT_NE(nullptr, GetFileSystem()->GetArchiveHandler());
    EXPECT_STREQ("Archive", GetFileSystem()->GetArchiveHandler()->Name());

    EXPECT_EQ("archived managers", ReadText("globalgamemanagers"));
    // The archive wins under both the relative and the absolute form of the path.
    EXPECT_EQ("archived managers", ReadText(DataPath("globalgamemanagers")));
    EXPECT_EQ("archived level", ReadText("level0"));
    // What the archive lacks comes from the disk, and the disk is still writable.
    EXPECT_EQ("loose only", ReadText("only-loose.txt"));
    // The write reaches the local disk through the chain, and reading it back shows where it
    // landed.
    EXPECT_TRUE(WriteBytesToFile("new", 3, core::string("written.txt")));
    EXPECT_EQ("new", ReadText("written.txt"));
}

TEST_F(PlayerDataArchiveTest, WithoutTheArchiveTheNotFoundLinePrintsOnceAndLooseFilesServe)
{
    const std::string archive = DataPath("data.mirux3d");
    ConsoleCapture console;
    // A missing archive leaves the local handler as the root and installs no archive handler.
    EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(m_Data.c_str(), archive.c_str()));
    EXPECT_EQ("Player data archive not found at `" + archive + "`, using local filesystem\n", console.Text());
    EXPECT_STREQ("Local", GetFileSystem()->GetRootHandler()->Name());
    EXPECT_EQ(nullptr, GetFileSystem()->GetArchiveHandler());
    EXPECT_EQ("loose managers", ReadText("globalgamemanagers"));
}

TEST_F(PlayerDataArchiveTest, ADamagedArchiveReportsTheFailureAndLooseFilesStillServe)
{
    // Random bytes in place of an archive, so the header read fails.
    const std::string archive = SaveBytes("Data/data.mirux3d", MakeArchiveTestBytes(2048, 8));
    ConsoleCapture console;
    EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(m_Data.c_str(), archive.c_str()));
    EXPECT_NE(std::string::npos, console.Text().find("Failed to install Player data archive: " + archive + "!"));
    // The chain stays, with an archive handler that holds nothing.
    EXPECT_STREQ("Chain", GetFileSystem()->GetRootHandler()->Name());
    EXPECT_EQ("loose managers", ReadText("globalgamemanagers"));
}
