/*
 * Google Test cases that drive TransformHierarchy storage and Transform parenting through the
 * TransformTestScene helpers. After each edit they compare chains, counts, capacities, slot
 * indices and message logs with expected values. One test makes ten thousand random edits and
 * checks every tree after each step. Others cover growth, refused and no-op parenting, message
 * order, scene roots after a detach, sibling indices and slot reuse. The build tests set
 * serialized parent and child links by hand, including cycles and bad entries, before they call
 * EnsureHierarchy.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformTestSupport.h"

namespace
{
std::vector<std::string> TransformHierarchyTestNames(const Transform& parent)
{
    // Names of the direct children in sibling order, so an expected order can be compared as a
    // list of strings.
    std::vector<std::string> names;
    for (size_t i = 0; i < parent.GetChildCount(); i++)
        names.push_back(parent.GetChild(i)->GetName());
    return names;
}

// Every storage in use by the given transforms must be consistent.
void ExpectAllTreesConsistent(const std::vector<Transform*>& transforms, const char* step)
{
    // Many live transforms share one root; the set checks each storage only once.
    std::set<const Transform*> roots;
    for (Transform* t : transforms)
        roots.insert(t->GetRoot());
    for (const Transform* root : roots)
    {
        const std::string problem = CheckTransformHierarchyConsistency(*root);
        // ASSERT only returns from this helper, so the caller tests HasFatalFailure itself to
        // stop.
        ASSERT_TRUE(problem.empty()) << problem << " after " << step;
    }
}
}

TEST(TransformHierarchy, CreateChainsAllSlotsFree)
{
    TransformHierarchy* h = TransformHierarchy::Create(4, kMemTransform);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4u, h->capacity);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ(-1, h->dispatchQueueIndex);
    // A new storage chains slots 0 to 3 in both directions, with -1 at each end of the chain.
    const int32_t next[] = { 1, 2, 3, -1 };
    const int32_t prev[] = { -1, 0, 1, 2 };
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(next[i], h->nextIndices[i]);
        EXPECT_EQ(prev[i], h->prevIndices[i]);
    }
    // Matches the 16-byte alignment that TransformTRS declares.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->localTransforms) % 16);
    TransformHierarchy::Destroy(h);
    TransformHierarchy::Destroy(nullptr);

    LogCapture log;
    // One slot over kMaxCapacity is refused with exactly one logged error.
    EXPECT_EQ(nullptr, TransformHierarchy::Create(TransformHierarchy::kMaxCapacity + 1u, kMemTransform));
    EXPECT_EQ(1u, log.Entries().size());
}

TEST(TransformHierarchy, RandomEditsKeepChainsAndCountsConsistent)
{
    TransformTestScene scene;
    // A fixed seed makes a failing step reproducible by its number.
    std::mt19937 random(20240611);
    std::vector<Transform*> live;
    int made = 0;
    auto make = [&]() {
        Transform& t = scene.Make(("t" + std::to_string(made++)).c_str());
        live.push_back(&t);
    };
    for (int i = 0; i < 40; i++)
        make();

    for (int step = 0; step < 10000; step++)
    {
        // Values 0 to 4 reparent (half of the steps), 5 to 7 reorder siblings, 8 writes a position
        // and 9 destroys.
        const int operation = int(random() % 10);
        Transform* self = live[random() % live.size()];
        if (operation < 5)
        {
            // One time in six the transform is detached to become a root.
            Transform* parent = (random() % 6 == 0) ? nullptr : live[random() % live.size()];
            // Checked before the move, since the test expects SetParent to succeed exactly when
            // this is false.
            const bool wouldLoop = parent != nullptr && parent->IsChildOf(self);
            const bool moved = self->SetParent(parent, random() % 2 == 0 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
            EXPECT_EQ(!wouldLoop, moved);
            if (moved)
            {
                EXPECT_EQ(parent, self->GetParent());
            }
        }
        else if (operation < 8)
        {
            // Gives -2 to 5, which covers negative indices and indices past the end.
            const int index = int(random() % 8) - 2;
            self->SetSiblingIndex(index, random() % 2 == 0);
        }
        else if (operation == 8)
        {
            self->SetLocalPosition(Vector3f(float(random() % 7), 0.0f, 1.0f));
        }
        else
        {
            // Destroys self and its subtree.
            std::vector<Transform*> kept;
            // Collected before the destroy, while self's subtree can still be asked about.
            for (Transform* t : live)
            {
                if (!t->IsChildOf(self))
                    kept.push_back(t);
            }
            scene.Destroy(*self);
            live.swap(kept);
            // Refills the pool to 40 so that picks from live never come from an empty list.
            while (live.size() < 40)
                make();
        }
        // Checks every storage after every step, so a broken edit shows up at the step that made
        // it.
        ExpectAllTreesConsistent(live, ("step " + std::to_string(step)).c_str());
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(TransformHierarchy, ParentingGrowsTheTargetToTwiceTheNeededSize)
{
    TransformTestScene scene;
    Transform& target = scene.Make("target");
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(scene.Make("c").SetParent(&target));
    // Four children plus the target fill exactly 5 slots, which leaves no free slot.
    TransformHierarchy::Resize(target, 5);
    ASSERT_EQ(5u, target.GetTransformAccess().hierarchy->capacity);
    ASSERT_EQ(5u, target.GetTransformAccess().hierarchy->deepChildCount[0]);

    Transform& moved = scene.Make("moved");
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(scene.Make("m").SetParent(&moved));
    // Moving the 3-node subtree needs 5 + 3 = 8 slots, and growth doubles that to 16.
    ASSERT_TRUE(moved.SetParent(target.GetChild(2)));
    EXPECT_EQ(16u, target.GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ(8u, target.GetTransformAccess().hierarchy->deepChildCount[0]);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(target));

    // Reserve grows only when the extra nodes do not fit.
    TransformHierarchy::Reserve(target, 8);
    // 8 used slots of 16 leave 8 free, so reserving 8 does not grow.
    EXPECT_EQ(16u, target.GetTransformAccess().hierarchy->capacity);
    TransformHierarchy::Reserve(target, 9);
    // 9 extra plus 8 nodes needs 17, doubled to 34.
    EXPECT_EQ(34u, target.GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(target));
}

TEST(TransformHierarchy, SetParentRefusalsAndNoOps)
{
    TransformTestScene scene;
    Transform& a = scene.Make("a", true);
    Transform& b = scene.Make("b", true);
    ASSERT_TRUE(b.SetParent(&a));
    // Cleared so that any message from the refused calls below would show.
    TransformTestLog().clear();

    // b is already a's child, so this would make a loop; making a its own parent is refused too.
    EXPECT_FALSE(a.SetParent(&b));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_EQ(nullptr, a.GetParent());
    // Setting the current parent again counts as success but sends no message.
    EXPECT_TRUE(b.SetParent(&a));
    EXPECT_TRUE(TransformTestLog().empty());
    EXPECT_EQ("", CheckTransformHierarchyConsistency(a));
}

TEST(TransformHierarchy, SetParentRefusedWhileTheParentDeactivates)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent", true);
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    TransformTestListener* listener = parent.GetGameObject().QueryComponent<TransformTestListener>();
    ASSERT_NE(nullptr, listener);
    bool moved = true;
    // Tries a reparent from inside the parent's deactivation, which must be refused with an error.
    listener->onDeactivate = [&]() { moved = child.SetParent(nullptr); };

    LogCapture log;
    parent.GetGameObject().SetActive(false);
    // Cleared before the lambda's captured locals go out of scope.
    listener->onDeactivate = nullptr;
    EXPECT_FALSE(moved);
    EXPECT_EQ(&parent, child.GetParent());
    bool logged = false;
    for (const LogCapture::Entry& entry : log.Entries())
        logged = logged || (entry.message == "Cannot change GameObject hierarchy while activating or deactivating the parent." && entry.instanceID == child.GetInstanceID() && entry.type == kLogTypeError);
    EXPECT_TRUE(logged);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(parent));
}

TEST(TransformHierarchy, MessagesOfSetParentInOrder)
{
    TransformTestScene scene;
    Transform& oldParent = scene.Make("old", true);
    Transform& newParent = scene.Make("new", true);
    Transform& self = scene.Make("self", true);
    Transform& child = scene.Make("child", true);
    ASSERT_TRUE(self.SetParent(&oldParent));
    ASSERT_TRUE(child.SetParent(&self));
    TransformTestLog().clear();

    ASSERT_TRUE(self.SetParent(&newParent));
    // Before-messages go to the whole moved subtree in depth-first order, then the change flags,
    // then after-messages, and last the old and the new parent.
    const std::vector<std::string> expected = {
        "self:OnBeforeTransformParentChanged",
        "child:OnBeforeTransformParentChanged",
        "self:OnTransformChanged:0x8b",
        "child:OnTransformChanged:0x9b",
        "self:OnTransformParentChanged",
        "child:OnTransformParentChanged",
        "old:OnTransformChildrenChanged",
        "new:OnTransformChildrenChanged",
    };
    EXPECT_EQ(expected, TransformTestLog());

    TransformTestLog().clear();
    // kOnlyRelink changes the link but sends no messages.
    ASSERT_TRUE(self.SetParent(&oldParent, Transform::kOnlyRelink));
    EXPECT_TRUE(TransformTestLog().empty());
    EXPECT_EQ(&oldParent, self.GetParent());
}

TEST(TransformHierarchy, DetachingMakesANewRootInTheRightScene)
{
    TransformTestSceneRecord sceneRecord;
    TransformTestSceneRecord activeRecord;
    TransformTestScenes& scenes = *static_cast<TransformTestScenes*>(GetTransformSceneInterface());
    // New roots are recorded in the active scene until they are moved below.
    scenes.active = TransformTestScenes::AsScene(activeRecord);

    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    Transform& grandchild = scene.Make("grandchild");
    ASSERT_TRUE(child.SetParent(&parent));
    ASSERT_TRUE(grandchild.SetParent(&child));
    // Everything above was made while the active scene held the roots.
    ASSERT_EQ(1u, activeRecord.roots.size());
    // Moves parent's root entry into sceneRecord so the detach below has a scene above it.
    scenes.RemoveRootObject(*TransformTestScenes::AsScene(activeRecord), parent);
    scenes.AddRootObject(*TransformTestScenes::AsScene(sceneRecord), parent);

    ASSERT_TRUE(child.SetParent(nullptr));
    // The detached child becomes slot 0 of its own storage, sized exactly for itself and
    // grandchild.
    EXPECT_EQ(0, child.GetTransformAccess().index);
    EXPECT_NE(parent.GetTransformAccess().hierarchy, child.GetTransformAccess().hierarchy);
    EXPECT_EQ(2u, child.GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(child));
    EXPECT_EQ("", CheckTransformHierarchyConsistency(parent));
    ASSERT_EQ(2u, sceneRecord.roots.size());
    // The new root is appended after parent in the old root's scene.
    EXPECT_EQ(&child, sceneRecord.roots[1]);
    EXPECT_EQ(TransformTestScenes::AsScene(sceneRecord), grandchild.GetScene());

    // Without a scene above, the active scene takes the new root.
    ASSERT_TRUE(grandchild.SetParent(nullptr));
    ASSERT_TRUE(grandchild.SetParent(&child));
    // With child no longer a scene root, grandchild's next detach finds no scene above.
    scenes.RemoveRootObject(*TransformTestScenes::AsScene(sceneRecord), child);
    ASSERT_TRUE(grandchild.SetParent(nullptr));
    EXPECT_EQ(TransformTestScenes::AsScene(activeRecord), grandchild.GetScene());

    // A root that is parented leaves its scene's root list.
    ASSERT_TRUE(child.SetParent(&parent));
    ASSERT_TRUE(grandchild.SetParent(&parent));
    // Parented roots leave their root lists: child leaves sceneRecord and grandchild leaves the
    // active scene.
    EXPECT_EQ(1u, sceneRecord.roots.size());
    EXPECT_TRUE(activeRecord.roots.empty());
    EXPECT_FALSE(grandchild.GetSceneRootNode().IsInList());
    // Restores the shared scene interface so it keeps no pointer to these stack records.
    scenes.RemoveRootObject(*TransformTestScenes::AsScene(sceneRecord), parent);
    scenes.active = nullptr;
}

TEST(TransformHierarchy, SiblingIndexClampsAndNegativeMeansLast)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("p");
    Transform& a = scene.Make("a");
    Transform& b = scene.Make("b");
    Transform& c = scene.Make("c");
    Transform& bChild = scene.Make("bc");
    for (Transform* t : { &a, &b, &c })
        ASSERT_TRUE(t->SetParent(&parent));
    // bChild gives b a subtree, so moving b shifts a run of two slots.
    ASSERT_TRUE(bChild.SetParent(&b));

    struct SiblingCase
    {
        Transform* moved;
        int index;
        std::vector<std::string> expected;
    };
    // The cases run in sequence from the previous order: 5 clamps to last, -1 means last, 0 means
    // first, c is already at 1, then a moves to 1.
    const SiblingCase cases[] = {
        { &a, 5, { "b", "c", "a" } },
        { &b, -1, { "c", "a", "b" } },
        { &b, 0, { "b", "c", "a" } },
        { &c, 1, { "b", "c", "a" } },
        { &a, 1, { "b", "a", "c" } },
    };
    for (const SiblingCase& sc : cases)
    {
        sc.moved->SetSiblingIndex(sc.index, true);
        EXPECT_EQ(sc.expected, TransformHierarchyTestNames(parent)) << sc.index;
        EXPECT_EQ("", CheckTransformHierarchyConsistency(parent));
    }
}

TEST(TransformHierarchy, FreedSlotsAreReusedFirst)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform& a = scene.Make("a");
    Transform& b = scene.Make("b");
    ASSERT_TRUE(a.SetParent(&root));
    ASSERT_TRUE(b.SetParent(&root));
    const int32_t freedSlot = a.GetTransformAccess().index;
    ASSERT_TRUE(a.SetParent(nullptr));
    // A detach puts the freed slot at the front of the free chain, so the next attach takes it.
    EXPECT_EQ(freedSlot, root.GetTransformAccess().hierarchy->firstFree);
    Transform& c = scene.Make("c");
    ASSERT_TRUE(c.SetParent(&root));
    EXPECT_EQ(freedSlot, c.GetTransformAccess().index);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
}

TEST(TransformHierarchy, DestroyingAChildFreesItsRun)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root", true);
    Transform& child = scene.Make("child");
    Transform& grandchild = scene.Make("grandchild");
    ASSERT_TRUE(child.SetParent(&root));
    ASSERT_TRUE(grandchild.SetParent(&child));
    TransformTestLog().clear();
    scene.Destroy(child);
    EXPECT_EQ(0u, root.GetChildCount());
    // Child and grandchild both free their slots, which leaves only the root counted.
    EXPECT_EQ(1u, root.GetTransformAccess().hierarchy->deepChildCount[0]);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
    const std::vector<std::string> expected = { "root:OnTransformChildrenChanged" };
    // Only the surviving parent hears of the destroy.
    EXPECT_EQ(expected, TransformTestLog());
}

// ---------------------------------------------------------------------------
// Building from serialized links

TEST(TransformHierarchyBuild, BuildsTheWholeTreeFromAnyNode)
{
    TransformTestScene scene;
    // Unbuilt transforms have no storage, so both directions of each link are set by hand.
    Transform& root = scene.MakeUnbuilt("root");
    Transform& a = scene.MakeUnbuilt("a");
    Transform& b = scene.MakeUnbuilt("b");
    Transform& c = scene.MakeUnbuilt("c");
    a.SetParentInternal(&root);
    b.SetParentInternal(&root);
    c.SetParentInternal(&a);
    root.GetChildrenInternal().push_back(&a);
    root.GetChildrenInternal().push_back(&b);
    a.GetChildrenInternal().push_back(&c);
    c.GetSerializedLocalPosition() = Vector3f(1.0f, 2.0f, 3.0f);
    c.GetSerializedLocalScale() = Vector3f(2.0f, 2.0f, 2.0f);

    // Built from a leaf, the whole tree of the topmost ancestor gets storage of exactly 4 slots.
    c.EnsureHierarchy();
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
    EXPECT_EQ(4u, root.GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ(-1, root.GetTransformAccess().hierarchy->firstFree);
    // In pre-order root is 0, a is 1, c is 2 and b is 3.
    EXPECT_EQ(2, c.GetTransformAccess().index);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), c.GetLocalPosition());
    // The uniform scale (2, 2, 2) classifies as kUniformScaleTransform (1).
    EXPECT_EQ(1u, c.GetTransformAccess().hierarchy->transformTypes[2]);

    // A release copies the live values back and leaves no storage.
    c.SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // Release writes the live values back to the serialized fields; building again from b must
    // still give a consistent tree.
    root.ReleaseHierarchy();
    EXPECT_FALSE(c.HasHierarchy());
    EXPECT_EQ(Vector3f(7.0f, 0.0f, 0.0f), c.GetSerializedLocalPosition());
    b.EnsureHierarchy();
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
}

TEST(TransformHierarchyBuild, ParentCycleFromDataIsBrokenWithAnError)
{
    TransformTestScene scene;
    Transform& a = scene.MakeUnbuilt("a");
    Transform& b = scene.MakeUnbuilt("b");
    Transform& c = scene.MakeUnbuilt("c");
    Transform& d = scene.MakeUnbuilt("d");
    // a -> b -> c -> a, with d hanging below c.
    a.SetParentInternal(&b);
    b.SetParentInternal(&c);
    c.SetParentInternal(&a);
    d.SetParentInternal(&c);
    b.GetChildrenInternal().push_back(&a);
    c.GetChildrenInternal().push_back(&b);
    c.GetChildrenInternal().push_back(&d);
    a.GetChildrenInternal().push_back(&c);

    LogCapture log;
    // Exactly one error is expected, and breaking one link leaves a tree of all four nodes under a
    // root with no parent.
    d.EnsureHierarchy();
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Transform parent links form a cycle; the transform was detached from its parent to break it.", entries[0].message);
    Transform* root = d.GetRoot();
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ("", CheckTransformHierarchyConsistency(*root));
    EXPECT_EQ(4u, root->CountNodes());
    for (Transform* t : { &a, &b, &c, &d })
        EXPECT_TRUE(t->HasHierarchy());

    // A transform that is its own parent.
    Transform& self = scene.MakeUnbuilt("self");
    // A self-parent link is broken too, which leaves a lone root with no children.
    self.SetParentInternal(&self);
    self.GetChildrenInternal().push_back(&self);
    self.EnsureHierarchy();
    EXPECT_EQ(nullptr, self.GetParent());
    EXPECT_EQ(0u, self.GetChildCount());
    EXPECT_EQ("", CheckTransformHierarchyConsistency(self));
}

TEST(TransformHierarchyBuild, BadChildEntriesFromDataAreDropped)
{
    TransformTestScene scene;
    Transform& root = scene.MakeUnbuilt("root");
    Transform& a = scene.MakeUnbuilt("a");
    Transform& stranger = scene.MakeUnbuilt("stranger");
    Transform& missing = scene.MakeUnbuilt("missing");
    a.SetParentInternal(&root);
    missing.SetParentInternal(&a);
    root.GetChildrenInternal().push_back(&a);
    // A null entry, a stranger whose parent is not root, and a duplicate of a; missing lists a as
    // its parent but is absent from a's children.
    root.GetChildrenInternal().push_back(nullptr);
    root.GetChildrenInternal().push_back(&stranger);
    root.GetChildrenInternal().push_back(&a);

    LogCapture log;
    missing.EnsureHierarchy();
    // The test expects two errors in total, with root keeping only a and a gaining missing.
    EXPECT_EQ(2u, log.Entries().size());
    ASSERT_EQ(1u, root.GetChildCount());
    ASSERT_EQ(1u, a.GetChildCount());
    EXPECT_EQ(&missing, a.GetChild(0));
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
    // The stranger is not reached through valid links, so it gets no storage.
    EXPECT_FALSE(stranger.HasHierarchy());
}

TEST(TransformHierarchyBuild, RebuildKeepsLiveValuesAndReportsEventOne)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&root));
    child.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));

    static std::vector<uint32_t> s_Events;
    s_Events.clear();
    TransformHierarchyChangeDispatch& dispatch = *TransformHierarchyChangeDispatch::Get();
    // A capture-free lambda converts to a plain Callback pointer, which is why the event log is a
    // static.
    int32_t system = dispatch.RegisterSystem(TransformHierarchyChangeDispatch::kEventHierarchyRebuilt,
        [](const TransformAccess*, size_t count) { s_Events.push_back(uint32_t(count)); });
    ASSERT_NE(-1, system);
    TransformHierarchyChangeDispatch::SetSystemInterested(*child.GetTransformAccess().hierarchy, child.GetTransformAccess().index, system, true);

    // Resizing replaces the storage; the live value and the interest bit must carry over, and the
    // one marked node gives one callback of count 1.
    TransformHierarchy::Resize(root, 10);
    EXPECT_EQ(10u, root.GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), child.GetLocalPosition());
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(*child.GetTransformAccess().hierarchy, child.GetTransformAccess().index, system));
    EXPECT_EQ(std::vector<uint32_t>{ 1u }, s_Events);
    EXPECT_EQ("", CheckTransformHierarchyConsistency(root));
    // Frees the entry so later tests start without this system.
    dispatch.UnregisterSystem(system);
}
