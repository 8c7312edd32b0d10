// The rigid body component (class 54): one dynamic kit actor with the
// body's settings (mass, drags, gravity, kinematic state, interpolation,
// frozen axes, collision detection). The colliders of its game object and
// of its descendants put their shapes on the actor; the body keeps the
// actor's mass properties in step with them and makes the actor again
// whenever it must leave or enter the scene.
//
// Threading: main thread only, never while the scene simulates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Modules/Physics/PhysicsBody.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

class MeshCollider;

class Rigidbody : public Mirux::Component, public PhysicsBody
{
    MIRUX_DECLARE_OBJECT_CLASS(Rigidbody, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 54 };

    // m_Constraints bits.
    enum : int32_t
    {
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64,
        kFreezeRotation = 112,
    };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;

    // PhysicsBody.
    PhysicsWorld::RigidDynamic* GetActor() const override { return m_Actor; }
    PhysicsWorld::RigidDynamic* CreateActorIfNeeded() override;
    Transform& GetBodyTransform() const override;
    int32_t GetInterpolate() const override { return m_Interpolate; }
    bool IsKinematicTransformDriven() const override { return m_IsKinematic && m_TransformDrivenKinematic; }
    uint32_t GetConstraints() const override { return uint32_t(m_Constraints); }
    void ApplyConstraints() override;
    void TransformChanged(bool teleport) override;
    bool WantsVelocityChange() const override;
    void SendVelocityChange(const Vector3f& velocity) override;
    int32_t GetCollisionDetectionMode() const override { return m_CollisionDetection; }
    bool GetDetectCollisions() const override { return m_DetectCollisions; }
    void UpdateMassProperties() override;

    // Settings; each stores the value and pushes it to the actor.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool IsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int32_t constraints);
    void SetCollisionDetectionMode(int32_t mode);
    void SetDetectCollisions(bool detect);
    void SetInterpolation(int32_t interpolate);
    void SetCenterOfMass(const Vector3f& point);
    Vector3f GetCenterOfMass() const;
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetMaxAngularVelocity(float speed);
    void WakeUp();
    void Sleep();

    // Engine force modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration.
    void AddForce(const Vector3f& force, int32_t mode = 0);
    void AddTorque(const Vector3f& torque, int32_t mode = 0);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode = 0);
    void AddExplosionForce(float force, const Vector3f& centre, float radius, float upwardsModifier, int32_t mode = 0);
    Vector3f GetPointVelocity(const Vector3f& point) const;
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    // A rotation that is not of unit length is refused with an error.
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);

    // The non-convex mesh colliders below this body, refused or not: they
    // are built again when the kinematic state changes.
    void AddNonConvexMeshCollider(MeshCollider& collider);
    void RemoveNonConvexMeshCollider(MeshCollider& collider);

    // Life cycle.
    void Create(bool addToScene);
    void ReleaseActor(bool reattachColliders);
    void UpdateInterpolationNode();
    void SyncPoseFromTransform();

private:
    void PushSettings();
    bool AcceptsForce(const Vector3f& vector) const;
    void Repose(const PhysicsWorld::Pose& pose);
    // The point of the body's shapes nearest to `point`, with its squared distance.
    Vector3f ClosestPoint(const Vector3f& point, float& squaredDistance) const;

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;

    PhysicsWorld::RigidDynamic* m_Actor;
    bool m_InScene;
    bool m_InertiaAutomatic;
    bool m_CenterOfMassAutomatic;
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    bool m_TransformDrivenKinematic;
    std::unique_ptr<PhysicsInterpolationNode> m_InterpolationNode;
    std::vector<MeshCollider*> m_NonConvexMeshColliders;
};
