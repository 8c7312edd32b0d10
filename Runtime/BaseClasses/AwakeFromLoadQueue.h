// The queue of objects to tell, once, that they are complete: objects read
// from a file, cloned or activated together. It sorts them into 18 groups by
// class and wakes the groups in a fixed order: managers (0), game objects
// (1), transforms (2), textures (3), shaders (4), materials (5), terrain data
// (6), other assets (7), canvases (8), rigid bodies (11), other components
// (14), animators (15), script components (17). Groups 9, 10, 12, 13 and 16
// stay empty. A class's group can be overridden through the execution-order
// table (ScriptExecutionOrder.h).
//
// Waking looks every object up again by its instance identifier (the
// identifier map, else loading it), so an object destroyed after it was
// added is skipped. Items hold no reference; a queue lives only as long as
// the operation that fills and wakes it.
//
// Classes of higher rooms are found by name in the class registry (once per
// registry state) and simply never match while they are not registered;
// transforms are the class the transform room installs for game objects.
//
// Threading: a queue has no lock. It may be filled on the loading thread;
// RegisterObjectInstanceIDs takes the object-creation lock; waking runs on
// the main thread only (AwakeFromLoad may call scripts).
//
//   AwakeFromLoadQueue queue(kMemTempAlloc);
//   queue.Reserve(objectCount);
//   for (Object* object : loaded)
//       queue.Add(*object);
//   queue.RegisterObjectInstanceIDs();
//   queue.AwakeFromLoadAll();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"

class AwakeFromLoadQueue
{
public:
    enum
    {
        kManagersQueue = 0,
        kGameObjectQueue = 1,
        kTransformQueue = 2,
        kTextureQueue = 3,
        kShaderQueue = 4,
        kMaterialQueue = 5,
        kTerrainDataQueue = 6,
        kAssetQueue = 7,
        kCanvasQueue = 8,
        kRigidbodyQueue = 11,
        kComponentQueue = 14,
        kAnimatorQueue = 15,
        kMonoBehaviourQueue = 17,
        kMaxQueues = 18,
    };

    // Every group's storage comes from the label.
    explicit AwakeFromLoadQueue(MemLabelIdentifier label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // Room for `count` items in each of groups 1 to 17; never shrinks.
    void Reserve(size_t count);
    void Add(Object& object);
    // The group of the class's objects.
    static int GetQueueIndex(const Type* type);

    // Under the object-creation lock, for every item in group order: caches
    // the runtime type index and enters the object into the identifier map.
    void RegisterObjectInstanceIDs();
    // Sorts the group by ascending instance identifier and wakes it. Game
    // objects (group 1) wake with exactly the no-messages restriction, the
    // earlier restrictions restored afterwards.
    void AwakeFromLoadQueueIndex(int queueIndex, AwakeFromLoadMode mode);
    // Every group in turn, loaded-from-file mode.
    void AwakeFromLoadAll();
    // For cloned and activated objects: with checkConsistency,
    // CheckConsistency on groups 1 and 2 first; then group by group (script
    // components sorted by execution order) CheckConsistency on the others
    // when asked and AwakeFromLoad(mode). Sets no restriction.
    void CheckConsistencyAndAwake(AwakeFromLoadMode mode, bool checkConsistency);
    // Frees every group's storage.
    void Clear();

private:
    struct Item
    {
        Object* object;
        int32_t instanceID;
        const Type* type;
    };
    typedef dynamic_array<Item> ItemArray;

    void SortByExecutionOrder(ItemArray& items);

    ItemArray m_Queues[kMaxQueues];
};
