/*
 * Defines the transform test support, then tests local values and their change messages, repair
 * after loading, and tree queries and Find. A global gtest environment registers the classes and
 * the listener's message callbacks once, before any test, and installs the fake scene service.
 * Every recorded message lands in one shared log, which each TransformTestScene clears when
 * constructed and tests clear again before the calls they check. Tests build game objects through
 * TransformTestScene, which destroys them afterwards, and CheckTransformHierarchyConsistency
 * compares a tree's child lists and links with its storage arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMessages.h"
#include "Runtime/Transform/TransformTestSupport.h"
#include "Runtime/Utilities/Format.h"

// ---------------------------------------------------------------------------
// Test support

Type TransformTestListener::s_TypeRecord;

void TransformTestListener::RegisterClass(TypeRegistry& registry)
{
    // Registers the listener as type 91001 with no flags; SetUp calls this after Component's
    // registration and before InitializeAllTypes.
    registry.RegisterType(MakeTypeDescriptor<TransformTestListener>("TransformTestListener", "", 91001, kTypeNoFlags));
}

std::vector<std::string>& TransformTestLog()
{
    // A function-local static: the one vector is shared by every test and exists whenever a
    // callback or scene first reaches it.
    static std::vector<std::string> s_Log;
    return s_Log;
}

namespace
{
// Installed by the environment for the whole run and removed again in TearDown.
TransformTestScenes s_TransformTestScenes;

// Logs "name:message", with "?" for an index the handler cannot map; only OnTransformChanged
// appends its int argument in hex with a 0x prefix, so flags 0x41 log as
// "child:OnTransformChanged:0x41".
void TransformTestRecordMessage(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    std::string line = std::string(receiver.GetName()) + ":" + (message != nullptr ? message->GetName() : "?");
    if (message == &kOnTransformChanged)
        line += ":" + std::string(FormatString("%#x", unsigned(data.GetData<int32_t>())).c_str());
    TransformTestLog().push_back(line);
}

class TransformTestEnvironment : public ::testing::Environment
{
public:
    // Registration runs base classes first, then InitializeAllTypes, then the class initializers;
    // only the four transform messages get the recording callback, so the rectangle messages are
    // never logged, and ResolveCallbacks follows the last registration.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        EditorExtension::RegisterClass(registry);
        Mirux::Component::RegisterClass(registry);
        GameObject::RegisterClass(registry);
        Transform::RegisterClass(registry);
        TransformTestListener::RegisterClass(registry);
        registry.InitializeAllTypes();
        GameObject::InitializeClass();
        Transform::InitializeClass();

        MessageHandler& handler = MessageHandler::Get();
        handler.Initialize(registry, TypeOf<Object>());
        const MessageIdentifier* recorded[] = { &kOnTransformChanged, &kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged };
        for (const MessageIdentifier* message : recorded)
            handler.RegisterMessageCallback(TypeOf<TransformTestListener>(), *message, &TransformTestRecordMessage, nullptr);
        handler.ResolveCallbacks();
        SetTransformSceneInterface(&s_TransformTestScenes);
    }

    // Undoes SetUp's scene service and class initialization in reverse order.
    void TearDown() override
    {
        SetTransformSceneInterface(nullptr);
        Transform::CleanupClass();
        GameObject::CleanupClass();
    }
};

::testing::Environment* const s_TransformTestEnvironment = ::testing::AddGlobalTestEnvironment(new TransformTestEnvironment);
}

// A root is kept alone: its list node points at itself on both sides, and the root is told its
// scene.
void TransformTestScenes::AddRootObject(Scene& scene, Transform& root)
{
    TransformTestSceneRecord& record = AsRecord(scene);
    record.roots.push_back(&root);
    TransformRootListNode& node = root.GetSceneRootNode();
    node.prev = &node;
    node.next = &node;
    root.SetSceneInternal(&scene);
}

// Removes only the first matching entry; the null node pointers and null scene leave the root in
// no scene.
void TransformTestScenes::RemoveRootObject(Scene& scene, Transform& root)
{
    TransformTestSceneRecord& record = AsRecord(scene);
    for (size_t i = 0; i < record.roots.size(); i++)
    {
        if (record.roots[i] == &root)
        {
            record.roots.erase(record.roots.begin() + i);
            break;
        }
    }
    TransformRootListNode& node = root.GetSceneRootNode();
    node.prev = nullptr;
    node.next = nullptr;
    root.SetSceneInternal(nullptr);
}

int32_t TransformTestScenes::GetSceneHandle(const Scene& scene)
{
    // The handle stays 0 unless a test sets it in the record.
    return reinterpret_cast<const TransformTestSceneRecord&>(scene).handle;
}

TransformTestScene::TransformTestScene()
{
    TransformTestLog().clear();
}

TransformTestScene::~TransformTestScene()
{
    // Roots first: a destroyed root takes its whole hierarchy along.
    for (int32_t id : m_Objects)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        // The cast holds because Make and MakeUnbuilt only store game object IDs in m_Objects.
        Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
        // A game object with no transform, or whose transform has no father, goes in the first
        // pass; IDs whose object is already gone map to null and are skipped.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectImmediate(object);
    }
    // The second pass destroys every object still alive after the roots took their hierarchies
    // along.
    for (int32_t id : m_Objects)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);
    }
}

Transform& TransformTestScene::Make(const char* name, bool listen)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    if (listen)
        AddComponentUnchecked(*gameObject, TypeOf<TransformTestListener>());
    // Make differs from MakeUnbuilt here: the transform came through AddComponentUnchecked and the
    // game object is activated.
    gameObject->Activate();
    // AwakeFromLoad saw the listener missing; the supported messages tell the storage.
    transform->SupportedMessagesDidChange(gameObject->GetSupportedMessages());
    return *transform;
}

Transform& TransformTestScene::MakeUnbuilt(const char* name)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    Transform* transform = NewObject<Transform>();
    transform->Reset();
    // Pairs the transform with its game object directly, and the game object is never activated.
    gameObject->AppendComponentPair(*transform);
    return *transform;
}

void TransformTestScene::Destroy(Transform& transform)
{
    // Destroying the game object takes its transform along; the scene's destructor then skips this
    // ID because its object is gone.
    DestroyObjectImmediate(transform.GetGameObjectPtr());
}

std::string CheckTransformHierarchyConsistency(const Transform& root)
{
    const TransformAccess rootAccess = root.GetTransformAccess();
    const TransformHierarchy* h = rootAccess.hierarchy;
    if (h == nullptr)
        return "no storage";
    // The root must sit at slot 0 of its own storage with no father.
    if (root.GetParent() != nullptr || rootAccess.index != 0)
        return "root not at slot 0";
    if (h->parentIndices[0] != -1 || h->prevIndices[0] != -1)
        return "slot 0 has a parent or predecessor";

    // Pre-order of the child lists, with each node's subtree size.
    std::vector<const Transform*> order;
    std::vector<uint32_t> sizes;
    // One level of the walk: the node, the index of its next child, and its position in order.
    struct Frame
    {
        const Transform* node;
        size_t child;
        size_t position;
    };
    std::vector<Frame> stack;
    order.push_back(&root);
    sizes.push_back(0);
    stack.push_back(Frame{ &root, 0, 0 });
    while (!stack.empty())
    {
        // The reference is not used after the push_back below, which may reallocate the stack;
        // each pass re-reads back().
        Frame& frame = stack.back();
        if (frame.child == frame.node->GetChildCount())
        {
            // Subtree size counts the node itself: for root with children a (holding b) and c,
            // order is root, a, b, c and sizes are 4, 2, 1, 1.
            sizes[frame.position] = uint32_t(order.size() - frame.position);
            stack.pop_back();
            continue;
        }
        const Transform* child = frame.node->GetChild(frame.child++);
        if (child->GetParent() != frame.node)
            return "child whose m_Father is another transform";
        // Caps the walk at capacity + 1 nodes, so child lists that loop cannot keep it running.
        if (order.size() > h->capacity)
            return "more nodes than slots";
        order.push_back(child);
        sizes.push_back(0);
        stack.push_back(Frame{ child, 0, order.size() - 1 });
    }

    std::vector<char> used(h->capacity, 0);
    // Follows nextIndices from slot 0 once per pre-order node, checking each slot against the node
    // at the same position.
    int32_t slot = 0;
    int32_t previous = -1;
    for (size_t n = 0; n < order.size(); n++)
    {
        if (slot < 0 || uint32_t(slot) >= h->capacity)
            return "depth-first chain ends early or leaves the arrays";
        if (used[slot])
            return "depth-first chain visits a slot twice";
        used[slot] = 1;
        if (h->prevIndices[slot] != previous)
            return "prevIndices disagree with the depth-first chain";
        if (h->transforms[slot] != order[n])
            return "depth-first chain is not the pre-order of the child lists";
        const TransformAccess access = order[n]->GetTransformAccess();
        if (access.hierarchy != h || access.index != slot)
            return "a transform's access does not name its slot";
        if (h->deepChildCount[slot] != sizes[n])
            return "deepChildCount differs from the subtree size";
        const Transform* father = order[n]->GetParent();
        // A root's parent index is -1; otherwise it is the father's slot, read through the
        // father's access.
        const int32_t expectedParent = father != nullptr ? father->GetTransformAccess().index : -1;
        if (h->parentIndices[slot] != expectedParent)
            return "parentIndices differ from m_Father";
        previous = slot;
        slot = h->nextIndices[slot];
    }
    if (slot != -1)
        return "depth-first chain runs past the last node";

    size_t freeCount = 0;
    previous = -1;
    // The free chain starts at firstFree and uses the same nextIndices and prevIndices arrays as
    // the used chain.
    for (int32_t free = h->firstFree; free != -1; free = h->nextIndices[free])
    {
        if (uint32_t(free) >= h->capacity || used[free])
            return "free chain reaches a used or invalid slot";
        if (h->prevIndices[free] != previous)
            return "free chain prevIndices are wrong";
        used[free] = 1;
        previous = free;
        freeCount++;
    }
    // Used and free slots together must cover the arrays: capacity 8 with 5 nodes needs exactly 3
    // free slots.
    if (order.size() + freeCount != h->capacity)
        return "some slots are neither used nor free";
    return std::string();
}

// ---------------------------------------------------------------------------
// Local values and their notification

TEST(TransformLocalValues, EqualWriteMarksAndSendsNothing)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t", true);
    t.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    TransformTestLog().clear();
    const TransformAccess access = t.GetTransformAccess();
    // Clears the change mark so the next writes show whether they set it.
    access.hierarchy->changedSystems[access.index] = 0;

    // These values equal the stored ones, identity and one being the defaults, so none of the
    // three writes counts as a change.
    t.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    t.SetLocalRotation(Quaternionf::identity);
    t.SetLocalScale(Vector3f::one);
    EXPECT_TRUE(TransformTestLog().empty());
    EXPECT_EQ(0u, access.hierarchy->changedSystems[access.index]);

    // Only z differs; the single message carries 0x1 and the mark is set again.
    t.SetLocalPosition(Vector3f(1.0f, 2.0f, 4.0f));
    ASSERT_EQ(1u, TransformTestLog().size());
    EXPECT_EQ("t:OnTransformChanged:0x1", TransformTestLog()[0]);
    EXPECT_NE(0u, access.hierarchy->changedSystems[access.index]);
}

TEST(TransformLocalValues, ChangeFlagsPerSetter)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t", true);
    t.SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 1.0f));
    t.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    t.SetLocalPositionRotationScale(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, 1.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    t.SetLocalPositionRotationScale(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity, Vector3f(3.0f, 3.0f, 3.0f));
    // A scale change is expected to log 0xb whether alone or with a rotation change; the third
    // call, with scale unchanged, logs 0x3.
    const std::vector<std::string> expected = { "t:OnTransformChanged:0x2", "t:OnTransformChanged:0xb", "t:OnTransformChanged:0x3", "t:OnTransformChanged:0xb" };
    EXPECT_EQ(expected, TransformTestLog());
}

TEST(TransformLocalValues, DegenerateRotationsBecomeIdentity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quaternionf cases[] = {
        Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
        Quaternionf(nan, 0.0f, 0.0f, 1.0f),
        Quaternionf(1e-16f, 0.0f, 0.0f, 0.0f),
    };
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    for (const Quaternionf& q : cases)
    {
        // A non-identity rotation first, so reaching identity shows the degenerate input was
        // replaced.
        t.SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
        t.SetLocalRotation(q);
        EXPECT_EQ(Quaternionf::identity, t.GetLocalRotation());
        t.SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
        // SetRotation replaces the same inputs with identity; t has no father here.
        t.SetRotation(q);
        EXPECT_EQ(Quaternionf::identity, t.GetLocalRotation());
    }

    // Length 5, so the stored rotation is (0, 0.6, 0, 0.8).
    t.SetLocalRotation(Quaternionf(0.0f, 3.0f, 0.0f, 4.0f));
    const Quaternionf stored = t.GetLocalRotation();
    EXPECT_NEAR(0.6f, stored.y, 1e-6f);
    EXPECT_NEAR(0.8f, stored.w, 1e-6f);
}

TEST(TransformLocalValues, WithoutNotificationDefersToSendPendingChanges)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent", true);
    Transform& child = scene.Make("child", true);
    ASSERT_TRUE(child.SetParent(&parent));
    TransformTestLog().clear();

    // Neither write sends a message; the changes wait for SendPendingChanges.
    parent.SetLocalPositionWithoutNotification(Vector3f(1.0f, 0.0f, 0.0f));
    child.SetLocalScaleWithoutNotification(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(TransformTestLog().empty());

    // Sent from the parent, it reaches the child too: parent logs 0x41, and the child 0x49, which
    // is 0x41 with the 0x8 bit of its own scale write added.
    parent.SendPendingChanges(Transform::kAnimatedChange);
    const std::vector<std::string> expected = { "parent:OnTransformChanged:0x41", "child:OnTransformChanged:0x49" };
    EXPECT_EQ(expected, TransformTestLog());
    const TransformAccess access = child.GetTransformAccess();
    // The child's pending entry is cleared once it has been sent.
    EXPECT_EQ(0, access.hierarchy->pendingChanges[access.index]);
}

TEST(TransformLocalValues, ResetTouchesOnlySerializedFields)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    t.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // Writes only the serialized field; the storage still holds 5, 0, 0.
    t.GetSerializedLocalPosition() = Vector3f(9.0f, 9.0f, 9.0f);
    // Reset restores the serialized defaults without touching the storage.
    t.Reset();
    EXPECT_EQ(Vector3f::zero, t.GetSerializedLocalPosition());
    EXPECT_EQ(Quaternionf::identity, t.GetSerializedLocalRotation());
    EXPECT_EQ(Vector3f::one, t.GetSerializedLocalScale());
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), t.GetLocalPosition());
    // Copies the storage values back into the serialized fields.
    t.CopyFromHierarchyToSerializedFields();
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), t.GetSerializedLocalPosition());
}

TEST(TransformLocalValues, AwakeDefaultCopiesSerializedValuesAndSends267)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t", true);
    TransformTestLog().clear();
    // The serialized values are set after the log is cleared, so the awake's message is the only
    // line.
    t.GetSerializedLocalPosition() = Vector3f(1.0f, 2.0f, 3.0f);
    t.GetSerializedLocalScale() = Vector3f(-1.0f, 1.0f, 1.0f);
    t.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), t.GetLocalPosition());
    const TransformAccess access = t.GetTransformAccess();
    // The negative scale component is expected to give transform type 6 in the storage.
    EXPECT_EQ(6u, access.hierarchy->transformTypes[access.index]);
    ASSERT_EQ(1u, TransformTestLog().size());
    // 0x10b is the 267 of the test name.
    EXPECT_EQ("t:OnTransformChanged:0x10b", TransformTestLog()[0]);
}

// ---------------------------------------------------------------------------
// Repair after loading

TEST(TransformCheckConsistency, RepairsValuesAndChildLists)
{
    TransformTestScene scene;
    // Unbuilt transforms, as loading leaves them, so CheckConsistency works on serialized fields
    // and raw child lists.
    Transform& parent = scene.MakeUnbuilt("parent");
    Transform& child = scene.MakeUnbuilt("child");
    Transform& stranger = scene.MakeUnbuilt("stranger");
    child.SetParentInternal(&parent);
    parent.GetChildrenInternal().push_back(&child);
    // The list now holds child twice, a null, and stranger, whose father is not parent.
    parent.GetChildrenInternal().push_back(nullptr);
    parent.GetChildrenInternal().push_back(&stranger);
    parent.GetChildrenInternal().push_back(&child);
    parent.GetSerializedLocalRotation() = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    parent.GetSerializedLocalPosition() = Vector3f(std::numeric_limits<float>::quiet_NaN(), 1.0f, std::numeric_limits<float>::infinity());
    parent.GetSerializedLocalScale() = Vector3f(2.0f, -std::numeric_limits<float>::infinity(), 2.0f);

    LogCapture log;
    parent.CheckConsistency();
    EXPECT_EQ(Quaternionf::identity, parent.GetSerializedLocalRotation());
    // Non-finite position components and the -inf scale component become 0; the zero rotation
    // becomes identity.
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), parent.GetSerializedLocalPosition());
    EXPECT_EQ(Vector3f(2.0f, 0.0f, 2.0f), parent.GetSerializedLocalScale());
    ASSERT_EQ(1u, parent.GetChildCount());
    EXPECT_EQ(&child, parent.GetChild(0));

    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Three warnings in this order: the duplicate reported against the child, the null against the
    // parent, the stranger against itself.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", entries[0].message);
    EXPECT_EQ(child.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child can't be loaded", entries[1].message);
    EXPECT_EQ(parent.GetInstanceID(), entries[1].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child has another parent", entries[2].message);
    EXPECT_EQ(stranger.GetInstanceID(), entries[2].instanceID);

    // A child the father does not list is added to the father's children.
    Transform& orphan = scene.MakeUnbuilt("orphan");
    orphan.SetParentInternal(&parent);
    // Run on the child, the repair edits the father's list, appending after child.
    orphan.CheckConsistency();
    ASSERT_EQ(2u, parent.GetChildCount());
    EXPECT_EQ(&orphan, parent.GetChild(1));
}

TEST(TransformCheckConsistency, RenormalisesRotation)
{
    TransformTestScene scene;
    Transform& t = scene.MakeUnbuilt("t");
    t.GetSerializedLocalRotation() = Quaternionf(0.0f, 0.0f, 2.0f, 0.0f);
    // Length 2 is rescaled to unit length; a length of 5e-6 is replaced by identity instead.
    t.CheckConsistency();
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f), t.GetSerializedLocalRotation());
    t.GetSerializedLocalRotation() = Quaternionf(0.0f, 5e-6f, 0.0f, 0.0f);
    t.CheckConsistency();
    EXPECT_EQ(Quaternionf::identity, t.GetSerializedLocalRotation());
}

// ---------------------------------------------------------------------------
// Tree queries and Find

TEST(TransformQueries, PathsDepthAndFind)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform& a1 = scene.Make("a");
    Transform& a2 = scene.Make("a");
    Transform& b = scene.Make("b");
    Transform& hidden = scene.Make("hidden");
    ASSERT_TRUE(a1.SetParent(&root));
    ASSERT_TRUE(a2.SetParent(&root));
    ASSERT_TRUE(b.SetParent(&a2));
    ASSERT_TRUE(hidden.SetParent(&root));
    // hidden stays in the tree while inactive; only lookups that ask for active objects skip it.
    hidden.GetGameObject().SetActive(false);

    // Paths include the root's name; given an ancestor, the path starts below it.
    EXPECT_EQ("root/a/b", std::string(b.GetPath().c_str()));
    EXPECT_EQ("a/b", std::string(b.GetPath(&root).c_str()));
    EXPECT_EQ(2, b.GetDepth());
    EXPECT_EQ(&root, b.GetRoot());
    EXPECT_TRUE(b.IsChildOf(&root));
    // IsChildOf is true for the transform itself.
    EXPECT_TRUE(b.IsChildOf(&b));
    EXPECT_FALSE(root.IsChildOf(&b));
    // Counts root, both "a", b and the inactive hidden.
    EXPECT_EQ(5u, root.CountNodes());
    EXPECT_EQ(1u, root.FindChildSlot(&a2));
    // b is a grandchild, so FindChildSlot returns root's child count, 3.
    EXPECT_EQ(root.GetChildCount(), root.FindChildSlot(&b));

    struct FindCase
    {
        Transform* from;
        const char* path;
        bool activeOnly;
        Transform* expected;
    };
    // Names match exactly, with no case folding or prefix match; a trailing slash is ignored, ".."
    // above the root gives null, and a leading slash resolves from the root of the start
    // transform.
    const FindCase cases[] = {
        { &root, "", false, &root },
        { &root, "a/b", false, &b },          // the second "a" has the "b"
        { &root, "a", false, &a1 },
        { &root, "a/", false, &a1 },
        { &b, "..", false, &a2 },
        { &b, "../../a", false, &a1 },
        { &root, "..", false, nullptr },
        { &root, "../a", false, nullptr },
        { &root, "hidden", false, &hidden },
        { &root, "hidden", true, nullptr },
        { &root, "A", false, nullptr },
        { &root, "ab", false, nullptr },
        { &root, "/root/a/b", false, &b },
        { &b, "/root", false, &root },
        { &root, "/a", false, nullptr },     // absolute: a transform with a parent is refused
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(c.expected, c.from->Find(c.path, c.activeOnly)) << c.path;

    // FindGameObjectByPath also finds a lone name below a root ("b"), but refuses "/" and a path
    // through an inactive object.
    EXPECT_EQ(&b, FindGameObjectByPath("root/a/b"));
    EXPECT_EQ(&b, FindGameObjectByPath("b"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("/"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("root/hidden"));
}

TEST(TransformQueries, FindGivesUpPast2000NestedComponents)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform* parent = &root;
    // 2001 nested transforms, so the full path below root has 2001 names.
    for (int i = 0; i < 2001; i++)
    {
        Transform& next = scene.Make("n");
        ASSERT_TRUE(next.SetParent(parent, Transform::kLocalPositionStays));
        parent = &next;
    }
    std::string path = "n";
    for (int i = 1; i < 2001; i++)
        path += "/n";
    // 2001 names exceed the limit, so Find gives up with null.
    EXPECT_EQ(nullptr, root.Find(path.c_str()));

    // The counter is back where it was: a path within the limit still resolves.
    path.resize(path.size() - 4);
    // Removing four characters ("/n/n") leaves 1999 names, which resolve to a transform at depth
    // 1999, root being depth 0.
    Transform* found = root.Find(path.c_str());
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1999, found->GetDepth());
}
