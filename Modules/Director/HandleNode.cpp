/*
 * Keeps one lock-free free stack per handle-node kind, each with a relaxed counter beside it.
 * Owners take nodes through Bind and return them through Release. Bind keeps the caller's existing
 * node or pops a free one, and allocates only when the stack is empty. Release clears the target
 * and bumps the version before pushing, so every handle taken earlier fails its version check.
 * Shutdown frees only the nodes that are free at that moment.
 */
#include "Modules/Director/HandleNode.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
// Static stacks: they exist before any module's set-up and after its
// shut-down, so a node released late still has a pool to go to.
AtomicStack g_FreeNodes[kHandleNodeKindCount];
std::atomic<int> g_FreeCount[kHandleNodeKindCount];

HandleNode* NewNode(uint32_t version)
{
    HandleNode* node = static_cast<HandleNode*>(MIRUX_MALLOC_ALIGNED(kMemDirector, sizeof(HandleNode), alignof(HandleNode)));
    node->link.Link(nullptr);
    // The block comes from a raw aligned allocation, so both atomics are constructed in place
    // before any load or store touches them.
    new (&node->version) std::atomic<uint32_t>(version);
    new (&node->target) std::atomic<void*>(nullptr);
    return node;
}

void PushFree(HandleNodeKind kind, HandleNode* node)
{
    g_FreeNodes[kind].Push(&node->link);
    g_FreeCount[kind].fetch_add(1, std::memory_order_relaxed);
}

HandleNode* PopFree(HandleNodeKind kind)
{
    AtomicNode* link = g_FreeNodes[kind].Pop();
    if (link == nullptr)
        return nullptr;
    g_FreeCount[kind].fetch_sub(1, std::memory_order_relaxed);
    // Relies on `link` sitting at offset zero, so the stack's node pointer and the HandleNode
    // pointer are the same address.
    return reinterpret_cast<HandleNode*>(link); // the link is the node's first field
}
}

namespace HandleNodePool
{
void Initialize()
{
    for (int i = 0; i < kPrefilledPlayableHandleNodes; i++)
        PushFree(kPlayableHandleNodes, NewNode(kPrefilledHandleNodeVersion));
}

void Shutdown()
{
    for (int kind = 0; kind < kHandleNodeKindCount; kind++)
    {
        while (HandleNode* node = PopFree(HandleNodeKind(kind)))
            MIRUX_FREE(kMemDirector, node);
    }
}

int CountFree(HandleNodeKind kind)
{
    return g_FreeCount[kind].load(std::memory_order_relaxed);
}

HandleNode* Bind(HandleNodeKind kind, HandleNode*& slot, void* target)
{
    if (slot == nullptr)
    {
        slot = PopFree(kind);
        if (slot == nullptr)
            slot = NewNode(kFreshHandleNodeVersion);
    }
    slot->target.store(target, std::memory_order_relaxed);
    return slot;
}

void Release(HandleNodeKind kind, HandleNode*& slot)
{
    if (slot == nullptr)
        return;
    slot->target.store(nullptr, std::memory_order_relaxed);
    // The bump happens before the push, so a handle taken on the old binding fails IsValid even
    // after another thread pops and rebinds this node.
    slot->BumpVersion();
    PushFree(kind, slot);
    slot = nullptr;
}
}
