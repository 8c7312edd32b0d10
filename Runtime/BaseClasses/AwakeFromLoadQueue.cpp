/*
 * Sorts objects into per-class groups and wakes them group by group. Add records each object with
 * its identifier and class in the group chosen by GetQueueIndex. The choice honours an
 * execution-order override first, then tests transforms, a cached table of classes looked up by
 * name, and the built-in GameObject and Component classes, and falls back to the asset group.
 * Waking looks each item up again by identifier. The name table is refreshed under double-checked
 * locking, keyed on the registry pointer and its type count.
 */
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"

#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Classes of higher rooms the group rules name.
enum AwakeQueueNamedClass
{
    // These values index kAwakeQueueNamedClassNames and the cache's types, so their order must
    // match the name array.
    kAwakeQueueMonoBehaviour,
    kAwakeQueueTerrainData,
    kAwakeQueueAnimator,
    kAwakeQueueRigidbody,
    kAwakeQueueCanvas,
    kAwakeQueueGameManager,
    kAwakeQueueMaterial,
    kAwakeQueueShader,
    kAwakeQueueTexture,
    kAwakeQueueNamedClassCount
};

// Names must follow the enum's order, because lookups index this array by enum value.
const char* const kAwakeQueueNamedClassNames[kAwakeQueueNamedClassCount] = {
    "MonoBehaviour", "TerrainData", "Animator", "Rigidbody", "Canvas", "GameManager", "Material", "Shader", "Texture"};

// The named classes as last looked up, keyed by the registry and its indexed
// class count: classes are registered and indexed at start-up, before the
// threads that fill queues run, so a refresh never races a reader.
struct AwakeQueueNamedClassCache
{
    // Stored as the count during a refresh, so a fast-path reader does not match while the types
    // are being rewritten.
    enum : uint32_t { kStale = 0xFFFFFFFFu };

    // Serialises refreshes only; readers on the fast path take no lock.
    Mutex lock;
    std::atomic<const TypeRegistry*> registry{nullptr};
    std::atomic<uint32_t> typeCount{0};
    std::atomic<const Type*> types[kAwakeQueueNamedClassCount] = {};
};

AwakeQueueNamedClassCache s_AwakeQueueNamedClasses;

void RefreshAwakeQueueNamedClasses()
{
    AwakeQueueNamedClassCache& cache = s_AwakeQueueNamedClasses;
    const TypeRegistry* registry = TypeRegistry::GetPtr();
    const uint32_t typeCount = registry != nullptr ? registry->GetRuntimeTypeCount() : 0;
    // Fast path: the same registry and type count mean the names are already resolved.
    if (cache.typeCount.load(std::memory_order_acquire) == typeCount && cache.registry.load(std::memory_order_acquire) == registry)
        return;

    Mutex::AutoLock lock(cache.lock);
    // Checked again under the lock, because another thread may have refreshed while this one
    // waited.
    if (cache.typeCount.load(std::memory_order_acquire) == typeCount && cache.registry.load(std::memory_order_acquire) == registry)
        return;
    cache.typeCount.store(AwakeQueueNamedClassCache::kStale, std::memory_order_release);
    for (int i = 0; i < kAwakeQueueNamedClassCount; ++i)
    {
        // With no registry or an unregistered name the entry is null, which
        // AwakeQueueIsDerivedFrom treats as matching nothing.
        const Type* type = registry != nullptr ? registry->FindTypeByName(kAwakeQueueNamedClassNames[i]) : nullptr;
        cache.types[i].store(type, std::memory_order_relaxed);
    }
    cache.registry.store(registry, std::memory_order_release);
    // Stored last with release ordering, so a thread whose acquire load sees this count also sees
    // the types stored above.
    cache.typeCount.store(typeCount, std::memory_order_release);
}

// A class that is not registered matches nothing.
bool AwakeQueueIsDerivedFrom(const Type* type, const Type* base)
{
    // Only base is null-checked; type must be non-null.
    return base != nullptr && type->IsDerivedFrom(base);
}

