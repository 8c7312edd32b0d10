// The process's asset caches, below the Library folder's "MiruxCache". The
// manager is made on first use with the cache "Shared" (no size limit) as the
// active cache, and cleans the scratch folder "Temp" of the cache root:
// everything directly in it goes except a folder holding a "__lock" file
// that someone holds locked.
//
// Without a Library folder the root is empty and caches are relative paths
// ("Shared"); nothing is reported.
//
// Threading: Get and AddCache on the main thread; the caches themselves are
// safe from any thread. EnsureCacheDirectory serialises folder making
// process-wide.
//
//   AssetCache& cache = AssetCacheManager::Get().GetActiveCache();
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"

class AssetCache;

class AssetCacheManager
{
public:
    // A manager over its own cache root; Get's is GetCacheRootPath.
    explicit AssetCacheManager(const core::string& root);
    ~AssetCacheManager();
    AssetCacheManager(const AssetCacheManager&) = delete;
    AssetCacheManager& operator=(const AssetCacheManager&) = delete;

    static AssetCacheManager& Get();

    // Adds "Shared" and cleans "Temp".
    void Start();
    AssetCache& GetActiveCache() { return *m_ActiveCache; }
    // Makes the cache (its folder is not made here), starts its index read
    // and makes it the active cache.
    AssetCache& AddCache(const core::string& name, uint64_t maximumBytes);
    void CleanTemporaryFolder();

    const core::string& GetRoot() const { return m_Root; }

private:
    core::string m_Root;
    std::vector<AssetCache*> m_Caches;
    AssetCache* m_ActiveCache;
};

// The Library folder joined with "MiruxCache"; empty without a Library folder.
core::string GetCacheRootPath();
// The root alone for an empty name without create; else the root joined
// with the name, the folder made with create (empty when it cannot be).
core::string GetCachePath(const core::string& name, bool create);
// The path when the folder exists or could be made with its parents, else "".
core::string EnsureCacheDirectory(const core::string& path);

// Deletes a file or folder with everything below; a link is removed itself,
// never followed. False when nothing could be removed.
bool RemoveCachePath(const core::string& path);
