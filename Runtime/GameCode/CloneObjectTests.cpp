/*
 * Tests the cloning entry points against three test classes: a component that logs what it sees
 * when awoken and can run a hook when destroyed, a transform subclass with one extra serialized
 * field, and a named asset holding references. A global environment registers and initializes the
 * classes once. Each fixture test builds objects with Make, AddTestComponent and MakeAsset, clones
 * them, and checks names, references, awake records, transform storage (through
 * CloneTestCheckTree) and placement. Every made object and every clone passed through Track is
 * recorded by instance identifier, so TearDown can destroy roots first and then whatever is still
 * alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMessages.h"

// ---------------------------------------------------------------------------
// Test classes

// What a component saw when it was awoken.
struct CloneTestAwake
{
    // instanceID is the awoken component's own identifier, mode the awake mode as an integer,
    // value its m_Value, and targetID the identifier held in m_Target when it woke.
    int32_t instanceID;
    int32_t mode;
    int32_t value;
    int32_t targetID;
    // The target component's value at that moment, -1 when it is none.
    int32_t targetValue;
};

// A function-local static, so the log exists before any test needs it. Fixture SetUp clears it,
// and the awake test clears it again after building its sources so that only the clones' records
// remain.
std::vector<CloneTestAwake>& CloneTestAwakeLog()
{
    static std::vector<CloneTestAwake> s_Log;
    return s_Log;
}

// Holds "receiver:message" strings from CloneTestRecordMessage. It is cleared in fixture SetUp,
// and again just before cloning in the parent test, so only the clone's notification counts.
std::vector<std::string>& CloneTestMessageLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// m_Value, m_Target and m_Other are serialized in Transfer, so they reach a clone through the
// in-memory copy and its reference remap. onWillDestroy is not serialized.
class CloneTestComponent : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(CloneTestComponent, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    CloneTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    // Resolves m_Target through the live object table at awake time and records the target's
    // m_Value. A copy that woke before its partner held its data would therefore record the
    // partner's value. A missing target, or one that is not a CloneTestComponent, records -1.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        // The null check covers an identifier with no live object, for example an unset m_Target.
        Object* target = Object::IDToPointer(m_Target.GetInstanceID());
        const int32_t targetValue = target != nullptr && target->Is<CloneTestComponent>() ? static_cast<CloneTestComponent*>(target)->m_Value : -1;
        CloneTestAwakeLog().push_back(CloneTestAwake{ GetInstanceID(), int32_t(mode), m_Value, m_Target.GetInstanceID(), targetValue });
    }

    // Runs the hook a test installs. The destroy test uses it to clone under the parent while that
    // parent's game object is being destroyed. Without a hook this does nothing.
    void WillDestroyComponent() override
    {
        if (onWillDestroy)
            onWillDestroy(*this);
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;
    // Not part of Transfer, so it is never serialized and a component without a hook ignores
    // destruction.
    std::function<void(CloneTestComponent&)> onWillDestroy;
};

// Super::Transfer comes first so the base component's fields come before these. The order of the
// three lines is the serialized layout written from the source and read into the copy. The two
// PPtr fields are the references the remap pass rewrites.
template<class TransferFunction>
void CloneTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Target);
    TRANSFER(m_Other);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(CloneTestComponent)
Type CloneTestComponent::s_TypeRecord;

void CloneTestComponent::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CloneTestComponent>("CloneTestComponent", "", 92501, kTypeNoFlags));
}

// A transform subclass with one field more: only the exact transform class
// is copied structurally, so this field must arrive through the copy.
class CloneTestTransform : public Transform
{
    MIRUX_DECLARE_OBJECT_CLASS(CloneTestTransform, Transform)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    CloneTestTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Transform(label, mode) {}

    // Set to 7.5 in the hierarchy test. Finding it on the copy shows that the subclass went
    // through the serialized copy.
    float m_Extra = 0.0f;
};

// The base Transfer comes first, so the transform's own serialized state travels together with the
// extra field.
template<class TransferFunction>
void CloneTestTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Extra);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(CloneTestTransform)
Type CloneTestTransform::s_TypeRecord;

void CloneTestTransform::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CloneTestTransform>("CloneTestTransform", "", 92502, kTypeNoFlags));
}

// Not a component, so cloning it copies this one object alone. m_Self pointing at the asset checks
// that a reference to the source becomes a reference to the copy. m_Other checks that a reference
// to an object that was not cloned stays unchanged.
class CloneTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(CloneTestAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    CloneTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int32_t m_Number = 0;
    PPtr<Object> m_Self;
    PPtr<Object> m_Other;
};

template<class TransferFunction>
void CloneTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Number);
    TRANSFER(m_Self);
    TRANSFER(m_Other);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(CloneTestAsset)
Type CloneTestAsset::s_TypeRecord;

void CloneTestAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CloneTestAsset>("CloneTestAsset", "", 92503, kTypeNoFlags));
}

namespace
{
// Registered through AddGlobalTestEnvironment, so SetUp runs once before any test. The order
// matters: non-object types, then the classes including the three test classes, then class
// initialization of GameObject and Transform, and last the message handler, which is initialized
// over the type tree rooted at Object. RectTransform's class initialization happens lazily in
// CloneTestEnsureMessageHandler, but it is cleaned up here.
class CloneTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry::Get().RegisterNonObjectTypes();
        RegisterClassesForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform,
            UI::RectTransform, CloneTestComponent, CloneTestTransform, CloneTestAsset>();
        GameObject::InitializeClass();
        Transform::InitializeClass();
        MessageHandler::Get().Initialize(TypeRegistry::Get(), TypeOf<Object>());
    }

    // Cleans up the classes in the reverse order of their initialization.
    void TearDown() override
    {
        UI::RectTransform::CleanupClass();
        Transform::CleanupClass();
        GameObject::CleanupClass();
    }
};

::testing::Environment* const s_CloneTestEnvironment = ::testing::AddGlobalTestEnvironment(new CloneTestEnvironment);

// Callback for the children-changed message on CloneTestComponent. It records the receiver's name
// and the message's name, with "?" when the index names no message. The parent test expects the
// holder's component to log "Holder:OnTransformChildrenChanged".
void CloneTestRecordMessage(Mirux::Component& receiver, int32_t messageIndex, MessageData&)
{
    const MessageIdentifier* message = MessageHandler::Get().GetMessageForIndex(messageIndex);
    CloneTestMessageLog().push_back(std::string(receiver.GetName()) + ":" + (message != nullptr ? message->GetName() : "?"));
}

// Registered on first use, after every test environment has numbered the
// classes (handlers are kept by runtime type index).
void CloneTestEnsureMessageHandler()
{
    // Set before the work, so the one-time registration runs on the first fixture SetUp only, once
    // the environment has numbered the classes.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    UI::RectTransform::InitializeClass();
    // Only CloneTestComponent receives the message, so a game object logs it only while a test
    // component is attached, as Holder has in the parent test.
    MessageHandler::Get().RegisterMessageCallback(TypeOf<CloneTestComponent>(), kOnTransformChildrenChanged, &CloneTestRecordMessage, nullptr);
    MessageHandler::Get().ResolveCallbacks();
}

// The storage of root's tree against its child lists: the chain from slot
// 0 is their pre-order, and every slot's owner, access, parent slot and
// subtree size agree. Empty when consistent.
std::string CloneTestCheckTree(const Transform& root)
{
    // Only a tree root that owns slot 0 of its storage can be checked. A child shares its storage
    // with its ancestors.
    const TransformHierarchy* h = root.GetTransformAccess().hierarchy;
    if (h == nullptr || root.GetParent() != nullptr || root.GetTransformAccess().index != 0)
        return "root without storage of its own";
    // order is the pre-order taken from the child lists. ends[n] is one past the last pre-order
    // position in node n's subtree, so ends[n] - n is the subtree size including n. For example, a
    // root with children A (which holds B) and C gives order root, A, B, C and ends 4, 3, 3, 4,
    // which are sizes 4, 2, 1, 1.
    std::vector<const Transform*> order;
    std::vector<size_t> ends;
    // Held in a std::function because a lambda cannot otherwise call itself recursively.
    std::function<void(const Transform&)> visit = [&](const Transform& node) {
        const size_t position = order.size();
        order.push_back(&node);
        ends.push_back(0);
        for (size_t c = 0; c < node.GetChildCount(); c++)
            visit(*node.GetChild(c));
        ends[position] = order.size();
    };
    visit(root);
    // Slot 0's deep child count must cover the whole tree, the root included.
    if (h->deepChildCount[0] != order.size())
        return "root's subtree size";
    // Walks the storage's next-index chain from slot 0 in step with the pre-order. The loop header
    // advances slot, so after the last node it holds whatever the last node links to.
    int32_t slot = 0;
    for (size_t n = 0; n < order.size(); n++, slot = h->nextIndices[slot])
    {
        // The bounds check comes before indexing transforms, so a broken chain yields a message
        // instead of an out-of-range read.
        if (slot < 0 || uint32_t(slot) >= h->capacity || h->transforms[slot] != order[n])
            return "chain is not the pre-order at node " + std::to_string(n);
        const TransformAccess access = order[n]->GetTransformAccess();
        if (access.hierarchy != h || access.index != slot)
            return "access of node " + std::to_string(n);
        if (h->deepChildCount[slot] != ends[n] - n)
            return "subtree size of node " + std::to_string(n);
        const Transform* father = order[n]->GetParent();
        // The root's parent slot must be -1. For any other node it must be the father's slot,
        // which lies in the same storage because every node's hierarchy was checked on the line
        // above.
        if (h->parentIndices[slot] != (father != nullptr ? father->GetTransformAccess().index : -1))
            return "parent slot of node " + std::to_string(n);
    }
    // A finished chain ends in -1. Any other value means the storage links more slots than the
    // child lists hold.
    return slot == -1 ? std::string() : "chain runs past the last node";
}

// Component-wise, within an absolute tolerance of 1e-4.
bool CloneTestNear(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// Compares rotations by the absolute value of their dot product. Quaternions q and -q are the same
// rotation, and both give a dot product of magnitude 1.
bool CloneTestSameRotation(const Quaternionf& a, const Quaternionf& b)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-4f;
}

// Any object that is not a game object is treated as a component. Assets must not be passed here;
// Track keeps them away.
GameObject& CloneTestGameObjectOf(Object* object)
{
    if (object->Is<GameObject>())
        return *static_cast<GameObject*>(object);
    return static_cast<Mirux::Component*>(object)->GetGameObject();
}

// The rectangle test shows that this also finds transform subclasses such as UI::RectTransform.
Transform& CloneTestTransformOf(Object* object)
{
    return *CloneTestGameObjectOf(object).QueryComponent<Transform>();
}

class CloneObjectTest : public ::testing::Test
{
protected:
    // The message callback is registered before the logs are cleared, so the logs start each test
    // empty, with nothing left over from earlier tests.
    void SetUp() override
    {
        CloneTestEnsureMessageHandler();
        CloneTestAwakeLog().clear();
        CloneTestMessageLog().clear();
    }

    void TearDown() override
    {
        // Roots first: each takes its hierarchy along.
        for (int32_t id : m_Objects)
        {
            Object* object = Object::IDToPointer(id);
            // Only game objects without a parent transform are destroyed in this pass, so each
            // hierarchy is destroyed once, from its root.
            if (object != nullptr && object->Is<GameObject>())
            {
                Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
                if (transform == nullptr || transform->GetParent() == nullptr)
                    DestroyObjectImmediate(object);
            }
        }
        // This pass catches assets and anything no root took along. Identifiers of objects already
        // destroyed give null and are skipped.
        for (int32_t id : m_Objects)
        {
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object);
        }
    }

    // An active game object with a transform (of the class given), under parent when given.
    Transform& Make(const char* name, Transform* parent = nullptr, const Type* transformType = TypeOf<Transform>())
    {
        // The transform is added before Activate, and the parent is set last. Each game object
        // made here is tracked, so child game objects are cleaned up along with their root.
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        // Adding by Type lets the transform be a subclass, such as CloneTestTransform or
        // UI::RectTransform.
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, transformType));
        gameObject->Activate();
        if (parent != nullptr)
            transform->SetParent(parent, 0);
        return *transform;
    }

    // Not tracked on its own. It goes away with its game object.
    CloneTestComponent& AddTestComponent(Transform& transform, int32_t value)
    {
        CloneTestComponent* component = static_cast<CloneTestComponent*>(AddComponentUnchecked(transform.GetGameObject(), TypeOf<CloneTestComponent>()));
        component->m_Value = value;
        return *component;
    }

    CloneTestAsset& MakeAsset(const char* name)
    {
        CloneTestAsset* asset = NewObject<CloneTestAsset>();
        asset->SetName(name);
        m_Objects.push_back(asset->GetInstanceID());
        return *asset;
    }

    // The clone's game object is destroyed after the test.
    Object* Track(Object* clone)
    {
        // An asset clone is tracked itself. Any other clone is tracked through its game object, so
        // a cloned component or transform is cleaned up with its copied subtree. A null clone
        // passes through untracked, so the caller's ASSERT_NE reports the failure.
        if (clone != nullptr)
            m_Objects.push_back(clone->Is<CloneTestAsset>() ? clone->GetInstanceID() : CloneTestGameObjectOf(clone).GetInstanceID());
        return clone;
    }

    // Instance identifiers rather than pointers, so TearDown can tell through IDToPointer which
    // objects were already destroyed along with a hierarchy.
    std::vector<int32_t> m_Objects;
};

// ---------------------------------------------------------------------------
// The structural copy of a hierarchy

// Player
//   Arm (local (1,2,3), a test transform subclass)
//     Hand (layer 5, inactive)
//   Leg
TEST_F(CloneObjectTest, CloneCopiesTheWholeHierarchyUnderNewIdentifiers)
{
    // Player holds Arm (a scaled CloneTestTransform with extra 7.5 and a component of value 11)
    // and Leg. Hand sits under Arm with layer 5, tag 3 and self-active false.
    Transform& player = Make("Player");
    Transform& arm = Make("Arm", &player, TypeOf<CloneTestTransform>());
    Transform& hand = Make("Hand", &arm);
    Make("Leg", &player);
    arm.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    arm.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    static_cast<CloneTestTransform&>(arm).m_Extra = 7.5f;
    hand.GetGameObject().SetLayer(5);
    hand.GetGameObject().SetTag(3);
    hand.GetGameObject().SetActive(false);
    AddTestComponent(arm, 11);

    // Cloning the game object answers the root game object of the copy.
    Object* clone = Track(CloneObject(player.GetGameObject()));
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->Is<GameObject>());
    EXPECT_NE(clone, &player.GetGameObject());
    EXPECT_STREQ(clone->GetName(), "Player(Clone)");

    Transform& root = CloneTestTransformOf(clone);
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(CloneTestCheckTree(root), "");
    EXPECT_EQ(CloneTestCheckTree(player), "");
    // The root copy has storage of its own, separate from the source's.
    EXPECT_NE(root.GetTransformAccess().hierarchy, player.GetTransformAccess().hierarchy);
    ASSERT_EQ(root.GetChildCount(), 2u);

    // The child order is kept: Arm at index 0, Leg at index 1.
    Transform& armClone = *root.GetChild(0);
    EXPECT_NE(&armClone, &arm);
    EXPECT_STREQ(armClone.GetGameObject().GetName(), "Arm");
    EXPECT_STREQ(root.GetChild(1)->GetGameObject().GetName(), "Leg");
    EXPECT_TRUE(CloneTestNear(armClone.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(CloneTestNear(armClone.GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f)));
    ASSERT_EQ(armClone.GetType(), TypeOf<CloneTestTransform>());
    EXPECT_EQ(static_cast<CloneTestTransform&>(armClone).m_Extra, 7.5f);
    // The copy holds the same two components, with the transform first.
    EXPECT_EQ(armClone.GetGameObject().GetComponentCount(), 2);
    EXPECT_EQ(armClone.GetGameObject().GetComponentAtIndex(0), &armClone);
    CloneTestComponent* componentClone = armClone.GetGameObject().QueryComponent<CloneTestComponent>();
    ASSERT_NE(componentClone, nullptr);
    EXPECT_EQ(componentClone->m_Value, 11);
    EXPECT_EQ(&componentClone->GetGameObject(), &armClone.GetGameObject());

    ASSERT_EQ(armClone.GetChildCount(), 1u);
    GameObject& handClone = armClone.GetChild(0)->GetGameObject();
    EXPECT_STREQ(handClone.GetName(), "Hand");
    EXPECT_EQ(handClone.GetLayer(), 5u);
    EXPECT_EQ(handClone.GetTag(), 3);
    // Hand's copy keeps self-active false and so is inactive, while the Arm copy above it stays
    // active.
    EXPECT_FALSE(handClone.IsSelfActive());
    EXPECT_FALSE(handClone.IsActive());
    EXPECT_TRUE(armClone.GetGameObject().IsActive());

    // The source is left as it was.
    EXPECT_STREQ(player.GetGameObject().GetName(), "Player");
    EXPECT_EQ(arm.GetChild(0), &hand);
}

TEST_F(CloneObjectTest, CloneOfACloneAppendsTheSuffixAgain)
{
    Transform& player = Make("Player");
    Object* first = Track(CloneObject(player.GetGameObject()));
    ASSERT_NE(first, nullptr);
    // Each clone appends the suffix to its source's current name, so cloning "Player(Clone)" gives
    // "Player(Clone)(Clone)".
    Object* second = Track(CloneObject(*first));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "Player(Clone)");
    EXPECT_STREQ(second->GetName(), "Player(Clone)(Clone)");
}

TEST_F(CloneObjectTest, CloningAComponentClonesItsWholeSubtreeAndAnswersTheComponentCopy)
{
    Transform& player = Make("Player");
    Transform& arm = Make("Arm", &player);
    Make("Hand", &arm);
    CloneTestComponent& component = AddTestComponent(arm, 4);

    // The subtree is Arm's, with Hand under it. Player is not copied, so the copy of Arm is a
    // root.
    Object* clone = Track(CloneObject(component));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetType(), TypeOf<CloneTestComponent>());
    EXPECT_NE(clone, &component);
    EXPECT_EQ(static_cast<CloneTestComponent*>(clone)->m_Value, 4);
    // The component's game object is the one renamed.
    GameObject& owner = CloneTestGameObjectOf(clone);
    EXPECT_STREQ(owner.GetName(), "Arm(Clone)");
    Transform& root = CloneTestTransformOf(clone);
    EXPECT_EQ(root.GetParent(), nullptr);
    ASSERT_EQ(root.GetChildCount(), 1u);
    EXPECT_STREQ(root.GetChild(0)->GetGameObject().GetName(), "Hand");
    EXPECT_EQ(CloneTestCheckTree(root), "");
    // The source tree is checked too, because the copy was read out of the storage Arm shares with
    // Player.
    EXPECT_EQ(CloneTestCheckTree(player), "");
}

TEST_F(CloneObjectTest, CloningATransformAnswersTheTransformOfTheCopy)
{
    Transform& player = Make("Player");
    Make("Arm", &player);

    // Cloning a transform copies its game object's subtree and answers the copy's transform. Its
    // GetName here reads "Player(Clone)", the renamed game object's name.
    Object* clone = Track(CloneObject(player));
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->Is<Transform>());
    EXPECT_EQ(clone, CloneTestGameObjectOf(clone).QueryComponent<Transform>());
    EXPECT_STREQ(clone->GetName(), "Player(Clone)");
    EXPECT_EQ(static_cast<Transform*>(clone)->GetChildCount(), 1u);
}

// ---------------------------------------------------------------------------
// References and awaking

TEST_F(CloneObjectTest, ReferencesInsideTheSubtreePointAtTheCopiesAndOthersStay)
{
    // Four references. Arm's component points at Hand's component (inside the subtree) and at the
    // asset (outside). Hand's component points at the Player game object (inside, the root) and at
    // Outsider's transform (outside).
    Transform& player = Make("Player");
    Transform& arm = Make("Arm", &player);
    Transform& hand = Make("Hand", &arm);
    Transform& outsider = Make("Outsider");
    CloneTestAsset& asset = MakeAsset("Material");
    CloneTestComponent& handComponent = AddTestComponent(hand, 20);
    CloneTestComponent& armComponent = AddTestComponent(arm, 10);
    armComponent.m_Target = &handComponent;
    armComponent.m_Other = &asset;
    handComponent.m_Target = &player.GetGameObject();
    handComponent.m_Other = &outsider;

    Object* clone = Track(CloneObject(player.GetGameObject()));
    ASSERT_NE(clone, nullptr);
    Transform& root = CloneTestTransformOf(clone);
    Transform& armClone = *root.GetChild(0);
    Transform& handClone = *armClone.GetChild(0);
    CloneTestComponent* armComponentClone = armClone.GetGameObject().QueryComponent<CloneTestComponent>();
    CloneTestComponent* handComponentClone = handClone.GetGameObject().QueryComponent<CloneTestComponent>();
    ASSERT_NE(armComponentClone, nullptr);
    ASSERT_NE(handComponentClone, nullptr);

    // Inside references now name the copies; outside ones keep the original identifiers.
    EXPECT_EQ(armComponentClone->m_Target.GetInstanceID(), handComponentClone->GetInstanceID());
    EXPECT_EQ(armComponentClone->m_Other.GetInstanceID(), asset.GetInstanceID());
    EXPECT_EQ(handComponentClone->m_Target.GetInstanceID(), clone->GetInstanceID());
    EXPECT_EQ(handComponentClone->m_Other.GetInstanceID(), outsider.GetInstanceID());
    // The sources keep theirs.
    EXPECT_EQ(armComponent.m_Target.GetInstanceID(), handComponent.GetInstanceID());
    EXPECT_EQ(handComponent.m_Target.GetInstanceID(), player.GetGameObject().GetInstanceID());
}

TEST_F(CloneObjectTest, ClonesAreAwokenOnceWithMode4AfterAllOfThemHoldTheirData)
{
    Transform& player = Make("Player");
    Transform& arm = Make("Arm", &player);
    CloneTestComponent& armComponent = AddTestComponent(arm, 10);
    CloneTestComponent& playerComponent = AddTestComponent(player, 30);
    // Each refers to the other, so whichever wakes first sees the other's copy.
    armComponent.m_Target = &playerComponent;
    playerComponent.m_Target = &armComponent;
    // Adding the source components filled the awake log. Clearing it leaves only the clones'
    // awakes.
    CloneTestAwakeLog().clear();

    Object* clone = Track(CloneObject(player.GetGameObject()));
    ASSERT_NE(clone, nullptr);
    CloneTestComponent* playerClone = static_cast<GameObject*>(clone)->QueryComponent<CloneTestComponent>();
    CloneTestComponent* armClone = CloneTestTransformOf(clone).GetChild(0)->GetGameObject().QueryComponent<CloneTestComponent>();
    ASSERT_NE(playerClone, nullptr);
    ASSERT_NE(armClone, nullptr);

    // Exactly two awakes, one per cloned test component, both in mode
    // kInstantiateOrCreateFromCodeAwakeFromLoad. Each record's targetValue is the other copy's
    // value (30 or 10), which shows both copies held their data and remapped references before
    // either woke.
    ASSERT_EQ(CloneTestAwakeLog().size(), 2u);
    for (const CloneTestAwake& awake : CloneTestAwakeLog())
    {
        EXPECT_EQ(awake.mode, int32_t(kInstantiateOrCreateFromCodeAwakeFromLoad));
        if (awake.instanceID == playerClone->GetInstanceID())
        {
            EXPECT_EQ(awake.value, 30);
            EXPECT_EQ(awake.targetID, armClone->GetInstanceID());
            EXPECT_EQ(awake.targetValue, 10);
        }
        else
        {
            EXPECT_EQ(awake.instanceID, armClone->GetInstanceID());
            EXPECT_EQ(awake.value, 10);
            EXPECT_EQ(awake.targetID, playerClone->GetInstanceID());
            EXPECT_EQ(awake.targetValue, 30);
        }
    }
}

TEST_F(CloneObjectTest, CloneOfAHiddenSourceHasNoHideFlags)
{
    Transform& player = Make("Player");
    CloneTestComponent& component = AddTestComponent(player, 1);
    // Nonzero flags set on the game object also reach its component, as the assertion below shows.
    // The copies must come out with zero flags while the source keeps its own.
    player.GetGameObject().SetHideFlags(0x3D);
    ASSERT_EQ(component.GetHideFlags(), 0x3Du);

    Object* clone = Track(CloneObject(player.GetGameObject()));
    ASSERT_NE(clone, nullptr);
    GameObject& gameObject = *static_cast<GameObject*>(clone);
    EXPECT_EQ(gameObject.GetHideFlags(), 0u);
    for (int i = 0; i < gameObject.GetComponentCount(); i++)
        EXPECT_EQ(gameObject.GetComponentAtIndex(i)->GetHideFlags(), 0u);
    EXPECT_EQ(player.GetGameObject().GetHideFlags(), 0x3Du);
}

TEST_F(CloneObjectTest, CloningAnAssetMakesOneObjectWhoseSelfReferenceIsTheCopy)
{
    // Two assets: one is cloned, and the other is only referenced.
    CloneTestAsset& asset = MakeAsset("Material");
    CloneTestAsset& other = MakeAsset("Texture");
    asset.m_Number = 42;
    asset.m_Self = &asset;
    asset.m_Other = &other;
    asset.SetHideFlags(1);

    Object* clone = Track(CloneObject(asset));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetType(), TypeOf<CloneTestAsset>());
    CloneTestAsset& copy = *static_cast<CloneTestAsset*>(clone);
    EXPECT_NE(&copy, &asset);
    EXPECT_STREQ(copy.GetName(), "Material(Clone)");
    EXPECT_EQ(copy.m_Number, 42);
    EXPECT_EQ(copy.m_Self.GetInstanceID(), copy.GetInstanceID());
    EXPECT_EQ(copy.m_Other.GetInstanceID(), other.GetInstanceID());
    EXPECT_EQ(copy.GetHideFlags(), 0u);
    EXPECT_EQ(asset.m_Self.GetInstanceID(), asset.GetInstanceID());
}

// ---------------------------------------------------------------------------
// Cloning under a parent and placing

TEST_F(CloneObjectTest, CloneWithParentKeepsTheWorldPoseOrTheLocalValues)
{
    struct Case
    {
        bool keepWorldPose;
    };
    // Holder sits at x = 10, rotated 0.5 about y and scaled 2, and already has Sibling, so the
    // copy must land at child index 1. Box has its own pose and a child Lid. With keepWorldPose
    // the world position, rotation and lossy scale match Box's; without it the local values match
    // instead.
    const Case cases[] = { { true }, { false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keepWorldPose ? "keep world pose" : "keep local values");
        Transform& holder = Make("Holder");
        holder.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
        holder.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f)));
        holder.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        Make("Sibling", &holder);
        Transform& source = Make("Box");
        source.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        source.SetLocalRotation(EulerToQuaternion(Vector3f(0.25f, 0.0f, 0.0f)));
        source.SetLocalScale(Vector3f(1.0f, 3.0f, 1.0f));
        Make("Lid", &source);
        AddTestComponent(holder, 0);
        // Drops messages raised while Sibling was parented, so exactly one notification to Holder
        // is expected from the clone.
        CloneTestMessageLog().clear();

        // The tracked copy sits under Holder, so TearDown's first pass skips it and destroys it
        // through Holder.
        Object* clone = Track(CloneObjectWithParent(source.GetGameObject(), holder, c.keepWorldPose));
        ASSERT_NE(clone, nullptr);
        Transform& copy = CloneTestTransformOf(clone);
        EXPECT_EQ(copy.GetParent(), &holder);
        ASSERT_EQ(holder.GetChildCount(), 2u);
        EXPECT_EQ(holder.GetChild(1), &copy);
        EXPECT_EQ(copy.GetChildCount(), 1u);
        EXPECT_EQ(CloneTestCheckTree(holder), "");
        if (c.keepWorldPose)
        {
            EXPECT_TRUE(CloneTestNear(copy.GetPosition(), source.GetPosition()));
            EXPECT_TRUE(CloneTestSameRotation(copy.GetRotation(), source.GetRotation()));
            EXPECT_TRUE(CloneTestNear(copy.GetLossyScale(), source.GetLossyScale()));
        }
        else
        {
            EXPECT_TRUE(CloneTestNear(copy.GetLocalPosition(), source.GetLocalPosition()));
            EXPECT_TRUE(CloneTestSameRotation(copy.GetLocalRotation(), source.GetLocalRotation()));
            EXPECT_TRUE(CloneTestNear(copy.GetLocalScale(), source.GetLocalScale()));
        }
        EXPECT_EQ(CloneTestMessageLog(), std::vector<std::string>{ "Holder:OnTransformChildrenChanged" });
    }
}

// The parent shares the source's storage: growing it moves the source while it is copied.
TEST_F(CloneObjectTest, CloneUnderAParentOfTheSameTreeKeepsBothConsistent)
{
    struct Case
    {
        const char* name;
        // 0 the source's parent, 1 the source itself, 2 a leaf inside the source.
        int parentChoice;
    };
    // The source Tree holds a chain of five Branches, so its subtree has 6 nodes. The parent is
    // World, Tree itself, or the deepest Branch. In each case the copy must hold those 6 nodes and
    // not itself.
    const Case cases[] = { { "beside itself", 0 }, { "under itself", 1 }, { "under its own leaf", 2 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform& world = Make("World");
        Transform& source = Make("Tree", &world);
        Transform* leaf = &source;
        for (int i = 0; i < 5; i++)
            leaf = &Make("Branch", leaf);
        Make("Tail", &world);
        Transform* parent = c.parentChoice == 0 ? &world : c.parentChoice == 1 ? &source : leaf;
        // World holds itself, 6 nodes of Tree and Tail, so 8 nodes. After the clone it must hold
        // 14.
        const size_t nodesBefore = world.CountNodes();

        // Not tracked: the copy lives under World and is destroyed with it.
        Object* clone = CloneObjectWithParent(source.GetGameObject(), *parent, false);
        ASSERT_NE(clone, nullptr);
        Transform& copy = CloneTestTransformOf(clone);
        EXPECT_EQ(copy.GetParent(), parent);
        EXPECT_EQ(copy.CountNodes(), 6u);
        EXPECT_EQ(world.CountNodes(), nodesBefore + 6);
        EXPECT_EQ(CloneTestCheckTree(world), "");
        // The copy joins World's storage, since its parent lies in that tree.
        EXPECT_EQ(copy.GetTransformAccess().hierarchy, world.GetTransformAccess().hierarchy);
    }
}

// More nodes than the scratch arrays hold on the stack.
TEST_F(CloneObjectTest, CloneOfALargeHierarchyUnderAParentIsConsistent)
{
    // 1 Grid, 20 Rows and 300 Cells give 321 nodes. Holder then must count 322.
    Transform& source = Make("Grid");
    for (int row = 0; row < 20; row++)
    {
        Transform& line = Make("Row", &source);
        for (int column = 0; column < 15; column++)
            Make("Cell", &line);
    }
    Transform& holder = Make("Holder");

    // Not tracked: the copy is destroyed with Holder.
    Object* clone = CloneObjectWithParent(source.GetGameObject(), holder, false);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(holder.CountNodes(), 1u + source.CountNodes());
    EXPECT_EQ(CloneTestCheckTree(holder), "");
    // The same source cloned as a root must get a consistent storage of its own.
    Object* rootClone = Track(CloneObject(source.GetGameObject()));
    ASSERT_NE(rootClone, nullptr);
    EXPECT_EQ(CloneTestCheckTree(CloneTestTransformOf(rootClone)), "");
    EXPECT_EQ(CloneTestTransformOf(rootClone).CountNodes(), source.CountNodes());
}

TEST_F(CloneObjectTest, InstantiatePlacesTheCloneAtTheWorldPositionAndRotation)
{
    const Vector3f position(4.0f, 5.0f, 6.0f);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.0f));
    Transform& source = Make("Crate");
    // The source sits at x = -1, so the clone's world pose can only come from the arguments.
    source.SetLocalPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    Transform& holder = Make("Holder");
    holder.SetLocalPosition(Vector3f(0.0f, 100.0f, 0.0f));
    holder.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));

    Object* root = Track(InstantiateObject(source.GetGameObject(), position, rotation));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CloneTestTransformOf(root).GetParent(), nullptr);
    EXPECT_TRUE(CloneTestNear(CloneTestTransformOf(root).GetPosition(), position));
    EXPECT_TRUE(CloneTestSameRotation(CloneTestTransformOf(root).GetRotation(), rotation));
    EXPECT_STREQ(root->GetName(), "Crate(Clone)");

    // Holder's offset of 100 in y and scale of 3 mean the copy's local values differ, yet its
    // world position and rotation must equal the arguments. It is not tracked; Holder takes it
    // along.
    Object* child = InstantiateObjectWithParent(source.GetGameObject(), holder, position, rotation);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(CloneTestTransformOf(child).GetParent(), &holder);
    EXPECT_TRUE(CloneTestNear(CloneTestTransformOf(child).GetPosition(), position));
    EXPECT_TRUE(CloneTestSameRotation(CloneTestTransformOf(child).GetRotation(), rotation));
    EXPECT_EQ(CloneTestCheckTree(holder), "");
}

// Rectangle transforms carry their rectangle in fields of their own, which
// only the in-memory copy brings over.
TEST_F(CloneObjectTest, RectangleTransformKeepsItsFieldsAndWorldPlaceUnderANewParent)
{
    // A canvas of size 800 by 600 holds Button (anchored at one point with pivot (0, 1), size 100
    // by 40, offset (10, 20)) and Panel, whose anchors stretch over the lower-left quarter. Button
    // is cloned under Panel, keeping its world pose.
    Transform& canvas = Make("Canvas", nullptr, TypeOf<UI::RectTransform>());
    UI::RectTransform& canvasRect = static_cast<UI::RectTransform&>(canvas);
    canvasRect.SetSizeDelta(Vector2f(800.0f, 600.0f));
    UI::RectTransform& button = static_cast<UI::RectTransform&>(Make("Button", &canvas, TypeOf<UI::RectTransform>()));
    button.SetAnchorMin(Vector2f(0.25f, 0.5f));
    button.SetAnchorMax(Vector2f(0.25f, 0.5f));
    button.SetPivot(Vector2f(0.0f, 1.0f));
    button.SetSizeDelta(Vector2f(100.0f, 40.0f));
    button.SetAnchoredPosition(Vector2f(10.0f, 20.0f));
    Transform& panel = Make("Panel", &canvas, TypeOf<UI::RectTransform>());
    UI::RectTransform& panelRect = static_cast<UI::RectTransform&>(panel);
    panelRect.SetAnchorMin(Vector2f(0.0f, 0.0f));
    panelRect.SetAnchorMax(Vector2f(0.5f, 0.5f));
    panelRect.SetSizeDelta(Vector2f(0.0f, 0.0f));

    Object* copy = CloneObjectWithParent(button.GetGameObject(), panel, true);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(CloneTestTransformOf(copy).GetType(), TypeOf<UI::RectTransform>());
    UI::RectTransform& clone = static_cast<UI::RectTransform&>(CloneTestTransformOf(copy));
    EXPECT_EQ(clone.GetParent(), &panel);
    // The anchors and pivot arrive unchanged. The rectangle's size and the world position must
    // equal Button's under the new parent.
    EXPECT_EQ(clone.GetAnchorMin().x, 0.25f);
    EXPECT_EQ(clone.GetAnchorMax().y, 0.5f);
    EXPECT_EQ(clone.GetPivot().y, 1.0f);
    EXPECT_FLOAT_EQ(clone.GetRect().width, button.GetRect().width);
    EXPECT_FLOAT_EQ(clone.GetRect().height, button.GetRect().height);
    EXPECT_TRUE(CloneTestNear(clone.GetPosition(), button.GetPosition()));
    EXPECT_EQ(CloneTestCheckTree(canvas), "");
}

// A component of the parent clones under it while the parent is being destroyed.
TEST_F(CloneObjectTest, AParentBeingDestroyedIsRefusedWithTheMessageAndTheCloneIsARoot)
{
    struct Case
    {
        const char* name;
        bool instantiate;
    };
    // Destroying Ship's game object runs the trigger's hook, which clones Bullet under Ship's
    // transform in the middle of that destruction. The test runs once through each of the two
    // parenting entry points.
    const Case cases[] = { { "InstantiateObjectWithParent", true }, { "CloneObjectWithParent", false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f position(7.0f, 8.0f, 9.0f);
        const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, 2.0f, 0.0f));
        Transform& source = Make("Bullet");
        Transform& parent = Make("Ship");
        const int32_t parentID = parent.GetGameObject().GetInstanceID();
        CloneTestComponent& trigger = AddTestComponent(parent, 0);
        // Stays 0 if the hook never ran or the clone came back null, which fails the assertion
        // after the destroy.
        int32_t cloneID = 0;
        bool hadParent = true;
        trigger.onWillDestroy = [&](CloneTestComponent& self) {
            Transform& shipTransform = *self.GetGameObject().QueryComponent<Transform>();
            Object* clone = c.instantiate ? InstantiateObjectWithParent(source.GetGameObject(), shipTransform, position, rotation)
                                          : CloneObjectWithParent(source.GetGameObject(), shipTransform, true);
            if (clone != nullptr)
            {
                cloneID = CloneTestGameObjectOf(clone).GetInstanceID();
                hadParent = CloneTestTransformOf(clone).GetParent() != nullptr;
            }
        };

        // Constructed right before the destroy. The test expects its entries to hold only the
        // refusal error, tagged with Ship's game object.
        LogCapture log;
        DestroyObjectImmediate(&parent.GetGameObject());

        ASSERT_NE(cloneID, 0);
        // Tracked by hand, because the clone was made inside the hook where Track was not used.
        m_Objects.push_back(cloneID);
        EXPECT_FALSE(hadParent);
        std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.");
        EXPECT_EQ(entries[0].type, kLogTypeError);
        EXPECT_EQ(entries[0].instanceID, parentID);

        Object* survivor = Object::IDToPointer(cloneID);
        ASSERT_NE(survivor, nullptr);
        Transform& placed = CloneTestTransformOf(survivor);
        EXPECT_EQ(placed.GetParent(), nullptr);
        EXPECT_EQ(CloneTestCheckTree(placed), "");
        // Even without a parent, the instantiating call still places the clone at the given world
        // position and rotation.
        if (c.instantiate)
        {
            EXPECT_TRUE(CloneTestNear(placed.GetPosition(), position));
            EXPECT_TRUE(CloneTestSameRotation(placed.GetRotation(), rotation));
        }
    }
}

// ---------------------------------------------------------------------------
// The remap table

TEST(CloneRemapTableTest, FindsClonesBySourceAndKeepsOtherIdentifiers)
{
    // The entries are pushed already sorted by source (-40, -20, 6), as FindClone requires.
    CloneRemapTable table(kMemTempAlloc);
    table.push_back(CloneRemapPair{ -40, -100 });
    table.push_back(CloneRemapPair{ -20, -102 });
    table.push_back(CloneRemapPair{ 6, -104 });
    RemapFunctorTempRemapTable functor(table);

    // Each pair is an input and the expected answer. The three sources map to their clones. -30
    // (between entries), 0, 7 (above the largest) and -50 (below the smallest) come back
    // unchanged, while FindClone itself answers 0 for a source not in the table.
    const int32_t cases[][2] = { { -40, -100 }, { -20, -102 }, { 6, -104 }, { -30, -30 }, { 0, 0 }, { 7, 7 }, { -50, -50 } };
    for (const auto& c : cases)
        EXPECT_EQ(functor.GenerateInstanceID(c[0], kNoTransferFlags), c[1]) << c[0];
    EXPECT_EQ(RemapFunctorTempRemapTable::FindClone(table, -30), 0);
}
}
