// The queue of objects to awake after they were loaded, activated or
// cloned. It keeps instance identifiers, not pointers, so an object
// destroyed before its turn is skipped.
//
// This is the least form the object model needs: one group, in the order
// objects were added. The loading layer brings the 18 class groups and the
// execution-order sort of script components.
//
// Threading: one queue per caller; main thread for awaking.
//
//   AwakeFromLoadQueue queue(kMemTempAlloc);
//   queue.Add(*component);
//   queue.CheckConsistencyAndAwake(kActivateAwakeFromLoad, false);
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"

class AwakeFromLoadQueue
{
public:
    explicit AwakeFromLoadQueue(MemLabelIdentifier label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    void Reserve(size_t count);
    void Add(Object& object);
    // In queue order: CheckConsistency first when asked, then
    // AwakeFromLoad(mode), for each object still alive.
    void CheckConsistencyAndAwake(AwakeFromLoadMode mode, bool checkConsistency);
    void Clear();
    size_t GetCount() const { return m_Items.size(); }

private:
    struct Item
    {
        int32_t instanceID;
        const Type* type;
    };

    dynamic_array<Item> m_Items;
};
