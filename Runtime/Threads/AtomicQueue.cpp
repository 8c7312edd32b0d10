/*
 * Implements AtomicQueue with two separate ends. Producers exchange the tail pointer, while
 * consumers swap the tagged head pair {dummy, tag}. A producer claims the old tail and then links
 * it to its chain. A consumer reads the dummy's successor and copies its payload, then swaps the
 * head to that successor with tag + 1. Only after winning does it write the payload into the old
 * dummy and return that node. The free functions allocate and free the queue and its current dummy
 * under one label.
 */
#include "Runtime/Threads/AtomicQueue.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"

static_assert(alignof(AtomicQueue) == 16, "the queue's head pair must be 16-byte aligned");

AtomicQueue::AtomicQueue(AtomicNode* dummy, MemLabelIdentifier label)
    : m_Tail(dummy)
    , m_Label(label)
{
    // The dummy must end the chain, or IsEmpty and Dequeue would follow whatever link it held
    // before.
    dummy->Link(nullptr);
    // This is a plain write because the queue is not yet shared. The tag starts at 0.
    m_Head.bits = MakeAtomicPairBits(reinterpret_cast<uint64_t>(dummy), 0);
}

bool AtomicQueue::IsEmpty() const
{
    // The queue is empty when the dummy has no successor. A chain whose producer has not yet
    // linked it also reads as empty.
    return GetDummy()->Next() == nullptr;
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    // last ends the chain before it becomes the tail, so a consumer reaching it never follows a
    // stale link.
    last->Link(nullptr);
    // Each producer gets a different previous tail, so chains join in the order of their
    // exchanges.
    AtomicNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    // Until this link lands, consumers simply see the queue end at previous:
    // previous cannot be dequeued before it has a successor.
    previous->Link(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    for (;;)
    {
        const AtomicPairBits current = AtomicPairLoadByWords(m_Head);
        AtomicNode* dummy = reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
        // dummy may already have been handed out and reused. If so, the head's tag has moved and
        // the swap below fails, so the loop retries.
        AtomicNode* next = dummy->Next();
        if (next == nullptr)
            return nullptr;
        // The payload must be read before the swap: once next is the dummy,
        // the consumer after us writes into it.
        void* payload0 = next->GetData(0);
        void* payload1 = next->GetData(1);
        void* payload2 = next->GetData(2);
        // The tag grows by one per dequeue. For example, {d, 5} becomes {next, 6}, and a consumer
        // still holding {d, 5} then fails.
        const AtomicPairBits desired = MakeAtomicPairBits(reinterpret_cast<uint64_t>(next), AtomicPairSecondOf(current) + 1);
        if (AtomicPairCompareAndSwap(m_Head, current, desired))
        {
            // Only the winner writes here, into a node that has already left the queue.
            dummy->SetData(0, payload0);
            dummy->SetData(1, payload1);
            dummy->SetData(2, payload2);
            return dummy;
        }
    }
}

AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label)
{
    // The dummy uses the same label and 16-byte alignment as the queue, so DestroyAtomicQueue can
    // free whichever node is the dummy at the end.
    void* dummyMemory = MallocWithLabel(sizeof(AtomicNode), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    AtomicNode* dummy = new (dummyMemory) AtomicNode();
    void* memory = MallocWithLabel(sizeof(AtomicQueue), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) AtomicQueue(dummy, label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label)
{
    if (queue == nullptr)
        return;
    FreeWithLabel(DestroyAtomicQueueKeepingDummy(queue, label), label);
}

AtomicNode* DestroyAtomicQueueKeepingDummy(AtomicQueue* queue, MemLabelIdentifier label)
{
    if (queue == nullptr)
        return nullptr;
    AtomicNode* dummy = queue->GetDummy();
    // The dummy is read before the destructor runs, and the queue memory is freed only after it.
    queue->~AtomicQueue();
    FreeWithLabel(queue, label);
    return dummy;
}
