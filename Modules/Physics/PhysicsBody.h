// What the physics manager and its step keep of a rigid body and a
// collider: the body's links in the manager's depth buckets and
// interpolation list, and the calls the synchronisation and the write-back
// make. The rigid body and collider components implement these beside
// their Component base; the step finds them among a game object's
// components.
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

class Transform;

namespace PhysicsWorld
{
class RigidDynamic;
}

class PhysicsBody;

// One per body whose interpolation mode is not none.
struct PhysicsInterpolationNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    PhysicsBody* body = nullptr;
    // Moved from outside the simulation since the last step.
    bool moved = false;
    PhysicsInterpolationNode* previous = nullptr;
    PhysicsInterpolationNode* next = nullptr;
};

enum PhysicsInterpolation : int32_t
{
    kPhysicsInterpolateNone = 0,
    kPhysicsInterpolate = 1,
    kPhysicsExtrapolate = 2,
};

class PhysicsBody
{
public:
    virtual ~PhysicsBody() {}

    // The kit actor; null while the body has none. Its user data is the
    // body as a PhysicsBody*, which is how colliders find their body.
    virtual PhysicsWorld::RigidDynamic* GetActor() const = 0;
    // Makes the actor when the body has none yet (colliders attaching to it).
    virtual PhysicsWorld::RigidDynamic* CreateActorIfNeeded() = 0;
    // 0 discrete, 1 continuous against statics, 2 continuous against everything.
    virtual int32_t GetCollisionDetectionMode() const = 0;
    virtual bool GetDetectCollisions() const = 0;
    // Recomputes mass, centre and inertia from the attached shapes.
    virtual void UpdateMassProperties() = 0;
    // The transform of the body's game object.
    virtual Transform& GetBodyTransform() const = 0;
    virtual int32_t GetInterpolate() const = 0;
    // Kinematic and driven by its transform: never written back.
    virtual bool IsKinematicTransformDriven() const = 0;
    virtual uint32_t GetConstraints() const = 0;
    virtual void ApplyConstraints() = 0;
    // Pushes the transform into the actor.
    virtual void TransformChanged(bool teleport) = 0;
    // Whether "OnDidVelocityChange" would reach a receiver; sent with the velocity.
    virtual bool WantsVelocityChange() const = 0;
    virtual void SendVelocityChange(const Vector3f& velocity) = 0;

    // The manager's depth bucket link; managed by PhysicsManager::FileBodyByDepth.
    PhysicsBody* m_DepthPrevious = nullptr;
    PhysicsBody* m_DepthNext = nullptr;
    int32_t m_DepthBucket = -1;
};

class PhysicsCollider
{
public:
    virtual ~PhysicsCollider() {}
    virtual void ScaleChanged() = 0;
    virtual void TransformChanged(bool teleport) = 0;
    // Moves the collider to the rigid body now above it.
    virtual void UpdateAttachedRigidbody() = 0;
};
