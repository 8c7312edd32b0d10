/*
 * Tests AtomicList single-threaded: the Load/Store/Clear round trip, the order of pushed chains,
 * the refusal of pushes once the version no longer matches, and exchange and exact take. A
 * contention test also runs three pushers while the main thread closes the list with
 * ExchangeFirst(1) part-way through. It then checks that every push that returned true is in the
 * exchanged chain exactly once and that every refused push is absent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Follows Next from the head until null, so the most recently pushed chain comes first.
std::vector<AtomicNode*> ListChain(AtomicNode* first)
{
    std::vector<AtomicNode*> chain;
    for (AtomicNode* node = first; node != nullptr; node = node->Next())
        chain.push_back(node);
    return chain;
}

const int kListPushers = 3;
const int kListNodesPerPusher = 20000;

struct ListContention
{
    AtomicList list;
    // There is one node per push, at slot index * 20000 + i, so no node is ever pushed twice.
    std::vector<AtomicNode> nodes = std::vector<AtomicNode>(kListPushers * kListNodesPerPusher);
    // This uses char rather than vector<bool> so that each thread writes its own bytes instead of
    // shared packed bits.
    std::vector<char> accepted = std::vector<char>(kListPushers * kListNodesPerPusher, 0);
    std::atomic<bool> start{false};
};

struct ListPusher
{
    ListContention* shared;
    int index;
};

void* ListPushEntry(void* data)
{
    ListPusher* pusher = static_cast<ListPusher*>(data);
    ListContention* shared = pusher->shared;
    // The pushers spin until start is set so that their pushes overlap.
    while (!shared->start.load())
        Thread::YieldProcessor();
    for (int i = 0; i < kListNodesPerPusher; i++)
    {
        const size_t slot = size_t(pusher->index) * kListNodesPerPusher + size_t(i);
        AtomicNode* node = &shared->nodes[slot];
        // Each push asks for version 0. Once the main thread has set version 1, every later push
        // returns false and is recorded as 0.
        shared->accepted[slot] = shared->list.PushIfVersion(node, node, 0) ? 1 : 0;
    }
    return nullptr;
}
}

TEST(AtomicListTest, ClearLoadAndStore)
{
    AtomicList list;
    AtomicNode node;
    AtomicNode* first = &node;
    // first and version are preset to non-null and 99, so the checks show that Load overwrote both
    // with the {null, 0} left by the constructor.
    uint64_t version = 99;
    list.Load(first, version);
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(0u, version);

    list.Store(&node, 5);
    list.Load(first, version);
    EXPECT_EQ(&node, first);
    EXPECT_EQ(5u, version);
    EXPECT_EQ(&node, list.GetFirst());
    EXPECT_EQ(5u, list.GetVersion());

    list.Clear();
    EXPECT_EQ(nullptr, list.GetFirst());
    EXPECT_EQ(0u, list.GetVersion());
}

TEST(AtomicListTest, PushIfVersion_LinksChainsOnlyWhileTheVersionMatches)
{
    AtomicList list;
    AtomicNode a, b, c, late;
    EXPECT_TRUE(list.PushIfVersion(&a, &a, 0));
    b.Link(&c);
    EXPECT_TRUE(list.PushIfVersion(&b, &c, 0));
    EXPECT_EQ(0u, list.GetVersion());
    // b→c was pushed after a, so c was linked to a and the chain reads b, c, a.
    EXPECT_EQ((std::vector<AtomicNode*>{&b, &c, &a}), ListChain(list.GetFirst()));

    // The version is still 0, so asking for 1 fails and the head stays b.
    EXPECT_FALSE(list.PushIfVersion(&late, &late, 1));
    EXPECT_EQ(&b, list.GetFirst());
}

TEST(AtomicListTest, ExchangeFirst_HandsOverTheChainAndSetsTheVersion)
{
    AtomicList list;
    AtomicNode a, b;
    list.PushIfVersion(&a, &a, 0);
    list.PushIfVersion(&b, &b, 0);
    AtomicNode* chain = list.ExchangeFirst(7);
    EXPECT_EQ((std::vector<AtomicNode*>{&b, &a}), ListChain(chain));
    EXPECT_EQ(nullptr, list.GetFirst());
    EXPECT_EQ(7u, list.GetVersion());
    // A dependent arriving with the old version is refused.
    EXPECT_FALSE(list.PushIfVersion(&a, &a, 0));
}

TEST(AtomicListTest, TakeIfMatch_TakesOnlyTheExactPair)
{
    AtomicList list;
    AtomicNode a, b;
    list.Store(&a, 3);
    EXPECT_EQ(nullptr, list.TakeIfMatch(&b, 3));
    EXPECT_EQ(nullptr, list.TakeIfMatch(&a, 2));
    EXPECT_EQ(&a, list.GetFirst());
    EXPECT_EQ(3u, list.GetVersion());

    EXPECT_EQ(&a, list.TakeIfMatch(&a, 3));
    EXPECT_EQ(nullptr, list.GetFirst());
    EXPECT_EQ(4u, list.GetVersion());
}

TEST(AtomicListTest, Contention_EachAcceptedPushIsInTheExchangedChainOnce)
{
    ListContention shared;
    ListPusher pushers[kListPushers];
    Thread threads[kListPushers];
    for (int i = 0; i < kListPushers; i++)
    {
        pushers[i] = {&shared, i};
        threads[i].Run(&ListPushEntry, &pushers[i]);
    }
    shared.start = true;
    // Close the list part-way through the pushes.
    while (shared.list.GetFirst() == nullptr)
        Thread::YieldProcessor();
    // At least one node is already in. Pushes that won before this swap are in the chain, and
    // every later one fails.
    AtomicNode* chain = shared.list.ExchangeFirst(1);
    for (Thread& thread : threads)
        thread.WaitForExit();
    // After the exchange no push can match version 0, so the list stays empty.
    EXPECT_EQ(nullptr, shared.list.GetFirst());

    std::vector<int> inChain(shared.nodes.size(), 0);
    size_t length = 0;
    // The length bound ends the walk after at most nodes.size() + 1 steps, even if the chain never
    // reaches null.
    for (AtomicNode* node = chain; node != nullptr && length <= shared.nodes.size(); node = node->Next(), length++)
        inChain[size_t(node - shared.nodes.data())]++;
    for (size_t i = 0; i < shared.nodes.size(); i++)
        ASSERT_EQ(int(shared.accepted[i]), inChain[i]) << "node " << i;
}
