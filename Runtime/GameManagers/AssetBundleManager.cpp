/*
 * Keeps three views of the registered bundles under one reader-writer lock. The first is a
 * name-sorted vector for binary search and name-ordered walks; the second is a hash map from
 * instance identifier to bundle; the third is a pair of hash maps from scene path and scene file
 * name to the holding bundle. Registration writes all of them, and unregistering hands the freed
 * scenes to the next bundle by name. The lookups only read, and the preload walk drops the lock
 * before it touches live objects.
 */
#include "Runtime/GameManagers/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
// Characters no file name contains, so no scene path collides with it.
const char kAssetBundleSceneDeletedKey[] = "/\\?%*:|\"<>";
// The class of script assets, which the loader reads before anything else.
const int32_t kAssetBundleScriptClassID = 115;

std::string_view AssetBundleNameView(const core::string& text)
{
    return std::string_view(text.c_str(), text.size());
}

bool IsAssetBundleSceneKey(const core::string& key)
{
    // dense_hash_map may never store its empty or deleted key, so these two scene texts are
    // filtered out of every insert and lookup.
    return !key.empty() && AssetBundleNameView(key) != kAssetBundleSceneDeletedKey;
}

bool IsAssetBundleInstanceKey(int32_t instanceID)
{
    // 0 is refused along with the instance map's two reserved keys, which are also this map's
    // empty and deleted keys.
    return instanceID != 0 && instanceID != kInstanceIDMapEmptyKey && instanceID != kInstanceIDMapDeletedKey;
}

core::string AssetBundleSceneName(const core::string& path)
{
    // For example, "Assets/Levels/Intro.mirux" becomes "Intro".
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

core::string AssetBundleArchiveFolder(const core::string& fileName)
{
    // The prefixes are case-sensitive: "CAB-4f2a" gives "CAB-4f2a/",
    // "BuildPlayer-Intro.sharedAssets" gives "BuildPlayer-Intro/", and "cab-lower" or "level0"
    // gives an empty folder.
    if (BeginsWith(fileName.c_str(), "CustomAssetBundle") || BeginsWith(fileName.c_str(), "CAB"))
        return fileName + "/";
    if (BeginsWith(fileName.c_str(), "BuildPlayer"))
        return AssetBundleSceneName(fileName) + "/";
    return core::string(kMemString);
}

// Appends the object's preload range and answers whether the bundle holds the
// object. The range comes from bundle data read from a file: the part of it
// outside the table is ignored.
bool AppendAssetBundlePreloadRange(const IAssetBundle& bundle, int32_t instanceID, dynamic_array<int32_t>& working)
{
    const IAssetBundle::PreloadRange* range = bundle.FindPreloadRange(instanceID);
    if (range == nullptr)
        return false;
    const dynamic_array<int32_t>& table = bundle.GetPreloadTable();
    // A range with nothing in the table still counts as found, so the caller stops searching other
    // bundles for this object.
    if (range->count <= 0 || range->first < 0 || size_t(range->first) >= table.size())
        return true;
    // The sum is taken as size_t, so a first and count both at 0x7fffffff cannot overflow. With a
    // 2-entry table, first 1 and count 1000000 copy only entry 1.
    const size_t end = std::min(table.size(), size_t(range->first) + size_t(range->count));
    for (size_t i = size_t(range->first); i < end; ++i)
        working.push_back(table[i]);
    return true;
}

struct AssetBundlePreloadEntry
{
    int32_t instanceID;
    // The bundle that pushed it; 0 for the caller's list.
    int32_t pusher;
};

struct AssetBundlePreloadOrder
{
    int32_t instanceID;
    bool isScript;
    // The sort key read from the persistent manager; it is default-made when the manager gave
    // nothing for this object.
    FileObjectIdentifier fileObject;
};

StaticInstance<AssetBundleManager> s_AssetBundleManager(kMemManager, 16, "AssetBundle", "AssetBundleManager",
    kStaticInstanceCreateOnInitialize, 0);
}

