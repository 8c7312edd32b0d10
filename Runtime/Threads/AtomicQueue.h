// A lock-free queue of intrusive nodes that always holds one dummy node at
// its head. Enqueue swaps the tail; Dequeue moves the head (tagged, as in
// AtomicStack) to the dummy's successor, copies that node's payload into the
// old dummy and hands the old dummy out: the node returned is not the node
// that was enqueued, only its payload is.
//
// Threading: any number of producers and consumers. Nodes circulate between
// the queue and its users, so every node given to a queue must be allocated
// under the queue's label (DestroyAtomicQueue frees the dummy it finds).
//
//   AtomicQueue* queue = CreateAtomicQueue(kMemThread);
//   node->SetData(0, job);
//   queue->Enqueue(node);
//   AtomicNode* out = queue->Dequeue();   // null when empty; out->GetData(0) == job
//   DestroyAtomicQueue(queue, kMemThread);
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicPair.h"

class AtomicQueue
{
public:
    // `dummy` becomes the first head; CreateAtomicQueue supplies one.
    AtomicQueue(AtomicNode* dummy, MemLabelIdentifier label);

    bool IsEmpty() const;
    void Enqueue(AtomicNode* node);
    // Enqueues the chain first → … → last (already linked) in one step.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    // Dequeues only when the front node's first payload word is `data0`;
    // null otherwise, the queue unchanged.
    AtomicNode* DequeueIfFirstIs(const void* data0);

    MemLabelIdentifier GetLabel() const { return m_Label; }
    AtomicNode* GetDummy() const { return reinterpret_cast<AtomicNode*>(AtomicPairLoadFirst(m_Head)); }
    // Grows with every dequeue: the same tag later means the same front node.
    uint64_t GetHeadTag() const { return AtomicPairLoadSecond(m_Head); }

private:
    // Dequeue, or with `matchFirst` only a front node carrying `data0`.
    AtomicNode* DequeueMatching(bool matchFirst, const void* data0);

    AtomicPair m_Head; // {dummy node, tag}
    std::atomic<AtomicNode*> m_Tail;
    MemLabelIdentifier m_Label;
};

// The queue and its dummy node are allocated under `label`.
AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label);
// Frees the current dummy node and the queue; nodes still queued stay the caller's.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label);
// Frees the queue and hands its dummy node to the caller: for nodes that
// move between queues, which another queue's consumer may still read.
AtomicNode* DestroyAtomicQueueKeepingDummy(AtomicQueue* queue, MemLabelIdentifier label);
