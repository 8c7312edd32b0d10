// For the physics module's tests: the classes registered before the first
// test, a rigid-body stand-in component, and a fixture that starts the kit
// and installs a physics manager in slot 9.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/PhysicsBody.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/StoredReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

// A component that is a physics body over a kit actor it owns.
class PhysicsTestBody : public Mirux::Component, public PhysicsBody
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsTestBody, Mirux::Component)
public:
    PhysicsTestBody(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    PhysicsWorld::RigidDynamic* GetActor() const override { return actor; }
    PhysicsWorld::RigidDynamic* CreateActorIfNeeded() override { return actor; }
    int32_t GetCollisionDetectionMode() const override { return collisionDetection; }
    bool GetDetectCollisions() const override { return detectCollisions; }
    void UpdateMassProperties() override { ++massUpdates; }
    Transform& GetBodyTransform() const override { return *GetGameObject().QueryComponent<Transform>(); }
    int32_t GetInterpolate() const override { return interpolate; }
    bool IsKinematicTransformDriven() const override { return kinematicDriven; }
    uint32_t GetConstraints() const override { return 0; }
    void ApplyConstraints() override {}
    void TransformChanged(bool teleport) override { changes.push_back(teleport); }
    bool WantsVelocityChange() const override { return bool(onVelocity); }
    void SendVelocityChange(const Vector3f& velocity) override { onVelocity(velocity); }

    PhysicsWorld::RigidDynamic* actor = nullptr;
    int32_t interpolate = kPhysicsInterpolateNone;
    bool kinematicDriven = false;
    int32_t collisionDetection = 0;
    bool detectCollisions = true;
    int massUpdates = 0;
    std::vector<bool> changes;
    std::function<void(const Vector3f&)> onVelocity;
};

// Records the physics messages its game object receives; the handlers are
// the subclasses'.
class PhysicsTestLog : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsTestLog, Mirux::Component)
public:
    PhysicsTestLog(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    struct Received
    {
        std::string message;
        Collider* collider;
        uint8_t side;
        Vector3f relativeVelocity;
        Collider* colliderA;
        Collider* colliderB;
        // The collision as this receiver's side sees it.
        ReceivedCollision seen;
    };
    std::vector<Received> received;

    int Count(const char* message) const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.message == message;
        return n;
    }
};

// Handles every trigger and collision message.
class PhysicsTestReceiver : public PhysicsTestLog
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsTestReceiver, PhysicsTestLog)
public:
    PhysicsTestReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : PhysicsTestLog(label, mode) {}
    // As a script with these methods would answer.
    uint32_t GetSupportedMessages() override;
};

// Handles trigger enter and exit only.
class PhysicsTestEnterReceiver : public PhysicsTestLog
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsTestEnterReceiver, PhysicsTestLog)
public:
    PhysicsTestEnterReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : PhysicsTestLog(label, mode) {}
};

class PhysicsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object at `position` with a body over a kit sphere of radius 0.5.
    PhysicsTestBody& MakeBody(const Vector3f& position);
    // A static kit box whose top is y = 0, not owned by any component.
    PhysicsWorld::RigidStatic* AddGround();

    PhysicsManager* manager = nullptr;
    std::vector<int32_t> objects;
};

// The entries whose message holds text.
inline int CountMessages(const LogCapture& capture, const std::string& text)
{
    int count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        count += entry.message.find(text) != std::string::npos;
    return count;
}

// Every entry's message, in order.
inline std::vector<std::string> Messages(const LogCapture& capture)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : capture.Entries())
        messages.push_back(entry.message);
    return messages;
}

// A game object with a transform at `position` (under `parent` when given),
// not yet active; its identifier goes into `objects` for clean-up.
inline GameObject& MakeTestObject(std::vector<int32_t>& objects, const Vector3f& position, Transform* parent = nullptr)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    if (parent != nullptr)
        transform->SetParent(parent);
    transform->SetPosition(position);
    return *gameObject;
}

// An active game object at `position` (under `parent` when given, on
// `layer`) with a collider of class T, and a rigid body first when asked;
// the game object's identifier goes into `objects` for clean-up.
template<class T>
T& AddTestCollider(std::vector<int32_t>& objects, const Vector3f& position, Transform* parent = nullptr, bool withBody = false, uint32_t layer = 0)
{
    GameObject* gameObject = &MakeTestObject(objects, position, parent);
    gameObject->SetLayer(layer);
    Rigidbody* body = withBody ? static_cast<Rigidbody*>(AddComponentUnchecked(*gameObject, TypeOf<Rigidbody>())) : nullptr;
    T* collider = static_cast<T*>(AddComponentUnchecked(*gameObject, TypeOf<T>()));
    collider->Reset();
    gameObject->Activate();
    if (body != nullptr)
    {
        body->Reset();
        body->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    collider->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *collider;
}

inline Rigidbody* BodyOf(Collider& collider)
{
    return collider.GetGameObject().QueryComponent<Rigidbody>();
}