// The object behind the item's identifier now: the map, else loading it.
Object* AwakeQueueFindObject(int32_t instanceID)
{
    return DereferenceInstanceID(instanceID);
}

// Pairs a sort key with the item's original position, so the items can be permuted once after
// sorting the keys.
struct AwakeQueueOrderedItem
{
    int32_t order;
    size_t index;
};
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (ItemArray& queue : m_Queues)
        queue.set_memory_label(label);
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Group 0 is not reserved: managers are few.
    for (int i = kManagersQueue + 1; i < kMaxQueues; ++i)
        m_Queues[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Item item;
    item.object = &object;
    item.instanceID = object.GetInstanceID();
    item.type = object.GetType();
    // The pointer is used for registration; waking looks the object up by instanceID instead.
    m_Queues[GetQueueIndex(item.type)].push_back(item);
}

int AwakeFromLoadQueue::GetQueueIndex(const Type* type)
{
    const int32_t group = GetAwakeQueueOverride(type);
    // An in-range override wins; negative values and values of 18 or more fall through to the
    // class rules. An override of 9, for example, uses a group the class rules never choose.
    if (group >= 0 && group < kMaxQueues)
        return group;

    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    // Transforms and their subclasses are tested by derivation before any named class.
    if (transforms != nullptr && AwakeQueueIsDerivedFrom(type, transforms->GetTransformType()))
        return kTransformQueue;

    RefreshAwakeQueueNamedClasses();
    const std::atomic<const Type*>* named = s_AwakeQueueNamedClasses.types;
    // These tests need an exact class match; subclasses fall through to the broader derivation
    // tests below.
    if (type == named[kAwakeQueueMonoBehaviour].load(std::memory_order_relaxed))
        return kMonoBehaviourQueue;
    if (type == TypeOf<GameObject>())
        return kGameObjectQueue;
    if (type == named[kAwakeQueueTerrainData].load(std::memory_order_relaxed))
        return kTerrainDataQueue;
    if (type == named[kAwakeQueueAnimator].load(std::memory_order_relaxed))
        return kAnimatorQueue;
    if (type == named[kAwakeQueueRigidbody].load(std::memory_order_relaxed))
        return kRigidbodyQueue;
    if (type == named[kAwakeQueueCanvas].load(std::memory_order_relaxed))
        return kCanvasQueue;
    // Placed after the exact component classes so those keep their own groups; any other component
    // lands here.
    if (AwakeQueueIsDerivedFrom(type, TypeOf<Mirux::Component>()))
        return kComponentQueue;
    if (AwakeQueueIsDerivedFrom(type, named[kAwakeQueueGameManager].load(std::memory_order_relaxed)))
        return kManagersQueue;
    if (type == named[kAwakeQueueMaterial].load(std::memory_order_relaxed))
        return kMaterialQueue;
    if (type == named[kAwakeQueueShader].load(std::memory_order_relaxed))
        return kShaderQueue;
    if (AwakeQueueIsDerivedFrom(type, named[kAwakeQueueTexture].load(std::memory_order_relaxed)))
        return kTextureQueue;
    // Anything not matched above is an asset.
    return kAssetQueue;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    // The lock is held across all groups, so the whole batch enters the identifier map under one
    // lock.
    LockObjectCreation();
    for (ItemArray& queue : m_Queues)
    {
        for (const Item& item : queue)
            Object::CacheTypeIndexAndRegister(item.object);
    }
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::AwakeFromLoadQueueIndex(int queueIndex, AwakeFromLoadMode mode)
{
    if (queueIndex < 0 || queueIndex >= kMaxQueues)
    {
        const core::string message = FormatString("Awake queue %d does not exist (0 to 17).", queueIndex);
        ErrorString(message.c_str());
        return;
    }

    ItemArray& queue = m_Queues[queueIndex];
    // Sorting by identifier gives each group a deterministic waking order.
    std::sort(queue.begin(), queue.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });

    // A game object's awake must not send messages to components that are
    // not awake yet.
    const bool restrict = queueIndex == kGameObjectQueue;
    // Returns the earlier restrictions, which are restored after the loop; only group 1 is
    // restricted.
    const uint32_t previous = restrict ? SetExecutionRestrictions(kDisableSendMessage) : 0;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // A failed lookup yields null and the item is skipped.
        if (Object* object = AwakeQueueFindObject(queue[i].instanceID))
            object->AwakeFromLoad(mode);
    }
    if (restrict)
        SetExecutionRestrictions(previous);
}

