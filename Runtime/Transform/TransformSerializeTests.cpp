// Transforms through the serialization passes: the stream layout (the ten
// local floats, the children, the father), the links read back, object
// copies, the type tree, reference remapping and collection over a game
// object hierarchy, and reads into transforms whose storage is built.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StreamBytesTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTestSupport.h"

namespace
{
// Byte offsets of the stream: "m_GameObject" (12), the ten floats, the child count.
const size_t kTransformFloatsAt = 12;
// The stream places the ten floats after the 12 bytes of the owner reference, so the child count
// sits at 12 + 10 * 4 = 52; each reference after it takes 12 bytes, with the instance ID in its
// first four.
const size_t kTransformChildCountAt = 52;

// A transform with no game object and no storage, as loading produces it;
// its links are dropped before it is destroyed.
class TransformSerializeLoose
{
public:
    // Made with NewObject alone, so no game object owns it and no storage is built for it; Reset
    // gives the serialized fields their defaults before any test reads into it.
    TransformSerializeLoose() : transform(*NewObject<Transform>()) { transform.Reset(); }
    // Reads point the children, father and owner at objects a TransformTestScene owns; emptying
    // them first means DestroySingleObject is handed a transform with no links to those objects.
    ~TransformSerializeLoose()
    {
        transform.GetChildrenInternal().clear();
        transform.SetParentInternal(nullptr);
        transform.SetGameObjectInternal(nullptr);
        DestroySingleObject(&transform);
    }

    Transform& transform;
};

// Records every reference a remap shows it and maps instance IDs through a fixed table.
class TransformSerializeFunctor : public GenerateIDFunctor
{
public:
    // Logs the ID with its meta flags, then returns the value of the first table entry whose key
    // matches; an ID missing from the table, including 0 for a null reference, comes back
    // unchanged.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(std::make_pair(instanceID, uint32_t(metaFlags)));
        for (const std::pair<int32_t, int32_t>& entry : table)
        {
            if (entry.first == instanceID)
                return entry.second;
        }
        return instanceID;
    }

    // Pairs of old and new instance IDs, searched front to back.
    std::vector<std::pair<int32_t, int32_t> > table;
    // Each call's ID and flags in call order, so tests can check which references a transfer
    // visits and with what flags.
    std::vector<std::pair<int32_t, uint32_t> > seen;
};
}

TEST(TransformSerialize, StreamHoldsTheLiveValuesThenChildrenThenFather)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("Parent");
    Transform& first = scene.Make("First");
    Transform& second = scene.Make("Second");
    first.SetParent(&parent);
    second.SetParent(&parent);
    // Set through the storage only: the write must refresh the fields.
    const Quaternionf rotation(0.0f, 0.6f, 0.0f, 0.8f);
    parent.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), rotation, Vector3f(4.0f, 5.0f, 6.0f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(parent, bytes, 0);
    // A parent with two children and no father gives 92 bytes: owner 12, floats 40, count 4, two
    // child references of 12 each, and the father's 12.
    ASSERT_EQ(12u + 40u + 4u + 2u * 12u + 12u, bytes.size());
    EXPECT_EQ(parent.GetGameObjectPtr()->GetInstanceID(), StreamValueAt<int32_t>(bytes, 0));
    // Rotation comes first as x, y, z, w, then position, then scale, matching the values written
    // through the storage above.
    const float expected[10] = { 0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f };
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(expected[i], StreamValueAt<float>(bytes, kTransformFloatsAt + 4 * i)) << "float " << i;
    EXPECT_EQ(2, StreamValueAt<int32_t>(bytes, kTransformChildCountAt));
    // Child references start right after the count, at 56, and are 12 bytes apart, so the second
    // child's ID is at 68 and the father's at 80.
    EXPECT_EQ(first.GetInstanceID(), StreamValueAt<int32_t>(bytes, kTransformChildCountAt + 4));
    EXPECT_EQ(second.GetInstanceID(), StreamValueAt<int32_t>(bytes, kTransformChildCountAt + 16));
    // The parent is a root, so its father reference holds instance ID 0.
    EXPECT_EQ(0, StreamValueAt<int32_t>(bytes, kTransformChildCountAt + 28));

    // The buffer is rewritten, not appended: a childless transform gives 12 + 40 + 4 + 12 = 68
    // bytes, and its father reference, now at 56, names the parent.
    WriteObjectToMemory(first, bytes, 0);
    ASSERT_EQ(12u + 40u + 4u + 12u, bytes.size());
    EXPECT_EQ(0, StreamValueAt<int32_t>(bytes, kTransformChildCountAt));
    EXPECT_EQ(parent.GetInstanceID(), StreamValueAt<int32_t>(bytes, kTransformChildCountAt + 4));
}

