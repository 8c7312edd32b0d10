/*
 * Finds and deletes objects that no root reaches. UnloadUnusedAssetsImmediate builds an
 * UnusedAssetMarker, which gathers every live object into a candidate array, drops scene game
 * objects, scene transforms and asset bundles, and marks roots. It then maps the instance
 * identifiers of the still unmarked candidates to their indices. MarkObjects marks from the global
 * managers, the objects asset bundles keep, the markObjectsInUse callbacks and the script bridge,
 * then walks from each root with an explicit stack. It follows references through class fast paths
 * or through a reference-remapping pass whose functor only marks. Unmarked script components get
 * destruction callbacks when a bridge is set, every unmarked candidate is batch deleted, and the
 * phase timings are printed.
 */
#include "Runtime/GameManagers/UnusedAssets.h"

#include <atomic>
#include <bitset>

#include <sparsehash/dense_hash_map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/GameManagers/AssetBundleManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Interfaces/IUnusedAssetCollector.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// The script bridge. While it is null, script components go through the remapping pass and no
// script roots are added.
UnusedAssetScripting* s_UnusedAssetScripting = nullptr;

// A plain record that only serves as the no-references attribute's identity.
Type s_NoReferencesAttributeType;

// One bit per runtime type index, set when the type lists the no-references attribute. It is built
// by BuildUnusedAssetNoTraversalSet, or lazily by the first collection.
std::bitset<TypeRegistry::kMaxRuntimeTypes> s_UnusedAssetNoTraversal;
bool s_UnusedAssetNoTraversalBuilt = false;

enum : uint32_t
{
    // Each candidate's 32-bit flags pack the runtime type index into the low 29 bits, with the
    // marked, persistent and keep bits above it. A larger index is cut off by the mask.
    kCandidateTypeIndexMask = (1u << 29) - 1u,
    kCandidateMarked = 1u << 29,
    kCandidatePersistent = 1u << 30,
    kCandidateKeep = 1u << 31,
};

// Hide flags holding this bit make the object a root.
enum : uint32_t { kUnusedAssetKeepHideFlag = 32 };

struct UnusedAssetCandidate
{
    Object* object;
    uint32_t flags;
};

typedef google::dense_hash_map<int32_t, uint32_t, InstanceIDHash, std::equal_to<int32_t>,
    stl_allocator<std::pair<const int32_t, uint32_t>, kMemGarbageCollector> > UnusedAssetIndexMap;

bool IsUnusedAssetNoTraversal(uint32_t typeIndex)
{
    // Type indices past the end of the bitset count as traversable.
    return typeIndex < s_UnusedAssetNoTraversal.size() && s_UnusedAssetNoTraversal.test(typeIndex);
}

// The classes with their own rules, looked up by name: only the game object
// is a class this room links; the others may not exist in a build at all.
struct UnusedAssetClasses
{
    const Type* gameObject;
    const Type* component;
    const Type* transform;
    const Type* assetBundle;
    const Type* scriptComponent;

    // A class missing from the build has a null type and never matches.
    static bool Is(const Object& object, const Type* type) { return type != nullptr && object.IsDerivedFrom(type); }
};

UnusedAssetClasses FindUnusedAssetClasses()
{
    TypeRegistry& registry = TypeRegistry::Get();
    UnusedAssetClasses classes;
    classes.gameObject = TypeOf<GameObject>();
    classes.component = TypeOf<Mirux::Component>();
    classes.transform = registry.FindTypeByName("Transform");
    classes.assetBundle = registry.FindTypeByName("AssetBundle");
    // Each of these lookups is null when no class of that name is registered.
    classes.scriptComponent = registry.FindTypeByName("MonoBehaviour");
    return classes;
}

size_t CountLiveObjects()
{
    dynamic_array<int32_t> identifiers(kMemTempAlloc);
    // Counts objects by collecting every identifier. The collection calls it before and after
    // marking to detect loads, and again after deletion for the report.
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), identifiers);
    return identifiers.size();
}

class UnusedAssetMarker;

// Receives every reference a reference-remapping pass meets and marks it.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(UnusedAssetMarker& marker) : m_Marker(marker) {}
    ~GenericSlowGarbageCollector() override {}

    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    UnusedAssetMarker& m_Marker;
};

class UnusedAssetMarker : public UnusedAssetScan
{
public:
    UnusedAssetMarker(const UnusedAssetClasses& classes, bool includeScripts)
        : m_Classes(classes)
        , m_IncludeScripts(includeScripts)
        , m_Candidates(kMemGarbageCollector)
        , m_Roots(kMemGarbageCollector)
        , m_Stack(kMemGarbageCollector)
        , m_Collector(*this)
    {
        // A dense_hash_map needs a reserved empty key before any insert or lookup. 0 is that key
        // here, so no candidate can be stored under it.
        m_Map.set_empty_key(0);
    }

