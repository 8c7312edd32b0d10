// A lock-free stack of intrusive nodes (Treiber stack with a tag). The head
// and a tag that grows with every successful push and pop sit in one 16-byte
// pair swapped as a whole, so a node popped and pushed back between another
// thread's read and its swap makes that swap fail (no ABA problem).
//
// Threading: any number of threads may push and pop at once.
//
//   AtomicStack* freeList = CreateAtomicStack();
//   freeList->Push(node);
//   AtomicNode* n = freeList->Pop();   // null when empty
//   FreeWithThreadLabel(freeList);
#pragma once

#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicPair.h"

class AtomicStack
{
public:
    AtomicStack();

    bool IsEmpty() const;
    void Push(AtomicNode* node);
    // Pushes the chain first → … → last (already linked) in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    // Pops the head and the nodes below it down to the one `chainEnd` names
    // for it, in one step; they stay linked from the returned head, `count`
    // of them (0 when empty), down to `last`. chainEnd (head, count out) may be called on a
    // node that another thread has just taken: its answer is used only when
    // the head was still on top, so it must only name nodes that lie below
    // the head while the head is on the stack.
    AtomicNode* PopChain(AtomicNode* (*chainEnd)(const AtomicNode* head, int& count), int& count, AtomicNode*& last);
    // Takes the whole chain, leaving the stack empty.
    AtomicNode* PopAll();

    uint64_t GetTag() const { return AtomicPairLoadSecond(m_Top); }

private:
    AtomicPair m_Top; // {head node, tag}
};

// Allocated under the Thread label, 16-byte aligned; empty.
AtomicStack* CreateAtomicStack();
void FreeWithThreadLabel(AtomicStack* stack);
