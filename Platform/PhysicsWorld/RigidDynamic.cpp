/*
 * A moving actor backed by a btRigidBody. Mass, inertia, damping, the angular speed limit, the
 * sleep threshold and flags live in fields and are pushed into the Bullet body by the Apply
 * helpers when they change. Damping and the speed limit are applied here rather than by Bullet.
 * PrepareStep damps velocities and moves kinematic bodies to their targets before a world step,
 * and FinishStep clamps angular speed after it. A kinematic body has zero mass and the kinematic
 * flag in Bullet, and switching modes takes it out of the world and back.
 */
#include "Platform/PhysicsWorld/RigidDynamic.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/Shape.h"

namespace PhysicsWorld
{
namespace
{
bool IsFiniteNonNegative(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}
}

RigidDynamic::RigidDynamic(Physics& physics, const Pose& pose)
    : RigidActor(physics, kActorRigidDynamic, pose)
{
}

btRigidBody& RigidDynamic::Body() const
{
    return *static_cast<btRigidBody*>(m_Object);
}

void RigidDynamic::CreateBulletObject(btCollisionShape* shape)
{
    // With no motion state Bullet keeps the transform in the body itself.
    btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, shape, ToBullet(m_Inertia));
    // Damping is the world's (see PrepareStep); friction comes from the
    // shapes' materials per contact.
    info.m_linearDamping = 0.0f;
    info.m_angularDamping = 0.0f;
    btRigidBody* body = new btRigidBody(info);
    // The flag routes this body's contacts through Bullet's contact-added callback.
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Stored as the base pointer so reading it back as a RigidActor gives the right address.
    body->setUserPointer(static_cast<RigidActor*>(this));
    body->setUserIndex(kBulletObjectActor);
    m_Object = body;
    // Needs the body to exist; SetSleepThreshold reapplies it later.
    ApplySleepThreshold();
}

void RigidDynamic::ApplyMassProperties()
{
    btRigidBody& body = Body();
    if (IsKinematic())
    {
        // Zero mass gives zero inverse mass, so contacts and gravity don't move the body; disabled
        // deactivation keeps it from ever sleeping.
        body.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        // A zero inertia component leaves that inverse at zero in Bullet, so the body cannot turn
        // about that axis.
        body.setMassProps(m_Mass, ToBullet(m_Inertia));
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Without this, a body leaving kinematic mode would never sleep again.
        if (body.getActivationState() == DISABLE_DEACTIVATION)
            body.forceActivationState(ACTIVE_TAG);
    }
    // Recomputes the world inverse inertia from the new local values and the current orientation.
    body.updateInertiaTensor();
}

void RigidDynamic::ApplyCcd()
{
    btRigidBody& body = Body();
    // Zero thresholds turn Bullet's CCD off.
    if ((m_Flags & kRigidBodyEnableCcd) == 0 || m_SimulationShapes.empty())
    {
        body.setCcdMotionThreshold(0.0f);
        body.setCcdSweptSphereRadius(0.0f);
        return;
    }
    btVector3 minimum, maximum;
    body.getCollisionShape()->getAabb(btTransform::getIdentity(), minimum, maximum);
    const btVector3 extent = maximum - minimum;
    // Half the smallest extent of the shape's local AABB: 2 × 1 × 0.5 gives 0.25 for both the
    // threshold and the swept sphere.
    const float radius = 0.5f * std::min(extent.x(), std::min(extent.y(), extent.z()));
    body.setCcdMotionThreshold(radius);
    body.setCcdSweptSphereRadius(radius);
}

void RigidDynamic::ApplySleepThreshold()
{
    // The kit's threshold is an energy per unit mass, Bullet's a speed.
    const float speed = std::sqrt(2.0f * m_SleepThreshold);
    Body().setSleepingThresholds(speed, speed);
}

void RigidDynamic::SetLinearVelocity(const Vec3& velocity, bool autowake)
{
    if (!velocity.IsFinite())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setLinearVelocity: invalid velocity");
    Body().setLinearVelocity(ToBullet(velocity));
    // Outside a scene the velocity is still set, but WakeUp is skipped because it would report an
    // error.
    if (autowake && m_Scene != nullptr)
        WakeUp();
}

Vec3 RigidDynamic::GetLinearVelocity() const
{
    return FromBullet(Body().getLinearVelocity());
}

void RigidDynamic::SetAngularVelocity(const Vec3& velocity, bool autowake)
{
    if (!velocity.IsFinite())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setAngularVelocity: invalid velocity");
    Body().setAngularVelocity(ToBullet(velocity));
    if (autowake && m_Scene != nullptr)
        WakeUp();
}

Vec3 RigidDynamic::GetAngularVelocity() const
{
    return FromBullet(Body().getAngularVelocity());
}

