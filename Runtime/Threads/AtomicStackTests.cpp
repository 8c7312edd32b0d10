#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kStackThreads = 4;
const int kStackNodesPerThread = 100000;

struct StackContention
{
    AtomicStack stack;
    std::vector<AtomicNode> nodes = std::vector<AtomicNode>(size_t(kStackThreads) * kStackNodesPerThread);
    std::atomic<bool> start{false};
};

struct StackWorker
{
    StackContention* shared;
    int index;
};

// Pushes its own nodes and, between pushes, pops any node and pushes it back,
// so nodes keep leaving and returning to the top: without the tag a popper
// delayed between its read and its swap would install a stale link.
void* StackContentionEntry(void* data)
{
    StackWorker* worker = static_cast<StackWorker*>(data);
    StackContention* shared = worker->shared;
    while (!shared->start.load())
        Thread::YieldProcessor();
    AtomicNode* mine = &shared->nodes[size_t(worker->index) * kStackNodesPerThread];
    for (int i = 0; i < kStackNodesPerThread; i++)
    {
        shared->stack.Push(&mine[i]);
        AtomicNode* first = shared->stack.Pop();
        AtomicNode* second = shared->stack.Pop();
        if (first != nullptr)
            shared->stack.Push(first);
        if (second != nullptr)
            shared->stack.Push(second);
    }
    return nullptr;
}

std::vector<AtomicNode*> DrainStack(AtomicStack& stack, size_t atMost)
{
    std::vector<AtomicNode*> popped;
    while (AtomicNode* node = stack.Pop())
    {
        popped.push_back(node);
        if (popped.size() > atMost)
            break;
    }
    return popped;
}
}

TEST(AtomicStackTest, Layout_IsOneAligned16BytePairSwappedInline)
{
    static_assert(sizeof(AtomicPair) == 16 && alignof(AtomicPair) == 16, "pair layout");
    static_assert(alignof(AtomicStack) == 16, "stack alignment");
    // The __sync 16-byte swap compiles to cmpxchg16b only where the compiler
    // announces it; the header refuses to build otherwise.
#if defined(__x86_64__)
    EXPECT_EQ(1, __GCC_HAVE_SYNC_COMPARE_AND_SWAP_16);
#endif
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 16);
    EXPECT_TRUE(stack->IsEmpty());
    FreeWithThreadLabel(stack);
}

TEST(AtomicStackTest, PushPop_IsLastInFirstOutAndEveryChangeMovesTheTag)
{
    AtomicStack stack;
    AtomicNode nodes[3];
    EXPECT_EQ(nullptr, stack.Pop());
    EXPECT_EQ(0u, stack.GetTag());

    for (AtomicNode& node : nodes)
        stack.Push(&node);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(3u, stack.GetTag());
    EXPECT_EQ(&nodes[2], stack.Pop());
    EXPECT_EQ(&nodes[1], stack.Pop());

    // The same node out and back in leaves the same head but a new tag, which
    // is what makes a stale swap fail.
    const uint64_t tagBefore = stack.GetTag();
    AtomicNode* top = stack.Pop();
    stack.Push(top);
    EXPECT_EQ(&nodes[0], top);
    EXPECT_EQ(tagBefore + 2, stack.GetTag());

    EXPECT_EQ(&nodes[0], stack.Pop());
    EXPECT_EQ(nullptr, stack.Pop());
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(AtomicStackTest, PushAllAndPopAll_MoveWholeChains)
{
    AtomicStack stack;
    AtomicNode below, a, b, c;
    stack.Push(&below);
    a.Link(&b);
    b.Link(&c);
    stack.PushAll(&a, &c);

    AtomicNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(nullptr, stack.PopAll());
    std::vector<AtomicNode*> order;
    for (AtomicNode* node = chain; node != nullptr; node = node->Next())
        order.push_back(node);
    EXPECT_EQ((std::vector<AtomicNode*>{&a, &b, &c, &below}), order);
}

// The run a node heads, as its first payload word names it (null: itself alone).
AtomicNode* StackTestRunEnd(const AtomicNode* head, int& count)
{
    AtomicNode* last = static_cast<AtomicNode*>(head->GetData(0));
    count = last != nullptr ? int(reinterpret_cast<uintptr_t>(head->GetData(1))) : 1;
    return last != nullptr ? last : const_cast<AtomicNode*>(head);
}

TEST(AtomicStackTest, PopChain_TakesTheRunItsHeadNamesInOneStep)
{
    AtomicStack stack;
    AtomicNode below, a, b, c;
    for (AtomicNode* node : {&below, &a, &b, &c})
        node->SetData(0, nullptr);
    a.SetData(0, &c);
    a.SetData(1, reinterpret_cast<void*>(uintptr_t(3)));
    stack.Push(&below);
    a.Link(&b);
    b.Link(&c);
    stack.PushAll(&a, &c);
    const uint64_t tag = stack.GetTag();

    int count = 0;
    AtomicNode* last = nullptr;
    EXPECT_EQ(&a, stack.PopChain(&StackTestRunEnd, count, last));
    EXPECT_EQ(3, count);
    EXPECT_EQ(&c, last);
    EXPECT_EQ(tag + 1, stack.GetTag()) << "one step";
    EXPECT_EQ(&b, a.Next());

    // A head that names no run comes alone; an empty stack gives nothing.
    EXPECT_EQ(&below, stack.PopChain(&StackTestRunEnd, count, last));
    EXPECT_EQ(1, count);
    EXPECT_EQ(&below, last);
    EXPECT_EQ(nullptr, stack.PopChain(&StackTestRunEnd, count, last));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(AtomicStackTest, Contention_EveryNodeEndsOnTheStackExactlyOnce)
{
    StackContention shared;
    StackWorker workers[kStackThreads];
    Thread threads[kStackThreads];
    for (int i = 0; i < kStackThreads; i++)
    {
        workers[i] = {&shared, i};
        threads[i].Run(&StackContentionEntry, &workers[i]);
    }
    shared.start = true;
    for (Thread& thread : threads)
        thread.WaitForExit();

    const std::vector<AtomicNode*> popped = DrainStack(shared.stack, shared.nodes.size());
    ASSERT_EQ(shared.nodes.size(), popped.size());
    std::vector<int> seen(shared.nodes.size(), 0);
    for (AtomicNode* node : popped)
        seen[size_t(node - shared.nodes.data())]++;
    for (size_t i = 0; i < seen.size(); i++)
        ASSERT_EQ(1, seen[i]) << "node " << i;
}
