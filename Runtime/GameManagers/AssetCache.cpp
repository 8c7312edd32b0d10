/*
 * Keeps one cache folder's index of entry folders, sorted by last-use time, with their total
 * bytes. StartIndexRead loads the expiration time from "__info", empties the index and starts a
 * thread running ReadIndex. ReadIndex walks the folder tree with CollectCacheCandidates into a
 * path-ordered map, then passes each folder to AddEntry, which either deletes it as expired or
 * inserts it by time. FreeSpace evicts from the oldest end. m_Entries and m_BytesUsed are shared
 * under m_Mutex, while m_IndexReady marks the walk as done and also tells a running walk to stop.
 */
#include "Runtime/GameManagers/AssetCache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>

#include "Runtime/GameManagers/AssetCacheEntryInfo.h"
#include "Runtime/GameManagers/AssetCacheManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Wall-clock seconds since 1970, kept 64-bit like every stored time.
int64_t AssetCacheNow()
{
    return int64_t(::time(nullptr));
}

// lstat does not follow links, so a link to a folder counts as not a directory and is never
// indexed or evicted.
bool IsRealCacheDirectory(const core::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Folders below `folder` (links are not followed) whose own plain files hold
// more than 0 bytes, with those sizes.
void CollectCacheCandidates(const core::string& folder, std::map<core::string, uint64_t>& candidates, const Thread& thread)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    uint64_t ownBytes = 0;
    std::vector<core::string> subfolders;
    while (const dirent* element = readdir(directory))
    {
        const char* name = element->d_name;
        // Skips "." and ".."; following them would recurse forever.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const core::string path = AppendPathName(folder, name);
        struct stat status;
        // An element that vanished between readdir and lstat is skipped.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            subfolders.push_back(path);
        else if (S_ISREG(status.st_mode))
            ownBytes += uint64_t(status.st_size);
    }
    // Closed before recursing, so only one directory stream is open at a time however deep the
    // tree goes.
    closedir(directory);
    // For example, a folder holding files of 100 and 50 bytes is recorded as 150; a folder holding
    // only subfolders is not recorded itself.
    if (ownBytes > 0)
        candidates[folder] = ownBytes;
    for (const core::string& subfolder : subfolders)
    {
        // Checked between subfolders, so a quit request stops a deep walk early.
        if (thread.IsQuitSignaled())
            return;
        CollectCacheCandidates(subfolder, candidates, thread);
    }
}
}

// m_IndexReady starts at 1, so the cache reads as ready until StartIndexRead clears it; the single
// reference belongs to the creator.
AssetCache::AssetCache(const core::string& name, const core::string& folder, uint64_t maximumBytes)
    : m_RefCount(1), m_Name(name), m_Folder(folder), m_ExpirationTime(0), m_BytesUsed(0), m_MaximumBytes(maximumBytes), m_IndexReady(1)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

AssetCache::~AssetCache()
{
    // Also asks a running index walk to stop early.
    m_IndexReady.store(1, std::memory_order_release);
    // Waits for the index thread, which uses this object, before any member is destroyed.
    m_IndexThread.WaitForExit(true);
}

void AssetCache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void AssetCache::Release()
{
    // fetch_sub returns the old count, so 1 means this call dropped the last reference; acq_rel
    // makes the other threads' writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

core::string AssetCache::GetEntryPath(const core::string& name, bool create)
{
    const core::string path = AppendPathName(m_Folder, name);
    return create ? EnsureCacheDirectory(path) : path;
}

// Caller holds m_Mutex. m_Entries stays sorted by ascending lastUseTime; inserting time 7 into
// 5,7,7,9 lands before the 9.
void AssetCache::InsertEntry(const AssetCacheEntry& entry)
{
    // After every entry of the same time: ties keep their order of arrival.
    const auto place = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry.lastUseTime,
                                        [](int64_t time, const AssetCacheEntry& other) { return time < other.lastUseTime; });
    m_Entries.insert(place, entry);
}