void RigidDynamic::SetMass(float mass)
{
    // The negated test also refuses NaN; a kinematic body keeps zero mass in Bullet until the flag
    // is cleared.
    if (!(std::isfinite(mass) && mass > 0.0f))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setMass: invalid mass");
    m_Mass = mass;
    ApplyMassProperties();
}

void RigidDynamic::SetMassSpaceInertiaTensor(const Vec3& inertia)
{
    if (!(IsFiniteNonNegative(inertia.x) && IsFiniteNonNegative(inertia.y) && IsFiniteNonNegative(inertia.z)))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setMassSpaceInertiaTensor: invalid inertia");
    m_Inertia = inertia;
    ApplyMassProperties();
}

void RigidDynamic::SetCMassLocalPose(const Pose& pose)
{
    if (!pose.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setCMassLocalPose: invalid pose");
    // Velocities are read before RebuildCollision and written after it, so the body keeps its
    // motion.
    const Vec3 linear = GetLinearVelocity();
    const Vec3 angular = GetAngularVelocity();
    m_MassFrame = pose;
    RebuildCollision();
    Body().setLinearVelocity(ToBullet(linear));
    Body().setAngularVelocity(ToBullet(angular));
}

void RigidDynamic::SetLinearDamping(float damping)
{
    if (!IsFiniteNonNegative(damping))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setLinearDamping: invalid damping");
    // Only stored; PrepareStep applies both dampings each step.
    m_LinearDamping = damping;
}

void RigidDynamic::SetAngularDamping(float damping)
{
    if (!IsFiniteNonNegative(damping))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setAngularDamping: invalid damping");
    m_AngularDamping = damping;
}

void RigidDynamic::SetMaxAngularVelocity(float speed)
{
    if (!IsFiniteNonNegative(speed))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setMaxAngularVelocity: invalid speed");
    // FinishStep uses it; zero stops all rotation after each step.
    m_MaxAngularVelocity = speed;
}

void RigidDynamic::SetSleepThreshold(float threshold)
{
    if (!IsFiniteNonNegative(threshold))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setSleepThreshold: invalid threshold");
    m_SleepThreshold = threshold;
    ApplySleepThreshold();
}

void RigidDynamic::SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    // Only stored and returned by GetSolverIterationCounts.
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setSolverIterationCounts: iterations must be 1 to 255");
    m_PositionIterations = positionIterations;
    m_VelocityIterations = velocityIterations;
}

void RigidDynamic::GetSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

bool RigidDynamic::IsSleeping() const
{
    // Only ISLAND_SLEEPING counts; a body that wants to sleep but hasn't yet is awake.
    return Body().getActivationState() == ISLAND_SLEEPING;
}

void RigidDynamic::WakeUp()
{
    if (m_Scene == nullptr)
        return PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "RigidDynamic::wakeUp: the body is not in a scene");
    if (!IsKinematic())
        Body().activate(true);
}

void RigidDynamic::PutToSleep()
{
    if (m_Scene == nullptr)
        return PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "RigidDynamic::putToSleep: the body is not in a scene");
    if (IsKinematic())
        return;
    btRigidBody& body = Body();
    // Velocities and forces are cleared so waking does not resume the old motion.
    body.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body.clearForces();
    body.setActivationState(ISLAND_SLEEPING);
}

void RigidDynamic::SetRigidBodyFlag(RigidBodyFlag flag, bool value)
{
    // Flags fit eight bits; an unchanged value skips the remove and re-add.
    const uint8_t flags = value ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag);
    if (flags == m_Flags)
        return;
    const bool wasInWorld = m_InWorld;
    // Bullet files static and kinematic objects in another broadphase
    // group, so the body goes out of the world and back.
    if (wasInWorld)
        RemoveFromWorld();
    m_Flags = flags;
    // A pending target belongs to kinematic mode and is dropped on leaving it.
    if (!IsKinematic())
        m_HasTarget = false;
    ApplyMassProperties();
    // Re-adding sees the new flags already in the Bullet body; outside the world only CCD is
    // refreshed.
    if (wasInWorld)
        AddToWorld();
    else
        ApplyCcd();
    if (!IsKinematic() && m_Scene != nullptr)
        Body().activate(true);
}

void RigidDynamic::SetActorFlag(ActorFlag flag, bool value)
{
    m_ActorFlags = value ? uint8_t(m_ActorFlags | flag) : uint8_t(m_ActorFlags & ~flag);
    ApplyGravity();
}

