// The resource manager: the global manager (manager slot 12) that gives
// objects by path name. It holds the resource container, path names to
// assets in byte-wise key order (several assets may share a path and keep
// the order in which they were read), and for each asset the objects it
// needs. Its contents come only from its transfer passes.
//
// Queries are lower-cased (A to Z) and compared with the stored keys
// exactly, so only keys without capitals can match. A load preloads the
// asset's dependencies in two passes, every script asset first, and walks
// each dependency cycle once per pass.
//
// The script call "MiruxEngine.Resources::Load" is registered by the
// scripting bridge; ResourcesLoad is its native half: the argument check
// (the exception the bridge raises) and the lookup. The bridge passes a
// match function that applies the wanted script class; without one the
// wanted native class is used. The built-in resources are
// BuiltinResourceManager.h.
//
// Threading: main thread only; loads go through the persistent manager,
// which may wait for the loading thread.
//
//   ResourceManager* resources = GetResourceManager();
//   ResourcesCallResult result = ResourcesLoad("Prefabs\\Hero", TypeOf<GameObject>());
//   if (result.exception == kResourcesNoException && result.object != nullptr) ...
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"

// One asset and the objects it needs, in stored order.
struct ResourceManager_Dependency
{
    MIRUX_DECLARE_SERIALIZE(ResourceManager_Dependency)

    PPtr<Object> m_Object;
    std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemResource> > m_Dependencies;
};

// Gives the result for one loaded entry of a path: the object itself, one
// of its components, or null to try the next entry.
typedef Object* (*ResourceMatchFunction)(Object* object, void* userData);

class ResourceManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 147 };

    typedef std::pair<const core::string, PPtr<Object> > ContainerEntry;
    typedef std::multimap<core::string, PPtr<Object>, std::less<core::string>, stl_allocator<ContainerEntry, kMemResource> > Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> ContainerRange;
    typedef std::vector<ResourceManager_Dependency, stl_allocator<ResourceManager_Dependency, kMemResource> > DependencyTable;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ResourceManager() override;

    bool ClassFlagQuery() const override { return true; }

    // The entries whose key equals the path with A to Z lower-cased, in
    // container order.
    ContainerRange GetPathRange(const core::string& path) const;

    // Loads what the asset needs: every script asset among its dependencies
    // and theirs first, then all of them.
    void PreloadDependencies(int32_t instanceID);

    // The first entry of the path (backslashes read as slashes) that loads
    // and that `match` accepts, its dependencies preloaded; null when none.
    Object* Load(const core::string& path, ResourceMatchFunction match, void* userData);

    const Container& GetContainer() const { return m_Container; }
    // Sorted by m_Object's instance identifier.
    const DependencyTable& GetDependentAssets() const { return m_DependentAssets; }

private:
    // The table's record of the asset, or null.
    const ResourceManager_Dependency* FindDependencyRecord(int32_t instanceID) const;
    void SortDependentAssets();

    Container m_Container;
    DependencyTable m_DependentAssets;
};

// The instance in manager slot 12, or null before the global managers load.
ResourceManager* GetResourceManager();

// The exception a script call raises instead of its result.
enum ResourcesCallException
{
    kResourcesNoException = 0,
    kResourcesNullReferenceException = 1,
    kResourcesArgumentException = 2,
};

struct ResourcesCallResult
{
    Object* object;
    ResourcesCallException exception;
    // "(null)" or "Invalid path" with an exception, else empty.
    const char* message;
};

// "MiruxEngine.Resources::Load": `type` is the wanted class (null raises the
// null-reference exception "(null)"). Without a match function an object of
// the class (or a subclass) is the result, or, for a game object, its first
// component of the class. Null without an exception when nothing fits or the
// resource manager is not loaded.
ResourcesCallResult ResourcesLoad(const core::string& path, const Type* type, ResourceMatchFunction match = nullptr,
    void* userData = nullptr);