AssetBundleManager::AssetBundleManager()
{
    // dense_hash_map needs its empty key set before any use and its deleted key before any erase;
    // the two keys must differ and must never be stored.
    m_LoadedBundles.set_empty_key(kInstanceIDMapEmptyKey);
    m_LoadedBundles.set_deleted_key(kInstanceIDMapDeletedKey);
    const core::string empty(kMemString);
    core::string deleted(kMemString);
    deleted = kAssetBundleSceneDeletedKey;
    m_ScenesByPath.set_empty_key(empty);
    m_ScenesByPath.set_deleted_key(deleted);
    m_ScenesByName.set_empty_key(empty);
    m_ScenesByName.set_deleted_key(deleted);
}

bool AssetBundleManager::RegisterAssetBundle(int32_t instanceID, const core::string& name, IAssetBundle* bundle)
{
    if (bundle == nullptr || !IsAssetBundleInstanceKey(instanceID))
    {
        ErrorString("AssetBundleManager: a bundle needs an object and a valid instance identifier to be registered.");
        return false;
    }
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Both the identifier and the name must be new, which lets FindBundleByName return a single
    // entry.
    if (m_LoadedBundles.find(instanceID) != m_LoadedBundles.end() || FindBundleByName(name) != nullptr)
    {
        core::string message(kMemString);
        message = "AssetBundleManager: the AssetBundle '";
        message += name;
        message += "' is already loaded.";
        ErrorString(message.c_str());
        return false;
    }
    const NamedBundle entry = { name, instanceID, bundle };
    // Inserting at the lower bound keeps the vector in byte order, which FindBundleByName and the
    // rescan on unregister rely on.
    const auto position = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), entry,
        [](const NamedBundle& a, const NamedBundle& b) { return AssetBundleNameView(a.name) < AssetBundleNameView(b.name); });
    m_BundlesByName.insert(position, entry);
    m_LoadedBundles.insert(std::make_pair(instanceID, bundle));
    // insert leaves an existing key alone, so a scene path or name already held by an earlier
    // bundle stays with that bundle.
    AddScenesOf(bundle);
    return true;
}

void AssetBundleManager::UnregisterAssetBundle(int32_t instanceID)
{
    if (!IsAssetBundleInstanceKey(instanceID))
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    const BundleMap::iterator found = m_LoadedBundles.find(instanceID);
    if (found == m_LoadedBundles.end())
        return;
    IAssetBundle* bundle = found->second;
    m_LoadedBundles.erase(found);
    m_BundlesByName.erase(std::remove_if(m_BundlesByName.begin(), m_BundlesByName.end(),
        [instanceID](const NamedBundle& entry) { return entry.instanceID == instanceID; }), m_BundlesByName.end());

    // Scenes another bundle also holds go to that bundle now.
    bool lostScenes = false;
    SceneMap* maps[] = { &m_ScenesByPath, &m_ScenesByName };
    for (SceneMap* map : maps)
    {
        // dense_hash_map erase only marks the slot deleted, so the loop can keep using its
        // iterator.
        for (SceneMap::iterator it = map->begin(); it != map->end(); ++it)
        {
            if (it->second == bundle)
            {
                map->erase(it);
                lostScenes = true;
            }
        }
    }
    if (lostScenes)
    {
        // Every remaining bundle is re-added in name order. Keys still present are skipped, so
        // only the freed scenes move, each to the first bundle by name that holds it.
        for (const NamedBundle& entry : m_BundlesByName)
            AddScenesOf(entry.bundle);
    }
}

void AssetBundleManager::AddScenesOf(IAssetBundle* bundle)
{
    for (const core::string& path : bundle->GetScenePaths())
    {
        if (IsAssetBundleSceneKey(path))
            m_ScenesByPath.insert(std::make_pair(path, bundle));
        const core::string name = AssetBundleSceneName(path);
        if (IsAssetBundleSceneKey(name))
            m_ScenesByName.insert(std::make_pair(name, bundle));
    }
}

