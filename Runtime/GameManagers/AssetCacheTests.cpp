/*
 * Exercises the on-disk asset cache through its manager: each test builds a cache tree under a
 * temporary folder with plain POSIX calls, starts an AssetCacheManager on it, and checks what is
 * left on disk. The tests cover the index, eviction, cleaning of the temporary folder, and the
 * per-entry info format. MakeEntry makes an entry folder with one data file and, optionally, an
 * info file stamped some days back. IndexOf waits for the active cache's index before reading it,
 * so any test that inspects entries goes through it or calls WaitForIndex first.
 */
#include "Runtime/GameManagers/AssetCache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GameManagers/AssetCacheEntryInfo.h"
#include "Runtime/GameManagers/AssetCacheManager.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
// Seconds in a day; MakeEntry subtracts daysAgo times this from the current time.
const int64_t kAssetCacheTestDay = 86400;

class AssetCacheTest : public TemporaryFolderTest
{
protected:
    AssetCacheTest() : TemporaryFolderTest("mirux-assetcache") {}

    std::string Root() const { return m_Root + "/MiruxCache"; }
    std::string Shared() const { return Root() + "/Shared"; }

    // Creates each prefix of the path in turn. An absolute path yields an empty first part, so the
    // first call is on "/", and mkdir failures on folders that already exist are ignored.
    void MakeFolder(const std::string& path) const
    {
        std::string partial;
        std::stringstream parts(path);
        std::string part;
        while (std::getline(parts, part, '/'))
        {
            partial += part + "/";
            mkdir(partial.c_str(), 0755);
        }
    }

    // Creates or truncates the file and fills it with `bytes` copies of 'x'; 0 gives an empty
    // file.
    void WriteFile(const std::string& path, size_t bytes) const
    {
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }

    // An entry folder with one data file of `bytes` and, unless daysAgo < 0,
    // an info written that many days ago.
    std::string MakeEntry(const std::string& name, size_t bytes, int64_t daysAgo) const
    {
        const std::string folder = Shared() + "/" + name;
        MakeFolder(folder);
        WriteFile(folder + "/data.bin", bytes);
        if (daysAgo >= 0)
        {
            EXPECT_TRUE(WriteCacheEntryInfo(core::string(folder.c_str()), { "data.bin" }, int64_t(time(nullptr)) - daysAgo * kAssetCacheTestDay));
        }
        return folder;
    }