void RigidDynamic::ApplyGravity()
{
    btRigidBody& body = Body();
    const bool disabled = (m_ActorFlags & kActorDisableGravity) != 0;
    // BT_DISABLE_WORLD_GRAVITY keeps the world from writing its gravity into this body; the body's
    // own gravity is zero when exempt or outside a scene.
    body.setFlags(disabled ? (body.getFlags() | BT_DISABLE_WORLD_GRAVITY) : (body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
    body.setGravity(disabled || m_Scene == nullptr ? btVector3(0.0f, 0.0f, 0.0f) : ToBullet(m_Scene->GetGravity()));
}

void RigidDynamic::SetMaxDepenetrationVelocity(float speed)
{
    if (!(std::isfinite(speed) && speed > 0.0f))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setMaxDepenetrationVelocity: invalid speed");
    m_MaxDepenetrationVelocity = speed;
}

bool RigidDynamic::CanTakeForces(const Vec3& vector, const char* call) const
{
    // A bad vector is reported before the body's state; either failure leaves the body unchanged.
    if (!vector.IsFinite())
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::%s: invalid vector", call);
        return false;
    }
    if (m_Scene == nullptr || IsKinematic())
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "RigidDynamic::%s: the body must be in a scene and not kinematic", call);
        return false;
    }
    return true;
}

void RigidDynamic::AddForce(const Vec3& force, ForceMode mode, bool autowake)
{
    if (!CanTakeForces(force, "addForce"))
        return;
    btRigidBody& body = Body();
    const btVector3 f = ToBullet(force);
    switch (mode)
    {
    case kForceModeImpulse:
        // Δv = f/m: 4 on 4 kg adds 1. Velocity change ignores mass, acceleration is scaled by
        // mass, and any other mode is a plain force for the next step.
        body.applyCentralImpulse(f);
        break;
    case kForceModeVelocityChange:
        body.setLinearVelocity(body.getLinearVelocity() + f);
        break;
    case kForceModeAcceleration:
        body.applyCentralForce(f * m_Mass);
        break;
    default:
        body.applyCentralForce(f);
        break;
    }
    if (autowake)
        WakeUp();
}

void RigidDynamic::AddTorque(const Vec3& torque, ForceMode mode, bool autowake)
{
    if (!CanTakeForces(torque, "addTorque"))
        return;
    btRigidBody& body = Body();
    const btVector3 t = ToBullet(torque);
    switch (mode)
    {
    case kForceModeImpulse:
        body.applyTorqueImpulse(t);
        break;
    case kForceModeVelocityChange:
        body.setAngularVelocity(body.getAngularVelocity() + t);
        break;
    case kForceModeAcceleration:
        // The world inertia times the wanted angular acceleration.
        body.applyTorque(body.getInvInertiaTensorWorld().inverse() * t);
        break;
    default:
        body.applyTorque(t);
        break;
    }
    if (autowake)
        WakeUp();
}

void RigidDynamic::ClearForce()
{
    btRigidBody& body = Body();
    // Bullet's clearForces clears both force and torque, so the torque is saved and put back.
    const btVector3 torque = body.getTotalTorque();
    body.clearForces();
    body.applyTorque(torque);
}

void RigidDynamic::ClearTorque()
{
    btRigidBody& body = Body();
    const btVector3 force = body.getTotalForce();
    body.clearForces();
    body.applyCentralForce(force);
}

void RigidDynamic::SetKinematicTarget(const Pose& target)
{
    // Mode and scene are checked before the pose; the target waits for the next PrepareStep.
    if (!IsKinematic() || m_Scene == nullptr)
        return PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "RigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    if (!target.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidDynamic::setKinematicTarget: invalid pose");
    m_Target = target;
    m_HasTarget = true;
}

bool RigidDynamic::GetKinematicTarget(Pose& target) const
{
    // False once PrepareStep has used the target or the body left kinematic mode.
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

void RigidDynamic::PrepareStep(float dt)
{
    btRigidBody& body = Body();
    if (IsKinematic())
    {
        if (!m_HasTarget)
            return;
        // Only the current transform moves: Bullet takes the body's
        // velocity from the interpolation transform to it.
        body.setWorldTransform(ToBullet(m_Target) * ToBullet(m_ObjectOffset));
        m_HasTarget = false;
        return;
    }
    if (!body.isActive())
        return;
    if (m_LinearDamping > 0.0f)
        body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + dt * m_LinearDamping)));
    if (m_AngularDamping > 0.0f)
        body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + dt * m_AngularDamping)));
}

void RigidDynamic::FinishStep()
{
    btRigidBody& body = Body();
    if (IsKinematic() || !body.isActive())
        return;
    const btVector3 angular = body.getAngularVelocity();
    const float speed = angular.length();
    // Scales ω to the limit along the same axis: 14 with a limit of 7 is halved; speed > limit ≥ 0
    // keeps the divisor non-zero.
    if (speed > m_MaxAngularVelocity)
        body.setAngularVelocity(angular * (m_MaxAngularVelocity / speed));
}
}