TEST(TransformSerialize, ReadTakesValuesAndResolvesLinks)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("Parent");
    Transform& first = scene.Make("First");
    Transform& second = scene.Make("Second");
    Transform& grandParent = scene.Make("GrandParent");
    first.SetParent(&parent);
    second.SetParent(&parent);
    parent.SetParent(&grandParent);
    parent.SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The stream names first and second as children, grandParent as father, and the position 7, 8,
    // 9.
    WriteObjectToMemory(parent, bytes, 0);

    TransformSerializeLoose loose;
    // The loose transform has no storage, so the read fills its serialized fields and link vectors
    // directly.
    ReadObjectFromMemory(loose.transform, bytes, 0);
    // The owner reference is taken as it stands, so the loose transform now points at the parent's
    // game object.
    EXPECT_EQ(parent.GetGameObjectPtr(), loose.transform.GetGameObjectPtr());
    EXPECT_EQ(7.0f, loose.transform.GetSerializedLocalPosition().x);
    EXPECT_EQ(9.0f, loose.transform.GetSerializedLocalPosition().z);
    ASSERT_EQ(2u, loose.transform.GetChildCount());
    EXPECT_EQ(&first, loose.transform.GetChild(0));
    EXPECT_EQ(&second, loose.transform.GetChild(1));
    EXPECT_EQ(&grandParent, loose.transform.GetParent());
    // Reading links does not build storage for a transform that had none.
    EXPECT_FALSE(loose.transform.HasHierarchy());

    // References that name no transform read as null links.
    SetStreamValueAt<int32_t>(bytes, kTransformChildCountAt + 16, second.GetGameObjectPtr()->GetInstanceID());
    // The child list keeps its length after the rewrite: the second entry becomes null instead of
    // being removed.
    SetStreamValueAt<int32_t>(bytes, kTransformChildCountAt + 28, grandParent.GetGameObjectPtr()->GetInstanceID());
    ReadObjectFromMemory(loose.transform, bytes, 0);
    ASSERT_EQ(2u, loose.transform.GetChildCount());
    EXPECT_EQ(&first, loose.transform.GetChild(0));
    EXPECT_EQ(nullptr, loose.transform.GetChild(1));
    EXPECT_EQ(nullptr, loose.transform.GetParent());
}

TEST(TransformSerialize, ObjectCopyTransfersOnlyTheLocalValues)
{
    TransformTestScene scene;
    Transform& source = scene.Make("Source");
    Transform& child = scene.Make("Child");
    child.SetParent(&source);
    source.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform& target = scene.Make("Target");
    Transform& targetParent = scene.Make("TargetParent");
    target.SetParent(&targetParent);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // With kIsObjectCopy the stream is only the 40 bytes of local values; owner, children and
    // father are not written.
    WriteObjectToMemory(source, bytes, kIsObjectCopy);
    ASSERT_EQ(40u, bytes.size());
    // Scale starts after 16 bytes of rotation and 12 of position, so scale.x is at offset 28.
    EXPECT_EQ(2.0f, StreamValueAt<float>(bytes, 28));
    ReadObjectFromMemory(target, bytes, kIsObjectCopy);
    EXPECT_EQ(2.0f, target.GetSerializedLocalScale().y);
    // Reading the copy changes values only: target keeps its father and its empty child list, and
    // targetParent's storage stays consistent.
    EXPECT_EQ(&targetParent, target.GetParent());
    EXPECT_EQ(0u, target.GetChildCount());
    EXPECT_EQ("", CheckTransformHierarchyConsistency(targetParent));

    TransformSerializeFunctor functor;
    PPtrRemapper remapper(kIsObjectCopy, true);
    remapper.SetFunctor(&functor);
    // The same flag in a remap shows the functor no reference at all, matching the stream, which
    // holds none under an object copy.
    source.VirtualTransfer(remapper);
    EXPECT_TRUE(functor.seen.empty());
}