    // lstat reports a symbolic link itself, so a link counts as present even when its target is
    // gone, and a removed link reads as gone even while its target stays.
    static bool Exists(const std::string& path)
    {
        struct stat status;
        return lstat(path.c_str(), &status) == 0;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The entries of the active cache once its index is read: path (from
    // the cache folder), size, whether it has a time.
    static std::vector<std::string> IndexOf(AssetCache& cache)
    {
        cache.WaitForIndex();
        std::vector<std::string> listed;
        for (const AssetCacheEntry& entry : cache.GetEntries())
        {
            const std::string path = entry.path.c_str();
            // Each line is the entry path with the cache folder and its separator cut off, then
            // the size, then " timed" when lastUseTime is nonzero; an untimed 30-byte entry named
            // noinfo reads "noinfo 30".
            listed.push_back(path.substr(cache.GetFolder().size() + 1) + " " + std::to_string(entry.size) + (entry.lastUseTime != 0 ? " timed" : ""));
        }
        return listed;
    }
};

TEST_F(AssetCacheTest, AFreshInstallIndexesNothingAndMakesFoldersOnRequest)
{
    // The active cache after Start is the one named Shared, with the largest int64 value as its
    // byte limit, and it has no folder on disk until an entry path is asked for with creation on.
    AssetCacheManager manager(core::string(Root().c_str()));
    manager.Start();
    AssetCache& cache = manager.GetActiveCache();
    EXPECT_EQ(core::string("Shared"), cache.GetName());
    EXPECT_EQ(9223372036854775807ull, cache.GetMaximumBytes());
    EXPECT_TRUE(IndexOf(cache).empty());
    EXPECT_TRUE(cache.IsIndexReady());
    EXPECT_FALSE(Exists(Shared())) << "the cache folder is made only on request";

    // Passing true creates the entry folder, and Shared above it; the call with false below only
    // composes the path.
    const core::string entry = cache.GetEntryPath("1234", true);
    EXPECT_EQ(core::string((Shared() + "/1234").c_str()), entry);
    EXPECT_TRUE(Exists(Shared() + "/1234"));
    EXPECT_EQ(core::string((Shared() + "/x").c_str()), cache.GetEntryPath("x", false));
    EXPECT_FALSE(Exists(Shared() + "/x"));
}

TEST_F(AssetCacheTest, TheIndexDeletesExpiredEntriesAndKeepsTheRestInTimeOrder)
{
    // Ages of 151 and 149 days sit on either side of the cache's expiry age, so only the first is
    // deleted while indexing; the test pins the limit no closer than that.
    const std::string expired = MakeEntry("expired", 10, 151);
    MakeEntry("recent", 20, 149);
    MakeEntry("noinfo", 30, -1);
    MakeEntry("outer/inner", 40, 1);
    // Neither a folder holding only an empty file nor a loose file directly under Shared gets
    // listed: the expected index has three entries.
    MakeFolder(Shared() + "/empty");
    WriteFile(Shared() + "/empty/nothing", 0);
    WriteFile(Shared() + "/loose.bin", 50);
    // A link to a folder outside: never indexed, never emptied.
    MakeFolder(m_Root + "/outside");
    WriteFile(m_Root + "/outside/keep.bin", 60);
    ASSERT_EQ(0, symlink((m_Root + "/outside").c_str(), (Shared() + "/link").c_str()));
    // An expired entry holding a link: the link goes, its target stays.
    ASSERT_EQ(0, symlink((m_Root + "/outside").c_str(), (expired + "/link").c_str()));

    AssetCacheManager manager(core::string(Root().c_str()));
    manager.Start();
    AssetCache& cache = manager.GetActiveCache();
    // Each size includes the entry's own "__info" file.
    const std::vector<std::string> index = IndexOf(cache);
    // Entries come oldest first: noinfo (no time, so 0), then recent (149 days back), then
    // outer/inner (1 day back), which shows a nested folder is indexed by its path below Shared.
    // Timed sizes are checked only by prefix because they include the info file.
    ASSERT_EQ(3u, index.size());
    EXPECT_EQ("noinfo 30", index[0]) << "no info: time 0, first in line";
    EXPECT_EQ(0u, index[1].find("recent ")) << index[1];
    EXPECT_EQ(0u, index[2].find("outer/inner ")) << index[2];
    EXPECT_FALSE(Exists(expired));
    EXPECT_TRUE(Exists(m_Root + "/outside/keep.bin"));
    EXPECT_TRUE(Exists(Shared() + "/link"));

    // The cache writes its own __info at the Shared root, split here with the same line splitter
    // used for entry infos.
    const std::vector<core::string> lines = SplitCacheInfoLines(ReadText(Shared() + "/__info").c_str(), ReadText(Shared() + "/__info").size());
    ASSERT_EQ(3u, lines.size());
    // The 60-second tolerance covers the time between Start and this check.
    EXPECT_NEAR(double(time(nullptr) + AssetCache::kExpirationDelay), double(ParseCacheInfoNumber(lines[0])), 60.0);
    EXPECT_EQ(core::string("1"), lines[1]);
    EXPECT_EQ(core::string("0"), lines[2]) << "the oldest entry has no time";
}

TEST_F(AssetCacheTest, FreeSpaceEvictsTheOldestEntryFoldersNotInUse)
{
    // The limit is 1000 bytes, and entries are registered by hand with AddEntry sizes
    // (100+100+100+300+300 = 900), not their real file sizes.
    MakeFolder(Shared());
    AssetCacheManager manager(core::string(Root().c_str()));
    AssetCache& cache = manager.AddCache("Shared", 1000);
    cache.WaitForIndex();
    const std::string first = MakeEntry("first", 1, 2), second = MakeEntry("second", 1, 2), busy = MakeEntry("busy", 1, 3);
    const std::string noInfo = MakeEntry("noinfo", 1, -1);
    WriteFile(Shared() + "/single.bin", 1);
    const int64_t tie = int64_t(time(nullptr)) - kAssetCacheTestDay;
    cache.AddEntry(core::string(noInfo.c_str()), 100);
    cache.AddEntry(core::string((Shared() + "/single.bin").c_str()), 100);
    cache.AddEntry(core::string(busy.c_str()), 100);
    cache.AddEntry(core::string(first.c_str()), 300);
    cache.AddEntry(core::string(second.c_str()), 300);
    // first and second get the same time, one day back. Touching a path the cache does not hold
    // adds nothing, so five entries remain.
    cache.TouchEntry(core::string(first.c_str()), tie);
    cache.TouchEntry(core::string(second.c_str()), tie);
    cache.TouchEntry(core::string((Shared() + "/unknown").c_str()), 5);
    EXPECT_EQ(900u, cache.GetBytesUsed());

    // Someone holds a file of "busy" locked.
    const int held = open((busy + "/data.bin").c_str(), O_RDONLY);
    // An exclusive non-blocking flock on a file inside busy makes FreeSpace treat that folder as
    // in use while the lock is held.
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));