    void FindLiveObjects()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Object>(), objects);
        m_Candidates.reserve(objects.size());
        for (Object* object : objects)
        {
            // Packs the type index together with the persistent and keep bits.
            uint32_t flags = object->GetRuntimeTypeIndex() & kCandidateTypeIndexMask;
            if (object->IsPersistent())
                flags |= kCandidatePersistent;
            if ((object->GetHideFlags() & kUnusedAssetKeepHideFlag) != 0)
                flags |= kCandidateKeep;
            m_Candidates.push_back(UnusedAssetCandidate{object, flags});
        }

        // Swap-removal keeps the array dense. The element moved into slot i comes from the
        // unexamined tail, so i is not advanced, and the indices already in m_Roots stay valid.
        for (size_t i = 0; i < m_Candidates.size();)
        {
            const Object& object = *m_Candidates[i].object;
            const bool persistent = (m_Candidates[i].flags & kCandidatePersistent) != 0;
            // Scene game objects and scene transforms, and every asset bundle, are never unloaded,
            // so they never become candidates.
            const bool remove = (!persistent && (UnusedAssetClasses::Is(object, m_Classes.gameObject) || UnusedAssetClasses::Is(object, m_Classes.transform)))
                || UnusedAssetClasses::Is(object, m_Classes.assetBundle);
            if (remove)
            {
                m_Candidates[i] = m_Candidates.back();
                m_Candidates.pop_back();
                continue;
            }
            if (IsRoot(object, m_Candidates[i].flags))
                MarkRoot(uint32_t(i));
            ++i;
        }
    }

    void CreateObjectMapping()
    {
        // Twice the candidate count leaves room for every insert without rehashing.
        m_Map.resize(m_Candidates.size() * 2);
        for (size_t i = 0; i < m_Candidates.size(); ++i)
        {
            // Roots are already marked, and a later mark would stop at the marked bit anyway.
            // Leaving them out of the map only makes it smaller.
            if ((m_Candidates[i].flags & kCandidateMarked) == 0)
                m_Map[m_Candidates[i].object->GetInstanceID()] = uint32_t(i);
        }
    }

    void MarkObjects()
    {
        // Only the first kGlobalManagerCount context slots are roots.
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        {
            if (Object* manager = GetManagerFromContext(slot))
                MarkReachableInstanceID(manager->GetInstanceID());
        }

        dynamic_array<int32_t> kept(kMemTempAlloc);
        GetAssetBundleManager().CollectKeptObjects(kept);
        for (int32_t instanceID : kept)
            MarkReachableInstanceID(instanceID);

        // Scripts count only when they were requested and a bridge is set; otherwise the bridge
        // gets no call during marking.
        UnusedAssetScripting* scripting = m_IncludeScripts ? s_UnusedAssetScripting : nullptr;
        if (scripting != nullptr)
            scripting->LivenessBegin(*this);

        GlobalCallbacks::Get().markObjectsInUse.Invoke(*this);

        if (scripting != nullptr)
            scripting->LivenessFromStatics(*this);

        // The shared index lets several visitors take roots; this build has one.
        std::atomic<int64_t> nextRoot(int64_t(m_Roots.size()) - 1);
        // Counts down from the last root, taking one index per pass with the post-decrement and
        // stopping below 0. An empty root list skips the loop.
        for (int64_t root = nextRoot--; root >= 0; root = nextRoot--)
        {
            // Visiting the root pushes what it references, and draining follows those until the
            // stack is empty. The first drain also clears whatever was marked before the loop.
            Visit(m_Roots[size_t(root)]);
            DrainStack();
        }
        // What the managers and callbacks marked, when there was no root to
        // drain behind.
        DrainStack();

        if (scripting != nullptr)
            scripting->LivenessEnd();
    }

    // An unmarked script component goes into both lists: it is deleted with the rest, but gets its
    // destruction callbacks first.
    void CollectUnmarked(dynamic_array<int32_t>& unloaded, dynamic_array<int32_t>& scriptComponents) const
    {
        for (const UnusedAssetCandidate& candidate : m_Candidates)
        {
            if ((candidate.flags & kCandidateMarked) != 0)
                continue;
            unloaded.push_back(candidate.object->GetInstanceID());
            if (UnusedAssetClasses::Is(*candidate.object, m_Classes.scriptComponent))
                scriptComponents.push_back(candidate.object->GetInstanceID());
        }
    }

    // Identifiers not in the map, that is roots and objects not in memory, are ignored. Each
    // candidate is pushed once, when it is first marked. No-traversal types are marked but never
    // pushed, so their references are not followed.
    void MarkReachableInstanceID(int32_t instanceID) override
    {
        UnusedAssetIndexMap::const_iterator it = m_Map.find(instanceID);
        if (it == m_Map.end())
            return;
        UnusedAssetCandidate& candidate = m_Candidates[it->second];
        if ((candidate.flags & kCandidateMarked) != 0)
            return;
        candidate.flags |= kCandidateMarked;
        if (!IsUnusedAssetNoTraversal(candidate.flags & kCandidateTypeIndexMask))
            m_Stack.push_back(it->second);
    }

