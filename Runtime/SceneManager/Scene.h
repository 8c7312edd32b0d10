// One scene of the running game: its files, its build index, its load state,
// its four level managers and the list of its root transforms. Records are
// reference-counted (the scene list, the loading list and the scene's load
// operation each hold one) and freed under the SceneManager label when the
// last reference goes.
//
// Threading: main thread only, except that a scene's load operation reads
// its path fields on the loading thread (they do not change after creation).
//
//   Scene* scene = manager.FindSceneByName("Intro");
//   for (Transform* root = scene->GetFirstRoot(); root != nullptr; root = scene->GetNextRoot(*root))
//       ...
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash128.h"

class Scene
{
public:
    enum State
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };

    enum { kLevelManagerCount = 4 };

    // A fresh handle; the name is the path's last component without its extension.
    Scene(MemLabelIdentifier contentLabel, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex, int32_t state);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Allocated under the SceneManager label, one reference held by the creator.
    static Scene* Create(MemLabelIdentifier contentLabel, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex,
        int32_t state);
    void Retain();
    // The release that reaches 0 unlinks the remaining roots and frees the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }
    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const Hash128& GetGUID() const { return m_GUID; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    int32_t GetState() const { return m_State; }
    void SetState(int32_t state) { m_State = state; }
    bool IsLoaded() const { return m_State == kLoaded; }

    // Level managers by index 0-3 (manager-table entries 24-27); 0 for none.
    int32_t GetLevelManager(int index) const { return m_LevelManagers[index]; }
    void SetLevelManager(int index, int32_t instanceID) { m_LevelManagers[index] = instanceID; }
    // Destroys the level managers and clears their identifiers; entries of
    // the manager table that held them are cleared too.
    void DestroyLevelManagers();

    // Appends a transform that is in no list: its scene becomes this one and
    // list 7 is raised with its game object.
    static void AddRootObject(Scene& scene, Transform& transform);
    // Unlinks a root and clears its scene; nothing for a transform in no list.
    static void RemoveRootObject(Transform& transform);

    // Roots in the order they were attached.
    size_t GetRootCount() const { return m_RootCount; }
    Transform* GetFirstRoot() const;
    Transform* GetNextRoot(const Transform& root) const;
    void GetRoots(dynamic_array<Transform*>& roots) const;
    // Unlinks every root without destroying it (each loses its scene).
    void UnlinkAllRoots();

private:
    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    Hash128 m_GUID;
    int32_t m_BuildIndex;
    int32_t m_State;
    int32_t m_LevelManagers[kLevelManagerCount];
    // The circular list's sentinel: prev is the last root, next the first.
    TransformRootListNode m_Roots;
    size_t m_RootCount;
};
