/*
 * Exercises the handle-node pools and the port-storage pool through their public calls. Each
 * fixture rebuilds its pool around every test, so no counts leak from one test into the next. The
 * handle tests trace node versions through bind, release and rebind. The port tests trace size
 * classes through Acquire, Grow, Release and Refill, and check the per-class created, in-use and
 * free counters.
 */
#include "Modules/Director/HandleNode.h"

#include <vector>

#include <gtest/gtest.h>

#include "Modules/Director/PortStorage.h"

namespace
{
// Stands for a playable: only its address is bound to a node.
struct HandleNodeTestsObject
{
    HandleNode* node = nullptr;
    PlayableHandle GetHandle()
    {
        HandleNode* n = HandleNodePool::Bind(kPlayableHandleNodes, node, this);
        // The version is read after Bind, so the handle carries the node's current version: 11 for
        // a pre-filled node and 10 for a freshly allocated one.
        return PlayableHandle(n, n->GetVersion());
    }
    void Destroy() { HandleNodePool::Release(kPlayableHandleNodes, node); }
};

class HandleNodePoolTest : public ::testing::Test
{
protected:
    void SetUp() override { HandleNodePool::Initialize(); }
    void TearDown() override { HandleNodePool::Shutdown(); }
};

class PortStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port pool is a process-wide singleton. Running Shutdown and then Reset puts it back
        // where the per-class counters checked below start from zero.
        PortStoragePool::Get().Shutdown();
        PortStoragePool::Get().Reset();
    }
    void TearDown() override { PortStoragePool::Get().Shutdown(); }
};

Playable* PortStorageTestsSource(int i)
{
    // Distinct 16-byte-spaced addresses that are only stored and compared, never dereferenced.
    return reinterpret_cast<Playable*>(uintptr_t(0x1000 + 16 * i));
}
}

TEST_F(HandleNodePoolTest, HandlesStayValidUntilTheirObjectGoesAndAReusedNodeNeverRevivesThem)
{
    HandleNodeTestsObject first;
    const PlayableHandle a = first.GetHandle();
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(reinterpret_cast<Playable*>(&first), a.GetTarget());
    EXPECT_EQ(a, first.GetHandle()) << "a second GetHandle gives the same node and version";

    first.Destroy();
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(nullptr, a.GetTarget());

    // The pool is a stack: the next object gets the node just returned.
    HandleNodeTestsObject second;
    const PlayableHandle b = second.GetHandle();
    EXPECT_EQ(a.node, b.node);
    // Release bumped the node's version once, so a pre-filled node handed out at 11 comes back at
    // 12.
    EXPECT_EQ(a.version + 1, b.version);
    EXPECT_TRUE(b.IsValid());
    EXPECT_FALSE(a.IsValid());
    second.Destroy();
}

TEST_F(HandleNodePoolTest, NullHandlesAreTheOwnersConstantsAndNeverValid)
{
    EXPECT_EQ(nullptr, PlayableHandle::Null().node);
    EXPECT_EQ(10u, PlayableHandle::Null().version);
    EXPECT_EQ(69u, PlayableGraphHandle::Null().version);
    EXPECT_EQ(69u, PlayableOutputHandle::Null().version);
    // Each null constant is tried too, which shows that validity needs a node and not just a
    // matching version.
    for (uint32_t version : {0u, 10u, 11u, 69u})
    {
        EXPECT_FALSE(PlayableHandle(nullptr, version).IsValid()) << version;
        EXPECT_FALSE(PlayableGraphHandle(nullptr, version).IsValid()) << version;
    }
}

TEST_F(HandleNodePoolTest, PrefilledNodesComeFirstWithVersion11ThenFreshOnesWithVersion10)
{
    EXPECT_EQ(128, HandleNodePool::CountFree(kPlayableHandleNodes));
    EXPECT_EQ(0, HandleNodePool::CountFree(kGraphHandleNodes));
    EXPECT_EQ(0, HandleNodePool::CountFree(kOutputHandleNodes));

    std::vector<HandleNodeTestsObject> objects(129);
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(11u, objects[i].GetHandle().version) << i;
    EXPECT_EQ(10u, objects[128].GetHandle().version);

    // Graph nodes have no pre-fill.
    HandleNode* graphNode = nullptr;
    EXPECT_EQ(10u, HandleNodePool::Bind(kGraphHandleNodes, graphNode, &objects)->GetVersion());
    HandleNodePool::Release(kGraphHandleNodes, graphNode);
    EXPECT_EQ(nullptr, graphNode);
    EXPECT_EQ(1, HandleNodePool::CountFree(kGraphHandleNodes));

    for (HandleNodeTestsObject& o : objects)
        o.Destroy();
    // All 129 nodes, pre-filled and fresh alike, end up in the playable stack once released.
    EXPECT_EQ(129, HandleNodePool::CountFree(kPlayableHandleNodes));
}