const AssetBundleManager::NamedBundle* AssetBundleManager::FindBundleByName(const core::string& name) const
{
    const std::string_view key = AssetBundleNameView(name);
    const auto position = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), key,
        [](const NamedBundle& a, std::string_view b) { return AssetBundleNameView(a.name) < b; });
    if (position == m_BundlesByName.end() || AssetBundleNameView(position->name) != key)
        return nullptr;
    return &*position;
}

IAssetBundle* AssetBundleManager::FindBundleByInstanceID(int32_t instanceID) const
{
    if (!IsAssetBundleInstanceKey(instanceID))
        return nullptr;
    const BundleMap::const_iterator found = m_LoadedBundles.find(instanceID);
    return found != m_LoadedBundles.end() ? found->second : nullptr;
}

bool AssetBundleManager::FindSceneFile(const core::string& scene, core::string& levelFile, IAssetBundle*& bundle)
{
    bundle = nullptr;
    ReadWriteLock::AutoReadLock lock(m_Lock);

    IAssetBundle* holder = nullptr;
    core::string sceneName(kMemString);
    if (std::strchr(scene.c_str(), '/') == nullptr)
    {
        if (!IsAssetBundleSceneKey(scene))
            return false;
        const SceneMap::const_iterator found = m_ScenesByName.find(scene);
        if (found == m_ScenesByName.end())
            return false;
        holder = found->second;
        // Accepts the holder only when one of its own paths reduces to exactly this name.
        bool named = false;
        for (const core::string& path : holder->GetScenePaths())
        {
            if (AssetBundleSceneName(path) == scene)
            {
                named = true;
                break;
            }
        }
        if (!named)
            return false;
        sceneName = scene;
    }
    else
    {
        // Completes "Levels/Intro" to "Assets/Levels/Intro.mirux"; a full path stays as it is.
        const core::string path = ScenePathFromName(scene);
        const SceneMap::const_iterator found = m_ScenesByPath.find(path);
        if (found == m_ScenesByPath.end())
            return false;
        holder = found->second;
        sceneName = AssetBundleSceneName(path);
    }

    // A bundle that holds the path but is not a scene bundle yields nothing.
    if (!holder->IsSceneBundle())
        return false;
    const std::vector<core::string>& files = holder->GetArchiveFileNames();
    levelFile = "archive:/";
    // Only the first archive file picks the folder. With files "CAB-4f2a" and scene Intro, the
    // result is "archive:/CAB-4f2a/BuildPlayer-Intro"; with no files it is
    // "archive:/BuildPlayer-Intro".
    if (!files.empty())
        levelFile += AssetBundleArchiveFolder(files.front());
    levelFile += "BuildPlayer-";
    levelFile += sceneName;
    bundle = holder;
    return true;
}

