/*
 * Implements AtomicStack on a tagged head pair {top node, tag}. Push, PushAll, Pop, PopChain and
 * PopAll each read the pair and prepare a new one with tag + 1, then retry until the 16-byte swap
 * succeeds. Because the tag changes with every successful change, a swap prepared from a stale or
 * torn read can never match. Links read from nodes that may already be gone from the stack are
 * therefore used only when the swap succeeds. CreateAtomicStack and FreeWithThreadLabel place and
 * remove the stack in memory under the Thread label.
 */
#include "Runtime/Threads/AtomicStack.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"

static_assert(alignof(AtomicStack) == 16, "the stack's head pair must be 16-byte aligned");

AtomicStack::AtomicStack()
{
    // This is a plain write because the stack is not yet shared. It starts empty with tag 0.
    m_Top.bits = MakeAtomicPairBits(0, 0);
}

bool AtomicStack::IsEmpty() const
{
    // Only the head word is read, since the tag does not matter for emptiness.
    return AtomicPairLoadFirst(m_Top) == 0;
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    // This is a first guess. A failed swap returns the real pair, which replaces the guess.
    AtomicPairBits current = AtomicPairLoadByWords(m_Top);
    for (;;)
    {
        // last is relinked on every round because the top may have changed between attempts.
        last->Link(reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current)));
        // For example, with {x, 3} on top, pushing a→b gives {a, 4} with b linked to x.
        const AtomicPairBits desired = MakeAtomicPairBits(reinterpret_cast<uint64_t>(first), AtomicPairSecondOf(current) + 1);
        const AtomicPairBits seen = AtomicPairCompareAndSwapValue(m_Top, current, desired);
        if (seen == current)
            return;
        current = seen;
    }
}

AtomicNode* AtomicStack::Pop()
{
    for (;;)
    {
        // The pair is reread on every round, because a failed plain swap does not return what it
        // found.
        const AtomicPairBits current = AtomicPairLoadByWords(m_Top);
        AtomicNode* head = reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
        if (head == nullptr)
            return nullptr;
        // head may already belong to another thread; its link is only used
        // when the swap proves head was still on top.
        AtomicNode* next = head->Next();
        // The tag rises on pops as well as pushes, which is what lets a delayed popper's swap
        // fail.
        const AtomicPairBits desired = MakeAtomicPairBits(reinterpret_cast<uint64_t>(next), AtomicPairSecondOf(current) + 1);
        if (AtomicPairCompareAndSwap(m_Top, current, desired))
            return head;
    }
}

AtomicNode* AtomicStack::PopChain(AtomicNode* (*chainEnd)(const AtomicNode* head, int& count), int& count, AtomicNode*& last)
{
    for (;;)
    {
        const AtomicPairBits current = AtomicPairLoadByWords(m_Top);
        AtomicNode* head = reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
        if (head == nullptr)
        {
            // Both outputs are set on the empty path too, so callers never see values left over
            // from an earlier call.
            count = 0;
            last = nullptr;
            return nullptr;
        }
        // What is read here may come from a node that was taken meanwhile
        // (nodes are never freed); the swap then fails, since every push
        // and pop changes the tag.
        int taken = 1;
        // taken starts at 1, the count for the head alone, and chainEnd may overwrite it.
        AtomicNode* end = chainEnd(head, taken);
        // end->Next() is the node below the run, and it becomes the new top. The run keeps its
        // internal links, so it leaves the stack still chained.
        const AtomicPairBits desired = MakeAtomicPairBits(reinterpret_cast<uint64_t>(end->Next()), AtomicPairSecondOf(current) + 1);
        if (AtomicPairCompareAndSwap(m_Top, current, desired))
        {
            count = taken;
            last = end;
            return head;
        }
    }
}

AtomicNode* AtomicStack::PopAll()
{
    for (;;)
    {
        const AtomicPairBits current = AtomicPairLoadByWords(m_Top);
        AtomicNode* head = reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
        if (head == nullptr)
            return nullptr;
        // The whole chain leaves in one swap. For example, {a, 7} becomes {null, 8}.
        const AtomicPairBits desired = MakeAtomicPairBits(0, AtomicPairSecondOf(current) + 1);
        if (AtomicPairCompareAndSwap(m_Top, current, desired))
            return head;
    }
}

AtomicStack* CreateAtomicStack()
{
    // The memory is 16-byte aligned because the head pair's 16-byte compare-and-swap needs that
    // alignment.
    void* memory = MallocWithLabel(sizeof(AtomicStack), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) AtomicStack();
}

void FreeWithThreadLabel(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    // The destructor runs before the memory is returned under the same kMemThread label it was
    // allocated with.
    stack->~AtomicStack();
    FreeWithLabel(stack, kMemThread);
}