void AwakeFromLoadQueue::AwakeFromLoadAll()
{
    // Groups wake in index order, 0 to 17; empty groups cost only a sort of nothing.
    for (int i = 0; i < kMaxQueues; ++i)
        AwakeFromLoadQueueIndex(i, kDidLoadFromDiskAwakeFromLoad);
}

void AwakeFromLoadQueue::CheckConsistencyAndAwake(AwakeFromLoadMode mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        // Groups 1 and 2 are checked before any group wakes; the per-group loop below skips them
        // so they are not checked twice.
        for (int i = kGameObjectQueue; i <= kTransformQueue; ++i)
        {
            const ItemArray& queue = m_Queues[i];
            for (size_t j = 0; j < queue.size(); ++j)
            {
                if (Object* object = AwakeQueueFindObject(queue[j].instanceID))
                    object->CheckConsistency();
            }
        }
    }

    for (int i = 0; i < kMaxQueues; ++i)
    {
        ItemArray& queue = m_Queues[i];
        // Only script components are reordered; the other groups keep the order they were added
        // in, with no identifier sort here.
        if (i == kMonoBehaviourQueue)
            SortByExecutionOrder(queue);
        if (checkConsistency && i != kGameObjectQueue && i != kTransformQueue)
        {
            for (size_t j = 0; j < queue.size(); ++j)
            {
                if (Object* object = AwakeQueueFindObject(queue[j].instanceID))
                    object->CheckConsistency();
            }
        }
        for (size_t j = 0; j < queue.size(); ++j)
        {
            if (Object* object = AwakeQueueFindObject(queue[j].instanceID))
                object->AwakeFromLoad(mode);
        }
    }
}

void AwakeFromLoadQueue::SortByExecutionOrder(ItemArray& items)
{
    // Zero or one item is already in order, so no scratch arrays are made.
    if (items.size() < 2)
        return;

    // Each order is asked for once: for script components it may come from
    // the scripting bridge.
    dynamic_array<AwakeQueueOrderedItem> ordered(kMemTempAlloc);
    ordered.resize_uninitialized(items.size());
    // If the array did not reach the needed size, the items are left in their current order.
    if (ordered.size() != items.size())
        return;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Example: orders -100, 0, 0 for identifiers 5, -3, -7 sort to 5, then -3, then -7, since
        // the ties go to the higher identifier.
        ordered[i].order = GetScriptExecutionOrderWithClass(items[i].instanceID, items[i].type);
        ordered[i].index = i;
    }
    // Equal orders: the higher identifier first, so among objects made at
    // run time (decreasing identifiers) the earlier one wakes first.
    std::sort(ordered.begin(), ordered.end(), [&items](const AwakeQueueOrderedItem& a, const AwakeQueueOrderedItem& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return items[a.index].instanceID > items[b.index].instanceID;
    });

    // The result is built in a second array with the same label and swapped in, so items never
    // holds a half-permuted state.
    ItemArray sorted(items.get_memory_label());
    sorted.resize_uninitialized(items.size());
    if (sorted.size() != items.size())
        return;
    for (size_t i = 0; i < ordered.size(); ++i)
        sorted[i] = items[ordered[i].index];
    // After the swap, sorted owns the old storage and frees it when it goes out of scope.
    items.swap(sorted);
}

void AwakeFromLoadQueue::Clear()
{
    for (ItemArray& queue : m_Queues)
        queue.clear_dealloc();
}
