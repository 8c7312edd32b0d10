#include "Modules/Physics/PhysicsTestSupport.h"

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

namespace
{
void RecordTrigger(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageIdentifier::GetDefinitions()[size_t(messageIndex)];
    static_cast<PhysicsTestLog&>(receiver).received.push_back({message->GetName(), data.GetData<Collider*>(), 0, Vector3f(), nullptr, nullptr});
}

void RecordCollision(Mirux::Component& receiver, int32_t messageIndex, MessageData& data)
{
    const MessageIdentifier* message = MessageIdentifier::GetDefinitions()[size_t(messageIndex)];
    const Collision& record = *data.GetData<Collision*>();
    static_cast<PhysicsTestLog&>(receiver).received.push_back(
        {message->GetName(), nullptr, record.receiverSide, record.relativeVelocity, record.colliderA, record.colliderB});
}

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
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit})
        handler.RegisterMessageCallback(TypeOf<PhysicsTestEnterReceiver>(), *message, &RecordTrigger, nullptr);
    handler.ResolveCallbacks();
}

struct Thing
{
    GameObject* gameObject;
    Rigidbody* body;
    Collider* collider;
    PhysicsTestLog* receiver;
};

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
    Thing ground = MakeThing<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f), false);
    static_cast<BoxCollider*>(ground.collider)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f), true);
    EXPECT_EQ(0x21C00u, ball.collider->GetShape()->GetSimulationFilterData().word0 & 0xFFFF00u);

    int staysWhileAwake = 0;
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
    EXPECT_NE(ballEnter.side, groundEnter.side);
    EXPECT_EQ(ballEnter.colliderA, groundEnter.colliderA);
    EXPECT_TRUE(ballEnter.colliderA == ball.collider || ballEnter.colliderB == ball.collider);

    ball.gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    manager->Simulate(0.02f);
    EXPECT_EQ(1, ball.receiver->Count("OnCollisionExit"));
    EXPECT_EQ(1, ground.receiver->Count("OnCollisionExit"));
}

TEST_F(PhysicsManagerTest, ATriggerReportsEnterStayOnlyWhereAskedAndExit)
{
    InstallReceivers();
    Thing zone = MakeThing<BoxCollider, PhysicsTestEnterReceiver>(objects, Vector3f(0.0f, 0.0f, 0.0f), false);
    static_cast<BoxCollider*>(zone.collider)->SetSize(Vector3f(4.0f, 1.0f, 4.0f));
    zone.collider->SetIsTrigger(true);
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 2.0f, 0.0f), true);
    static_cast<SphereCollider*>(ball.collider)->SetRadius(0.25f);
    for (int i = 0; i < 60; ++i)
        manager->Simulate(0.02f);
    EXPECT_LT(ball.gameObject->QueryComponent<Transform>()->GetPosition().y, -1.0f);
    EXPECT_EQ(1, zone.receiver->Count("OnTriggerEnter"));
    EXPECT_EQ(1, ball.receiver->Count("OnTriggerEnter"));
    EXPECT_EQ(zone.collider, ball.receiver->received.front().collider);
    EXPECT_EQ(ball.collider, zone.receiver->received.front().collider);
    EXPECT_GT(ball.receiver->Count("OnTriggerStay"), 0);
    EXPECT_EQ(0, zone.receiver->Count("OnTriggerStay"));
    EXPECT_EQ(1, zone.receiver->Count("OnTriggerExit"));
    EXPECT_EQ(1, ball.receiver->Count("OnTriggerExit"));
    EXPECT_EQ(0, ball.receiver->Count("OnCollisionEnter"));
}

TEST_F(PhysicsManagerTest, DisablingATriggerEndsItsStaysWithoutAnExit)
{
    InstallReceivers();
    Thing zone = MakeThing<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), false);
    static_cast<BoxCollider*>(zone.collider)->SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    zone.collider->SetIsTrigger(true);
    Thing ball = MakeThing<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), true);
    ball.body->SetUseGravity(false);
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    ASSERT_EQ(1, ball.receiver->Count("OnTriggerEnter"));
    ASSERT_GT(ball.receiver->Count("OnTriggerStay"), 0);
    zone.collider->SetEnabled(false);
    const int stays = ball.receiver->Count("OnTriggerStay");
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    EXPECT_EQ(stays, ball.receiver->Count("OnTriggerStay"));
    EXPECT_EQ(0, ball.receiver->Count("OnTriggerExit"));
}
}