private:
    bool IsRoot(const Object& object, uint32_t flags) const
    {
        // The keep flag makes any object a root. Otherwise only non-persistent components are
        // roots, with the script-component rule below.
        if ((flags & kCandidateKeep) != 0)
            return true;
        if ((flags & kCandidatePersistent) != 0 || !UnusedAssetClasses::Is(object, m_Classes.component))
            return false;
        // A script component not attached to anything is an asset like any other.
        if (UnusedAssetClasses::Is(object, m_Classes.scriptComponent))
            return static_cast<const Mirux::Component&>(object).GetGameObjectPtr() != nullptr;
        return true;
    }

    void MarkRoot(uint32_t index)
    {
        UnusedAssetCandidate& candidate = m_Candidates[index];
        candidate.flags |= kCandidateMarked;
        // A no-traversal root stays marked but is never visited.
        if (!IsUnusedAssetNoTraversal(candidate.flags & kCandidateTypeIndexMask))
            m_Roots.push_back(index);
    }

    void DrainStack()
    {
        // Last in, first out: a depth-first walk without recursion.
        while (!m_Stack.empty())
        {
            const uint32_t index = m_Stack.back();
            m_Stack.pop_back();
            Visit(index);
        }
    }

    void Visit(uint32_t index)
    {
        Object& object = *m_Candidates[index].object;
        const bool persistent = (m_Candidates[index].flags & kCandidatePersistent) != 0;

        // A game object is followed into its components only when it is stored in a file. Scene
        // game objects are not candidates, so they never get here.
        if (UnusedAssetClasses::Is(object, m_Classes.gameObject))
        {
            if (persistent)
                static_cast<GameObject&>(object).MarkReachableComponents(*this);
            return;
        }
        if (UnusedAssetClasses::Is(object, m_Classes.transform))
        {
            const Transform& transform = static_cast<const Transform&>(object);
            if (persistent)
                transform.MarkReachableGameObject(*this);
            // Children and parent are marked whether or not the transform is stored; its game
            // object only when it is stored.
            for (size_t i = 0; i < transform.GetChildCount(); ++i)
                MarkReachableInstanceID(transform.GetChild(i)->GetInstanceID());
            if (const Transform* parent = transform.GetParent())
                MarkReachableInstanceID(parent->GetInstanceID());
            return;
        }
        if (UnusedAssetClasses::Is(object, m_Classes.scriptComponent))
        {
            const Mirux::Component& component = static_cast<const Mirux::Component&>(object);
            if (persistent)
                component.MarkReachableGameObject(*this);
            // With the bridge in charge of scripts the remapping pass is skipped. Otherwise a
            // script component falls through to that pass like any other class.
            if (m_IncludeScripts && s_UnusedAssetScripting != nullptr)
            {
                s_UnusedAssetScripting->LivenessFromScriptComponent(object, *this);
                return;
            }
        }

        // Each reference the transfer meets goes to m_Collector, which marks it and returns the
        // same identifier, so the object's references stay as they were.
        PPtrRemapper remapper(kNoTransferInstructionFlags, false);
        remapper.SetFunctor(&m_Collector);
        object.VirtualTransfer(remapper);
    }

    // Refers to the caller's classes, which must outlive the marker.
    const UnusedAssetClasses& m_Classes;
    const bool m_IncludeScripts;
    dynamic_array<UnusedAssetCandidate> m_Candidates;
    UnusedAssetIndexMap m_Map;
    dynamic_array<uint32_t> m_Roots;
    dynamic_array<uint32_t> m_Stack;
    GenericSlowGarbageCollector m_Collector;
};

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    // Returning the identifier unchanged leaves the remapped field as it was.
    m_Marker.MarkReachableInstanceID(instanceID);
    return instanceID;
}

class UnusedAssetCollectorSlot : public IUnusedAssetCollector
{
public:
    // Forwards the loading layer's request to the full collection.
    void CollectUnusedAssets(bool includeScripts) override { UnloadUnusedAssetsImmediate(includeScripts); }
};

UnusedAssetCollectorSlot s_UnusedAssetCollectorSlot;

double UnusedAssetMilliseconds(double from, double to)
{
    return (to - from) * 1000.0;
}
}

UnusedAssetScripting* GetUnusedAssetScripting()
{
    return s_UnusedAssetScripting;
}