    // 900 used plus 100 asked is 1000, exactly the limit, so nothing goes. Asking 101 needs 1001,
    // and evicting noinfo (100) brings use to 800.
    EXPECT_TRUE(cache.FreeSpace(100)) << "exactly the room left";
    EXPECT_EQ(5u, cache.GetEntries().size());
    EXPECT_TRUE(cache.FreeSpace(101));
    EXPECT_FALSE(Exists(noInfo)) << "never used: the first to go";
    EXPECT_TRUE(Exists(first));
    EXPECT_EQ(800u, cache.GetBytesUsed());

    // 800 + 201 = 1001: busy is locked and single.bin is a lone file, so first (300) goes, leaving
    // 500, which is enough. second, tied with first but added after it, stays.
    EXPECT_TRUE(cache.FreeSpace(201));
    EXPECT_TRUE(Exists(busy)) << "in use: skipped";
    EXPECT_FALSE(Exists(first)) << "equal times go in the order they came";
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(500u, cache.GetBytesUsed());

    // 500 + 900 needs 400 freed: second goes (200 left), but the locked busy and the lone file
    // keep 200 + 900 over the limit, so this is false after a partial eviction.
    EXPECT_FALSE(cache.FreeSpace(900)) << "single files and folders in use stay";
    EXPECT_TRUE(Exists(Shared() + "/single.bin"));
    EXPECT_TRUE(Exists(busy));
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(200u, cache.GetBytesUsed());

    flock(held, LOCK_UN);
    close(held);
    // With the lock released, busy (100) can go: 100 + 900 = 1000.
    EXPECT_TRUE(cache.FreeSpace(900));
    EXPECT_FALSE(Exists(busy));
}

