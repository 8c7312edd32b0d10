#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameCode/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;

void BehaviourListMakeEmptyHead(BehaviourListNode& head)
{
    head.prev = &head;
    head.next = &head;
}

bool BehaviourListIsEmpty(const BehaviourListNode& head)
{
    return head.next == &head;
}

void BehaviourListAppend(BehaviourListNode& head, BehaviourListNode& node)
{
    node.prev = head.prev;
    node.next = &head;
    head.prev->next = &node;
    head.prev = &node;
}

// Moves every node of `from`, in order, to the end of `to`.
void BehaviourListSpliceToEnd(BehaviourListNode& from, BehaviourListNode& to)
{
    if (BehaviourListIsEmpty(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.prev;
    first->prev = to.prev;
    to.prev->next = first;
    last->next = &to;
    to.prev = last;
    BehaviourListMakeEmptyHead(from);
}

// Leaves the nodes unlinked so that none points at the freed head.
void BehaviourListFreeHead(BehaviourListNode* head)
{
    BehaviourListNode* node = head->next;
    while (node != head)
    {
        BehaviourListNode* next = node->next;
        node->prev = nullptr;
        node->next = nullptr;
        node = next;
    }
    BehaviourListMakeEmptyHead(*head);
    MIRUX_DELETE(head, kMemManager);
}
}

BehaviourListNode::BehaviourListNode(Behaviour* owner)
    : prev(nullptr)
    , next(nullptr)
    , behaviour(owner)
{
}

BehaviourListNode::~BehaviourListNode()
{
    Unlink();
}

BaseBehaviourManager::BaseBehaviourManager()
{
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (BucketMap::iterator it = m_Buckets.begin(); it != m_Buckets.end(); ++it)
    {
        BehaviourListFreeHead(it->second.active);
        BehaviourListFreeHead(it->second.pending);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    BucketMap::iterator it = m_Buckets.find(executionOrder);
    if (it == m_Buckets.end())
    {
        Bucket bucket;
        bucket.active = MIRUX_NEW(BehaviourListNode, kMemManager)(nullptr);
        bucket.pending = MIRUX_NEW(BehaviourListNode, kMemManager)(nullptr);
        BehaviourListMakeEmptyHead(*bucket.active);
        BehaviourListMakeEmptyHead(*bucket.pending);
        it = m_Buckets.insert(BucketMap::value_type(executionOrder, bucket)).first;
    }
    node.Unlink();
    BehaviourListAppend(*it->second.pending, node);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

template <void (Behaviour::*Slot)()>
void BaseBehaviourManager::CommonUpdate()
{
    for (BucketMap::iterator it = m_Buckets.begin(); it != m_Buckets.end(); ++it)
        BehaviourListSpliceToEnd(*it->second.pending, *it->second.active);

    // Buckets created during the walk do not move the others (map nodes are
    // stable); their behaviours wait in the pending list anyway.
    for (BucketMap::iterator it = m_Buckets.begin(); it != m_Buckets.end(); ++it)
    {
        BehaviourListNode& active = *it->second.active;
        // A behaviour removed before its turn leaves this local list and is
        // never reached; one re-added goes to the pending list.
        BehaviourListNode local;
        BehaviourListMakeEmptyHead(local);
        BehaviourListSpliceToEnd(active, local);
        // The update may unlink any node, so the next one is always the
        // local list's first at that moment.
        for (BehaviourListNode* node = local.next; node != &local; node = local.next)
        {
            Behaviour* behaviour = node->behaviour;
            // The first node of the local list moves to the end of the active
            // one. Writing the following node's link also brings its line
            // in while this update runs.
            BehaviourListNode* following = node->next;
            local.next = following;
            following->prev = &local;
            BehaviourListNode* last = active.prev;
            node->prev = last;
            node->next = &active;
            last->next = node;
            active.prev = node;

            (behaviour->*Slot)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

BehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

void CreateBehaviourManagers()
{
    if (s_BehaviourManager != nullptr)
        return;
    s_BehaviourManager = MIRUX_NEW(BehaviourManager, kMemManager)();
    s_FixedBehaviourManager = MIRUX_NEW(FixedBehaviourManager, kMemManager)();
    s_LateBehaviourManager = MIRUX_NEW(LateBehaviourManager, kMemManager)();
}

void DestroyBehaviourManagers()
{
    MIRUX_DELETE(s_BehaviourManager, kMemManager);
    MIRUX_DELETE(s_FixedBehaviourManager, kMemManager);
    MIRUX_DELETE(s_LateBehaviourManager, kMemManager);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
}
