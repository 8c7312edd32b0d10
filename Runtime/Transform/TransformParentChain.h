// The slots from one node up to its tree's root (the node first, slot 0
// last), for the conversions that apply the levels from the root down.
// Chains up to kInlineLevels deep need no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Transform/TransformHierarchy.h"

class TransformParentChain
{
public:
    enum { kInlineLevels = 64 };

    TransformParentChain(const TransformHierarchy& hierarchy, int32_t slot)
        : m_Slots(m_Inline)
        , m_Size(0)
    {
        size_t depth = 0;
        for (int32_t level = slot; level != -1; level = hierarchy.parentIndices[level])
            depth++;
        if (depth > kInlineLevels)
            m_Slots = static_cast<int32_t*>(MallocWithLabel(depth * sizeof(int32_t), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        for (int32_t level = slot; level != -1; level = hierarchy.parentIndices[level])
            m_Slots[m_Size++] = level;
    }

    ~TransformParentChain()
    {
        if (m_Slots != m_Inline)
            FreeWithLabel(m_Slots, kMemTempAlloc);
    }

    TransformParentChain(const TransformParentChain&) = delete;
    TransformParentChain& operator=(const TransformParentChain&) = delete;

    size_t Size() const { return m_Size; }
    int32_t operator[](size_t level) const { return m_Slots[level]; }

private:
    int32_t m_Inline[kInlineLevels];
    int32_t* m_Slots;
    size_t m_Size;
};
