// Tree events for the engine systems that mirror the structure of transform
// trees: up to 31 systems register for events and mark the nodes they
// follow; an edit of the tree calls each interested system back with the
// marked nodes it touched.
//
// Threading: main thread only.
//
//   static void OnTreeEdited(const TransformAccess* nodes, size_t count);
//   int32_t system = TransformHierarchyChangeDispatch::Get()->RegisterSystem(
//       TransformHierarchyChangeDispatch::kEventParentChanged, &OnTreeEdited);
//   TransformHierarchyChangeDispatch::SetSystemInterested(hierarchy, slot, system, true);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Transform/TransformAccess.h"

class TransformHierarchyChangeDispatch
{
public:
    enum { kMaxSystems = 31 };

    enum Event : uint32_t
    {
        // The storage was built or replaced (reported for the whole tree).
        kEventHierarchyRebuilt = 1,
        // The node's children changed (reported for the node and its ancestors).
        kEventChildrenChanged = 2,
        // The node's parent changed within the same storage.
        kEventParentChanged = 4,
        // The parent changed and the nodes moved to another storage.
        kEventParentChangedNewStorage = kEventParentChanged | kEventHierarchyRebuilt,
        kEventDestroyed = 8,
    };

    typedef void Callback(const TransformAccess* nodes, size_t count);

    TransformHierarchyChangeDispatch();

    // The process's instance, null outside runtime initialisation and clean-up.
    static TransformHierarchyChangeDispatch* Get() { return s_Instance; }

    // The first free entry, or -1 with an error when all 31 are taken (or
    // when there is no event or no callback to register).
    int32_t RegisterSystem(uint32_t interestEvents, Callback* callback);
    void UnregisterSystem(int32_t& system);
    uint32_t GetRegisteredMask() const { return m_RegisteredMask; }

    static void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool interested);
    static bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system);

    // The marked nodes of the subtree at index, in depth-first order.
    void DispatchSubtree(TransformHierarchy& hierarchy, int32_t index, uint32_t event);
    // The marked nodes among index and its ancestors, nearest first.
    void DispatchAncestors(TransformHierarchy& hierarchy, int32_t index, uint32_t event);

    static void CreateInstance(void*);
    static void DestroyInstance(void*);

private:
    struct System
    {
        uint32_t interestEvents;
        Callback* callback;
    };

    void Dispatch(TransformHierarchy& hierarchy, int32_t index, uint32_t event, bool subtree);

    uint32_t m_RegisteredMask;
    System m_Systems[kMaxSystems];

    static TransformHierarchyChangeDispatch* s_Instance;
};
