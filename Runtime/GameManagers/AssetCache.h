// One on-disk asset cache: a folder whose entry folders are indexed with
// their sizes and last-use times, deleted once unused for the expiration
// delay (150 days) and evicted least recently used first when room is
// needed. The folder's "__info" file keeps the expiration time and the
// oldest entry's time across runs (AssetCacheEntryInfo.h has the entries'
// own files).
//
// The index is read once, when the cache starts, on the thread
// "ReadCacheIndex": every folder below the cache folder whose own plain
// files hold more than 0 bytes becomes an entry, in path order; links are
// never followed. Until IsIndexReady, the index and the bytes used are
// incomplete; entries a client adds meanwhile count like the others.
// Deletion removes links themselves and never descends into them.
//
// Threading: any thread; the recursive cache mutex guards the bytes used
// and the entries. The reference count is atomic; the thread that drops
// the last reference stops the index thread, waits for it and frees the
// cache.
//
//   AssetCache& cache = AssetCacheManager::Get().GetActiveCache();
//   const core::string folder = cache.GetEntryPath(name, true);
//   if (!folder.empty() && cache.FreeSpace(size + 20)) { write; cache.AddEntry(file, size); }
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

struct AssetCacheEntry
{
    core::string path;
    uint64_t size;
    // Seconds since 1970; 0 when the entry's info gives none.
    int64_t lastUseTime;
};

class AssetCache
{
public:
    enum : int64_t { kExpirationDelay = 12960000 };

    // Starts with one reference; the index read is started separately.
    AssetCache(const core::string& name, const core::string& folder, uint64_t maximumBytes);
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    void Retain();
    void Release();

    const core::string& GetName() const { return m_Name; }
    const core::string& GetFolder() const { return m_Folder; }
    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }

    // Cache folder joined with the name; with create the folders are made
    // (an empty path when they cannot be).
    core::string GetEntryPath(const core::string& name, bool create);
    // Indexes the entry, or deletes it when its info says it expired.
    void AddEntry(const core::string& path, uint64_t size);
    // Gives the entry with exactly this path its new time and place.
    void TouchEntry(const core::string& path, int64_t time);
    // Evicts the least recently used entry folders not in use until the room
    // exists; true when it does. Single-file entries are never evicted.
    bool FreeSpace(uint64_t bytes);

    // Reads the cache info and starts the index thread.
    void StartIndexRead();
    bool IsIndexReady() const { return m_IndexReady.load(std::memory_order_acquire) != 0; }
    // Waits for the index thread to end by itself.
    void WaitForIndex();

    uint64_t GetBytesUsed();
    // A copy, oldest first.
    std::vector<AssetCacheEntry> GetEntries();

private:
    ~AssetCache();

    static void* IndexThreadMain(void* cache);
    void ReadIndex();
    void InsertEntry(const AssetCacheEntry& entry);
    void WriteCacheInfo();

    std::atomic<int32_t> m_RefCount;
    core::string m_Name;
    core::string m_Folder;
    int64_t m_ExpirationTime;
    uint64_t m_BytesUsed;
    uint64_t m_MaximumBytes;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<uint8_t> m_IndexReady;
    std::vector<AssetCacheEntry> m_Entries;
};
