/*
 * Finds the cache root, makes and deletes cache folders, and owns the process's caches. Get builds
 * a single manager on first use and runs Start, which adds "Shared" as the active cache and clears
 * "Temp". Folder creation goes through one process-wide mutex, and deletion removes links without
 * following them.
 */
#include "Runtime/GameManagers/AssetCacheManager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Device/FileLocations.h"
#include "Runtime/GameManagers/AssetCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// The largest signed 64-bit value, so the shared cache's room check fails only for requests near
// that size.
const uint64_t kSharedCacheMaximumBytes = 9223372036854775807ull;

// Function-local static, built on first use.
Mutex& CacheDirectoryMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

core::string JoinCachePath(const core::string& root, const core::string& name)
{
    // An empty root leaves the name as a relative path.
    return root.empty() ? name : AppendPathName(root, name);
}

bool HoldsCacheLockFile(const core::string& folder)
{
    struct stat status;
    // lstat is used so that a link named "__lock" does not count.
    return lstat(AppendPathName(folder, "__lock").c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
}

core::string GetCacheRootPath()
{
    const char* library = GetLibraryPath();
    if (library == nullptr || *library == '\0')
        return core::string();
    return AppendPathName(core::string(library), "MiruxCache");
}

core::string GetCachePath(const core::string& name, bool create)
{
    const core::string root = GetCacheRootPath();
    // An empty name without create gives the root itself rather than the root joined with "".
    if (name.empty() && !create)
        return root;
    const core::string path = JoinCachePath(root, name);
    return create ? EnsureCacheDirectory(path) : path;
}

core::string EnsureCacheDirectory(const core::string& path)
{
    // Held across the check and the creation, so two threads making the same folders do not race.
    Mutex::AutoLock lock(CacheDirectoryMutex());
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}

bool RemoveCachePath(const core::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return false;
    // The local file system's recursive delete removes links below without
    // entering them; a link given here is removed the same way.
    if (S_ISLNK(status.st_mode))
        return unlink(path.c_str()) == 0;
    return DeleteFileAtPath(path.c_str(), true);
}

AssetCacheManager::AssetCacheManager(const core::string& root) : m_Root(root), m_ActiveCache(nullptr)
{
}

AssetCacheManager::~AssetCacheManager()
{
    // Drops only the manager's references; a cache that someone else retained lives on.
    for (AssetCache* cache : m_Caches)
        cache->Release();
}

AssetCacheManager& AssetCacheManager::Get()
{
    // The lambda runs once, and Start runs inside the static's initialisation, so concurrent first
    // callers wait until it finishes.
    static AssetCacheManager* const s_Manager = [] {
        static AssetCacheManager manager(GetCacheRootPath());
        manager.Start();
        return &manager;
    }();
    return *s_Manager;
}

void AssetCacheManager::Start()
{
    AddCache("Shared", kSharedCacheMaximumBytes);
    CleanTemporaryFolder();
}

AssetCache& AssetCacheManager::AddCache(const core::string& name, uint64_t maximumBytes)
{
    AssetCache* cache = new AssetCache(name, JoinCachePath(m_Root, name), maximumBytes);
    cache->StartIndexRead();
    // The newest cache becomes active; earlier ones stay owned in m_Caches.
    m_ActiveCache = cache;
    m_Caches.push_back(cache);
    return *cache;
}

void AssetCacheManager::CleanTemporaryFolder()
{
    const core::string temp = JoinCachePath(m_Root, "Temp");
    DIR* directory = opendir(temp.c_str());
    if (directory == nullptr)
        return;
    // Paths are collected first and deleted only after closedir, so removal never disturbs the
    // open directory stream.
    std::vector<core::string> doomed;
    while (const dirent* element = readdir(directory))
    {
        const char* name = element->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const core::string path = AppendPathName(temp, name);
        struct stat status;
        const bool folder = lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        // Someone else's work in progress: its "__lock" is held.
        if (folder && HoldsCacheLockFile(path) && IsFileOrDirectoryInUse(path))
            continue;
        // Plain files, links and folders without a held lock all go.
        doomed.push_back(path);
    }
    closedir(directory);
    // Removal failures are ignored.
    for (const core::string& path : doomed)
        RemoveCachePath(path);
}
