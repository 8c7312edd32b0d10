// What the asset bundle manager reads of a loaded asset bundle. The bundle
// class implements it and registers itself with the manager while loaded;
// the manager never owns or frees a bundle.
//
// Threading: the manager calls these under its read lock, from the loading
// thread and the main thread at once; a bundle changes none of this data
// while it is registered.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class IAssetBundle
{
public:
    // The part of the preload table that must load before one object.
    struct PreloadRange
    {
        int32_t first;
        int32_t count;
    };

    enum { kKeepAliveListCount = 2 };

    virtual ~IAssetBundle() {}

    // The instance identifiers to preload, in table order.
    virtual const dynamic_array<int32_t>& GetPreloadTable() const = 0;
    // Null when the bundle does not contain the object.
    virtual const PreloadRange* FindPreloadRange(int32_t instanceID) const = 0;
    // Scene paths in the bundle's order ("Assets/Levels/Intro.mirux").
    virtual const std::vector<core::string>& GetScenePaths() const = 0;
    virtual bool IsSceneBundle() const = 0;
    // The file names inside the bundle's archive; the first names its scenes' folder.
    virtual const std::vector<core::string>& GetArchiveFileNames() const = 0;
    // Names of the bundles this one needs, in the order to search them.
    virtual const std::vector<core::string>& GetDependencyNames() const = 0;
    // Whether the unused-asset collection must spare the keep-alive lists.
    virtual bool KeepsObjects() const = 0;
    // index 0 or 1.
    virtual const dynamic_array<int32_t>& GetKeepAliveList(int index) const = 0;
};
