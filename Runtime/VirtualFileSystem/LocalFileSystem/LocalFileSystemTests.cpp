/*
 * Exercises LocalFileSystemPosix inside a per-test temporary folder. Each test builds files,
 * directories, links and pipes with raw POSIX calls through the fixture helpers, drives the
 * handler, and checks the results with separate stdio and stat calls. Most tests use the local
 * handler the file system installed; a fresh LocalFileSystemPosix is used where per-handler state
 * matters. LockingChild forks a process that holds an flock, so refusal of a lock held by another
 * process can be checked. The fixture saves and restores HOME around every test, because several
 * tests rewrite it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

namespace
{
// A child process that holds an exclusive flock on a file until released.
class LockingChild
{
public:
    // Two pipes connect parent and child: through ready the child reports one byte, 'L' when
    // locked or 'F' when not, and through m_Release the parent ends the child. The constructor
    // blocks until that report arrives, so once it returns, a true Locked() means the lock is
    // already held.
    explicit LockingChild(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_Release) != 0)
            return;
        // A failed fork (-1) takes the parent path: with ready[1] closed, the read sees end of
        // file, so m_Locked stays false, and Release returns at once because m_Child is not
        // positive.
        m_Child = fork();
        if (m_Child == 0)
        {
            // The child closes its copy of the release write end, so the read below sees end of
            // file if the parent dies; otherwise its own copy would keep that pipe open forever.
            close(ready[0]);
            close(m_Release[1]);
            const int descriptor = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            // flock without LOCK_NB waits until the lock is granted. The descriptor stays open on
            // purpose, so the lock lasts until the child exits.
            const char state = descriptor >= 0 && flock(descriptor, LOCK_EX) == 0 ? 'L' : 'F';
            if (write(ready[1], &state, 1) != 1)
                _exit(1);
            char released;
            // Returns when the parent writes or goes away.
            const ssize_t ignored = read(m_Release[0], &released, 1);
            (void)ignored;
            // _exit skips the atexit handlers and stdio flushing that the forked copy of the test
            // process would otherwise run.
            _exit(0);
        }
        // Closing the parent's write end lets the read below return 0 instead of hanging if the
        // child dies before it reports.
        close(ready[1]);
        close(m_Release[0]);
        char state = 0;
        m_Locked = read(ready[0], &state, 1) == 1 && state == 'L';
        close(ready[0]);
    }

    ~LockingChild() { Release(); }

    bool Locked() const { return m_Locked; }

    // Writing a byte and closing the write end wakes the child. waitpid then reaps it, and the
    // child's exit closes its descriptor, which drops the lock. Setting m_Child to -1 makes the
    // destructor's second call do nothing after an explicit Release.
    void Release()
    {
        if (m_Child <= 0)
            return;
        const char go = 'x';
        const ssize_t ignored = write(m_Release[1], &go, 1);
        (void)ignored;
        close(m_Release[1]);
        int status = 0;
        waitpid(m_Child, &status, 0);
        m_Child = -1;
    }

private:
    // Stays -1 when the pipes or the fork fail.
    pid_t m_Child = -1;
    // Index 0 is read by the child and index 1 is written by the parent.
    int m_Release[2] = { -1, -1 };
    bool m_Locked = false;
};

class LocalFileSystemTest : public TemporaryFolderTest
{
protected:
    LocalFileSystemTest() : TemporaryFolderTest("mirux-local") {}

    // Keeps "unset" apart from "set but empty", so TearDown can restore HOME exactly. m_Local is
    // the process-wide local handler, not a fresh one.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        const char* home = getenv("HOME");
        m_HadHome = home != nullptr;
        m_SavedHome = home != nullptr ? home : "";
        m_Local = GetFileSystem()->GetLocalHandler();
    }

    void TearDown() override
    {
        if (m_HadHome)
            setenv("HOME", m_SavedHome.c_str(), 1);
        else
            unsetenv("HOME");
        // Modes changed by a test must not keep the clean-up out.
        chmod(m_Root.c_str(), 0700);
        TemporaryFolderTest::TearDown();
    }

    std::string PathOf(const std::string& relative) const { return m_Root + "/" + relative; }

    // "wb" truncates an existing file. An ASSERT inside a void helper only leaves the helper, not
    // the calling test.
    void MakeFile(const std::string& relative, const std::string& bytes = std::string())
    {
        FILE* stream = fopen(PathOf(relative).c_str(), "wb");
        ASSERT_NE(stream, nullptr) << relative;
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), stream);
        fclose(stream);
    }

    void MakeDirectory(const std::string& relative) { ASSERT_EQ(0, mkdir(PathOf(relative).c_str(), 0755)) << relative; }

    // The target is stored as written, so a relative target such as ".." resolves against the
    // link's own folder.
    void MakeLink(const std::string& target, const std::string& relative)
    {
        ASSERT_EQ(0, symlink(target.c_str(), PathOf(relative).c_str())) << relative;
    }

    // "<missing>" cannot be mistaken for an empty file, so a comparison against "" still fails
    // when the file is absent.
    std::string Contents(const std::string& relative) const
    {
        FILE* stream = fopen(PathOf(relative).c_str(), "rb");
        if (stream == nullptr)
            return "<missing>";
        std::string bytes;
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), stream)) > 0)
            bytes.append(buffer, count);
        fclose(stream);
        return bytes;
    }

    // lstat counts the link itself: a dangling link exists, and a deleted link is gone whatever
    // its target.
    bool PathExists(const std::string& relative) const
    {
        struct stat status;
        return lstat(PathOf(relative).c_str(), &status) == 0;
    }

    // stat follows links, so for a link this returns the target's bits. The 07777 mask drops the
    // file type, and a missing path gives 0.
    mode_t ModeOf(const std::string& relative) const
    {
        struct stat status;
        return stat(PathOf(relative).c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    // The names directly below (or, recursive, anywhere below) a folder, sorted,
    // relative to the test root.
    std::vector<std::string> ListNames(const std::string& relative, bool recursive, uint32_t filter)
    {
        FileEntryData entry(PathOf(relative).c_str());
        FileEntryInfoList list(kMemDynamicArray);
        EXPECT_TRUE(m_Local->Enumerate(entry, list, recursive, nullptr, filter));
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); i++)
            names.push_back(std::string(list[i].path).substr(m_Root.size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    }

    bool m_HadHome = false;
    std::string m_SavedHome;
    LocalFileSystemHandler* m_Local = nullptr;
};
}

TEST_F(LocalFileSystemTest, OpenModes)
{
    FileEntryData missing(PathOf("missing.bin").c_str());
    EXPECT_FALSE(m_Local->Open(missing, kFilePermissionRead, 0));
    EXPECT_EQ(uint32_t(kFileSystemErrorNotFound), missing.GetError());

    // Read-and-write creates a missing file.
    FileEntryData created(PathOf("created.bin").c_str());
    ASSERT_TRUE(m_Local->Open(created, kFilePermissionReadWrite, 0));
    EXPECT_EQ(uint32_t(kFileSystemErrorNone), created.GetError());
    EXPECT_TRUE(m_Local->Close(created));
    EXPECT_TRUE(PathExists("created.bin"));

    MakeFile("text.txt", "abc");
    FileEntryData text(PathOf("text.txt").c_str());
    uint64_t count = 0;
    ASSERT_TRUE(m_Local->Open(text, kFilePermissionAppend, 0));
    EXPECT_TRUE(m_Local->Write(text, 2, "de", count));
    EXPECT_TRUE(m_Local->Close(text));
    EXPECT_EQ("abcde", Contents("text.txt"));

    // "wb" truncates, so even an open followed straight by a close empties the file.
    ASSERT_TRUE(m_Local->Open(text, kFilePermissionWrite, 0));
    EXPECT_TRUE(m_Local->Close(text));
    EXPECT_EQ("", Contents("text.txt"));
    // A mode value the handler has no stdio mode for is refused.
    EXPECT_FALSE(m_Local->Open(text, FilePermission(9), 0));
}

TEST_F(LocalFileSystemTest, ReadsWritesAndSeeks)
{
    MakeFile("data.bin", "0123456789");
    FileEntryData entry(PathOf("data.bin").c_str());
    ASSERT_TRUE(m_Local->Open(entry, kFilePermissionReadWrite, 0));

    char bytes[16] = {};
    uint64_t count = 0;
    // Only 3 of the 10 requested bytes remain after offset 7. That still counts as success, and
    // the position is left at the end.
    EXPECT_TRUE(m_Local->ReadAt(entry, 7, 10, bytes, count));
    EXPECT_EQ("789", std::string(bytes, size_t(count)));
    // At the end: false, but no error.
    EXPECT_FALSE(m_Local->Read(entry, 4, bytes, count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(uint32_t(kFileSystemErrorNone), entry.GetError());

    // Writing "ab" at offset 2 leaves the position at 4 and turns "0123456789" into "01ab456789".
    EXPECT_TRUE(m_Local->WriteAt(entry, 2, 2, "ab", count));
    EXPECT_EQ(4u, m_Local->Tell(entry));
    const struct
    {
        int64_t offset;
        FileOrigin origin;
        uint64_t position;
    } seeks[] = {
        { 3, kFileOriginBegin, 3 }, { 2, kFileOriginCurrent, 5 }, { -1, kFileOriginEnd, 9 }, { 6, FileOrigin(0), 6 },
    };
    for (const auto& s : seeks)
    {
        EXPECT_TRUE(m_Local->Seek(entry, s.offset, s.origin));
        EXPECT_EQ(s.position, m_Local->Tell(entry));
    }
    // A negative absolute position fails and leaves the position at 6, which the "67" read below
    // confirms.
    EXPECT_FALSE(m_Local->Seek(entry, -100, kFileOriginBegin));
    EXPECT_TRUE(m_Local->Read(entry, 2, bytes, count));
    EXPECT_EQ("67", std::string(bytes, size_t(count)));
    // An offset beyond what the system can seek to fails cleanly.
    EXPECT_FALSE(m_Local->ReadAt(entry, UINT64_MAX, 1, bytes, count));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(m_Local->Close(entry));
    EXPECT_EQ("01ab456789", Contents("data.bin"));

    // Without a stream every operation fails quietly; Close succeeds.
    EXPECT_FALSE(m_Local->Read(entry, 1, bytes, count));
    EXPECT_FALSE(m_Local->Write(entry, 1, "x", count));
    EXPECT_FALSE(m_Local->Seek(entry, 0, kFileOriginBegin));
    EXPECT_EQ(0u, m_Local->Tell(entry));
    EXPECT_TRUE(m_Local->Close(entry));
}

TEST_F(LocalFileSystemTest, AccessDeniedIsReported)
{
    // The superuser opens files regardless of mode bits, so the denial could not be observed.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    MakeFile("secret", "x");
    chmod(PathOf("secret").c_str(), 0);
    FileEntryData entry(PathOf("secret").c_str());
    EXPECT_FALSE(m_Local->Open(entry, kFilePermissionRead, 0));
    EXPECT_EQ(uint32_t(kFileSystemErrorAccessDenied), entry.GetError());
}

TEST_F(LocalFileSystemTest, LengthAndSize)
{
    FileEntryData entry(PathOf("sized.bin").c_str());
    // Size of a missing file is 0, and SetLength does not create the file.
    EXPECT_EQ(0u, m_Local->Size(entry));
    EXPECT_FALSE(m_Local->SetLength(entry, 10));
    MakeFile("sized.bin", "abcdef");
    EXPECT_TRUE(m_Local->SetLength(entry, 3));
    EXPECT_EQ("abc", Contents("sized.bin"));
    // Growing from 3 to 5 bytes pads with zero bytes.
    EXPECT_TRUE(m_Local->SetLength(entry, 5));
    EXPECT_EQ(std::string("abc\0\0", 5), Contents("sized.bin"));
    EXPECT_FALSE(m_Local->SetLength(entry, UINT64_MAX));

    // Bytes still buffered in an open stream count, and a cut keeps them out.
    ASSERT_TRUE(m_Local->Open(entry, kFilePermissionWrite, 0));
    uint64_t count = 0;
    ASSERT_TRUE(m_Local->Write(entry, 10, "0123456789", count));
    EXPECT_EQ(10u, m_Local->Size(entry));
    // The cut happens while the 10 bytes may still sit in the stream's buffer. The final "0123"
    // shows that closing did not write them back past the new length.
    EXPECT_TRUE(m_Local->SetLength(entry, 4));
    EXPECT_TRUE(m_Local->Close(entry));
    EXPECT_EQ("0123", Contents("sized.bin"));
}

TEST_F(LocalFileSystemTest, PathComponents)
{
    const struct
    {
        const char* path;
        bool hasParent;
        const char* parent;
    } parents[] = {
        { "a", false, "" }, { "/a/b//", true, "/a" }, { "/a", true, "" }, { "a\\b\\c", true, "a/b" }, { "/", false, "" }, { "", false, "" },
    };
    for (const auto& p : parents)
    {
        SCOPED_TRACE(p.path);
        core::string parent("unchanged");
        EXPECT_EQ(p.hasParent, m_Local->GetParentDirectory(p.path, parent));
        EXPECT_EQ(core::string(p.hasParent ? p.parent : "unchanged"), parent);
    }

    const struct
    {
        const char* path;
        const char* last;
    } lasts[] = { { "a\\b", "b" }, { "name", "name" }, { "/x/y", "y" }, { "a/b\\c", "b\\c" }, { "dir/", "" } };
    for (const auto& l : lasts)
        EXPECT_STREQ(l.last, m_Local->GetLastPathComponent(l.path)) << l.path;
}

TEST_F(LocalFileSystemTest, TildeExpandsThroughHomeThenThePasswordDatabase)
{
    // A fresh handler is used so that its home lookup happens under this HOME.
    setenv("HOME", "/home/tester", 1);
    LocalFileSystemPosix withHome;
    EXPECT_EQ(core::string("/home/tester/x"), withHome.ToAbsolutePath("~/x"));
    EXPECT_EQ(core::string("/home/tester"), withHome.ToAbsolutePath("~"));
    // Looked up once per handler.
    setenv("HOME", "/elsewhere", 1);
    EXPECT_EQ(core::string("/home/tester/x"), withHome.ToAbsolutePath("~/x"));

    // With HOME unset, a new handler falls back to the password database entry of the real user;
    // withHome would still answer from its cached lookup.
    unsetenv("HOME");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    LocalFileSystemPosix withoutHome;
    EXPECT_EQ(core::string(user->pw_dir) + "/save", withoutHome.ToAbsolutePath("~/save"));
}

TEST_F(LocalFileSystemTest, RelativePathsResolveAgainstTheDataFolder)
{
    // SetDataFolder returns the previous folder, which is put back at the end so later tests
    // resolve relative paths as before.
    const core::string previous = FileSystem::SetDataFolder("/game/Data");
    EXPECT_EQ(core::string("/game/Data/level0"), m_Local->ToAbsolutePath("level0"));
    EXPECT_EQ(core::string("/abs/file"), m_Local->ToAbsolutePath("/abs/file"));
    EXPECT_TRUE(m_Local->IsAbsolutePath("/abs"));
    EXPECT_FALSE(m_Local->IsAbsolutePath("rel/abs"));
    EXPECT_FALSE(m_Local->IsAbsolutePath(nullptr));
    FileSystem::SetDataFolder(previous.c_str());
}

TEST_F(LocalFileSystemTest, DeleteNeverFollowsSymbolicLinks)
{
    MakeFile("target.txt", "kept");
    MakeLink(PathOf("target.txt"), "file-link");
    MakeDirectory("folder");
    MakeFile("folder/inside.txt", "kept too");
    MakeLink(PathOf("folder"), "folder-link");

    FileEntryData fileLink(PathOf("file-link").c_str());
    EXPECT_TRUE(m_Local->IsSymLink(fileLink));
    EXPECT_TRUE(m_Local->Delete(fileLink, false));
    EXPECT_FALSE(PathExists("file-link"));
    EXPECT_EQ("kept", Contents("target.txt"));

    FileEntryData folderLink(PathOf("folder-link").c_str());
    // IsDirectory follows the link, yet the recursive Delete removes only the link, and the
    // folder's file survives.
    EXPECT_TRUE(m_Local->IsDirectory(folderLink));
    EXPECT_TRUE(m_Local->Delete(folderLink, true));
    EXPECT_FALSE(PathExists("folder-link"));
    EXPECT_EQ("kept too", Contents("folder/inside.txt"));
}

TEST_F(LocalFileSystemTest, DeleteDirectories)
{
    MakeDirectory("tree");
    MakeDirectory("tree/a");
    MakeDirectory("tree/a/b");
    MakeFile("tree/a/b/file", "x");
    MakeFile("tree/.hidden", "x");
    // Both links in the tree point at "outside". The recursive delete removes them without
    // entering them, which is why outside/survivor must remain.
    MakeLink(PathOf("outside"), "tree/dangling");
    MakeDirectory("outside");
    MakeFile("outside/survivor", "x");
    MakeLink(PathOf("outside"), "tree/a/outside-link");

    FileEntryData tree(PathOf("tree").c_str());
    // A non-recursive delete of a non-empty directory fails and removes nothing.
    EXPECT_FALSE(m_Local->Delete(tree, false));
    EXPECT_TRUE(PathExists("tree/a/b/file"));
    EXPECT_TRUE(m_Local->Delete(tree, true));
    EXPECT_FALSE(PathExists("tree"));
    EXPECT_TRUE(PathExists("outside/survivor"));
    // The tree is already gone, so a second delete fails.
    EXPECT_FALSE(m_Local->Delete(tree, true));
}

TEST_F(LocalFileSystemTest, LockHeldByAnotherProcessIsRefused)
{
    MakeFile("locked.dat", "x");
    MakeDirectory("outer");
    MakeDirectory("outer/inner");
    MakeFile("outer/inner/deep.dat", "x");
    FileEntryData entry(PathOf("locked.dat").c_str());
    FileEntryData outer(PathOf("outer").c_str());
    {
        LockingChild child(PathOf("locked.dat"));
        ASSERT_TRUE(child.Locked());
        // The refused Lock opened the file itself, and closes it again: no stream is left on the
        // entry.
        EXPECT_FALSE(m_Local->Lock(entry, kFileLockExclusive));
        EXPECT_EQ(nullptr, entry.GetFileHandle());
        EXPECT_FALSE(m_Local->Lock(entry, kFileLockShared));
        EXPECT_TRUE(m_Local->IsLocked(entry));
        // Only a file directly in the test root is locked, so the directory search under outer
        // finds nothing yet.
        EXPECT_FALSE(m_Local->IsLocked(outer));

        LockingChild deepChild(PathOf("outer/inner/deep.dat"));
        ASSERT_TRUE(deepChild.Locked());
        // The search reaches two levels down to find deep.dat.
        EXPECT_TRUE(m_Local->IsLocked(outer));
    }
    // Leaving the scope destroys both children, deepChild first, which releases their locks.
    EXPECT_FALSE(m_Local->IsLocked(entry));
    EXPECT_FALSE(m_Local->IsLocked(outer));

    ASSERT_TRUE(m_Local->Lock(entry, kFileLockExclusive));
    EXPECT_NE(nullptr, entry.GetFileHandle());
    {
        // The lock is held against other open files of this process as well.
        FileEntryData other(PathOf("locked.dat").c_str());
        EXPECT_FALSE(m_Local->Lock(other, kFileLockShared));
    }
    // Unlock closes the stream it opened, and a second Unlock has nothing to release.
    EXPECT_TRUE(m_Local->Lock(entry, kFileLockUnlock));
    EXPECT_EQ(nullptr, entry.GetFileHandle());
    EXPECT_FALSE(m_Local->Lock(entry, kFileLockUnlock));
}

TEST_F(LocalFileSystemTest, LockCreatesAMissingFile)
{
    FileEntryData entry(PathOf("new.lock").c_str());
    ASSERT_TRUE(m_Local->Lock(entry, kFileLockShared));
    EXPECT_TRUE(PathExists("new.lock"));
    EXPECT_TRUE(m_Local->Lock(entry, kFileLockUnlock));
    FileEntryData impossible(PathOf("no/such/folder.lock").c_str());
    // The file cannot be created inside a missing folder, so there is nothing to lock.
    EXPECT_FALSE(m_Local->Lock(impossible, kFileLockExclusive));
}

TEST_F(LocalFileSystemTest, LinkLoopsEndEnumerationAndLockSearch)
{
    MakeDirectory("loop");
    MakeFile("loop/file", "x");
    MakeLink(PathOf("loop"), "loop/back");
    MakeLink("..", "loop/up");
    // "back" points at loop itself and "up" at the test root, whose only element is loop. Each
    // link is listed once. "up" is entered because the root is not an ancestor of this
    // enumeration, but "loop/up/loop" is not entered because it is the starting folder.
    EXPECT_EQ(std::vector<std::string>({ "loop/back", "loop/file", "loop/up", "loop/up/loop" }), ListNames("loop", true, 0));

    // A named pipe without a writer does not stall the search either.
    ASSERT_EQ(0, mkfifo(PathOf("loop/pipe").c_str(), 0644));
    FileEntryData loop(PathOf("loop").c_str());
    // The search must also pass the two looping links and still report no lock.
    EXPECT_FALSE(m_Local->IsLocked(loop));
}

TEST_F(LocalFileSystemTest, EnumerationFilters)
{
    MakeDirectory("dir");
    MakeFile("dir/file.txt");
    MakeFile("dir/.hidden");
    MakeDirectory("dir/CVS");
    MakeFile("dir/notes~");
    MakeFile("dir/save.TMP");
    MakeDirectory("dir/x.tmp");
    MakeDirectory("dir/.git");
    MakeDirectory("dir/sub");
    MakeFile("dir/sub/inner.txt");

    const std::vector<std::string> all = { "dir/.git", "dir/.hidden", "dir/CVS", "dir/file.txt", "dir/notes~", "dir/save.TMP", "dir/sub", "dir/x.tmp" };
    const struct
    {
        uint32_t filter;
        std::vector<std::string> dropped;
    } cases[] = {
        { 0, {} },
        { kEnumerateSkipHiddenFiles, { "dir/.hidden" } },
        { kEnumerateSkipHiddenDirectories, { "dir/.git" } },
        { kEnumerateSkipOtherFiles, { "dir/file.txt", "dir/notes~", "dir/save.TMP" } },
        { kEnumerateSkipOtherDirectories, { "dir/CVS", "dir/sub", "dir/x.tmp" } },
        { kEnumerateSkipVersionControlAndBackups, { "dir/.git", "dir/.hidden", "dir/CVS", "dir/notes~" } },
        { kEnumerateSkipTemporaryFiles, { "dir/save.TMP" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter);
        std::vector<std::string> expected;
        // Expected is the full sorted list minus this case's dropped names; it stays sorted
        // because all is sorted.
        for (const std::string& name : all)
        {
            if (std::find(c.dropped.begin(), c.dropped.end(), name) == c.dropped.end())
                expected.push_back(name);
        }
        EXPECT_EQ(expected, ListNames("dir", false, c.filter));
    }

    // Recursion enters only the directories that are kept.
    std::vector<std::string> recursive = ListNames("dir", true, 0);
    EXPECT_NE(recursive.end(), std::find(recursive.begin(), recursive.end(), "dir/sub/inner.txt"));
    // "sub" is filtered out, so it is never entered and inner.txt is absent.
    recursive = ListNames("dir", true, kEnumerateSkipOtherDirectories);
    EXPECT_EQ(recursive.end(), std::find(recursive.begin(), recursive.end(), "dir/sub/inner.txt"));

    FileEntryData missing(PathOf("missing").c_str());
    FileEntryInfoList list(kMemDynamicArray);
    // Enumerating a folder that does not exist fails.
    EXPECT_FALSE(m_Local->Enumerate(missing, list, false, nullptr, 0));
}

TEST_F(LocalFileSystemTest, EnumeratedElements)
{
    MakeDirectory("dir");
    MakeFile("dir/file", "x");
    MakeDirectory("dir/.folder");
    MakeLink(PathOf("dir/file"), "dir/link");
    MakeLink(PathOf("nowhere"), "dir/dangling");
    utimbuf times = { 1000000000, 1000000000 };
    ASSERT_EQ(0, utime(PathOf("dir/file").c_str(), &times));

    // A trailing '/' on the folder is not doubled.
    FileEntryData entry((PathOf("dir") + "/").c_str());
    FileEntryInfoList list(kMemDynamicArray);
    ASSERT_TRUE(m_Local->Enumerate(entry, list, false, nullptr, 0));
    // The four elements are file, .folder, link and dangling.
    ASSERT_EQ(4u, list.size());
    for (size_t i = 0; i < list.size(); i++)
    {
        const FileEntryInfo& info = list[i];
        const std::string name = std::string(info.path).substr(PathOf("dir/").size());
        SCOPED_TRACE(name);
        EXPECT_EQ(PathOf("dir/" + name), info.path);
        EXPECT_EQ(name == ".folder", info.isDirectory);
        EXPECT_EQ(name == ".folder", info.isHidden);
        // Followed status: a link to a file is not a link; a dangling one is.
        EXPECT_EQ(name == "dangling", info.isSymLink);
        if (name == "file" || name == "link")
        {
            // The expected tick count is the Unix time in seconds times 10,000,000 plus a fixed
            // offset. The link reports the same time as its target because its status is followed.
            EXPECT_EQ(1000000000LL * 10000000LL + 621355968000000000LL, info.modificationTime.GetTicks());
        }
    }
}

TEST_F(LocalFileSystemTest, MoveAcrossFolders)
{
    MakeDirectory("one");
    MakeDirectory("two");
    MakeFile("one/x", "moved");
    FileEntryData from(PathOf("one/x").c_str());
    FileEntryData to(PathOf("two/y").c_str());
    EXPECT_TRUE(m_Local->Move(from, to));
    EXPECT_EQ(uint32_t(kFileSystemErrorNone), from.GetError());
    EXPECT_EQ("moved", Contents("two/y"));
    EXPECT_FALSE(PathExists("one/x"));

    // The source is gone after the first move, so the second fails with NotFound stored in from.
    EXPECT_FALSE(m_Local->Move(from, to));
    EXPECT_EQ(uint32_t(kFileSystemErrorNotFound), from.GetError());

    // A move to another device is refused with its own code.
    struct stat here;
    struct stat shared;
    // The cross-device case runs only when /dev/shm exists and lies on another device than the
    // test root; otherwise it is silently skipped.
    if (stat(m_Root.c_str(), &here) == 0 && stat("/dev/shm", &shared) == 0 && here.st_dev != shared.st_dev)
    {
        char pattern[] = "/dev/shm/mirux-local-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
        {
            MakeFile("device.bin", "d");
            FileEntryData local(PathOf("device.bin").c_str());
            FileEntryData remote((std::string(pattern) + "/device.bin").c_str());
            EXPECT_FALSE(m_Local->Move(local, remote));
            EXPECT_EQ(uint32_t(kFileSystemErrorCrossDevice), local.GetError());
            rmdir(pattern);
        }
    }
}

TEST_F(LocalFileSystemTest, CopyFiles)
{
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); i++)
        large[i] = char(i * 31 + i / 65536);
    MakeFile("large.bin", large);
    FileEntryData from(PathOf("large.bin").c_str());
    FileEntryData to(PathOf("large-copy.bin").c_str());
    EXPECT_TRUE(m_Local->Copy(from, to));
    EXPECT_EQ(large, Contents("large-copy.bin"));

    MakeFile("empty.bin");
    MakeFile("full.bin", "old bytes");
    FileEntryData empty(PathOf("empty.bin").c_str());
    FileEntryData full(PathOf("full.bin").c_str());
    // Copying an empty file over a full one truncates the destination.
    EXPECT_TRUE(m_Local->Copy(empty, full));
    EXPECT_EQ("", Contents("full.bin"));

    FileEntryData missing(PathOf("missing.bin").c_str());
    FileEntryData nowhere(PathOf("no/such/dir.bin").c_str());
    EXPECT_FALSE(m_Local->Copy(missing, to));
    // One copy fails on a missing source and the other on a destination inside a missing folder.
    EXPECT_FALSE(m_Local->Copy(from, nowhere));
}

TEST_F(LocalFileSystemTest, EntryQueriesAndChanges)
{
    FileEntryData file(PathOf("file").c_str());
    EXPECT_FALSE(m_Local->Exists(file));
    EXPECT_TRUE(m_Local->CreateFile(file));
    // A second CreateFile fails because the file now exists.
    EXPECT_FALSE(m_Local->CreateFile(file));
    EXPECT_TRUE(m_Local->Exists(file));
    EXPECT_TRUE(m_Local->ExistsUnlessFlagged(file, false));
    // With the flag set, the existing file is reported as absent.
    EXPECT_FALSE(m_Local->ExistsUnlessFlagged(file, true));
    EXPECT_FALSE(m_Local->IsDirectory(file));
    EXPECT_TRUE(m_Local->SetFileFlags(file, 1, 1));
    EXPECT_FALSE(m_Local->HasFileFlag4(file));

    FileEntryData directory(PathOf("directory").c_str());
    EXPECT_TRUE(m_Local->CreateDirectory(directory));
    EXPECT_FALSE(m_Local->CreateDirectory(directory));
    EXPECT_TRUE(m_Local->IsDirectory(directory));

    chmod(PathOf("file").c_str(), 0664);
    EXPECT_FALSE(m_Local->IsReadOnly(file));
    // From 0664, read-only clears all three write bits, giving 0444. Making it writable again
    // restores only the owner's bit, giving 0644, not the original 0664.
    EXPECT_TRUE(m_Local->SetReadOnly(file, true));
    EXPECT_EQ(mode_t(0444), ModeOf("file"));
    EXPECT_TRUE(m_Local->IsReadOnly(file));
    EXPECT_TRUE(m_Local->SetReadOnly(file, false));
    EXPECT_EQ(mode_t(0644), ModeOf("file"));

    // Through a link the target's own mode is the starting point.
    MakeFile("private", "p");
    chmod(PathOf("private").c_str(), 0600);
    MakeLink(PathOf("private"), "private-link");
    FileEntryData link(PathOf("private-link").c_str());
    // The target's 0600 becomes 0400. The link's own mode bits are not the starting point.
    EXPECT_TRUE(m_Local->SetReadOnly(link, true));
    EXPECT_EQ(mode_t(0400), ModeOf("private"));
    FileEntryData missing(PathOf("missing").c_str());
    EXPECT_FALSE(m_Local->SetReadOnly(missing, true));

    utimbuf old = { 1000, 1000 };
    ASSERT_EQ(0, utime(PathOf("file").c_str(), &old));
    EXPECT_EQ(1000LL * 10000000LL + 621355968000000000LL, m_Local->GetModificationTime(file).GetTicks());
    EXPECT_TRUE(m_Local->TouchFile(file));
    // TouchFile sets the time to now, which is checked against a lower bound one minute back.
    EXPECT_GT(m_Local->GetModificationTime(file).GetTicks(), DateTime::FromUnixTime(time(nullptr) - 60).GetTicks());
    // A missing file reports 0 ticks, and TouchFile does not create it.
    EXPECT_EQ(0, m_Local->GetModificationTime(missing).GetTicks());
    EXPECT_FALSE(m_Local->TouchFile(missing));
}

TEST_F(LocalFileSystemTest, RealPathResolvesLinksAndDots)
{
    MakeDirectory("real");
    MakeFile("real/file", "x");
    MakeLink(PathOf("real"), "alias");
    char expected[PATH_MAX];
    // realpath itself supplies the expected path, since the test root may also lie under symbolic
    // links.
    ASSERT_NE(nullptr, realpath(PathOf("real/file").c_str(), expected));

    FileEntryData resolved;
    // "alias" is resolved to "real" before "..", so ".." leads to the test root and the path ends
    // at real/file.
    EXPECT_TRUE(m_Local->ResolveRealPath(PathOf("alias/../real/./file").c_str(), resolved));
    EXPECT_STREQ(expected, resolved.GetPath());
    EXPECT_FALSE(m_Local->ResolveRealPath(PathOf("alias/missing").c_str(), resolved));
}

TEST_F(LocalFileSystemTest, UserConfigFolderIsCreatedPrivate)
{
    setenv("HOME", m_Root.c_str(), 1);
    const std::string folder = m_Root + "/.config/Mirux";
    {
        ConsoleCapture console;
        // The first call creates .config/Mirux under this HOME and announces it once.
        EXPECT_EQ(core::string(folder.c_str()), m_Local->GetUserConfigPath());
        EXPECT_EQ("Creating user config folder: " + folder + "\n", console.Text());
    }
    EXPECT_EQ(mode_t(0700), ModeOf(".config/Mirux"));
    {
        ConsoleCapture console;
        // The persistent data folder is the user config folder here. Caches is created inside it
        // without a message, because the config folder already exists.
        EXPECT_EQ(core::string(folder.c_str()), m_Local->GetPersistentDataPath());
        EXPECT_EQ(core::string((folder + "/Caches").c_str()), m_Local->GetCachesFolderPath());
        EXPECT_EQ("", console.Text());
    }
    EXPECT_TRUE(PathExists(".config/Mirux/Caches"));

    unsetenv("HOME");
    // The shared handler rereads HOME on each call: unset and empty both give an empty path.
    EXPECT_EQ(core::string(), m_Local->GetUserConfigPath());
    setenv("HOME", "", 1);
    EXPECT_EQ(core::string(), m_Local->GetUserConfigPath());
}

TEST_F(LocalFileSystemTest, FreeSpace)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(m_Local->GetFreeSpace(m_Root.c_str(), bytes));
    EXPECT_GT(bytes, 0u);

    ConsoleCapture console;
    const std::string missing = PathOf("missing");
    EXPECT_FALSE(m_Local->GetFreeSpace(missing.c_str(), bytes));
    // The message carries the error number of the missing path and the path itself.
    EXPECT_EQ("statvfs failed with errno=2; path was " + missing + "\n", console.Text());
}

TEST_F(LocalFileSystemTest, ApplicationFolders)
{
    // The application path is static, so every handler sees what SetApplicationPath stores. It
    // must be empty at this point and is reset to "" at the end for later tests.
    LocalFileSystemPosix local;
    EXPECT_EQ(core::string(), local.GetApplicationPath());
    LocalFileSystemPosix::SetApplicationPath("/opt/game/Game");
    EXPECT_EQ(core::string("/opt/game/Game"), local.GetApplicationPath());
    EXPECT_EQ(core::string("/opt/game/Game"), local.GetApplicationRootPath());
    // From "/opt/game/Game": the contents folder is its parent "/opt/game", Data is joined onto
    // that, and Managed onto Data. The root path equals the application path.
    EXPECT_EQ(core::string("/opt/game"), local.GetApplicationContentsPath());
    EXPECT_EQ(core::string("/opt/game/Data"), local.GetDataFolderPath());
    EXPECT_EQ(core::string("/opt/game/Data/Managed"), local.GetManagedFolderPath());
    EXPECT_EQ(core::string(""), local.GetLastErrorText());
    LocalFileSystemPosix::SetApplicationPath("");
}