void AssetBundleManager::CollectPreloadDependencies(dynamic_array<int32_t>& instanceIDs, const std::vector<core::string>& dependencies, bool onlyScripts)
{
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc> > visited;
    dynamic_array<AssetBundlePreloadEntry> stack(kMemTempAlloc);
    // Each identifier is visited once, which ends cycles between bundles. An object that is
    // already alive goes into the result but is not expanded, so its preload range is never read.
    auto visit = [&visited, &stack](int32_t instanceID, int32_t pusher)
    {
        if (!visited.insert(instanceID).second)
            return;
        if (Object::IDToPointer(instanceID) == nullptr)
            stack.push_back(AssetBundlePreloadEntry { instanceID, pusher });
    };
    // Caller entries get pusher 0, which means they are searched in the caller's dependency list.
    for (int32_t instanceID : instanceIDs)
        visit(instanceID, 0);

    dynamic_array<int32_t> working(kMemTempAlloc);
    while (!stack.empty())
    {
        const AssetBundlePreloadEntry entry = stack.back();
        stack.pop_back();
        int32_t holder = 0;
        {
            // Released before the objects are looked up: the object-creation
            // lock is never taken inside this one.
            ReadWriteLock::AutoReadLock lock(m_Lock);
            // The bundle that supplied the entry is asked first; for pusher 0 it is null, since 0
            // is never a bundle identifier.
            IAssetBundle* pusher = FindBundleByInstanceID(entry.pusher);
            if (pusher != nullptr && AppendAssetBundlePreloadRange(*pusher, entry.instanceID, working))
            {
                holder = entry.pusher;
            }
            else
            {
                // A pusher unloaded meanwhile leaves nothing to search.
                const std::vector<core::string>* names = entry.pusher == 0 ? &dependencies
                    : pusher != nullptr ? &pusher->GetDependencyNames() : nullptr;
                if (names != nullptr)
                {
                    // The first name in list order whose registered bundle has a range wins, and
                    // names with no loaded bundle are skipped. For example, with {"a","b"}, 1
                    // found in a pushes 2 with pusher a; a lacks 2's successor 4, so a's
                    // dependency b is asked for it.
                    for (const core::string& name : *names)
                    {
                        const NamedBundle* candidate = FindBundleByName(name);
                        if (candidate != nullptr && AppendAssetBundlePreloadRange(*candidate->bundle, entry.instanceID, working))
                        {
                            holder = candidate->instanceID;
                            break;
                        }
                    }
                }
            }
        }
        // Found objects get the holder as their pusher, so they are looked for in that bundle
        // before its dependencies; with no holder, working is empty.
        for (int32_t instanceID : working)
            visit(instanceID, holder);
        working.clear();
    }

    dynamic_array<int32_t> ordered(kMemTempAlloc);
    ordered.reserve(visited.size());
    // std::set yields ascending identifiers, and the stable sort keeps that order among equal
    // keys.
    for (int32_t instanceID : visited)
        ordered.push_back(instanceID);

    dynamic_array<const Type*> classes(kMemTempAlloc);
    dynamic_array<FileObjectIdentifier> fileObjects(kMemTempAlloc);
    // Without a persistent manager no classes come back, so every entry is a non-script with the
    // default key. The order then stays ascending, and onlyScripts leaves nothing.
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->GetClassesOfObjects(ordered.data(), ordered.size(), classes, fileObjects);

    dynamic_array<AssetBundlePreloadOrder> order(kMemTempAlloc);
    order.reserve(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        const Type* type = i < classes.size() ? classes[i] : nullptr;
        const bool isScript = type != nullptr && type->GetPersistentTypeID() == kAssetBundleScriptClassID;
        if (onlyScripts && !isScript)
            continue;
        order.push_back(AssetBundlePreloadOrder { ordered[i], isScript, i < fileObjects.size() ? fileObjects[i] : FileObjectIdentifier() });
    }
    std::stable_sort(order.begin(), order.end(), [](const AssetBundlePreloadOrder& a, const AssetBundlePreloadOrder& b)
    {
        if (a.isScript != b.isScript)
            return a.isScript;
        return a.fileObject < b.fileObject;
    });

    // The input is replaced, not extended; repeats in it come back only once.
    instanceIDs.clear();
    instanceIDs.reserve(order.size());
    for (const AssetBundlePreloadOrder& entry : order)
        instanceIDs.push_back(entry.instanceID);
}

void AssetBundleManager::CollectKeptObjects(dynamic_array<int32_t>& kept)
{
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc> > gathered;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        if (m_LoadedBundles.empty())
            return;
        for (const NamedBundle& entry : m_BundlesByName)
        {
            // A bundle that does not keep objects adds nothing, whatever its lists hold.
            if (!entry.bundle->KeepsObjects())
                continue;
            // The set merges the lists: {9,3} and {3,-4} give -4, 3, 9.
            for (int list = 0; list < IAssetBundle::kKeepAliveListCount; ++list)
                gathered.insert(entry.bundle->GetKeepAliveList(list).begin(), entry.bundle->GetKeepAliveList(list).end());
        }
    }
    kept.reserve(kept.size() + gathered.size());
    for (int32_t instanceID : gathered)
        kept.push_back(instanceID);
}

AssetBundleManager& GetAssetBundleManager()
{
    return *s_AssetBundleManager.Get();
}
