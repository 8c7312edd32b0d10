/*
 * Tests how the virtual file system routes paths to handlers. With nothing mounted, the local
 * handler is the root and serves every path. Mounted FileSystemTestHandler objects take the paths
 * they claim, the newest mount wins, and unmounting brings back the earlier routing. GetFileSystem
 * returns one shared instance, and FindHandler hands back the stack-held handlers, so each test
 * that mounts ends by unmounting, and data folder changes are restored. Archive installs run on
 * local FileSystem objects so their root chain stays out of the shared instance. HandlerChainTest
 * mounts a HandlerChain over two test handlers to show how the chain picks a child.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemTestHandler.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

namespace
{
// Restores the data folder a test changes.
class FileSystemDataFolderScope
{
public:
    // SetDataFolder returns the folder it replaces. The constructor keeps that folder in
    // m_Previous and the destructor sets it back, so it is restored even when an ASSERT ends the
    // test early.
    explicit FileSystemDataFolderScope(const char* folder) : m_Previous(FileSystem::SetDataFolder(folder)) {}
    ~FileSystemDataFolderScope() { FileSystem::SetDataFolder(m_Previous.c_str()); }

private:
    core::string m_Previous;
};

// The local handler answers both absolute and relative paths and is itself the root. There is no
// archive handler until InstallArchiveHandler succeeds.
TEST(FileSystem, WithNothingMountedTheLocalHandlerServesEveryPath)
{
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(nullptr, fileSystem);
    FileSystemHandler* local = fileSystem->FindHandler("/tmp/anything");
    ASSERT_NE(nullptr, local);
    EXPECT_STREQ("Local", local->Name());
    EXPECT_EQ(local, fileSystem->FindHandler("relative/path"));
    EXPECT_EQ(local, fileSystem->GetRootHandler());
    EXPECT_EQ(nullptr, fileSystem->GetArchiveHandler());
}

// The memory handler is built but is not in the lookup list, so a mem: path still falls to the
// root handler.
TEST(FileSystem, MemoryHandlerExistsButIsNotMounted)
{
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(nullptr, fileSystem->GetMemoryHandler());
    EXPECT_STREQ("Memory", fileSystem->GetMemoryHandler()->Name());
    EXPECT_EQ(fileSystem->GetRootHandler(), fileSystem->FindHandler("mem:/save.bin"));
}

// Mount refuses null and a handler that is already mounted. Unmount returns false for a handler
// that is not mounted, whether it was never added or was already removed.
TEST(FileSystem, MountRefusesNullAndSecondMountAndUnmountKnowsOnlyMountedHandlers)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemTestHandler handler("mount:");
    EXPECT_FALSE(fileSystem->Mount(nullptr));
    EXPECT_FALSE(fileSystem->Unmount(&handler));
    EXPECT_TRUE(fileSystem->Mount(&handler));
    EXPECT_FALSE(fileSystem->Mount(&handler));
    EXPECT_EQ(&handler, fileSystem->FindHandler("mount:/file"));
    EXPECT_TRUE(fileSystem->Unmount(&handler));
    EXPECT_FALSE(fileSystem->Unmount(&handler));
    EXPECT_EQ(fileSystem->GetRootHandler(), fileSystem->FindHandler("mount:/file"));
}

// first and second both claim both:, so the lookup must prefer the later mount. FileEntryData
// reaches the same handler through the same rule.
TEST(FileSystem, LaterMountServesAPathBothClaimAndUnmountKeepsTheOthersInOrder)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemTestHandler first("both:");
    FileSystemTestHandler second("both:");
    FileSystemTestHandler third("third:");
    ASSERT_TRUE(fileSystem->Mount(&first));
    ASSERT_TRUE(fileSystem->Mount(&second));
    ASSERT_TRUE(fileSystem->Mount(&third));

    EXPECT_EQ(&second, fileSystem->FindHandler("both:/x"));
    FileEntryData entry("both:/x");
    EXPECT_EQ(&second, entry.GetHandler());

    // Removing the middle mount leaves first serving both: again and third still reachable, so the
    // list keeps its order around the gap.
    EXPECT_TRUE(fileSystem->Unmount(&second));
    EXPECT_EQ(&first, fileSystem->FindHandler("both:/x"));
    EXPECT_EQ(&third, fileSystem->FindHandler("third:/x"));

    EXPECT_TRUE(fileSystem->Unmount(&third));
    EXPECT_TRUE(fileSystem->Unmount(&first));
}

// Four threads keep looking up one path while the main thread mounts and unmounts four handlers,
// 500 rounds in all. Each result must be the root or one of the four; anything else would mean a
// lookup saw a half-changed list. Workers only count bad results in unexpected, and the main
// thread checks that count after join.
TEST(FileSystem, LookupsOnManyThreadsSeeWholeMountChanges)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemHandler* root = fileSystem->GetRootHandler();
    FileSystemTestHandler a("threads:"), b("threads:"), c("threads:"), d("threads:");
    FileSystemTestHandler* const handlers[] = { &a, &b, &c, &d };
    std::atomic<bool> done(false);
    std::atomic<int> unexpected(0);

    std::vector<std::thread> lookups;
    for (int t = 0; t < 4; t++)
    {
        lookups.emplace_back([&]() {
            while (!done)
            {
                FileSystemHandler* found = fileSystem->FindHandler("threads:/file");
                bool known = found == root;
                for (FileSystemTestHandler* handler : handlers)
                    known = known || found == handler;
                if (!known)
                    unexpected++;
                // IsAbsolutePath also asks the mounted handlers, so it runs under the same
                // contention; its result is ignored.
                fileSystem->IsAbsolutePath("threads:/file");
            }
        });
    }
    for (int round = 0; round < 500; round++)
    {
        for (FileSystemTestHandler* handler : handlers)
            EXPECT_TRUE(fileSystem->Mount(handler));
        for (FileSystemTestHandler* handler : handlers)
            EXPECT_TRUE(fileSystem->Unmount(handler));
    }
    // done is set only after every round has unmounted all four handlers, so the last lookup must
    // reach the root again.
    done = true;
    for (std::thread& thread : lookups)
        thread.join();
    EXPECT_EQ(0, unexpected.load());
    EXPECT_EQ(root, fileSystem->FindHandler("threads:/file"));
}

// A relative path is joined to the data folder with a slash, so under /data/folder, a/b becomes
// /data/folder/a/b; an absolute path comes back unchanged.
TEST(FileSystem, RelativePathsResolveAgainstTheDataFolder)
{
    FileSystemDataFolderScope dataFolder("/data/folder");
    FileSystem* fileSystem = GetFileSystem();
    EXPECT_EQ("/data/folder/level0", fileSystem->ToAbsolutePath("level0"));
    EXPECT_EQ("/data/folder/a/b", fileSystem->ToAbsolutePath("a/b"));
    EXPECT_EQ("/elsewhere/x", fileSystem->ToAbsolutePath("/elsewhere/x"));
    EXPECT_TRUE(fileSystem->IsAbsolutePath("/elsewhere/x"));
    EXPECT_FALSE(fileSystem->IsAbsolutePath("level0"));
}

TEST(FileSystem, MountedHandlersDecideAbsolutePathsNewestFirst)
{
    FileSystemDataFolderScope dataFolder("/data");
    FileSystem* fileSystem = GetFileSystem();
    FileSystemTestHandler absolute("res:");
    absolute.claimsAbsolute = true;
    FileSystemTestHandler resolving("res:");
    resolving.resolvesRelative = true;
    ASSERT_TRUE(fileSystem->Mount(&absolute));

    EXPECT_TRUE(fileSystem->IsAbsolutePath("res:/icon"));
    EXPECT_EQ("res:/icon", fileSystem->ToAbsolutePath("res:/icon"));
    // A handler that neither claims nor resolves leaves the path to the local handler.
    EXPECT_EQ("/data/icon", fileSystem->ToAbsolutePath("icon"));

    // Mounted later, resolving is asked first and turns icon into res:icon, its mount path with no
    // slash added.
    ASSERT_TRUE(fileSystem->Mount(&resolving));
    EXPECT_EQ("res:icon", fileSystem->ToAbsolutePath("icon"));

    EXPECT_TRUE(fileSystem->Unmount(&resolving));
    EXPECT_TRUE(fileSystem->Unmount(&absolute));
}

// Enumerate and Delete reach the handler that owns the path. Listing enum:/dir gives only the two
// entries under it, in map order, and leaves out enum:/other.
TEST(FileSystem, DeleteAndEnumerateGoThroughThePathsHandler)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemTestHandler handler("enum:");
    handler.files["enum:/dir/a"] = "1";
    handler.files["enum:/dir/b"] = "2";
    handler.files["enum:/other"] = "3";
    ASSERT_TRUE(fileSystem->Mount(&handler));

    FileEntryInfoList list(kMemDynamicArray);
    EXPECT_TRUE(fileSystem->Enumerate("enum:/dir", list, false, 0));
    ASSERT_EQ(2u, list.size());
    EXPECT_STREQ("enum:/dir/a", list[0].path);
    EXPECT_STREQ("enum:/dir/b", list[1].path);
    EXPECT_FALSE(fileSystem->Enumerate(std::string(1100, 'e').c_str(), list, false, 0));

    // The recursive flag is passed through to the handler. Once the file is gone, a second delete
    // of it fails.
    EXPECT_TRUE(fileSystem->Delete("enum:/other", true));
    EXPECT_TRUE(handler.lastDeleteRecursive);
    EXPECT_EQ(0u, handler.files.count("enum:/other"));
    EXPECT_FALSE(fileSystem->Delete("enum:/other", false));

    EXPECT_TRUE(fileSystem->Unmount(&handler));
}

// The new folder is copied into a buffer of kDataFolderCapacity bytes. A 1500-character folder is
// cut to capacity minus one characters, leaving room for the terminator. Null sets the folder to
// empty.
TEST(FileSystem, DataFolderReturnsThePreviousValueAndIsCutToItsBuffer)
{
    const core::string original = FileSystem::SetDataFolder("/first");
    EXPECT_EQ("/first", FileSystem::SetDataFolder("/second"));
    EXPECT_EQ("/second", FileSystem::GetDataFolder());
    FileSystem::SetDataFolder(std::string(1500, 'd').c_str());
    EXPECT_EQ(size_t(FileSystem::kDataFolderCapacity - 1), FileSystem::GetDataFolder().size());
    FileSystem::SetDataFolder(nullptr);
    EXPECT_EQ("", FileSystem::GetDataFolder());
    FileSystem::SetDataFolder(original.c_str());
}

// Builds a test handler named Archive with kMemFile. The FileSystem that installs it owns it
// afterwards, as the destroyedFlag check in the archive test shows.
FileSystemHandler* FileSystemTestsCreateArchive(const char* mountPath)
{
    return MIRUX_NEW(FileSystemTestHandler, kMemFile)(mountPath, "Archive");
}

// Counts factory calls so a test can check that a second install reuses the archive instead of
// building another.
int s_FileSystemTestsFactoryCalls = 0;

FileSystemHandler* FileSystemTestsCountingFactory(const char* mountPath)
{
    s_FileSystemTestsFactoryCalls++;
    return FileSystemTestsCreateArchive(mountPath);
}

// Installing puts a Chain at the root in place of the local handler, so /data paths go to the
// chain, while GetLocalHandler still returns the old root. A second install returns the same
// archive without calling the factory. Leaving the inner scope destroys the FileSystem, and the
// archive with it.
TEST(FileSystem, ArchiveInstallPutsAChainOfLocalAndArchiveAtTheRootOnce)
{
    bool archiveDestroyed = false;
    {
        FileSystem fileSystem;
        FileSystemHandler* local = fileSystem.GetRootHandler();
        s_FileSystemTestsFactoryCalls = 0;
        FileSystemHandler* archive = fileSystem.InstallArchiveHandler("/data", FileSystemTestsCountingFactory);
        ASSERT_NE(nullptr, archive);
        // The flag is set after the factory runs, because the factory signature only takes the
        // mount path.
        static_cast<FileSystemTestHandler*>(archive)->destroyedFlag = &archiveDestroyed;
        EXPECT_EQ(archive, fileSystem.GetArchiveHandler());
        EXPECT_STREQ("Chain", fileSystem.GetRootHandler()->Name());
        EXPECT_EQ(fileSystem.GetRootHandler(), fileSystem.FindHandler("/data/level0"));
        EXPECT_EQ(local, static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));

        EXPECT_EQ(archive, fileSystem.InstallArchiveHandler("/data", FileSystemTestsCountingFactory));
        EXPECT_EQ(1, s_FileSystemTestsFactoryCalls);
    }
    EXPECT_TRUE(archiveDestroyed);
}

// When the factory returns null, the install returns null, the local handler stays the root and no
// archive is recorded.
TEST(FileSystem, ArchiveInstallWhoseFactoryFailsKeepsTheLocalRoot)
{
    FileSystem fileSystem;
    FileSystemHandler* local = fileSystem.GetRootHandler();
    EXPECT_EQ(nullptr, fileSystem.InstallArchiveHandler("/data", [](const char*) -> FileSystemHandler* { return nullptr; }));
    EXPECT_EQ(local, fileSystem.GetRootHandler());
    EXPECT_EQ(nullptr, fileSystem.GetArchiveHandler());
}

// The chain is mounted, so entries of its paths attach to it like those of the root chain.
class HandlerChainTest : public ::testing::Test
{
protected:
    // local is added before archive, so archive is the last-added child, which the chain tries
    // first for opens and for changes.
    HandlerChainTest() : local("chain:", "Local"), archive("chain:", "Archive")
    {
        chain.Add(&local);
        chain.Add(&archive);
    }
    void SetUp() override { ASSERT_TRUE(GetFileSystem()->Mount(&chain)); }
    // The chain is a fixture member, so TearDown unmounts it to keep the shared file system from
    // holding it after the fixture is destroyed.
    void TearDown() override { GetFileSystem()->Unmount(&chain); }

    FileSystemTestHandler local;
    FileSystemTestHandler archive;
    // Declared after its two children, so by C++ member order it is built after them and destroyed
    // before them.
    HandlerChain chain;
};

// Each entry attaches to the chain itself. Opening asks the chain's children in turn, and
// afterwards the accessor's entry records the child that actually opened the file.
TEST_F(HandlerChainTest, OpensFromTheLastAddedChildThatHasTheFile)
{
    local.files["chain:/both"] = "local";
    archive.files["chain:/both"] = "archive";
    local.files["chain:/loose"] = "loose";

    // The open counts add up across the loop because both cases share one fixture. chain:/both
    // opens at the archive on its first call. chain:/loose fails at the archive, bringing it to 2
    // calls, then opens at local, which has 1 call.
    const struct
    {
        const char* path;
        const char* contents;
        FileSystemHandler* opener;
        int archiveOpens;
        int localOpens;
    } cases[] = {
        { "chain:/both", "archive", &archive, 1, 0 },
        { "chain:/loose", "loose", &local, 2, 1 },
    };
    for (const auto& c : cases)
    {
        FileEntryData entry(c.path);
        EXPECT_EQ(&chain, entry.GetHandler());
        EXPECT_EQ(&chain, entry.GetAccessorHandler());

        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFilePermissionRead)) << c.path;
        EXPECT_EQ(c.opener, accessor.GetEntry().GetAccessorHandler()) << c.path;
        char buffer[16] = {};
        uint64_t read = 0;
        EXPECT_TRUE(accessor.Read(sizeof(buffer), buffer, read));
        EXPECT_EQ(std::string(c.contents), std::string(buffer, size_t(read)));
        EXPECT_EQ(c.archiveOpens, archive.openCalls);
        EXPECT_EQ(c.localOpens, local.openCalls);
    }

    // A path that no child holds makes OpenPath fail.
    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath("chain:/missing", kFilePermissionRead));
}

// Queries go to a child that has the path. chain:/shared reports 8 bytes, the length of the
// archive's copy rather than local's 5. chain:/file exists only in local. A path no child knows
// reports not existing, size 0 and a default DateTime.
TEST_F(HandlerChainTest, ExistenceQueriesAskTheChildThatHasThePath)
{
    archive.directories.insert("chain:/dir");
    archive.files["chain:/shared"] = "archive!";
    local.files["chain:/shared"] = "local";
    local.files["chain:/file"] = "12345678";

    FileEntryData dir("chain:/dir");
    FileEntryData shared("chain:/shared");
    FileEntryData file("chain:/file");
    FileEntryData missing("chain:/missing");
    EXPECT_TRUE(dir.DirectoryExists());
    EXPECT_EQ(8u, shared.Size());
    EXPECT_EQ(8u, file.Size());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(0u, missing.Size());
    EXPECT_EQ(DateTime::FromUnixTime(1000), chain.GetModificationTime(file));
    EXPECT_EQ(DateTime(), chain.GetModificationTime(missing));
}

// Delete tries the archive first and stops once it succeeds, so local's copy of chain:/a survives.
// chain:/b is only in local, so the recursive delete falls through to it with the flag; once b is
// removed, every child fails. CreateFile is taken by the archive. When the archive refuses
// CreateDirectory, the chain moves on to local.
TEST_F(HandlerChainTest, ChangingOperationsStopAtTheFirstChildThatSucceeds)
{
    archive.files["chain:/a"] = "1";
    local.files["chain:/a"] = "2";
    local.files["chain:/b"] = "3";

    FileEntryData a("chain:/a");
    FileEntryData b("chain:/b");
    EXPECT_TRUE(a.Delete(false));
    EXPECT_EQ(1, archive.deleteCalls);
    EXPECT_EQ(0, local.deleteCalls);
    EXPECT_EQ(1u, local.files.count("chain:/a"));

    EXPECT_TRUE(chain.DeleteRecursive(b));
    EXPECT_EQ(1, local.deleteCalls);
    EXPECT_TRUE(local.lastDeleteRecursive);
    EXPECT_FALSE(chain.DeleteRecursive(b));

    FileEntryData created("chain:/new");
    EXPECT_TRUE(created.CreateFile());
    EXPECT_EQ(1u, archive.files.count("chain:/new"));
    EXPECT_EQ(0u, local.files.count("chain:/new"));

    archive.failCreateDirectory = true;
    FileEntryData directory("chain:/newdir");
    EXPECT_TRUE(directory.CreateDirectory());
    EXPECT_EQ(1u, local.directories.count("chain:/newdir"));
    EXPECT_EQ(0u, archive.directories.count("chain:/newdir"));
}

// The chain serves only chain: paths. Before the children claim absolute paths, ToAbsolutePath
// gives chain:x. Enumerate merges one entry from each child under chain:/dir into two, and returns
// false when no child has the directory.
TEST_F(HandlerChainTest, PathAnswersAndEnumerationCombineTheChildren)
{
    archive.files["chain:/dir/a"] = "1";
    local.files["chain:/dir/b"] = "2";

    EXPECT_STREQ("Chain", chain.Name());
    EXPECT_TRUE(chain.CanHandlePath("chain:/x"));
    EXPECT_FALSE(chain.CanHandlePath("other:/x"));
    EXPECT_EQ("chain:x", chain.ToAbsolutePath("x"));
    archive.claimsAbsolute = true;
    local.claimsAbsolute = true;
    // Both children now leave the path unchanged.
    EXPECT_EQ("chain:/x", chain.ToAbsolutePath("chain:/x"));
    EXPECT_TRUE(chain.IsAbsolutePath("chain:/x"));
    EXPECT_STREQ("x", chain.GetLastPathComponent("chain:/x"));

    core::string parent;
    EXPECT_TRUE(chain.GetParentDirectory("chain:/dir/a", parent));
    EXPECT_EQ("chain:/dir", parent);

    FileEntryData dir("chain:/dir");
    FileEntryInfoList list(kMemDynamicArray);
    EXPECT_TRUE(chain.Enumerate(dir, list, false, nullptr, 0));
    EXPECT_EQ(2u, list.size());
    FileEntryData empty("chain:/none");
    EXPECT_FALSE(chain.Enumerate(empty, list, false, nullptr, 0));
}

// Open files belong to the child that opened them, so calls on the chain with its own entry fail.
// Reads, writes, seeks, SetLength and TouchFile return false, Tell gives 0, Close succeeds with
// nothing to close, and the entry's error becomes kFileSystemErrorNotSupported.
TEST_F(HandlerChainTest, NeverHoldsAnOpenFileItself)
{
    FileEntryData entry("chain:/x");
    char buffer[4];
    uint64_t count = 0;
    EXPECT_FALSE(chain.Read(entry, 4, buffer, count));
    EXPECT_FALSE(chain.ReadAt(entry, 0, 4, buffer, count));
    EXPECT_FALSE(chain.Write(entry, 4, buffer, count));
    EXPECT_FALSE(chain.WriteAt(entry, 0, 4, buffer, count));
    EXPECT_FALSE(chain.Seek(entry, 0, kFileOriginBegin));
    EXPECT_EQ(0u, chain.Tell(entry));
    EXPECT_FALSE(chain.SetLength(entry, 0));
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_FALSE(chain.TouchFile(entry));
    EXPECT_FALSE(chain.IsReadOnly(entry));
    EXPECT_EQ(uint32_t(kFileSystemErrorNotSupported), entry.GetError());
}
}