TEST(TransformSerialize, TypeTreeFollowsTheClassLayout)
{
    TransformTestScene scene;
    Transform& transform = scene.Make("Tree");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(transform, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Transform", root.Type());
    // Top-level fields appear in stream order, with rotation before position.
    EXPECT_EQ(std::vector<std::string>({ "m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father" }),
        [&root]() {
            std::vector<std::string> names;
            for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
                names.push_back(child.Name());
            return names;
        }());

    struct Node
    {
        const char* path;
        const char* type;
        uint32_t flagMask;
        uint32_t flags;
    };
    // Flags are compared only under each node's mask: owner and children carry both bits of 0x41,
    // the father only 0x01, and the float and element nodes are not checked for flags.
    const Node nodes[] = {
        { "m_GameObject", "PPtr<GameObject>", 0x41u, 0x41u },
        { "m_LocalRotation", "Quaternionf", kTransferUsingFlowMappingStyle, kTransferUsingFlowMappingStyle },
        { "m_LocalRotation.w", "float", 0, 0 },
        { "m_LocalPosition", "Vector3f", kTransferUsingFlowMappingStyle, kTransferUsingFlowMappingStyle },
        { "m_LocalPosition.z", "float", 0, 0 },
        { "m_LocalScale", "Vector3f", kTransferUsingFlowMappingStyle, kTransferUsingFlowMappingStyle },
        { "m_Children", "vector", 0x41u, 0x41u },
        { "m_Children.Array.data", "PPtr<Transform>", 0, 0 },
        { "m_Children.Array.data.m_PathID", "SInt64", 0, 0 },
        { "m_Father", "PPtr<Transform>", 0x41u, 0x01u },
    };
    for (const Node& node : nodes)
    {
        // Puts the node's path into any failure reported inside this loop iteration.
        SCOPED_TRACE(node.path);
        const TypeTreeIterator found = root.FindChildByPath(node.path);
        ASSERT_FALSE(found.IsNull());
        EXPECT_STREQ(node.type, found.Type());
        EXPECT_EQ(node.flags, found.GetNode()->m_MetaFlag & node.flagMask);
    }
    // Rotation is four floats, 16 bytes; scale, like position, is three, 12 bytes.
    EXPECT_EQ(16, root.FindChildByPath("m_LocalRotation").GetNode()->m_ByteSize);
    EXPECT_EQ(12, root.FindChildByPath("m_LocalScale").GetNode()->m_ByteSize);
}

TEST(TransformSerialize, RemapVisitsOwnerChildrenFatherInOrder)
{
    TransformTestScene scene;
    Transform& oldChild = scene.Make("OldChild");
    Transform& newChild = scene.Make("NewChild");
    Transform& oldFather = scene.Make("OldFather");
    Transform& newFather = scene.Make("NewFather");
    TransformSerializeLoose loose;
    // The links are set directly on a transform without storage, so the remap only has the vectors
    // to rewrite.
    loose.transform.GetChildrenInternal().push_back(&oldChild);
    loose.transform.SetParentInternal(&oldFather);

    TransformSerializeFunctor functor;
    functor.table.push_back(std::make_pair(oldChild.GetInstanceID(), newChild.GetInstanceID()));
    functor.table.push_back(std::make_pair(oldFather.GetInstanceID(), newFather.GetInstanceID()));
    // Flags 0 give a full remap, unlike the object copy above, which visits nothing.
    PPtrRemapper remapper(0, true);
    remapper.SetFunctor(&functor);
    loose.transform.VirtualTransfer(remapper);

    ASSERT_EQ(3u, functor.seen.size());
    // The loose transform has no game object, so the first reference shown is the owner with ID 0.
    EXPECT_EQ(0, functor.seen[0].first);
    EXPECT_EQ(0x41u, functor.seen[0].second & 0x41u);
    EXPECT_EQ(oldChild.GetInstanceID(), functor.seen[1].first);
    // The child reference carries the owner's 0x41 bits; the father has 0x01 without 0x40, as in
    // the type tree.
    EXPECT_EQ(0x41u, functor.seen[1].second & 0x41u);
    EXPECT_EQ(oldFather.GetInstanceID(), functor.seen[2].first);
    EXPECT_EQ(0x01u, functor.seen[2].second & 0x41u);
    ASSERT_EQ(1u, loose.transform.GetChildCount());
    // The IDs the functor returns are written back, so both links now name the replacements.
    EXPECT_EQ(&newChild, loose.transform.GetChild(0));
    EXPECT_EQ(&newFather, loose.transform.GetParent());
}

// The collector follows components, owners and children, never the father.
TEST(TransformSerialize, CollectorWalksTheHierarchyDownwards)
{
    TransformTestScene scene;
    Transform& root = scene.Make("Root");
    Transform& arm = scene.Make("Arm");
    Transform& hand = scene.Make("Hand");
    Transform& leg = scene.Make("Leg");
    arm.SetParent(&root);
    hand.SetParent(&arm);
    leg.SetParent(&root);
    Transform& outsider = scene.Make("Outsider");

    auto idsOf = [](std::initializer_list<Transform*> transforms) {
        std::set<int32_t> ids;
        for (Transform* t : transforms)
        {
            ids.insert(t->GetInstanceID());
            ids.insert(t->GetGameObjectPtr()->GetInstanceID());
        }
        return ids;
    };

    std::set<int32_t> found;
    // Collected from the root's game object: every game object and transform of the root's
    // subtree, and nothing of the unparented outsider.
    CollectReferencedObjects(root.GetGameObjectPtr(), found);
    EXPECT_EQ(idsOf({ &root, &arm, &hand, &leg }), found);
    EXPECT_EQ(0u, found.count(outsider.GetInstanceID()));

    found.clear();
    // Starting at arm leaves out root and leg, although arm's father is root.
    CollectReferencedObjects(arm.GetGameObjectPtr(), found);
    EXPECT_EQ(idsOf({ &arm, &hand }), found);
}

// A read that relinks a transform of a live tree leaves every tree involved
// with storage that matches its links.
TEST(TransformSerialize, ReadIntoALiveTreeRebuildsItsStorage)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("Parent");
    Transform& moved = scene.Make("Moved");
    Transform& stays = scene.Make("Stays");
    moved.SetParent(&parent);
    stays.SetParent(&parent);
    Transform& otherRoot = scene.Make("OtherRoot");
    Transform& pattern = scene.Make("Pattern");
    pattern.SetParent(&otherRoot);
    pattern.SetLocalPosition(Vector3f(5.0f, 6.0f, 7.0f));
    Transform& movedChild = scene.Make("MovedChild");
    // moved has a child of its own, so the read must also detach it.
    movedChild.SetParent(&moved);

    // The pattern's links (no children, father otherRoot) with moved's owner.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(pattern, bytes, 0);
    // Offset 0 is the owner reference, so the stream now claims moved's game object, with
    // pattern's values, no children and father otherRoot.
    SetStreamValueAt<int32_t>(bytes, 0, moved.GetGameObjectPtr()->GetInstanceID());
    // otherRoot's own data would list it among its children.
    otherRoot.GetChildrenInternal().push_back(&moved);
    // moved has storage, unlike the loose transforms above, so this read must move it from
    // parent's tree into otherRoot's.
    ReadObjectFromMemory(moved, bytes, 0);

    EXPECT_EQ(&otherRoot, moved.GetParent());
    ASSERT_EQ(1u, parent.GetChildCount());
    EXPECT_EQ(&stays, parent.GetChild(0));
    // The stream lists no children for moved, so movedChild loses its father and must come out as
    // a root with consistent storage of its own.
    EXPECT_EQ(nullptr, movedChild.GetParent());
    EXPECT_EQ("", CheckTransformHierarchyConsistency(parent));
    EXPECT_EQ("", CheckTransformHierarchyConsistency(otherRoot));
    EXPECT_EQ("", CheckTransformHierarchyConsistency(movedChild));
    // The read values reach the live local position, not just the serialized field.
    EXPECT_EQ(5.0f, moved.GetLocalPosition().x);
    EXPECT_EQ(7.0f, moved.GetLocalPosition().z);
}