void SetUnusedAssetScripting(UnusedAssetScripting* scripting)
{
    s_UnusedAssetScripting = scripting;
}

const Type* GetNoReferencesAttributeType()
{
    return &s_NoReferencesAttributeType;
}

void BuildUnusedAssetNoTraversalSet()
{
    // Cleared first, so a rebuild drops types that no longer list the attribute.
    s_UnusedAssetNoTraversal.reset();
    TypeRegistry& registry = TypeRegistry::Get();
    // Stops at the smaller of the registry's type count and the bitset's size, and skips gaps in
    // the registry.
    for (uint32_t index = 0; index < registry.GetRuntimeTypeCount() && index < s_UnusedAssetNoTraversal.size(); ++index)
    {
        const Type* type = registry.GetTypeByRuntimeIndex(index);
        if (type == nullptr)
            continue;
        for (uint64_t i = 0; i < type->attributeCount; ++i)
        {
            // The attribute is matched by the address of its record, not by name.
            if (type->attributes[i].attributeType == &s_NoReferencesAttributeType)
                s_UnusedAssetNoTraversal.set(index);
        }
    }
    s_UnusedAssetNoTraversalBuilt = true;
}

void MarkReachableInstanceID(int32_t instanceID, UnusedAssetScan& collector)
{
    collector.MarkReachableInstanceID(instanceID);
}

IUnusedAssetCollector& GetUnusedAssetCollector()
{
    return s_UnusedAssetCollectorSlot;
}

namespace
{
// The loading layer's unused-asset operation reaches the collection through its slot.
void PublishUnusedAssetCollector(void*)
{
    SetIUnusedAssetCollector(&GetUnusedAssetCollector());
}

void WithdrawUnusedAssetCollector(void*)
{
    // Clears the slot only if it still holds this collector, so a collector someone else set later
    // survives cleanup.
    if (GetIUnusedAssetCollector() == &GetUnusedAssetCollector())
        SetIUnusedAssetCollector(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_UnusedAssetCollectorRegistration(&PublishUnusedAssetCollector, &WithdrawUnusedAssetCollector);
}

void UnloadUnusedAssetsImmediate(bool includeScripts)
{
    // Built here when nothing built it at start-up.
    if (!s_UnusedAssetNoTraversalBuilt)
        BuildUnusedAssetNoTraversalSet();

    const double start = GetTimeSinceStartup();
    // Counted before marking, so a different count after marking shows that objects were loaded
    // during it.
    const size_t objectsBefore = CountLiveObjects();

    const UnusedAssetClasses classes = FindUnusedAssetClasses();
    UnusedAssetMarker marker(classes, includeScripts);
    marker.FindLiveObjects();
    const double liveObjectsFound = GetTimeSinceStartup();

    marker.CreateObjectMapping();
    const double mappingCreated = GetTimeSinceStartup();

    marker.MarkObjects();
    const double objectsMarked = GetTimeSinceStartup();

    if (CountLiveObjects() != objectsBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    dynamic_array<int32_t> unloaded(kMemTempAlloc);
    dynamic_array<int32_t> scriptComponents(kMemTempAlloc);
    marker.CollectUnmarked(unloaded, scriptComponents);
    // Callbacks run before any deletion, and whenever a bridge is set, whatever includeScripts
    // says.
    if (s_UnusedAssetScripting != nullptr)
    {
        // Looked up again each time: script code run by one component's
        // callbacks may destroy another component of the list.
        for (int32_t instanceID : scriptComponents)
        {
            if (Object* component = Object::IDToPointer(instanceID))
                s_UnusedAssetScripting->RunDestructionCallbacks(*component);
        }
    }
    // Deletes every unmarked identifier in one batch, script components included.
    BatchDeleteObjectsByID(unloaded.data(), unloaded.size());
    const double objectsDeleted = GetTimeSinceStartup();

    const size_t objectsAfter = CountLiveObjects();
    // Clamped at 0, so a count that grew does not print a negative or wrapped number.
    const int wentAway = objectsBefore > objectsAfter ? int(objectsBefore - objectsAfter) : 0;
    ConsolePrint("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", wentAway, int(objectsAfter));
    // Total spans the start to the end of deletion. Each phase is the gap between two consecutive
    // timestamps, in milliseconds.
    ConsolePrint("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        UnusedAssetMilliseconds(start, objectsDeleted), UnusedAssetMilliseconds(start, liveObjectsFound),
        UnusedAssetMilliseconds(liveObjectsFound, mappingCreated), UnusedAssetMilliseconds(mappingCreated, objectsMarked),
        UnusedAssetMilliseconds(objectsMarked, objectsDeleted));
    // Listeners run after the report, once the deletions are done.
    GlobalCallbacks::Get().afterUnusedAssetsUnloaded.Invoke();
}
