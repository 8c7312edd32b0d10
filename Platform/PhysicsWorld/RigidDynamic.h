// A body the world moves. Damping is applied by the world before each step
// as v / (1 + dt × damping), stable for any damping (Bullet's own clamps to
// 1); the angular speed is clamped after each step. Sleep follows the
// kit's mass-normalised energy threshold as a speed of sqrt(2 × threshold).
// A kinematic body follows its target: the target applies at the next
// step (its velocity taken from the pose change) and then clears; a
// kinematic body never sleeps.
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/RigidActor.h"

class btRigidBody;

namespace PhysicsWorld
{
enum RigidBodyFlag : uint8_t
{
    kRigidBodyKinematic = 1u << 0,
    kRigidBodyEnableCcd = 1u << 2,
};

enum ActorFlag : uint8_t
{
    kActorDisableGravity = 1u << 1,
};

// What a force vector means.
enum ForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 3,
};

class RigidDynamic : public RigidActor
{
public:
    void SetLinearVelocity(const Vec3& velocity, bool autowake = true);
    Vec3 GetLinearVelocity() const;
    void SetAngularVelocity(const Vec3& velocity, bool autowake = true);
    Vec3 GetAngularVelocity() const;

    // Mass > 0; the inertia tensor is in the mass frame, every entry >= 0.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetMassSpaceInertiaTensor(const Vec3& inertia);
    Vec3 GetMassSpaceInertiaTensor() const { return m_Inertia; }
    // The centre of mass and principal axes relative to the actor.
    void SetCMassLocalPose(const Pose& pose);
    const Pose& GetCMassLocalPose() const { return m_MassFrame; }

    void SetLinearDamping(float damping);
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetAngularDamping(float damping);
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetMaxAngularVelocity(float speed);
    float GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }

    void SetSleepThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    // Position iterations 1-255; the world runs the largest of its bodies'.
    void SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations = 1);
    void GetSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const;

    bool IsSleeping() const;
    void WakeUp();
    void PutToSleep();

    void SetRigidBodyFlag(RigidBodyFlag flag, bool value);
    uint8_t GetRigidBodyFlags() const { return m_Flags; }
    bool IsKinematic() const { return (m_Flags & kRigidBodyKinematic) != 0; }

    void SetActorFlag(ActorFlag flag, bool value);
    uint8_t GetActorFlags() const { return m_ActorFlags; }

    // Bullet has no per-body limit: kept for those who read it back.
    void SetMaxDepenetrationVelocity(float speed);
    float GetMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }

    // Through the centre of mass, for the next step; refused on a kinematic
    // body or outside a scene. Non-finite vectors are refused.
    void AddForce(const Vec3& force, ForceMode mode = kForceModeForce, bool autowake = true);
    void AddTorque(const Vec3& torque, ForceMode mode = kForceModeForce, bool autowake = true);
    void ClearForce();
    void ClearTorque();

    // Only for a kinematic body in a scene.
    void SetKinematicTarget(const Pose& target);
    bool GetKinematicTarget(Pose& target) const;

private:
    friend class Physics;
    friend class RigidActor;
    friend class Scene;
    friend class Joint;

    RigidDynamic(Physics& physics, const Pose& pose);
    void CreateBulletObject(btCollisionShape* shape) override;
    btRigidBody& Body() const;
    void ApplyMassProperties();
    void ApplyCcd();
    void ApplySleepThreshold();
    // Before a step: target and damping.
    void PrepareStep(float dt);
    // After a step: the angular clamp.
    void FinishStep();
    void ApplyGravity();
    bool CanTakeForces(const Vec3& vector, const char* call) const;

    float m_Mass = 1.0f;
    Vec3 m_Inertia{1.0f, 1.0f, 1.0f};
    Pose m_MassFrame;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    float m_MaxAngularVelocity = 7.0f;
    float m_SleepThreshold = 0.005f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    uint8_t m_Flags = 0;
    uint8_t m_ActorFlags = 0;
    float m_MaxDepenetrationVelocity = 1e32f;
    bool m_HasTarget = false;
    Pose m_Target;
};
}
