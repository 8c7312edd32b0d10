/*
 * Each system entry pairs the event bits it listens for with a callback, and m_RegisteredMask
 * keeps one bit for each taken entry. Systems mark the tree slots they follow through per-slot
 * bits in hierarchySystems. Dispatch walks a subtree along nextIndices or an ancestor line along
 * parentIndices and gathers the marked nodes. Each system whose events overlap the given event
 * gets one callback with its own list. Calls must come after CreateInstance has set up the
 * instance and before DestroyInstance clears it; a system must register before it marks slots.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Transform/TransformHierarchy.h"

TransformHierarchyChangeDispatch* TransformHierarchyChangeDispatch::s_Instance = nullptr;

namespace
{
// Node lists up to this size stay on the stack.
const size_t kHierarchyDispatchStackNodes = 124;

// Pairs CreateInstance with DestroyInstance, so Get() returns a live instance only between runtime
// initialisation and clean-up.
RegisterRuntimeInitializeAndCleanup s_TransformHierarchyChangeDispatchRegistration(&TransformHierarchyChangeDispatch::CreateInstance, &TransformHierarchyChangeDispatch::DestroyInstance, -2);
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_RegisteredMask(0)
{
    // interestEvents of 0 marks an entry as free, and RegisterSystem searches for exactly that.
    for (System& system : m_Systems)
        system = System{ 0, nullptr };
}

void TransformHierarchyChangeDispatch::CreateInstance(void*)
{
    s_Instance = MIRUX_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
}

void TransformHierarchyChangeDispatch::DestroyInstance(void*)
{
    MIRUX_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(uint32_t interestEvents, Callback* callback)
{
    // An entry with no events reads as free, so such a registration could never be told apart.
    if (interestEvents == 0 || callback == nullptr)
    {
        ErrorString("A TransformHierarchyChangeDispatch system needs at least one event and a callback.");
        return -1;
    }
    // The lowest free entry wins, so an index given up through UnregisterSystem is handed out
    // again.
    for (int32_t index = 0; index < kMaxSystems; index++)
    {
        if (m_Systems[index].interestEvents != 0)
            continue;
        m_Systems[index] = System{ interestEvents, callback };
        // Indices run from 0 to 30, so the mask uses bits 0 to 30 only.
        m_RegisteredMask |= 1u << index;
        return index;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& system)
{
    if (system >= 0 && system < kMaxSystems)
    {
        m_RegisteredMask &= ~(1u << system);
        m_Systems[system] = System{ 0, nullptr };
    }
    // Sets the caller's handle to -1 so that a second call skips the table and changes nothing.
    system = -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool interested)
{
    // Only the range is checked; the -1 from a failed registration is refused here.
    if (system < 0 || system >= kMaxSystems)
    {
        ErrorString("A TransformHierarchyChangeDispatch system that is not registered cannot mark transforms.");
        return;
    }
    const uint32_t bit = 1u << system;
    hierarchy.hierarchySystems[index] = interested ? (hierarchy.hierarchySystems[index] | bit) : (hierarchy.hierarchySystems[index] & ~bit);
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system)
{
    return system >= 0 && system < kMaxSystems && ((hierarchy.hierarchySystems[index] >> system) & 1u) != 0;
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& hierarchy, int32_t index, uint32_t event)
{
    Dispatch(hierarchy, index, event, true);
}

void TransformHierarchyChangeDispatch::DispatchAncestors(TransformHierarchy& hierarchy, int32_t index, uint32_t event)
{
    Dispatch(hierarchy, index, event, false);
}

void TransformHierarchyChangeDispatch::Dispatch(TransformHierarchy& hierarchy, int32_t index, uint32_t event, bool subtree)
{
    // Without any registered system no callback could run, so the count and the buffer are
    // skipped.
    if (index < 0 || m_RegisteredMask == 0)
        return;

    size_t nodeCount = 0;
    if (subtree)
    {
        // deepChildCount includes the node itself, so a node with two leaf children gives 3.
        nodeCount = hierarchy.deepChildCount[index];
    }
    else
    {
        // Counts the node and each ancestor until the root's parent index of -1; a node at depth 2
        // gives 3.
        for (int32_t slot = index; slot != -1; slot = hierarchy.parentIndices[slot])
            nodeCount++;
    }

    // Lists of up to 124 nodes stay on the stack; larger ones use a temporary allocation that is
    // freed once every system has been called.
    TransformAccess onStack[kHierarchyDispatchStackNodes];
    TransformAccess* nodes = onStack;
    if (nodeCount > kHierarchyDispatchStackNodes)
        nodes = static_cast<TransformAccess*>(MallocWithLabel(nodeCount * sizeof(TransformAccess), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));

    for (int32_t system = 0; system < kMaxSystems; system++)
    {
        // Any shared bit is enough: kEventParentChangedNewStorage (5) reaches systems registered
        // for kEventHierarchyRebuilt (1) or for kEventParentChanged (4).
        if ((m_Systems[system].interestEvents & event) == 0)
            continue;
        const uint32_t bit = 1u << system;
        size_t count = 0;
        int32_t slot = index;
        // The same buffer is refilled for each system, so a callback's node pointer is only good
        // during that call.
        for (size_t n = 0; n < nodeCount; n++)
        {
            if ((hierarchy.hierarchySystems[slot] & bit) != 0)
                nodes[count++] = TransformAccess{ &hierarchy, slot };
            // The subtree walk follows the pre-order chain, which gives depth-first order; the
            // ancestor walk gives the nearest node first.
            slot = subtree ? hierarchy.nextIndices[slot] : hierarchy.parentIndices[slot];
        }
        if (count != 0)
            m_Systems[system].callback(nodes, count);
    }

    if (nodes != onStack)
        FreeWithLabel(nodes, kMemTempAlloc);
}