TEST_F(AssetCacheTest, StartCleansTheTemporaryFolderButKeepsLockedWork)
{
    // Start keeps only subfolders of Temp whose __lock file is held by flock; plain folders, loose
    // files, unheld locks and links are removed.
    const std::string temp = Root() + "/Temp";
    MakeFolder(temp + "/locked");
    MakeFolder(temp + "/unlocked");
    MakeFolder(temp + "/plain/deep");
    MakeFolder(m_Root + "/outside");
    WriteFile(temp + "/locked/__lock", 0);
    WriteFile(temp + "/unlocked/__lock", 0);
    WriteFile(temp + "/plain/deep/file", 3);
    WriteFile(temp + "/loose", 3);
    WriteFile(m_Root + "/outside/keep.bin", 3);
    ASSERT_EQ(0, symlink((m_Root + "/outside").c_str(), (temp + "/link").c_str()));
    const int held = open((temp + "/locked/__lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));

    AssetCacheManager manager(core::string(Root().c_str()));
    manager.Start();
    EXPECT_TRUE(Exists(temp + "/locked/__lock"));
    // The link itself is removed, and keep.bin in the folder it points to stays.
    for (const char* gone : { "/unlocked", "/plain", "/loose", "/link" })
        EXPECT_FALSE(Exists(temp + gone)) << gone;
    EXPECT_TRUE(Exists(m_Root + "/outside/keep.bin")) << "a link is removed, not followed";

    flock(held, LOCK_UN);
    close(held);
    // Once the lock is released, a second cleaning removes the folder that was skipped.
    manager.CleanTemporaryFolder();
    EXPECT_FALSE(Exists(temp + "/locked"));
}

TEST_F(AssetCacheTest, EntryInfoIsFiveLinesAndReadsBackWholeTimes)
{
    MakeFolder(Shared() + "/entry");
    const core::string folder((Shared() + "/entry").c_str());
    ASSERT_TRUE(WriteCacheEntryInfo(folder, { "a.cache", "b.cache" }, 1700000000));
    // The layout is "-1", the time, the item count, then one line per item, each ending in a
    // newline.
    EXPECT_EQ("-1\n1700000000\n2\na.cache\nb.cache\n", ReadText(Shared() + "/entry/__info"));
    AssetCacheEntryInfo info = ReadCacheEntryInfo(folder);
    EXPECT_EQ(1700000000, info.lastUseTime);
    ASSERT_TRUE(info.itemsUsable);
    EXPECT_EQ((std::vector<core::string>{ "a.cache", "b.cache" }), info.items);

    // Past 2038 the time stays whole instead of wrapping negative.
    ASSERT_TRUE(WriteCacheEntryInfo(folder, {}, 4102444800));
    EXPECT_EQ("-1\n4102444800\n0\n", ReadText(Shared() + "/entry/__info"));
    info = ReadCacheEntryInfo(folder);
    EXPECT_EQ(4102444800, info.lastUseTime);
    EXPECT_TRUE(info.itemsUsable) << "an empty list reads back as one";
    // Writing into a folder that does not exist fails, and reading one gives time 0.
    EXPECT_FALSE(WriteCacheEntryInfo(core::string((Shared() + "/missing").c_str()), {}, 1));
    EXPECT_EQ(0, ReadCacheEntryInfo(core::string((Shared() + "/missing").c_str())).lastUseTime);
}

TEST(AssetCacheEntryInfo, DamagedInfoGivesNoTimeOrNoUsableList)
{
    // Each row holds the info text, the expected time, whether the item list is usable and the
    // item count. The first line must be a negative number: -7 passes, while 5 or abc reject
    // everything. A non-numeric time gives 0 but keeps an empty list usable. A count that
    // disagrees with the items, is negative or overflows keeps the time but makes the list
    // unusable. Blank lines are skipped, and an overflowing time clamps to the largest int64.
    const struct
    {
        const char* text;
        int64_t time;
        bool usable;
        size_t items;
    } cases[] = {
        { "", 0, false, 0 },
        { "\n\n\n", 0, false, 0 },
        { "5\n1700000000\n0\n", 0, false, 0 },
        { "abc\n1700000000\n0\n", 0, false, 0 },
        { "-7\n1700000000\n1\nx\n", 1700000000, true, 1 },
        { "-1\n", 0, false, 0 },
        { "-1\n1700000000", 1700000000, false, 0 },
        { "-1\nsoon\n0\n", 0, true, 0 },
        { "-1\n1700000000\n3\na\nb\n", 1700000000, false, 0 },
        { "-1\n1700000000\n-2\na\n", 1700000000, false, 0 },
        { "-1\n1700000000\n99999999999999999999\na\n", 1700000000, false, 0 },
        { "-1\n\n\n1700000000\n\n1\n\na\n", 1700000000, true, 1 },
        { "-1\n99999999999999999999\n0\n", 9223372036854775807, true, 0 },
    };
    for (const auto& c : cases)
    {
        const AssetCacheEntryInfo info = ParseCacheEntryInfo(c.text, strlen(c.text));
        EXPECT_EQ(c.time, info.lastUseTime) << c.text;
        EXPECT_EQ(c.usable, info.itemsUsable) << c.text;
        EXPECT_EQ(c.items, info.items.size()) << c.text;
    }
}

TEST(AssetCachePaths, TheRootLiesInTheLibraryFolder)
{
    // The root ends in /Library/MiruxCache; an empty cache name gives the root itself and a named
    // cache a subfolder. EnsureCacheDirectory returns an empty string when the folder cannot be
    // made, as under /proc here.
    const core::string root = GetCacheRootPath();
    ASSERT_FALSE(root.empty());
    const std::string text = root.c_str();
    const std::string tail = "/Library/MiruxCache";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    EXPECT_EQ(root, GetCachePath("", false));
    EXPECT_EQ(core::string((text + "/Shared").c_str()), GetCachePath("Shared", false));
    EXPECT_EQ(core::string(), EnsureCacheDirectory("/proc/no-such-folder/here"));
}
}
