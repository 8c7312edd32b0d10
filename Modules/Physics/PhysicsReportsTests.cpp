/*
 * Tests how contact and trigger reports are delivered through real simulation steps, along with
 * shape recreation at run time and layer filtering. Test components register message callbacks
 * that append each message and its argument to a log, which the tests count and inspect. For
 * collisions the log also holds the record as seen from the receiver's side. MakeThing builds an
 * object with a transform, a receiver, an optional body and a collider, and awakes it in load
 * order. InstallReceivers must run before any step so messages reach the receivers.
 * PhysicsManagerTestAccess edits the manager's layer matrix directly.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <string>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ModuleMessages.h"

using namespace PhysicsWorld;

Type PhysicsTestLog::s_TypeRecord;
Type PhysicsTestReceiver::s_TypeRecord;
Type PhysicsTestEnterReceiver::s_TypeRecord;

// Registers the log type under its name with an empty base name and no flags; the two receivers
// below register the same way under their own names and IDs.
void PhysicsTestLog::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PhysicsTestLog>("PhysicsTestLog", "", 1900105, kTypeNoFlags));
}

void PhysicsTestReceiver::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PhysicsTestReceiver>("PhysicsTestReceiver", "", 1900103, kTypeNoFlags));
}

void PhysicsTestEnterReceiver::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PhysicsTestEnterReceiver>("PhysicsTestEnterReceiver", "", 1900104, kTypeNoFlags));
}

// Advertises OnTriggerStay and the three collision messages through their supported-message bits;
// only indices 0 to 31 count, and index 3, for example, sets bit 0x8. The trigger test relies on
// this: the ball carrying this receiver is sent stays.
uint32_t PhysicsTestReceiver::GetSupportedMessages()
{
    uint32_t mask = 0;
    for (const MessageIdentifier* message : {&kOnTriggerStay, &kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
    {
        if (message->HasOption(MessageIdentifier::kHasSupportedMessageBit) && message->GetIndex() >= 0 && message->GetIndex() < 32)
            mask |= 1u << message->GetIndex();
    }
    return mask;
}

struct PhysicsManagerTestAccess
{
    // Clears the pair in both rows so the matrix stays symmetric: layers 9 and 10 clear bit 0x400
    // in row 9 and bit 0x200 in row 10.
    static void IgnoreLayers(PhysicsManager& manager, int a, int b)
    {
        manager.m_LayerCollisionMatrix[a] &= ~(1u << b);
        manager.m_LayerCollisionMatrix[b] &= ~(1u << a);
    }
};

namespace
{
// The message is looked up by the index the handler passes; only its name and the collider
// argument are logged, and the rest is left empty.
void RecordTrigger(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageIdentifier::GetDefinitions()[size_t(messageIndex)];
    static_cast<PhysicsTestLog&>(receiver).received.push_back({message->GetName(), data.GetData<Collider*>(), 0, Vector3f(), nullptr, nullptr, ReceivedCollision()});
}

// Logs the side the record is being delivered to, the stored relative velocity (A minus B), both
// colliders, and the view CollisionForReceiver builds for that side.
void RecordCollision(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageIdentifier::GetDefinitions()[size_t(messageIndex)];
    const Collision& record = *data.GetData<Collision*>();
    static_cast<PhysicsTestLog&>(receiver).received.push_back(
        {message->GetName(), nullptr, record.receiverSide, record.relativeVelocity, record.colliderA, record.colliderB, CollisionForReceiver(record)});
}

// Guarded by a static flag, so the handler is initialized and the callbacks registered once per
// process, however many tests call it.
void InstallReceivers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    TypeRegistry& registry = TypeRegistry::Get();
    MessageHandler& handler = MessageHandler::Get();
    handler.Initialize(registry, TypeOf<Object>());
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        handler.RegisterMessageCallback(TypeOf<PhysicsTestReceiver>(), *message, &RecordTrigger, nullptr);
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
        handler.RegisterMessageCallback(TypeOf<PhysicsTestReceiver>(), *message, &RecordCollision, nullptr);
    // The enter receiver gets no stay callback, so it never logs a stay even when its pair is in
    // the stay set.
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit})
        handler.RegisterMessageCallback(TypeOf<PhysicsTestEnterReceiver>(), *message, &RecordTrigger, nullptr);
    // Collider's own callbacks are added too, and ResolveCallbacks runs only after every
    // registration.
    Collider::RegisterMessageCallbacks(handler);
    handler.ResolveCallbacks();
}

struct Thing
{
    GameObject* gameObject;
    Rigidbody* body;
    Collider* collider;
    PhysicsTestLog* receiver;
};

// R must derive from PhysicsTestLog, because the receiver pointer is returned as one. The object's
// ID goes into objects, the list the test collects.
template<class C, class R = PhysicsTestReceiver>
Thing MakeThing(std::vector<int32_t>& objects, const Vector3f& position, bool withBody)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    transform->SetPosition(position);
    R* receiver = static_cast<R*>(AddComponentUnchecked(*gameObject, TypeOf<R>()));
    Rigidbody* body = withBody ? static_cast<Rigidbody*>(AddComponentUnchecked(*gameObject, TypeOf<Rigidbody>())) : nullptr;
    C* collider = static_cast<C*>(AddComponentUnchecked(*gameObject, TypeOf<C>()));
    collider->Reset();
    gameObject->Activate();
    // The body is awoken before the collider, in the same order as Start in the module tests.
    if (body != nullptr)
    {
        body->Reset();
        body->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    collider->AwakeFromLoad(kDefaultAwakeFromLoad);
    return Thing{gameObject, body, collider, receiver};
}

TEST_F(PhysicsManagerTest, ACollisionReachesBothSidesOnceEachWay)
{
    InstallReceivers();
    // Static ground: a 20 × 1 × 20 box centered at y = −0.5, so its top is at y = 0.
    Thing ground = MakeThing<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f), false);
    static_cast<BoxCollider*>(ground.collider)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f), true);
    EXPECT_EQ(0x21C00u, ball.collider->GetShape()->GetSimulationFilterData().word0 & 0xFFFF00u);

    int staysWhileAwake = 0;
    // Sixty steps of 0.02 s, 1.2 s in all; staysWhileAwake counts the steps after the single enter
    // in which the ball got at least one more stay.
    for (int i = 0; i < 60; ++i)
    {
        const int before = ball.receiver->Count("OnCollisionStay");
        manager->Simulate(0.02f);
        if (ball.receiver->Count("OnCollisionEnter") == 1 && ball.receiver->Count("OnCollisionStay") > before)
            ++staysWhileAwake;
    }
    EXPECT_EQ(1, ball.receiver->Count("OnCollisionEnter"));
    EXPECT_EQ(1, ground.receiver->Count("OnCollisionEnter"));
    EXPECT_GT(staysWhileAwake, 0);
    // Each side sees the record from its own side, with the same colliders.
    const PhysicsTestLog::Received& ballEnter = ball.receiver->received.front();
    const PhysicsTestLog::Received& groundEnter = ground.receiver->received.front();
    // Both logs hold the same record, delivered once to each side, with receiverSide set to 0 and
    // then to 1.
    EXPECT_NE(ballEnter.side, groundEnter.side);
    EXPECT_EQ(ballEnter.colliderA, groundEnter.colliderA);
    EXPECT_TRUE(ballEnter.colliderA == ball.collider || ballEnter.colliderB == ball.collider);
    // Each side is shown the other's collider, the other's velocity against
    // its own (the falling ball sees the ground rise) and its own normals.
    EXPECT_EQ(ground.collider, ballEnter.seen.collider);
    EXPECT_EQ(ball.collider, groundEnter.seen.collider);
    EXPECT_EQ(ball.body, groundEnter.seen.rigidbody);
    EXPECT_EQ(nullptr, ballEnter.seen.rigidbody);
    // The ground has no body, so the ball sees a null rigidbody. The falling ball sees the
    // ground's velocity against its own as upward, and the ground sees the exact negative.
    EXPECT_GT(ballEnter.seen.relativeVelocity.y, 0.0f);
    EXPECT_EQ(-ballEnter.seen.relativeVelocity.y, groundEnter.seen.relativeVelocity.y);
    ASSERT_FALSE(ballEnter.seen.contacts.empty());
    ASSERT_EQ(ballEnter.seen.contacts.size(), groundEnter.seen.contacts.size());
    const ReceivedContact& ballPoint = ballEnter.seen.contacts.front();
    const ReceivedContact& groundPoint = groundEnter.seen.contacts.front();
    EXPECT_EQ(ball.collider->GetInstanceID(), ballPoint.thisColliderID);
    EXPECT_EQ(ground.collider->GetInstanceID(), ballPoint.otherColliderID);
    EXPECT_EQ(ground.collider->GetInstanceID(), groundPoint.thisColliderID);
    // Normals are flipped between the two sides and points are shared, with each side's own
    // collider as this collider.
    EXPECT_EQ(-ballPoint.normal.y, groundPoint.normal.y);
    EXPECT_EQ(ballPoint.point.y, groundPoint.point.y);
    EXPECT_NEAR(1.0f, std::fabs(ballPoint.normal.y), 1e-4f);

    // Moving the ball well above the ground ends the contact on the next step, giving one exit to
    // each side.
    ball.gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    manager->Simulate(0.02f);
    EXPECT_EQ(1, ball.receiver->Count("OnCollisionExit"));
    EXPECT_EQ(1, ground.receiver->Count("OnCollisionExit"));
}

TEST_F(PhysicsManagerTest, ATriggerReportsEnterStayOnlyWhereAskedAndExit)
{
    InstallReceivers();
    // The zone uses the enter receiver, which logs only enter and exit.
    Thing zone = MakeThing<BoxCollider, PhysicsTestEnterReceiver>(objects, Vector3f(0.0f, 0.0f, 0.0f), false);
    static_cast<BoxCollider*>(zone.collider)->SetSize(Vector3f(4.0f, 1.0f, 4.0f));
    zone.collider->SetIsTrigger(true);
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 2.0f, 0.0f), true);
    static_cast<SphereCollider*>(ball.collider)->SetRadius(0.25f);
    // Because the zone is a trigger, the ball falls through it: 1.2 s of fall from y = 2 ends
    // below y = −1, passing in and out of the zone on the way.
    for (int i = 0; i < 60; ++i)
        manager->Simulate(0.02f);
    EXPECT_LT(ball.gameObject->QueryComponent<Transform>()->GetPosition().y, -1.0f);
    EXPECT_EQ(1, zone.receiver->Count("OnTriggerEnter"));
    EXPECT_EQ(1, ball.receiver->Count("OnTriggerEnter"));
    EXPECT_EQ(zone.collider, ball.receiver->received.front().collider);
    EXPECT_EQ(ball.collider, zone.receiver->received.front().collider);
    // The ball's receiver asks for stays, so the pair is tracked and stays go out; the zone's
    // receiver has no stay callback and logs none.
    EXPECT_GT(ball.receiver->Count("OnTriggerStay"), 0);
    EXPECT_EQ(0, zone.receiver->Count("OnTriggerStay"));
    EXPECT_EQ(1, zone.receiver->Count("OnTriggerExit"));
    EXPECT_EQ(1, ball.receiver->Count("OnTriggerExit"));
    // A trigger pair produces no collision messages.
    EXPECT_EQ(0, ball.receiver->Count("OnCollisionEnter"));
}

TEST_F(PhysicsManagerTest, DisablingATriggerEndsItsStaysWithoutAnExit)
{
    InstallReceivers();
    Thing zone = MakeThing<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), false);
    static_cast<BoxCollider*>(zone.collider)->SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    zone.collider->SetIsTrigger(true);
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), true);
    // Without gravity the ball stays inside the 4 × 4 × 4 zone, so the pair is entered on the
    // first step and gets stays on the next.
    ball.body->SetUseGravity(false);
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    ASSERT_EQ(1, ball.receiver->Count("OnTriggerEnter"));
    ASSERT_GT(ball.receiver->Count("OnTriggerStay"), 0);
    zone.collider->SetEnabled(false);
    const int stays = ball.receiver->Count("OnTriggerStay");
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    // Once the zone is disabled no further stay arrives, and no exit is sent either.
    EXPECT_EQ(stays, ball.receiver->Count("OnTriggerStay"));
    EXPECT_EQ(0, ball.receiver->Count("OnTriggerExit"));
}

TEST_F(PhysicsManagerTest, ABodyActivatedAtRunTimeRecreatesTheCollidersBelowItOnItsActor)
{
    InstallReceivers();
    Thing parent = MakeThing<BoxCollider>(objects, Vector3f(0.0f, 2.0f, 0.0f), false);
    Thing child = MakeThing<SphereCollider>(objects, Vector3f(3.0f, 2.0f, 0.0f), false);
    child.gameObject->QueryComponent<Transform>()->SetParent(parent.gameObject->QueryComponent<Transform>());
    // Both colliders start on static actors of their own, since no body exists yet.
    ASSERT_EQ(2u, GetPhysicsKit().scene->GetNbActors(kActorTypeRigidStatic));

    Rigidbody* body = static_cast<Rigidbody*>(AddComponentUnchecked(*parent.gameObject, TypeOf<Rigidbody>()));
    body->Reset();
    // Awaking a body at run time moves the shapes of its own object and of the child below it onto
    // the body's actor, leaving no static actors.
    body->AwakeFromLoad(kActivateAwakeFromLoad);
    ASSERT_NE(nullptr, body->GetActor());
    EXPECT_EQ(body->GetActor(), parent.collider->GetShape()->GetActor());
    EXPECT_EQ(body->GetActor(), child.collider->GetShape()->GetActor());
    EXPECT_EQ(0u, GetPhysicsKit().scene->GetNbActors(kActorTypeRigidStatic));
    // The child's shape sits at its offset from the body.
    EXPECT_FLOAT_EQ(3.0f, child.collider->GetShape()->GetLocalPose().p.x);

    // A disabled collider stays without a shape.
    child.collider->SetEnabled(false);
    MessageData data;
    // Forcing a recreate on a disabled collider leaves it without a shape.
    child.gameObject->SendMessageAny(kForceRecreateCollider, data);
    EXPECT_EQ(nullptr, child.collider->GetShape());
}

TEST_F(PhysicsManagerTest, EachSideIsShownTheOtherSideOfAHandMadeRecord)
{
    Thing a = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), true);
    Thing b = MakeThing<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f), false);
    Collision record;
    record.bodyA = a.body;
    record.colliderA = a.collider;
    record.colliderB = b.collider;
    record.impulse = Vector3f(0.0f, 2.0f, 0.0f);
    record.relativeVelocity = Vector3f(1.0f, -2.0f, 0.0f);
    CollisionContact contact;
    contact.colliderA = a.collider;
    contact.colliderB = nullptr; // gone since the step
    contact.point = Vector3f(0.5f, 0.0f, 0.0f);
    contact.normal = Vector3f(1.0f, 0.0f, 0.0f);
    contact.separation = -0.01f;
    record.contacts.push_back(contact);

    struct Case
    {
        uint8_t side;
        Collider* other;
        PhysicsBody* otherBody;
        float velocityX;
        float normalX;
        int32_t thisID;
        int32_t otherID;
    };
    // Side 0 reads as A: it sees B's collider, no body because B has none, the velocity negated to
    // −1, the normals as stored, and its own collider as this. Side 1 sees A's collider and body,
    // the velocity as stored, the normals flipped to −1, and a this ID of 0 from the null
    // collider. Impulse, separation and point are the same for both sides.
    const Case cases[] = {
        {0, b.collider, nullptr, -1.0f, 1.0f, a.collider->GetInstanceID(), 0},
        {1, a.collider, a.body, 1.0f, -1.0f, 0, a.collider->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.side));
        record.receiverSide = c.side;
        const ReceivedCollision seen = CollisionForReceiver(record);
        EXPECT_EQ(c.other, seen.collider);
        EXPECT_EQ(c.otherBody, seen.rigidbody);
        EXPECT_EQ(c.velocityX, seen.relativeVelocity.x);
        EXPECT_EQ(2.0f, seen.impulse.y);
        ASSERT_EQ(1u, seen.contacts.size());
        EXPECT_EQ(c.normalX, seen.contacts[0].normal.x);
        EXPECT_EQ(c.thisID, seen.contacts[0].thisColliderID);
        EXPECT_EQ(c.otherID, seen.contacts[0].otherColliderID);
        EXPECT_EQ(-0.01f, seen.contacts[0].separation);
        EXPECT_EQ(0.5f, seen.contacts[0].point.x);
    }
}

// A sphere collider on a child of `parent` at world `position` in `layer`.
Collider& AddChildSphere(std::vector<int32_t>& objects, Transform& parent, const Vector3f& position, int layer)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    // The parent is set before the position, so the position given stays a world position.
    transform->SetParent(&parent);
    transform->SetPosition(position);
    gameObject->SetLayer(layer);
    SphereCollider* collider = static_cast<SphereCollider*>(AddComponentUnchecked(*gameObject, TypeOf<SphereCollider>()));
    collider->Reset();
    gameObject->Activate();
    collider->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *collider;
}

TEST_F(PhysicsManagerTest, LayersAndIgnoredPairsFilterFromTheNextStep)
{
    InstallReceivers();
    // Layers 9 and 10 stop colliding, and the ground goes on layer 10.
    PhysicsManagerTestAccess::IgnoreLayers(*manager, 9, 10);
    Thing ground = MakeThing<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f), false);
    static_cast<BoxCollider*>(ground.collider)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    ground.gameObject->SetLayer(10);

    // One body, two children: the lower one (layer 9) passes through the
    // ground, the upper one (layer 8) lands on it.
    Thing carrier = MakeThing<BoxCollider>(objects, Vector3f(20.0f, 3.0f, 0.0f), true);
    // The carrier's own box is disabled, so only the two child spheres are shapes on its actor;
    // rotation is frozen so the off-center sphere cannot tip it.
    carrier.collider->SetEnabled(false);
    carrier.body->SetConstraints(Rigidbody::kFreezeRotation);
    carrier.gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    Transform& carrierTransform = *carrier.gameObject->QueryComponent<Transform>();
    // The children are placed against the carrier's new position: the lower one 2 below it, the
    // upper one at its own height.
    Collider& lower = AddChildSphere(objects, carrierTransform, Vector3f(0.0f, 1.0f, 0.0f), 9);
    Collider& upper = AddChildSphere(objects, carrierTransform, Vector3f(0.0f, 3.0f, 0.0f), 8);
    ASSERT_EQ(carrier.body->GetActor(), lower.GetShape()->GetActor());
    ASSERT_EQ(carrier.body->GetActor(), upper.GetShape()->GetActor());

    // A lone ball on layer 8 rests on the ground beside it.
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(5.0f, 1.0f, 0.0f), true);
    ball.gameObject->SetLayer(8);
    for (int i = 0; i < 150; ++i)
        manager->Simulate(0.02f);
    // The carrier rests at 0.5, where the upper sphere at its own height lands on the ground top;
    // the lower sphere ends up below the ground without being stopped.
    EXPECT_NEAR(0.5f, carrierTransform.GetPosition().y, 0.01f);
    EXPECT_NEAR(0.5f, ball.gameObject->QueryComponent<Transform>()->GetPosition().y, 0.01f);

    // Moved onto the ignored layer, the resting ball falls from the next step on.
    Transform& ballTransform = *ball.gameObject->QueryComponent<Transform>();
    // A layer change takes effect from the next step: within ten steps the ball has sunk below
    // 0.3.
    ball.gameObject->SetLayer(9);
    for (int i = 0; i < 10; ++i)
        manager->Simulate(0.02f);
    EXPECT_LT(ballTransform.GetPosition().y, 0.3f);

    // Back on layer 8 above the ground, then its pair with the ground ignored.
    ball.gameObject->SetLayer(8);
    ballTransform.SetPosition(Vector3f(5.0f, 0.5f, 0.0f));
    ball.body->SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 50; ++i)
        manager->Simulate(0.02f);
    ASSERT_NEAR(0.5f, ballTransform.GetPosition().y, 0.01f);
    // Ignoring this one pair also shows on the collider, and the resting ball then drops through
    // the ground.
    manager->IgnoreCollision(*ball.collider, *ground.collider, true);
    EXPECT_TRUE(ground.collider->IsIgnoring(ball.collider));
    for (int i = 0; i < 10; ++i)
        manager->Simulate(0.02f);
    EXPECT_LT(ballTransform.GetPosition().y, 0.3f);
}
}
