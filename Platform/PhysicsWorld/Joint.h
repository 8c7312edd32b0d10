// Joints of the physics world: a constraint between two actors (or an actor
// and the world) given by one local frame on each. FixedJoint locks the
// relative pose of the frames (Bullet's fixed constraint); DistanceJoint
// keeps the distance of the frame origins inside [minimum, maximum], as a
// hard limit or, with its spring on, as a spring-damper outside the range
// (a constraint of ours).
//
// Breaking: every step measures the force and torque the joint put on its
// first actor (Bullet's joint feedback, the torque taken at the first
// frame); when either exceeds its threshold the joint is broken: it leaves
// the solver, keeps its flag and is reported to the scene's event callback
// at the next FetchResults. A broken joint stays until released.
//
// A joint acts while its actors are in one scene; an actor that leaves the
// scene takes its joints out of the solver; an actor that is released
// leaves null in its place and the joint inert until SetActors names its
// actors again. Mass scales and the
// preprocessing switch have no Bullet counterpart: they are stored and
// read back.
//
// Threading: like the rest of the world, one thread at a time.
//
//   FixedJoint* joint = FixedJointCreate(*physics, body, Pose(), nullptr, body->GetGlobalPose());
//   joint->SetBreakForce(10.0f, 3.4028235e38f);
//   joint->userData = owner;
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
class Joint;
class Physics;
class RigidActor;
class Scene;
class SimulationEventCallback;

enum ConstraintFlag : uint32_t
{
    kConstraintBroken = 1u << 0,
    kConstraintCollisionEnabled = 1u << 3,
    kConstraintVisualization = 1u << 5,
    kConstraintDisablePreprocessing = 1u << 9,
};

enum JointActorIndex : int32_t
{
    kJointActor0 = 0,
    kJointActor1 = 1,
};

// The solver-side record of a joint.
class Constraint
{
public:
    // The force and torque of the last step on the first actor (the torque
    // about its frame's origin).
    void GetForce(Vec3& linear, Vec3& angular) const;
    // Stored: the Bullet solver has no such threshold.
    void SetMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float GetMinResponseThreshold() const { return m_MinResponseThreshold; }
    Joint* GetExternalReference() const { return m_Joint; }

private:
    friend class Joint;
    explicit Constraint(Joint& joint) : m_Joint(&joint) {}

    Joint* m_Joint;
    Vec3 m_Force;
    Vec3 m_Torque;
    float m_MinResponseThreshold = 0.0f;
};

// One broken joint, as the event callback receives it.
struct ConstraintInfo
{
    Constraint* constraint = nullptr;
    // The joint itself.
    void* externalReference = nullptr;
    uint32_t type = 0;
};

class Joint
{
public:
    enum Type : uint32_t
    {
        kTypeFixed = 1,
        kTypeDistance = 2,
    };

    Type GetType() const { return m_Type; }

    // Null stands for the world. The frames stay as they are.
    void SetActors(RigidActor* actor0, RigidActor* actor1);
    void GetActors(RigidActor*& actor0, RigidActor*& actor1) const;
    // An actor was released under the joint and SetActors has not named new ones.
    bool IsActorLost() const { return m_ActorLost; }
    // In the actor's space; for the world, in world space.
    void SetLocalPose(JointActorIndex actor, const Pose& pose);
    Pose GetLocalPose(JointActorIndex actor) const { return m_Frames[actor]; }

    // Non-finite or negative values are refused; the largest float never breaks.
    void SetBreakForce(float force, float torque);
    void GetBreakForce(float& force, float& torque) const;
    void SetConstraintFlag(ConstraintFlag flag, bool value);
    uint32_t GetConstraintFlags() const { return m_Flags; }

    void SetInvMassScale0(float scale) { m_InvMassScale[0] = scale; }
    float GetInvMassScale0() const { return m_InvMassScale[0]; }
    void SetInvInertiaScale0(float scale) { m_InvInertiaScale[0] = scale; }
    float GetInvInertiaScale0() const { return m_InvInertiaScale[0]; }
    void SetInvMassScale1(float scale) { m_InvMassScale[1] = scale; }
    float GetInvMassScale1() const { return m_InvMassScale[1]; }
    void SetInvInertiaScale1(float scale) { m_InvInertiaScale[1] = scale; }
    float GetInvInertiaScale1() const { return m_InvInertiaScale[1]; }

