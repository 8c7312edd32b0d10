// Versioned handles over recyclable nodes. Scripts and other modules never
// hold a graph, playable or output directly: they hold {node, version}. The
// node's version goes up when its object is destroyed (or invalidated), so
// every handle taken earlier stops being valid without anybody clearing it.
//
// Threading: nodes are taken from and returned to lock-free pools from any
// thread. A version check is a plain read: a handle tested on one thread while
// another destroys its object is not protected.
//
//   PlayableHandle h = playable->GetHandle();
//   if (h.IsValid()) h.GetTarget()->SetSpeed(2.0);
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"

class Playable;
class PlayableGraph;
class PlayableOutput;

// One per graph, playable or output that ever handed out a handle. Nodes are
// never freed while the pools are set up: a stale handle may read one at any
// time.
struct alignas(16) HandleNode
{
    AtomicNode link; // the pool's stack link while the node is free
    std::atomic<uint32_t> version;
    std::atomic<void*> target; // null while free

    uint32_t GetVersion() const { return version.load(std::memory_order_relaxed); }
    void BumpVersion() { version.fetch_add(1, std::memory_order_relaxed); }
};

enum : uint32_t
{
    kNullPlayableHandleVersion = 10,
    kNullGraphHandleVersion = 69,
    kNullOutputHandleVersion = 69,
    // Fresh nodes start here; the nodes pre-filled at set-up one above.
    kFreshHandleNodeVersion = 10,
    kPrefilledHandleNodeVersion = 11,
};

// The two fields cross the script boundary by value: the script-side structs
// hold the same two fields in the same order.
template<class Target, uint32_t NullVersion>
struct VersionedHandle
{
    HandleNode* node = nullptr;
    uint32_t version = NullVersion;

    constexpr VersionedHandle() = default;
    constexpr VersionedHandle(HandleNode* n, uint32_t v) : node(n), version(v) {}

    bool IsValid() const { return node != nullptr && node->GetVersion() == version; }
    // The object while the handle is valid, else null.
    Target* GetTarget() const { return IsValid() ? static_cast<Target*>(node->target.load(std::memory_order_relaxed)) : nullptr; }

    bool operator==(const VersionedHandle& o) const { return node == o.node && version == o.version; }
    bool operator!=(const VersionedHandle& o) const { return !(*this == o); }
};

struct PlayableHandle : VersionedHandle<Playable, kNullPlayableHandleVersion>
{
    using VersionedHandle::VersionedHandle;
    static constexpr PlayableHandle Null() { return PlayableHandle(); }
};

struct PlayableGraphHandle : VersionedHandle<PlayableGraph, kNullGraphHandleVersion>
{
    using VersionedHandle::VersionedHandle;
    static constexpr PlayableGraphHandle Null() { return PlayableGraphHandle(); }
};

struct PlayableOutputHandle : VersionedHandle<PlayableOutput, kNullOutputHandleVersion>
{
    using VersionedHandle::VersionedHandle;
    static constexpr PlayableOutputHandle Null() { return PlayableOutputHandle(); }
};

static_assert(sizeof(PlayableHandle) == 16 && sizeof(PlayableGraphHandle) == 16 && sizeof(PlayableOutputHandle) == 16,
    "handles are {node pointer, uint32 version} as the script structs lay them out");

enum HandleNodeKind
{
    kPlayableHandleNodes,
    kGraphHandleNodes,
    kOutputHandleNodes,
    kHandleNodeKindCount
};

namespace HandleNodePool
{
// Set-up of the graph manager: pre-fills the playable pool with 128 nodes
// (version 11); the graph and output pools start empty.
void Initialize();
// Destruction of the graph manager: drains the three pools and frees every
// node in them. Nodes still bound are the owners' to return first.
void Shutdown();
// Free nodes of a kind, for diagnostics and tests.
int CountFree(HandleNodeKind kind);

// The node behind `slot` bound to `target`: taken from the pool (a fresh
// node of version 10 when it is empty) the first time, rebound every time.
HandleNode* Bind(HandleNodeKind kind, HandleNode*& slot, void* target);
// The object is going: unbind, bump the version, return the node, clear slot.
void Release(HandleNodeKind kind, HandleNode*& slot);
}

enum { kPrefilledPlayableHandleNodes = 128 };