TEST_F(PortStorageTest, AcquireRecyclesAndCountsPerClass)
{
    PortStoragePool& pool = PortStoragePool::Get();
    PortStorage* s = PortStorage::Acquire(0);
    EXPECT_EQ(0, s->sizeClass);
    EXPECT_EQ(0u, s->inputs.size());
    EXPECT_GE(s->inputs.capacity(), 4u);
    EXPECT_GE(s->outputs.capacity(), 4u);
    EXPECT_EQ(1, pool.created[0].load());
    EXPECT_EQ(1, pool.inUse[0].load());
    // Class 0 started empty, so this Acquire had to create a storage, and that raised the refill
    // request.
    EXPECT_EQ(1, pool.refillNeeded.load()) << "a class that ran dry asks for a refill";

    s->inputs.push_back({0.5f, nullptr});
    PortStorage::Release(s);
    EXPECT_EQ(0, pool.inUse[0].load());
    PortStorage* again = PortStorage::Acquire(0);
    EXPECT_EQ(s, again);
    EXPECT_EQ(0u, again->inputs.size()) << "a recycled storage comes back empty";
    EXPECT_EQ(1, pool.created[0].load());
    PortStorage::Release(again);
}

TEST_F(PortStorageTest, GrowMovesUpAClassKeepingPortsAndDoublesInPlaceAtTheLast)
{
    PortStorage* s = PortStorage::Acquire(0);
    for (int i = 0; i < 3; i++)
        s->inputs.push_back({0.25f * float(i + 1), PortStorageTestsSource(i)});
    s->outputs.push_back({0.0f, nullptr});

    // Grow moves the storage up one class, copies the inputs and outputs by value, and returns the
    // old storage to class 0.
    PortStorage* grown = PortStorage::Grow(s);
    ASSERT_NE(s, grown);
    EXPECT_EQ(1, grown->sizeClass);
    EXPECT_GE(grown->inputs.capacity(), 8u);
    ASSERT_EQ(3u, grown->inputs.size());
    ASSERT_EQ(1u, grown->outputs.size());
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(0.25f * float(i + 1), grown->inputs[i].weight);
        EXPECT_EQ(PortStorageTestsSource(i), grown->inputs[i].playable);
    }
    EXPECT_EQ(1, PortStoragePool::Get().CountFree(0)) << "the old storage went back to its class";
    PortStorage::Release(grown);

    PortStorage* last = PortStorage::Acquire(4);
    const size_t inputs = last->inputs.capacity(), outputs = last->outputs.capacity();
    EXPECT_EQ(64u, inputs);
    // Class 4 is the last class, so Grow returns the same storage and doubles both capacities in
    // place, for example 64 inputs become 128.
    EXPECT_EQ(last, PortStorage::Grow(last));
    EXPECT_EQ(4, last->sizeClass);
    EXPECT_EQ(inputs * 2, last->inputs.capacity());
    EXPECT_EQ(outputs * 2, last->outputs.capacity());
    PortStorage::Release(last);
}

TEST_F(PortStorageTest, RefillTopsUpOnlyUsedClassesThatRanDry)
{
    PortStoragePool& pool = PortStoragePool::Get();
    std::vector<PortStorage*> held;
    for (int i = 0; i < 5; i++)
        held.push_back(PortStorage::Acquire(2));
    PortStorage* single = PortStorage::Acquire(1);
    PortStorage::Release(single); // class 1 has a free storage left

    // Class 2 has five storages acquired and none free, so Refill creates five more, taking
    // created from 5 to 10. Class 1 still has a free storage and gets nothing.
    pool.Refill();
    EXPECT_EQ(0, pool.refillNeeded.load());
    EXPECT_EQ(5, pool.CountFree(2));
    EXPECT_EQ(10, pool.created[2].load());
    EXPECT_EQ(5, pool.inUse[2].load()) << "refilled storages are not in use";
    EXPECT_EQ(1, pool.CountFree(1));
    EXPECT_EQ(0, pool.CountFree(0)) << "a class never used gets nothing";
    EXPECT_EQ(0, pool.CountFree(3));

    // The first Refill cleared refillNeeded, and no class has run dry since.
    pool.Refill(); // nothing ran dry since
    EXPECT_EQ(5, pool.CountFree(2));
    for (PortStorage* s : held)
        PortStorage::Release(s);
}
