// Update lists: the three behaviour managers keep the behaviours that are
// active and enabled, ordered by execution order, and call their per-frame
// (BehaviourManager), fixed-step (FixedBehaviourManager) or late
// (LateBehaviourManager) update once per tick.
//
// Each execution order has a bucket with two intrusive lists: the active
// list and the pending list. Joining appends to the pending list; a tick
// first moves every pending list to the end of its active list, then walks
// the buckets in ascending order, each over a local copy of its active list.
// So a behaviour may enable, disable, destroy or create behaviours from its
// own update: one that joins waits until the next tick, one that leaves
// before its turn is not called, and the walk is never broken.
//
// A behaviour subclass embeds one BehaviourListNode per list it can join;
// joining and leaving are constant time and allocate nothing once the
// bucket of the order exists.
//
// Threading: main thread only. The managers exist between the Behaviour
// class's initialisation and its clean-up.
//
//   class Script : public Behaviour
//   {
//       BehaviourListNode m_UpdateNode{this};
//       void AddToManager() override { GetBehaviourManager().AddBehaviour(m_UpdateNode, m_ExecutionOrder); }
//       void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_UpdateNode); }
//   };
//   GetBehaviourManager().Update();         // the player loop, once per frame
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/StlAllocator.h"

class Behaviour;

// A link in one update list, or a list head (no behaviour). Heads are
// circular: an empty head links to itself. An unlinked node has null links;
// a node leaves its list when it is destroyed, so a list never holds a freed
// behaviour.
struct BehaviourListNode
{
    explicit BehaviourListNode(Behaviour* owner = nullptr);
    ~BehaviourListNode();
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    // Previous and next join; both links become null. Nothing when unlinked.
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }

    BehaviourListNode* prev;
    BehaviourListNode* next;
    Behaviour* behaviour;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    // Frees the buckets; nodes still linked are left unlinked.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One tick over every listed behaviour.
    virtual void Update() = 0;

    // Appends the node to the pending list of the order's bucket, leaving
    // any list it was in first.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    void RemoveBehaviour(BehaviourListNode& node);

protected:
    // The slot is a template argument so that each tick makes a plain
    // virtual call per behaviour.
    template <void (Behaviour::*Slot)()>
    void CommonUpdate();

private:
    struct Bucket
    {
        BehaviourListNode* active;
        BehaviourListNode* pending;
    };
    typedef std::map<int32_t, Bucket, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Bucket>, kMemManager> > BucketMap;

    BucketMap m_Buckets;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    // Behaviour::Update of every listed behaviour.
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    // Behaviour::FixedUpdate of every listed behaviour.
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    // Behaviour::LateUpdate of every listed behaviour.
    void Update() override;
};

BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();

// Created by the Behaviour class's initialisation (once), destroyed at its clean-up.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
