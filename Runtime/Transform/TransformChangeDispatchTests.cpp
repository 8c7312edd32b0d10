/*
 * Tests for TransformChangeDispatch and TransformHierarchyChangeDispatch, run against the
 * process-wide instances. They cover registration limits, which edits mark which interest types,
 * how storages enter and leave the queue, batch processing and tree events. A helper registers a
 * change system for one test's scope and gives it back in its destructor. Tree-event callbacks
 * take no user data, so they record into function-local static vectors that each test clears
 * before the edit it checks. Because the instances outlive each test, tests gather once after
 * setup so that marks from scene building do not leak into their checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformTestSupport.h"

namespace
{
// A system registered for a test's lifetime, marking the given transforms.
class ChangeDispatchTestSystem
{
public:
    // Registers in the initializer, so the index is fixed for the object's lifetime. The
    // destructor returns the slot even when an ASSERT leaves the test early.
    explicit ChangeDispatchTestSystem(uint32_t interests)
        : m_System(TransformChangeDispatch::Get()->RegisterSystem(interests))
    {
    }
    ~ChangeDispatchTestSystem() { TransformChangeDispatch::Get()->UnregisterSystem(m_System); }

    int32_t Index() const { return m_System; }
    // The one bit that the gather and batch interfaces use for this system; for example, index 5
    // gives 0x20.
    uint64_t Mask() const { return uint64_t(1) << m_System; }

    // Sets the interest bit on the node's slot in its current storage. Later edits mark this
    // system only on nodes whose interest bit is set.
    void Follow(Transform& transform)
    {
        const TransformAccess access = transform.GetTransformAccess();
        TransformChangeDispatch::Get()->SetSystemInterested(*access.hierarchy, access.index, m_System, true);
    }

    // Clears this system's bits in every queued storage. Calling it right after Follow flushes
    // marks from setup, so a test starts from nothing. The results are copied into std::vector so
    // gtest can compare them.
    std::vector<TransformAccess> Gather(std::vector<uint64_t>* bits = nullptr)
    {
        dynamic_array<TransformAccess> changed;
        dynamic_array<uint64_t> changedBits;
        TransformChangeDispatch::Get()->GetAndClearChangedTransforms(m_System, changed, changedBits);
        if (bits != nullptr)
            bits->assign(changedBits.begin(), changedBits.end());
        return std::vector<TransformAccess>(changed.begin(), changed.end());
    }

private:
    int32_t m_System;
};

// The registered callbacks are plain function pointers with no user data, so they can only reach a
// static like this one.
std::vector<uint32_t>& HierarchyDispatchTestEvents()
{
    static std::vector<uint32_t> s_Events;
    return s_Events;
}

std::vector<Transform*>& HierarchyDispatchTestNodes()
{
    static std::vector<Transform*> s_Nodes;
    return s_Nodes;
}

// The template argument is the number that gets recorded, one instantiation per registered system,
// so the log shows which system was called. Each node pushes one event and one node, which keeps
// both vectors the same length.
template<uint32_t Event>
void RecordHierarchyEvent(const TransformAccess* nodes, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        HierarchyDispatchTestEvents().push_back(Event);
        // Resolves the Transform through the storage's transforms array while the callback runs.
        HierarchyDispatchTestNodes().push_back(nodes[i].hierarchy->transforms[nodes[i].index]);
    }
}

// A no-op callback for the registration-limit test, where no events are expected.
void IgnoreHierarchyEvent(const TransformAccess*, size_t)
{
}
}

// Registers until RegisterSystem returns -1. The ASSERT_LE stops the loop if the dispatcher never
// refuses.
TEST(TransformChangeDispatch, SixtyFifthSystemIsRefused)
{
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    std::vector<int32_t> systems;
    LogCapture log;
    for (;;)
    {
        const int32_t system = dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition);
        if (system == -1)
            break;
        systems.push_back(system);
        ASSERT_LE(systems.size(), 64u);
    }
    // The built-in "has changed" system holds one of the 64.
    EXPECT_EQ(63u, systems.size());
    // Once the dispatcher is full, all 64 bits are set: 63 from the loop plus the built-in system.
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystems());
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Only the refused call logs an error, so the log holds exactly one entry.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Only up to 64 systems are supported in TransformChangeDispatch", entries[0].message);
    EXPECT_EQ(kLogTypeError, entries[0].type);

    // Index 10 is freed and then taken again, because registration hands out the lowest free
    // index.
    int32_t freed = systems[10];
    dispatch.UnregisterSystem(freed);
    EXPECT_EQ(-1, freed);
    const int32_t again = dispatch.RegisterSystem(TransformChangeDispatch::kInterestRotation);
    EXPECT_EQ(systems[10], again);
    systems[10] = again;
    for (int32_t& system : systems)
        dispatch.UnregisterSystem(system);
    // Unregistering -1 is accepted, and the final check shows that it touched nothing.
    int32_t none = -1;
    dispatch.UnregisterSystem(none);
    // Only the built-in "has changed" system remains registered.
    EXPECT_EQ(dispatch.GetHasChangedSystemMask(), dispatch.GetRegisteredSystems());
}

// The tree-event dispatcher has 31 slots, handed out in order as 0 to 30. The 32nd call returns -1
// and logs a single error.
TEST(TransformChangeDispatch, ThirtySecondHierarchySystemIsRefused)
{
    TransformHierarchyChangeDispatch& dispatch = *TransformHierarchyChangeDispatch::Get();
    std::vector<int32_t> systems;
    LogCapture log;
    for (int i = 0; i < 32; i++)
        systems.push_back(dispatch.RegisterSystem(TransformHierarchyChangeDispatch::kEventDestroyed, &IgnoreHierarchyEvent));
    for (int i = 0; i < 31; i++)
        EXPECT_EQ(i, systems[i]);
    EXPECT_EQ(-1, systems[31]);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("TransformHierarchyChangeDispatch only supports up to 31 systems", entries[0].message);
    // This loop also passes the -1 entry, and the mask still ends at 0.
    for (int32_t& system : systems)
        dispatch.UnregisterSystem(system);
    EXPECT_EQ(0u, dispatch.GetRegisteredMask());
}

// Checks which interest types a change marks.
TEST(TransformChangeDispatch, InterestTypesDecideWhatMarks)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    ChangeDispatchTestSystem positions(TransformChangeDispatch::kInterestPosition);
    ChangeDispatchTestSystem scales(TransformChangeDispatch::kInterestScale);
    ChangeDispatchTestSystem siblings(TransformChangeDispatch::kInterestSiblingOrder);
    for (ChangeDispatchTestSystem* system : { &positions, &scales, &siblings })
    {
        system->Follow(parent);
        system->Follow(child);
        // Flushes the marks left by Make and SetParent.
        system->Gather();
    }

    parent.SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // Rotating the parent reports position changes for both the parent and its child, and nothing
    // for scale.
    EXPECT_EQ(2u, positions.Gather().size());
    EXPECT_EQ(0u, scales.Gather().size());

    child.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Scaling the child reports only the child, for both position and scale.
    EXPECT_EQ(1u, positions.Gather().size());
    EXPECT_EQ(1u, scales.Gather().size());

    Transform& other = scene.Make("other");
    ASSERT_TRUE(other.SetParent(&parent));
    // The node is moved before it is followed, so only the second move can be reported.
    other.SetSiblingIndex(0, true);
    siblings.Follow(other);
    other.SetSiblingIndex(1, true);
    const std::vector<TransformAccess> moved = siblings.Gather();
    // Only the moved node is reported, not the followed sibling whose position shifted with it.
    ASSERT_EQ(1u, moved.size());
    EXPECT_EQ(other.GetTransformAccess(), moved[0]);
}

// A node marked for two systems is handed over once, with both bits in its mask.
TEST(TransformChangeDispatch, TwoChangesAreReportedOnceWithTheirUnion)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    ChangeDispatchTestSystem positions(TransformChangeDispatch::kInterestPosition);
    ChangeDispatchTestSystem rotations(TransformChangeDispatch::kInterestRotation);
    positions.Follow(t);
    rotations.Follow(t);
    const uint64_t both = positions.Mask() | rotations.Mask();

    t.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    t.SetLocalRotation(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    // Both systems at once, through the batch interface.
    struct Collected
    {
        std::vector<TransformAccess> nodes;
        std::vector<uint64_t> bits;
    } collected;
    // The captureless lambda converts to BatchCallback, userData carries the collection, and no
    // done callback is given.
    TransformChangeDispatch::Get()->ProcessChangedTransforms(both,
        [](void* userData, unsigned, const TransformAccess* entries, const uint64_t* changedBits, unsigned count) {
            Collected& c = *static_cast<Collected*>(userData);
            c.nodes.insert(c.nodes.end(), entries, entries + count);
            c.bits.insert(c.bits.end(), changedBits, changedBits + count);
        },
        &collected, nullptr);
    ASSERT_EQ(1u, collected.nodes.size());
    EXPECT_EQ(t.GetTransformAccess(), collected.nodes[0]);
    EXPECT_EQ(both, collected.bits[0]);
    // ProcessChangedTransforms already cleared the position system's bit, so a later Gather finds
    // nothing.
    EXPECT_EQ(0u, positions.Gather().size());
}

// Storages are queued in the order they change, so first sits at position 0 and second at position
// 1.
TEST(TransformChangeDispatch, GatherForOneSystemKeepsTheStorageQueuedForAnother)
{
    TransformTestScene scene;
    Transform& first = scene.Make("first");
    Transform& second = scene.Make("second");
    ChangeDispatchTestSystem a(TransformChangeDispatch::kInterestPosition);
    ChangeDispatchTestSystem b(TransformChangeDispatch::kInterestPosition);
    a.Follow(first);
    a.Follow(second);
    b.Follow(second);
    a.Gather();
    b.Gather();
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    ASSERT_EQ(0u, dispatch.GetQueueSize());

    first.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    second.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    TransformHierarchy* secondStorage = second.GetTransformAccess().hierarchy;
    ASSERT_EQ(2u, dispatch.GetQueueSize());
    ASSERT_EQ(1, secondStorage->dispatchQueueIndex);

    // After a's gather, first has no pending bits and leaves the queue. Second stays because b's
    // bit is still set, and it moves to position 0 with its index updated to match.
    EXPECT_EQ(2u, a.Gather().size());
    ASSERT_EQ(1u, dispatch.GetQueueSize());
    EXPECT_EQ(secondStorage, dispatch.GetQueuedHierarchy(0));
    EXPECT_EQ(0, secondStorage->dispatchQueueIndex);
    // A dispatchQueueIndex of -1 means the storage is not queued.
    EXPECT_EQ(-1, first.GetTransformAccess().hierarchy->dispatchQueueIndex);

    std::vector<uint64_t> bits;
    const std::vector<TransformAccess> changed = b.Gather(&bits);
    ASSERT_EQ(1u, changed.size());
    EXPECT_EQ(second.GetTransformAccess(), changed[0]);
    // b sees only its own bit, because a's bit on this node was cleared by a's gather.
    EXPECT_EQ(b.Mask(), bits[0]);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_EQ(-1, secondStorage->dispatchQueueIndex);
}

// HasChanges clears what it reports, so the second call returns false.
TEST(TransformChangeDispatch, HasChangesReportsOnce)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    ChangeDispatchTestSystem positions(TransformChangeDispatch::kInterestPosition);
    positions.Follow(t);
    positions.Gather();
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    EXPECT_FALSE(dispatch.HasChanges(positions.Mask()));
    t.SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(dispatch.HasChanges(positions.Mask()));
    EXPECT_FALSE(dispatch.HasChanges(positions.Mask()));
}

TEST(TransformChangeDispatch, ChangesOnlyForTheBuiltInSystemQueueNothing)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    // This system follows nothing. It exists only so that its Gather can empty the queue left by
    // earlier work.
    ChangeDispatchTestSystem flush(TransformChangeDispatch::kInterestPosition);
    flush.Gather();
    ASSERT_EQ(0u, dispatch.GetQueueSize());
    t.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    const TransformAccess access = t.GetTransformAccess();
    // The position change sets the built-in system's bit on the node but does not queue the
    // storage.
    EXPECT_EQ(dispatch.GetHasChangedSystemMask(), access.hierarchy->changedSystems[access.index] & dispatch.GetHasChangedSystemMask());
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_EQ(-1, access.hierarchy->dispatchQueueIndex);
}

// Each of the three roots has its own storage, and all three are queued.
TEST(TransformChangeDispatch, DestroyedStorageLeavesTheQueue)
{
    TransformTestScene scene;
    Transform& first = scene.Make("first");
    Transform& second = scene.Make("second");
    Transform& third = scene.Make("third");
    ChangeDispatchTestSystem system(TransformChangeDispatch::kInterestPosition);
    for (Transform* t : { &first, &second, &third })
        system.Follow(*t);
    system.Gather();
    for (Transform* t : { &first, &second, &third })
        t->SetLocalPosition(Vector3f(1.0f, 1.0f, 1.0f));
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
    ASSERT_EQ(3u, dispatch.GetQueueSize());
    TransformHierarchy* thirdStorage = third.GetTransformAccess().hierarchy;
    // Destroying first removes queue position 0. The last entry, third, takes its place with index
    // 0, and second stays at position 1.
    scene.Destroy(first);
    ASSERT_EQ(2u, dispatch.GetQueueSize());
    EXPECT_EQ(thirdStorage, dispatch.GetQueuedHierarchy(0));
    EXPECT_EQ(0, thirdStorage->dispatchQueueIndex);
    // The two surviving nodes are still reported.
    EXPECT_EQ(2u, system.Gather().size());
}

// 100 roots with 3 children each make 400 nodes in 100 storages. Slots 0 to 3 of each storage are
// marked directly. b's storages are those at i = 0, 3, …, 99, which is 34 storages.
TEST(TransformChangeDispatch, GatherOnWorkerJobsCompactsTheQueue)
{
    // Starts the job system so the gather can be split across worker jobs. The scene scope closes
    // before shutdown, so storages are destroyed first.
    InitializeJobSystem();
    {
        TransformTestScene scene;
        std::vector<Transform*> roots;
        for (int i = 0; i < 100; i++)
        {
            Transform& root = scene.Make("root");
            for (int c = 0; c < 3; c++)
                ASSERT_TRUE(scene.Make("child").SetParent(&root));
            roots.push_back(&root);
        }
        ChangeDispatchTestSystem a(TransformChangeDispatch::kInterestPosition);
        ChangeDispatchTestSystem b(TransformChangeDispatch::kInterestPosition);
        std::vector<TransformHierarchy*> followedByB;
        for (size_t i = 0; i < roots.size(); i++)
        {
            TransformHierarchy& h = *roots[i]->GetTransformAccess().hierarchy;
            // b follows every third tree, so a's gather leaves gaps in every block.
            const bool forB = i % 3 == 0;
            if (forB)
                followedByB.push_back(&h);
            for (int32_t slot = 0; slot < 4; slot++)
            {
                TransformChangeDispatch::Get()->SetSystemInterested(h, slot, a.Index(), true);
                TransformChangeDispatch::Get()->SetSystemInterested(h, slot, b.Index(), forB);
            }
        }
        a.Gather();
        b.Gather();

        // Every root moves its 4 nodes.
        for (Transform* root : roots)
            root->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        std::vector<TransformAccess> changed = a.Gather();
        // Every node of every tree is reported exactly once, with no duplicates from the jobs.
        EXPECT_EQ(400u, changed.size());
        // Sorts by storage pointer, using std::less for a total order over unrelated pointers,
        // then by slot, so that adjacent_find finds duplicates.
        std::sort(changed.begin(), changed.end(), [](const TransformAccess& x, const TransformAccess& y) {
            return x.hierarchy != y.hierarchy ? std::less<TransformHierarchy*>()(x.hierarchy, y.hierarchy) : x.index < y.index;
        });
        EXPECT_TRUE(std::adjacent_find(changed.begin(), changed.end()) == changed.end());

        TransformChangeDispatch& dispatch = *TransformChangeDispatch::Get();
        // After compaction, only b's 34 storages remain, each at the position its
        // dispatchQueueIndex names.
        ASSERT_EQ(followedByB.size(), dispatch.GetQueueSize());
        std::vector<TransformHierarchy*> queued;
        for (size_t i = 0; i < dispatch.GetQueueSize(); i++)
        {
            queued.push_back(dispatch.GetQueuedHierarchy(i));
            EXPECT_EQ(int32_t(i), dispatch.GetQueuedHierarchy(i)->dispatchQueueIndex);
        }
        std::sort(queued.begin(), queued.end());
        std::sort(followedByB.begin(), followedByB.end());
        EXPECT_EQ(followedByB, queued);
        // b then gets 34 × 4 = 136 nodes and empties the queue.
        EXPECT_EQ(followedByB.size() * 4, b.Gather().size());
        EXPECT_EQ(0u, dispatch.GetQueueSize());
    }
    ShutdownJobSystem();
    DestroyJobSystem();
}

TEST(TransformChangeDispatch, ChangeBytesOfDescendants)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent", true);
    Transform& child = scene.Make("child", true);
    Transform& grandchild = scene.Make("grandchild", true);
    ASSERT_TRUE(child.SetParent(&parent));
    ASSERT_TRUE(grandchild.SetParent(&child));
    // Drops the messages logged while the tree was built.
    TransformTestLog().clear();

    // The rotated node and its descendant each get a change message. Their logged values differ,
    // and the parent gets none.
    child.SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    const std::vector<std::string> expected = { "child:OnTransformChanged:0x2", "grandchild:OnTransformChanged:0x13" };
    EXPECT_EQ(expected, TransformTestLog());
}

// ---------------------------------------------------------------------------
// Tree events

TEST(TransformHierarchyChangeDispatch, EditsReportTheirEvents)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform& other = scene.Make("other");
    Transform& self = scene.Make("self");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(self.SetParent(&root));
    ASSERT_TRUE(child.SetParent(&self));

    TransformHierarchyChangeDispatch& dispatch = *TransformHierarchyChangeDispatch::Get();
    // Three systems, each registered for one event, with recorders tagged 4, 2 and 8.
    int32_t parentChanges = dispatch.RegisterSystem(TransformHierarchyChangeDispatch::kEventParentChanged, &RecordHierarchyEvent<4>);
    int32_t childrenChanges = dispatch.RegisterSystem(TransformHierarchyChangeDispatch::kEventChildrenChanged, &RecordHierarchyEvent<2>);
    int32_t destroyed = dispatch.RegisterSystem(TransformHierarchyChangeDispatch::kEventDestroyed, &RecordHierarchyEvent<8>);
    // Marks every node as interested in all three systems. SetSystemInterested is static on this
    // dispatcher.
    auto follow = [&](Transform& t) {
        const TransformAccess access = t.GetTransformAccess();
        for (int32_t system : { parentChanges, childrenChanges, destroyed })
            TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, system, true);
    };
    for (Transform* t : { &root, &other, &self, &child })
        follow(*t);
    HierarchyDispatchTestEvents().clear();
    HierarchyDispatchTestNodes().clear();

    // Into another storage: 5 (which has bit 4) for the moved nodes, then 2
    // for the old parent's chain and the new parent's chain.
    ASSERT_TRUE(self.SetParent(&other));
    // The moved nodes come first in subtree order, then the old parent, then the new parent.
    const std::vector<uint32_t> events = { 4, 4, 2, 2 };
    const std::vector<Transform*> nodes = { &self, &child, &root, &other };
    EXPECT_EQ(events, HierarchyDispatchTestEvents());
    EXPECT_EQ(nodes, HierarchyDispatchTestNodes());
    // The marks travelled with the nodes.
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(*child.GetTransformAccess().hierarchy, child.GetTransformAccess().index, destroyed));

    HierarchyDispatchTestEvents().clear();
    HierarchyDispatchTestNodes().clear();
    scene.Destroy(child);
    // The destroyed node comes first, then its parent and the new parent above it.
    const std::vector<uint32_t> destroyEvents = { 8, 2, 2 };
    const std::vector<Transform*> destroyNodes = { &child, &self, &other };
    EXPECT_EQ(destroyEvents, HierarchyDispatchTestEvents());
    EXPECT_EQ(destroyNodes, HierarchyDispatchTestNodes());

    // Unregisters through pointers so that each variable is reset to -1.
    for (int32_t* system : { &parentChanges, &childrenChanges, &destroyed })
        dispatch.UnregisterSystem(*system);
}
