/*
 * A Scene record counts references, starting at one for its creator, and holds the IDs of its four
 * level managers, which map to manager-table entries starting at kOcclusionCullingSettings. Its
 * root transforms form a circular doubly linked list through nodes stored in each Transform, with
 * m_Roots as the sentinel. AddRootObject appends at the tail, so walking from the sentinel gives
 * insertion order. Destruction unlinks every root so surviving transforms hold no pointer to a
 * freed scene.
 */
#include "Runtime/SceneManager/Scene.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"

// The name is the last path component without its extension, so "Assets/Scenes/First.mirux"
// becomes "First". The handle comes from the runtime instance ID counter.
Scene::Scene(MemLabelIdentifier contentLabel, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex, int32_t state)
    : m_MemLabel(contentLabel)
    , m_RefCount(1)
    , m_Handle(Object::NextRuntimeInstanceID())
    , m_Path(path.c_str(), path.size(), kMemSceneManager)
    , m_Name(DeletePathNameExtension(GetLastPathNameComponent(path)))
    , m_SharedAssetsPath(sharedAssetsPath.c_str(), sharedAssetsPath.size(), kMemSceneManager)
    , m_BuildIndex(buildIndex)
    , m_State(state)
    , m_LevelManagers{0, 0, 0, 0}
    , m_RootCount(0)
{
    // An empty list is a sentinel pointing at itself. A null owner marks the sentinel.
    m_Roots.prev = &m_Roots;
    m_Roots.next = &m_Roots;
    m_Roots.owner = nullptr;
}

Scene::~Scene()
{
    // Transforms outliving the record must not point at it.
    UnlinkAllRoots();
}

Scene* Scene::Create(MemLabelIdentifier contentLabel, const core::string& path, const core::string& sharedAssetsPath, int32_t buildIndex,
    int32_t state)
{
    return MIRUX_NEW(Scene, kMemSceneManager)(contentLabel, path, sharedAssetsPath, buildIndex, state);
}

void Scene::Retain()
{
    // Retain is only meaningful while the caller already holds a reference.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void Scene::Release()
{
    // fetch_sub returns the previous count, so 1 means this call dropped the last reference and
    // deletes the record.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MIRUX_DELETE(this, kMemSceneManager);
}

void Scene::DestroyLevelManagers()
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        // The slot is cleared even when its object is already gone, so a stale ID never survives.
        Object* manager = Object::IDToPointer(m_LevelManagers[i]);
        m_LevelManagers[i] = 0;
        if (manager == nullptr)
            continue;
        // The table must not keep a pointer to a destroyed manager.
        const int slot = ManagerContext::kOcclusionCullingSettings + i;
        if (context.m_Managers[slot] == manager)
            SetManagerInContext(slot, nullptr);
        DestroySingleObject(manager);
    }
}

void Scene::AddRootObject(Scene& scene, Transform& transform)
{
    TransformRootListNode& node = transform.GetSceneRootNode();
    // A transform already linked is left where it is, so moving it needs RemoveRootObject first.
    // New nodes go before the sentinel, at the tail. The root-attached callback fires only after
    // linking and only for a transform with a game object.
    if (node.IsInList())
        return;
    node.owner = &transform;
    node.prev = scene.m_Roots.prev;
    node.next = &scene.m_Roots;
    scene.m_Roots.prev->next = &node;
    scene.m_Roots.prev = &node;
    ++scene.m_RootCount;
    transform.SetSceneInternal(&scene);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        GlobalCallbacks::Get().rootAttachedToScene.Invoke(*gameObject);
}

void Scene::RemoveRootObject(Transform& transform)
{
    TransformRootListNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
        node.prev = nullptr;
        node.next = nullptr;
        // The count is decremented on the scene the transform records. The transform's scene
        // pointer is cleared even when the transform was not listed.
        if (Scene* scene = transform.GetSceneInternal())
            --scene->m_RootCount;
    }
    transform.SetSceneInternal(nullptr);
}

Transform* Scene::GetFirstRoot() const
{
    return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr;
}

Transform* Scene::GetNextRoot(const Transform& root) const
{
    const TransformRootListNode& node = const_cast<Transform&>(root).GetSceneRootNode();
    // Null for the last root and for a transform not in any list.
    if (!node.IsInList() || node.next == &m_Roots)
        return nullptr;
    return node.next->owner;
}

void Scene::GetRoots(dynamic_array<Transform*>& roots) const
{
    // Clears the output first and reserves the root count before walking the list.
    roots.clear();
    roots.reserve(m_RootCount);
    for (const TransformRootListNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        roots.push_back(node->owner);
}

void Scene::UnlinkAllRoots()
{
    // Each removal unlinks the head node, so the loop ends when the sentinel points at itself.
    while (m_Roots.next != &m_Roots)
        RemoveRootObject(*m_Roots.next->owner);
}