void AssetCache::AddEntry(const core::string& path, uint64_t size)
{
    // A folder without readable info gives 0, is never expired here and sorts first, so it is
    // evicted first.
    const int64_t lastUse = ReadCacheEntryInfo(path).lastUseTime;
    if (lastUse > 0 && lastUse < AssetCacheNow() - kExpirationDelay)
    {
        // An expired folder is deleted without being counted or indexed.
        RemoveCachePath(path);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    m_BytesUsed += size;
    InsertEntry(AssetCacheEntry{ path, size, lastUse });
}

void AssetCache::TouchEntry(const core::string& path, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    // Linear search by exact path; only the first match is moved, and no match changes nothing.
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->path != path)
            continue;
        // Copied before erase, which invalidates it.
        AssetCacheEntry entry = *it;
        m_Entries.erase(it);
        entry.lastUseTime = time;
        InsertEntry(entry);
        return;
    }
}

bool AssetCache::FreeSpace(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    // The first test keeps the unsigned subtraction from wrapping. With max 100, used 70 and a
    // request of 40, the room is 30, so eviction runs; freeing a 20-byte entry leaves 50 free, and
    // the loop stops.
    const auto roomExists = [&]() { return m_BytesUsed <= m_MaximumBytes && m_MaximumBytes - m_BytesUsed >= bytes; };
    for (auto it = m_Entries.begin(); !roomExists() && it != m_Entries.end();)
    {
        // Plain files, links, folders in use and failed deletions stay indexed, and the scan moves
        // on to newer entries.
        if (IsRealCacheDirectory(it->path) && !IsFileOrDirectoryInUse(it->path) && RemoveCachePath(it->path))
        {
            // Clamped so the byte count never wraps below zero.
            m_BytesUsed -= std::min(m_BytesUsed, it->size);
            it = m_Entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return roomExists();
}

void AssetCache::StartIndexRead()
{
    // Defaults to one delay from now, replaced by the first line of "__info" when there is one (0
    // when that line holds no number).
    m_ExpirationTime = AssetCacheNow() + kExpirationDelay;
    core::string text;
    if (ReadFileToString(text, AppendPathName(m_Folder, "__info")))
    {
        const std::vector<core::string> lines = SplitCacheInfoLines(text.c_str(), text.size());
        if (!lines.empty())
            m_ExpirationTime = ParseCacheInfoNumber(lines[0]);
    }
    // The flag is cleared and the index emptied before the thread starts, so clients never see the
    // previous run's entries as complete.
    m_IndexReady.store(0, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    m_IndexThread.Run(&AssetCache::IndexThreadMain, this);
}

void AssetCache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

void* AssetCache::IndexThreadMain(void* cache)
{
    static_cast<AssetCache*>(cache)->ReadIndex();
    return nullptr;
}

void AssetCache::ReadIndex()
{
    std::map<core::string, uint64_t> candidates;
    // Only real folders directly below the cache folder are walked; plain files there, such as
    // "__info", are never entries.
    DIR* directory = opendir(m_Folder.c_str());
    if (directory != nullptr)
    {
        std::vector<core::string> folders;
        while (const dirent* element = readdir(directory))
        {
            const char* name = element->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const core::string path = AppendPathName(m_Folder, name);
            if (IsRealCacheDirectory(path))
                folders.push_back(path);
        }
        closedir(directory);
        for (const core::string& folder : folders)
            CollectCacheCandidates(folder, candidates, m_IndexThread);
    }
    for (const auto& candidate : candidates)
    {
        // The destructor sets the ready flag, which stops the feeding early here.
        if (IsIndexReady() || m_IndexThread.IsQuitSignaled())
            break;
        AddEntry(candidate.first, candidate.second);
    }
    // Lock held so the oldest time written matches m_Entries at that moment.
    Mutex::AutoLock lock(m_Mutex);
    WriteCacheInfo();
    // Set only after "__info" is written.
    m_IndexReady.store(1, std::memory_order_release);
}

void AssetCache::WriteCacheInfo()
{
    // Nothing is written when the cache folder is missing or is a link.
    if (!IsRealCacheDirectory(m_Folder))
        return;
    char text[96];
    // front() is the oldest, because m_Entries is sorted by time.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.front().lastUseTime;
    const int length = snprintf(text, sizeof(text), "%" PRIu64 "\n%d\n%" PRIu64 "\n", uint64_t(m_ExpirationTime), 1, uint64_t(oldest));
    WriteBytesToFile(text, uint64_t(length), AppendPathName(m_Folder, "__info"));
}

uint64_t AssetCache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<AssetCacheEntry> AssetCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}
