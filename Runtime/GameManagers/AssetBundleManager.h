// The engine-wide registry of loaded asset bundles. Bundles register on load
// and unregister before they go; the loading layer asks which bundle holds a
// scene and which file that scene is read from, which objects must be read
// before a scene's preload list (following the bundles' preload tables and
// dependencies), and which objects loaded bundles keep alive.
//
// Threading: queries run on the loading thread and the main thread at once
// under the read side of the registry's lock; registration takes the write
// side. A bundle returned by FindSceneFile stays valid only while it is
// registered. Limits: names and scene paths are byte-exact; the empty text
// and "/\\?%*:|\"<>" are never scene keys, and instance identifiers -1 and -2
// never name a bundle.
//
//   AssetBundleManager& manager = GetAssetBundleManager();
//   manager.RegisterAssetBundle(bundleInstanceID, "levels", &bundle);
//   core::string levelFile;
//   IAssetBundle* holder = nullptr;
//   if (manager.FindSceneFile("Intro", levelFile, holder))
//       ... read levelFile and levelFile + ".sharedAssets" ...
//   manager.CollectPreloadDependencies(preloadIDs, dependencyNames, false);
//   manager.UnregisterAssetBundle(bundleInstanceID);
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/IAssetBundle.h"
#include "Runtime/Threads/ReadWriteLock.h"

class AssetBundleManager
{
public:
    AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // False, with an error, for a null bundle, a reserved identifier, or an
    // identifier or name already registered.
    bool RegisterAssetBundle(int32_t instanceID, const core::string& name, IAssetBundle* bundle);
    // Nothing happens for an identifier that is not registered.
    void UnregisterAssetBundle(int32_t instanceID);

    // A scene name (no "/") or path; true with the scene's level file and its
    // bundle when a loaded scene bundle holds it.
    bool FindSceneFile(const core::string& scene, core::string& levelFile, IAssetBundle*& bundle);
    // Replaces the list with everything to preload before it, sorted for
    // reading: scripts first, then by file and local identifier.
    void CollectPreloadDependencies(dynamic_array<int32_t>& instanceIDs, const std::vector<core::string>& dependencies, bool onlyScripts);
    // Appends, ascending and without repeats, what loaded bundles keep alive.
    void CollectKeptObjects(dynamic_array<int32_t>& kept);

private:
    struct NamedBundle
    {
        core::string name;
        int32_t instanceID;
        IAssetBundle* bundle;
    };
    typedef google::dense_hash_map<int32_t, IAssetBundle*, InstanceIDHash, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, IAssetBundle*>, kMemManager> > BundleMap;
    typedef google::dense_hash_map<core::string, IAssetBundle*, std::hash<core::string>, std::equal_to<core::string>,
        stl_allocator<std::pair<const core::string, IAssetBundle*>, kMemManager> > SceneMap;

    // Call under the lock.
    const NamedBundle* FindBundleByName(const core::string& name) const;
    IAssetBundle* FindBundleByInstanceID(int32_t instanceID) const;
    void AddScenesOf(IAssetBundle* bundle);

    std::vector<NamedBundle, stl_allocator<NamedBundle, kMemManager> > m_BundlesByName;
    BundleMap m_LoadedBundles;
    SceneMap m_ScenesByPath;
    SceneMap m_ScenesByName;
    ReadWriteLock m_Lock;
};

// The process-wide manager, made by the run-time initialise pass.
AssetBundleManager& GetAssetBundleManager();