    Constraint* GetConstraint() { return &m_Constraint; }
    const Constraint* GetConstraint() const { return &m_Constraint; }

    // Leaves the solver at once.
    void Release();

    void* userData = nullptr;

    // The world's own hooks (scene and physics sources).
    static void ActorLeavingScene(RigidActor& actor);
    static void ActorDestroyed(RigidActor& actor);
    static void PrepareStep(Scene& scene, float dt);
    static void FinishStep(Scene& scene, float dt);
    static void DeliverBreaks(Scene& scene, SimulationEventCallback* callback);
    static void ReleaseAll(Physics& physics);

protected:
    struct Solver;

    Joint(Physics& physics, Type type, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);
    virtual ~Joint();

    // Makes the Bullet constraint for the current bodies and frames.
    virtual void CreateSolverConstraint() = 0;
    // Before each step, the solver constraint exists.
    virtual void BeforeStep(float dt);
    // The Bullet frames (centre-of-mass space) changed.
    virtual void ApplyFrames() = 0;
    // Added to the measured force on the first actor, e.g. a spring's.
    virtual Vec3 ExtraForce() const { return Vec3(); }
    // Wakes both bodies.
    void WakeActors();

    Physics& m_Physics;
    Type m_Type;
    RigidActor* m_Actors[2];
    Pose m_Frames[2];
    float m_BreakForce;
    float m_BreakTorque;
    uint32_t m_Flags;
    float m_InvMassScale[2] = {1.0f, 1.0f};
    float m_InvInertiaScale[2] = {1.0f, 1.0f};
    Constraint m_Constraint;
    std::unique_ptr<Solver> m_Solver;
    bool m_BreakPending = false;
    Scene* m_BreakScene = nullptr;
    // An actor was released under the joint: inert until SetActors.
    bool m_ActorLost = false;

private:
    // The scene both actors are in, or null.
    Scene* WantedScene() const;
    void LeaveSolver();
    void EnterSolver(Scene& scene);
    void UpdateSolverFrames();
    void MeasureForce();
};

class FixedJoint : public Joint
{
private:
    friend FixedJoint* FixedJointCreate(Physics&, RigidActor*, const Pose&, RigidActor*, const Pose&);
    FixedJoint(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);
    void CreateSolverConstraint() override;
    void ApplyFrames() override;
};

enum DistanceJointFlag : uint32_t
{
    kDistanceJointMaxDistanceEnabled = 1u << 1,
    kDistanceJointMinDistanceEnabled = 1u << 2,
    kDistanceJointSpringEnabled = 1u << 3,
};

class DistanceJoint : public Joint
{
public:
    // Distances, stiffness and damping >= 0 and finite; others refused.
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    // How far outside the range the distance may go before it is corrected.
    void SetTolerance(float tolerance);
    float GetTolerance() const { return m_Tolerance; }
    void SetStiffness(float stiffness);
    float GetStiffness() const { return m_Stiffness; }
    void SetDamping(float damping);
    float GetDamping() const { return m_Damping; }
    void SetDistanceJointFlags(uint32_t flags);
    void SetDistanceJointFlag(DistanceJointFlag flag, bool value);
    uint32_t GetDistanceJointFlags() const { return m_DistanceFlags; }
    // The current distance of the two frame origins.
    float GetDistance() const;

private:
    friend DistanceJoint* DistanceJointCreate(Physics&, RigidActor*, const Pose&, RigidActor*, const Pose&);
    class Row;
    DistanceJoint(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);
    void CreateSolverConstraint() override;
    void BeforeStep(float dt) override;
    void ApplyFrames() override;
    Vec3 ExtraForce() const override { return m_SpringForce; }

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.025f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    uint32_t m_DistanceFlags = kDistanceJointMaxDistanceEnabled;
    Vec3 m_SpringForce;
};

// Null with an error when both actors are the world or the frames are invalid.
FixedJoint* FixedJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);
DistanceJoint* DistanceJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);
}
