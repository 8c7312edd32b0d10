/*
 * The Rigidbody component owns at most one dynamic actor from the physics kit in m_Actor, and
 * m_InScene records whether that actor was added to the kit's scene. Create builds the actor or
 * swaps it for a new one. When it swaps, it carries over velocities, the mass frame and solver
 * settings, and it rebuilds the colliders' shapes on the new actor; ReleaseActor tears the actor
 * down. Each setter stores its field and pushes the value to the actor when one exists.
 * PushSettings replays every field by pushing the m_Applied guards away from the stored values.
 * Motion calls steer kinematic bodies through kinematic targets and other bodies through the
 * global pose, and the manager holds an interpolation node only while the body interpolates in the
 * scene.
 */
#include "Modules/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The components whose freeze bits are set (x at `xBit`, y and z above it) become 0.
Vector3f WithoutFrozenAxes(Vector3f v, uint32_t constraints, uint32_t xBit)
{
    // The pointer array lets the loop index x, y and z. With xBit 1 and constraints 5, x and z
    // become 0 and y is kept.
    float* components[3] = { &v.x, &v.y, &v.z };
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((constraints & (xBit << axis)) != 0)
            *components[axis] = 0.0f;
    }
    return v;
}

// These are the bounds SetMass clamps to; CheckConsistency raises the mass to the lower bound but
// does not apply the upper one.
const float kMinimumMass = 1e-7f;
const float kMaximumMass = 1e9f;
// SendVelocityChange passes this class id to GetNonObjectType to type the velocity it attaches to
// the message.
const int32_t kVector3fClassID = 100005;

PhysicsWorld::Vec3 ToWorld(const Vector3f& v)
{
    return PhysicsWorld::Vec3(v.x, v.y, v.z);
}

Vector3f ToEngine(const PhysicsWorld::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

PhysicsWorld::Quat ToWorld(const Quaternionf& q)
{
    return PhysicsWorld::Quat(q.x, q.y, q.z, q.w);
}

// Each position and quaternion component is compared separately within 1e-10, so this is close to
// exact equality. TransformChanged uses it to skip pose writes that would change nothing.
bool SamePose(const PhysicsWorld::Pose& a, const PhysicsWorld::Pose& b)
{
    const float kEpsilon = 1e-10f;
    return std::fabs(a.p.x - b.p.x) <= kEpsilon && std::fabs(a.p.y - b.p.y) <= kEpsilon && std::fabs(a.p.z - b.p.z) <= kEpsilon &&
        std::fabs(a.q.x - b.q.x) <= kEpsilon && std::fabs(a.q.y - b.q.y) <= kEpsilon && std::fabs(a.q.z - b.q.z) <= kEpsilon &&
        std::fabs(a.q.w - b.q.w) <= kEpsilon;
}

// Returns a snapshot of the colliders behind the actor's shapes and skips shapes with no userData.
// Callers can then destroy or recreate shapes while they loop over the result.
std::vector<Collider*> CollidersOf(PhysicsWorld::RigidDynamic& actor)
{
    std::vector<PhysicsWorld::Shape*> shapes(actor.GetNbShapes());
    actor.GetShapes(shapes.data(), uint32_t(shapes.size()));
    std::vector<Collider*> colliders;
    for (PhysicsWorld::Shape* shape : shapes)
    {
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            colliders.push_back(collider);
    }
    return colliders;
}
}

Type Rigidbody::s_TypeRecord;

void Rigidbody::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Rigidbody>("Rigidbody", "", kClassID, kTypeIsSealed));
}

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode)
    : Mirux::Component(label, mode)
    , m_Mass(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.05f)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Interpolate(0)
    , m_Constraints(0)
    , m_CollisionDetection(0)
    , m_Actor(nullptr)
    , m_InScene(false)
    , m_InertiaAutomatic(true)
    , m_CenterOfMassAutomatic(true)
    , m_AppliedCollisionDetection(0)
    , m_DetectCollisions(true)
    , m_AppliedDetectCollisions(true)
    , m_TransformDrivenKinematic(false)
{
}

Rigidbody::~Rigidbody()
{
}

// The queried Transform is dereferenced, so the GameObject must have one.
Transform& Rigidbody::GetBodyTransform() const
{
    return *GetGameObject().QueryComponent<Transform>();
}

// --- Life cycle ----------------------------------------------------------------

PhysicsWorld::RigidDynamic* Rigidbody::CreateActorIfNeeded()
{
    // The actor is added to the scene only when the body sits on an active GameObject. This still
    // returns null when the kit has no physics or scene.
    if (m_Actor == nullptr)
        Create(GetGameObjectPtr() != nullptr && GetGameObject().IsActive());
    return m_Actor;
}

void Rigidbody::Create(bool addToScene)
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.physics == nullptr || kit.scene == nullptr)
        return;
    // If an actor already exists with the wanted scene membership, nothing is rebuilt; an actor
    // exists but with the other membership, it is replaced.
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    PhysicsWorld::RigidDynamic* actor = kit.physics->CreateRigidDynamic(PhysicsWorld::Pose());
    if (actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
    {
        // A new actor starts with the manager's default solver iterations and sleep threshold.
        // When an actor is replaced, the old actor's values overwrite these later on.
        actor->SetSolverIterationCounts(uint32_t(manager->GetDefaultSolverIterations()), uint32_t(manager->GetDefaultSolverVelocityIterations()));
        actor->SetSleepThreshold(manager->GetSleepThreshold());
    }
    // The actor's userData links back to this body.
    actor->userData = static_cast<PhysicsBody*>(this);
    actor->SetRigidBodyFlag(PhysicsWorld::kRigidBodyEnableCcd, m_CollisionDetection != 0);

    // Replacement reads all of the old actor's state before it is released. It then destroys the
    // collider shapes, removes the old actor from the scene and releases it. Next it installs the
    // new actor at the old pose, adds it to the scene and recreates the shapes. A manual centre of
    // mass and inertia are written only after the colliders are back, so they override what the
    // recreated shapes left.
    if (m_Actor != nullptr)
    {
        // Taken over from the actor being replaced.
        const PhysicsWorld::Pose massFrame = m_Actor->GetCMassLocalPose();
        const PhysicsWorld::Vec3 inertia = m_Actor->GetMassSpaceInertiaTensor();
        const PhysicsWorld::Vec3 linear = m_Actor->GetLinearVelocity();
        const PhysicsWorld::Vec3 angular = m_Actor->GetAngularVelocity();
        uint32_t positionIterations = 0, velocityIterations = 0;
        m_Actor->GetSolverIterationCounts(positionIterations, velocityIterations);
        const float sleep = m_Actor->GetSleepThreshold();
        const float maxAngular = m_Actor->GetMaxAngularVelocity();
        const float depenetration = m_Actor->GetMaxDepenetrationVelocity();
        const PhysicsWorld::Pose pose = m_Actor->GetGlobalPose();
        // The colliders come back onto the new actor while it is recorded.
        PhysicsWorld::RigidDynamic* old = m_Actor;
        std::vector<Collider*> colliders = CollidersOf(*old);
        for (Collider* collider : colliders)
            collider->DestroyShape();
        if (m_InScene)
            kit.scene->RemoveActor(*old, true);
        old->Release();
        m_Actor = actor;
        m_InScene = addToScene;
        actor->SetGlobalPose(pose, false);
        if (m_InScene)
            kit.scene->AddActor(*actor);
        for (Collider* collider : colliders)
            collider->RecreateIgnoringBody(nullptr);
        if (!m_InertiaAutomatic)
        {
            actor->SetCMassLocalPose(PhysicsWorld::Pose(actor->GetCMassLocalPose().p, massFrame.q));
            actor->SetMassSpaceInertiaTensor(inertia);
        }
        if (!m_CenterOfMassAutomatic)
            actor->SetCMassLocalPose(PhysicsWorld::Pose(massFrame.p, actor->GetCMassLocalPose().q));
        SetVelocity(ToEngine(linear));
        SetAngularVelocity(ToEngine(angular));
        // Iteration counts are clamped to 1..255, so 0 becomes 1 and 300 becomes 255.
        actor->SetSolverIterationCounts(std::min(255u, std::max(1u, positionIterations)), std::min(255u, std::max(1u, velocityIterations)));
        actor->SetSleepThreshold(sleep);
        // PushSettings replays mass, drag, gravity, kinematic state, collision detection mode and
        // collision detection from the fields. The old actor's maximum angular and depenetration
        // velocities are restored after it.
        PushSettings();
        actor->SetMaxAngularVelocity(maxAngular);
        actor->SetMaxDepenetrationVelocity(depenetration);
    }
    else
    {
        // A first actor starts with a unit inertia tensor, then takes the stored settings.
        // m_AppliedCollisionDetection is set to match, because the CCD flag was already set above.
        m_Actor = actor;
        m_InScene = addToScene;
        actor->SetMassSpaceInertiaTensor(PhysicsWorld::Vec3(1.0f, 1.0f, 1.0f));
        actor->SetMass(m_Mass);
        actor->SetLinearDamping(m_Drag);
        actor->SetAngularDamping(m_AngularDrag);
        actor->SetActorFlag(PhysicsWorld::kActorDisableGravity, !m_UseGravity);
        actor->SetRigidBodyFlag(PhysicsWorld::kRigidBodyKinematic, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
        if (m_InScene)
            kit.scene->AddActor(*actor);
    }
    // Replaying the supported messages writes the report flags into the new actor's shape filter
    // data.
    if (m_InScene && GetGameObjectPtr() != nullptr)
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    // The interpolation node follows the new in-scene state.
    UpdateInterpolationNode();
}

// Shapes are destroyed before the actor is removed and released. With reattachColliders, the
// snapshot is used to rebuild each collider's shape, with this body passed as the body to ignore.
void Rigidbody::ReleaseActor(bool reattachColliders)
{
    if (m_Actor == nullptr)
        return;
    std::vector<Collider*> colliders = CollidersOf(*m_Actor);
    for (Collider* collider : colliders)
        collider->DestroyShape();
    PhysicsKitState& kit = GetPhysicsKit();
    if (m_InScene && kit.scene != nullptr)
        kit.scene->RemoveActor(*m_Actor, true);
    m_Actor->Release();
    m_Actor = nullptr;
    m_InScene = false;
    if (reattachColliders)
    {
        for (Collider* collider : colliders)
            collider->RecreateIgnoringBody(this);
    }
    m_InterpolationNode.reset();
    // The applied guards go back to the stored values, so later setters compare against the
    // fields.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->UnfileBody(*this);
}

// Reapplies every stored setting to a live actor through the setters. SetIsKinematic acts only if
// the actor's flag differs from the stored one. The two applied guards are pushed off their stored
// values so their setters get past the early return. This works unless the stored collision mode
// is itself -1.
void Rigidbody::PushSettings()
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = m_IsKinematic;
    m_IsKinematic = !kinematic;
    SetIsKinematic(kinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    m_Actor->SetActorFlag(PhysicsWorld::kActorDisableGravity, !m_UseGravity);
    const int32_t mode = m_CollisionDetection;
    m_AppliedCollisionDetection = -1;
    SetCollisionDetectionMode(mode);
    const bool detect = m_DetectCollisions;
    m_AppliedDetectCollisions = !detect;
    SetDetectCollisions(detect);
}

// A node exists only while the body interpolates, its actor is in the scene and a manager exists.
// It is created once, marked as moved and registered. Otherwise it is unregistered when a manager
// is available and then freed in either case.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate != 0 && m_InScene && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode.reset(new PhysicsInterpolationNode());
            m_InterpolationNode->body = this;
            m_InterpolationNode->moved = true;
            manager->AddInterpolationNode(*m_InterpolationNode);
        }
        return;
    }
    if (m_InterpolationNode != nullptr && manager != nullptr)
        manager->RemoveInterpolationNode(*m_InterpolationNode);
    m_InterpolationNode.reset();
}

// A kinematic body gets only its mass. If both inertia and centre of mass are manual, nothing is
// changed. Otherwise the kit recomputes mass and inertia and receives the current centre when that
// centre is manual. If the call succeeds, a manual inertia rotation and tensor are put back. If it
// fails, an automatic centre goes back to the origin, and a manual inertia returns before the
// constraint step. Otherwise the body gets the mass and a unit tensor.
void Rigidbody::UpdateMassProperties()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->SetMass(m_Mass);
        return;
    }
    if (!m_InertiaAutomatic && !m_CenterOfMassAutomatic)
        return;
    const PhysicsWorld::Pose massFrame = m_Actor->GetCMassLocalPose();
    const PhysicsWorld::Vec3 inertia = m_Actor->GetMassSpaceInertiaTensor();
    const PhysicsWorld::Vec3 centre = massFrame.p;
    if (PhysicsWorld::RigidBodyExt::SetMassAndUpdateInertia(*m_Actor, m_Mass, m_CenterOfMassAutomatic ? nullptr : &centre, false))
    {
        if (!m_InertiaAutomatic)
        {
            m_Actor->SetCMassLocalPose(PhysicsWorld::Pose(m_Actor->GetCMassLocalPose().p, massFrame.q));
            m_Actor->SetMassSpaceInertiaTensor(inertia);
        }
    }
    else
    {
        if (m_CenterOfMassAutomatic)
            m_Actor->SetCMassLocalPose(PhysicsWorld::Pose(PhysicsWorld::Vec3(), massFrame.q));
        if (!m_InertiaAutomatic)
            return;
        m_Actor->SetMass(m_Mass);
        m_Actor->SetMassSpaceInertiaTensor(PhysicsWorld::Vec3(1.0f, 1.0f, 1.0f));
    }
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Copies the Transform's world pose onto the actor. A kinematic body in the scene also gets the
// pose as its kinematic target and is marked as transform-driven.
void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    const Transform& transform = GetBodyTransform();
    const PhysicsWorld::Pose pose(ToWorld(transform.GetPosition()), ToWorld(transform.GetRotation()));
    if (m_IsKinematic && m_InScene)
    {
        m_Actor->SetKinematicTarget(pose);
        m_TransformDrivenKinematic = true;
    }
    m_Actor->SetGlobalPose(pose, true);
}

// --- Object and component hooks -----------------------------------------------

void Rigidbody::Reset()
{
    // With an actor, the values go through the setters so the actor changes too. Without one, only
    // the fields are written. m_DetectCollisions is reset only in the no-actor branch, and
    // m_Interpolate is written without calling UpdateInterpolationNode.
    Super::Reset();
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_DetectCollisions = true;
    }
    m_Interpolate = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written so that NaN is raised too.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

// Order matters. The body first registers interest in its Transform while active. Create then
// builds or moves the actor, and PushSettings runs unless bit 1 of the mode is set. After the node
// update, the pose is copied from the Transform, and finally the body is filed by hierarchy depth
// while it is in the scene.
void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    PhysicsManager* manager = GetPhysicsManager();
    if (active && manager != nullptr)
        manager->SetBodyTransformInterest(GetBodyTransform(), true);
    Create(active);
    if ((int32_t(mode) & 1) == 0)
        PushSettings();
    UpdateInterpolationNode();
    if (active)
        SyncPoseFromTransform();
    // Only a kinematic body keeps the transform-driven mark that SyncPoseFromTransform may have
    // set.
    if (!m_IsKinematic)
        m_TransformDrivenKinematic = false;
    if ((int32_t(mode) & 8) != 0 && active)
    {
        // A body made at run time pulls the colliders below it onto its actor.
        MessageData data;
        GetBodyTransform().SendMessageToHierarchy(kForceRecreateCollider, data);
    }
    if (m_InScene && manager != nullptr)
        manager->FileBodyByDepth(*this, GetBodyTransform().GetDepth());
}

// Drops the body's trigger pairs and its Transform interest, and unfiles the body. Unless the
// operation is 2, it also swaps the actor for one outside the scene, and that swap keeps
// velocities and mass settings.
void Rigidbody::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
        manager->RemoveTriggerPairsOfBody(this);
    if (manager != nullptr && GetGameObjectPtr() != nullptr)
        manager->SetBodyTransformInterest(GetBodyTransform(), false);
    if (int32_t(operation) != 2)
        Create(false);
    if (manager != nullptr)
        manager->UnfileBody(*this);
}

// Releases the actor without rebuilding collider shapes, then has each non-convex mesh collider
// forget this body before the list is cleared.
void Rigidbody::MainThreadCleanup()
{
    ReleaseActor(false);
    for (MeshCollider* collider : m_NonConvexMeshColliders)
        collider->ForgetRigidbody();
    m_NonConvexMeshColliders.clear();
    Super::MainThreadCleanup();
}

// Duplicates are ignored, so each collider appears at most once.
void Rigidbody::AddNonConvexMeshCollider(MeshCollider& collider)
{
    if (std::find(m_NonConvexMeshColliders.begin(), m_NonConvexMeshColliders.end(), &collider) == m_NonConvexMeshColliders.end())
        m_NonConvexMeshColliders.push_back(&collider);
}

void Rigidbody::RemoveNonConvexMeshCollider(MeshCollider& collider)
{
    // The erase-remove call removes every entry for this collider; a collider that is not in the
    // list is ignored.
    m_NonConvexMeshColliders.erase(std::remove(m_NonConvexMeshColliders.begin(), m_NonConvexMeshColliders.end(), &collider), m_NonConvexMeshColliders.end());
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (m_Actor == nullptr)
        return;
    // When the mask holds the trigger-stay bit, and that bit index lies within 0..31 and the
    // message carries the supported-message option, the manager starts tracking the body's trigger
    // pairs.
    const uint32_t report = Collider::ReportFlags(mask);
    const int32_t stay = kOnTriggerStay.GetIndex();
    if (kOnTriggerStay.HasOption(MessageIdentifier::kHasSupportedMessageBit) && stay >= 0 && stay < 32 && (mask & (1u << stay)) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->TrackTriggerPairsOfBody(this);
    }
    std::vector<PhysicsWorld::Shape*> shapes(m_Actor->GetNbShapes());
    m_Actor->GetShapes(shapes.data(), uint32_t(shapes.size()));
    for (PhysicsWorld::Shape* shape : shapes)
    {
        PhysicsWorld::FilterData data = shape->GetSimulationFilterData();
        // The low 8 bits of word0 are kept and the rest are replaced by the report flags, so
        // 0x1234 keeps 0x34 and then ORs in the flags.
        data.word0 = (data.word0 & 0xFFu) | report;
        shape->SetSimulationFilterData(data);
    }
}

bool Rigidbody::WantsVelocityChange() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().WillHandleMessage(kOnDidVelocityChange);
}

// The message carries a pointer to the caller's velocity, typed by kVector3fClassID.
void Rigidbody::SendVelocityChange(const Vector3f& velocity)
{
    MessageData data;
    data.SetData(&velocity, GetNonObjectType(kVector3fClassID));
    GetGameObject().SendMessageAny(kOnDidVelocityChange, data);
}

// --- Settings ----------------------------------------------------------------

void Rigidbody::SetMass(float mass)
{
    // Mass is clamped to the range 1e-7 to 1e9: 0 becomes 1e-7, 2e9 becomes 1e9, and NaN fails the
    // >= test and becomes 1e-7. With automatic inertia, the full mass update runs; otherwise only
    // the mass is set.
    m_Mass = mass >= kMinimumMass ? std::min(mass, kMaximumMass) : kMinimumMass;
    if (m_Actor == nullptr)
        return;
    if (m_InertiaAutomatic)
        UpdateMassProperties();
    else
        m_Actor->SetMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

// While an actor exists, the actor's value is returned, not the stored field.
float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetUseGravity(bool use)
{
    // The body is woken only when gravity goes from off to on. WakeUp itself skips kinematic
    // bodies, bodies not in a scene and bodies that are awake.
    if (use && !m_UseGravity)
        WakeUp();
    if (m_Actor != nullptr)
        m_Actor->SetActorFlag(PhysicsWorld::kActorDisableGravity, !use);
    m_UseGravity = use;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    // The field is stored first, so without an actor the value waits for the next Create or
    // PushSettings.
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr || m_Actor->IsKinematic() == kinematic)
        return;
    // A triangle mesh never rides a simulated body: the non-convex mesh
    // colliders are refused before the body starts simulating and built
    // once it has stopped.
    const std::vector<MeshCollider*> meshColliders = m_NonConvexMeshColliders;
    const bool rebuild = !meshColliders.empty() && m_InScene;
    if (rebuild && !kinematic)
    {
        for (MeshCollider* collider : meshColliders)
            collider->ForceRecreate();
    }
    m_Actor->SetRigidBodyFlag(PhysicsWorld::kRigidBodyKinematic, kinematic);
    if (rebuild && kinematic)
    {
        for (MeshCollider* collider : meshColliders)
            collider->ForceRecreate();
    }
    UpdateInterpolationNode();
    UpdateMassProperties();
    // The field is read back from the actor so that it matches what the kit holds.
    m_IsKinematic = m_Actor->IsKinematic();
    m_TransformDrivenKinematic = false;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // The body wakes only when a bit is cleared. Going from 6 to 2 gives 6 & ~2 = 4, which wakes
    // it; going from 2 to 6 gives 0, which does not.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    // UpdateMassProperties applies the new constraints when any are set.
    UpdateMassProperties();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // The guard is the applied value, so PushSettings can force a re-send by changing it. Without
    // an actor, the mode is only stored.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // CCD is on for any non-zero mode, and each current collider receives the mode.
    m_Actor->SetRigidBodyFlag(PhysicsWorld::kRigidBodyEnableCcd, mode != 0);
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetContinuousMode(mode);
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    // Each current collider has detection disabled when detect is false.
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetCollisionDetectionDisabled(!detect);
}

void Rigidbody::SetInterpolation(int32_t interpolate)
{
    // Values above 2 would index nothing: they count as none.
    m_Interpolate = interpolate >= 0 && interpolate <= 2 ? uint8_t(interpolate) : 0;
    UpdateInterpolationNode();
}

void Rigidbody::SetCenterOfMass(const Vector3f& point)
{
    // The centre is marked as manual even without an actor; in that case the point itself is
    // dropped.
    m_CenterOfMassAutomatic = false;
    if (m_Actor == nullptr)
        return;
    m_Actor->SetCMassLocalPose(PhysicsWorld::Pose(ToWorld(point), m_Actor->GetCMassLocalPose().q));
    // Because the centre is now manual, UpdateMassProperties passes it to the kit instead of
    // recomputing it.
    UpdateMassProperties();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? ToEngine(m_Actor->GetCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    // Inertia becomes manual before the check, so a rejected tensor still turns off automatic
    // inertia. Each component must be larger than 1.1920929e-7, and NaN fails the test.
    m_InertiaAutomatic = false;
    const float kEpsilon = 1.1920929e-7f;
    if (!(tensor.x > kEpsilon && tensor.y > kEpsilon && tensor.z > kEpsilon))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->SetMassSpaceInertiaTensor(ToWorld(tensor));
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_InertiaAutomatic = false;
    if (m_Actor != nullptr)
        m_Actor->SetCMassLocalPose(PhysicsWorld::Pose(m_Actor->GetCMassLocalPose().p, ToWorld(rotation)));
}

void Rigidbody::SetMaxAngularVelocity(float speed)
{
    if (m_Actor != nullptr)
        m_Actor->SetMaxAngularVelocity(speed);
}

void Rigidbody::WakeUp()
{
    // Only a dynamic actor that is in a scene and asleep is woken.
    if (m_Actor != nullptr && !m_Actor->IsKinematic() && m_Actor->GetScene() != nullptr && m_Actor->IsSleeping())
        m_Actor->WakeUp();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr && m_Actor->GetScene() != nullptr)
        m_Actor->PutToSleep();
}

// --- Motion ------------------------------------------------------------------

namespace
{
bool IsUnitQuaternion(const Quaternionf& q)
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    // The quaternion must be finite with a length within 0.01 of 1. (0, 0, 0, 1.005) passes and
    // (0, 0, 0, 1.02) fails.
    return finite && std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// The engine's modes as the kit takes them for forces (with the mass
// conversion) and for torques.
PhysicsWorld::ForceMode ForceModeOf(int32_t mode, float mass, Vector3f& vector)
{
    // Modes 2 and 5 scale the vector by the mass before handing it to the kit. Mode 5 with (0,
    // -9.8, 0) and mass 2 sends a force of (0, -19.6, 0). Unknown modes send an unscaled force.
    switch (mode)
    {
    case 1:
        return PhysicsWorld::kForceModeImpulse;
    case 2:
        vector = vector * mass;
        return PhysicsWorld::kForceModeImpulse;
    case 5:
        vector = vector * mass;
        return PhysicsWorld::kForceModeForce;
    default:
        return PhysicsWorld::kForceModeForce;
    }
}

PhysicsWorld::ForceMode TorqueModeOf(int32_t mode)
{
    // Torques are never scaled by mass here; each engine mode maps straight to a kit mode, and
    // unknown modes become force.
    switch (mode)
    {
    case 1:
        return PhysicsWorld::kForceModeImpulse;
    case 2:
        return PhysicsWorld::kForceModeVelocityChange;
    case 5:
        return PhysicsWorld::kForceModeAcceleration;
    default:
        return PhysicsWorld::kForceModeForce;
    }
}
}

bool Rigidbody::AcceptsForce(const Vector3f& vector) const
{
    // Forces reach only a dynamic actor in the scene, and a zero vector is dropped before any call
    // into the kit.
    if (m_Actor == nullptr || !m_InScene || m_Actor->IsKinematic())
        return false;
    return !(vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!AcceptsForce(force))
        return;
    Vector3f vector = force;
    const PhysicsWorld::ForceMode kitMode = ForceModeOf(mode, m_Mass, vector);
    m_Actor->AddForce(ToWorld(vector), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (!AcceptsForce(torque))
        return;
    m_Actor->AddTorque(ToWorld(torque), TorqueModeOf(mode), true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode)
{
    if (!AcceptsForce(force))
        return;
    Vector3f vector = force;
    const PhysicsWorld::ForceMode kitMode = ForceModeOf(mode, m_Mass, vector);
    PhysicsWorld::RigidBodyExt::AddForceAtPos(*m_Actor, ToWorld(vector), ToWorld(position), kitMode, true);
}

// m_Actor must exist, because it is dereferenced. A body without shapes reports its world centre
// of mass. Otherwise the actor pose is combined with each shape's local pose, that shape's world
// bounds are taken, and the bound whose ClosestPointToAABB distance is smallest supplies the
// point.
Vector3f Rigidbody::ClosestPoint(const Vector3f& point, float& squaredDistance) const
{
    std::vector<PhysicsWorld::Shape*> shapes(m_Actor->GetNbShapes());
    m_Actor->GetShapes(shapes.data(), uint32_t(shapes.size()));
    if (shapes.empty())
    {
        const Vector3f centre = GetWorldCenterOfMass();
        const Vector3f d = centre - point;
        squaredDistance = d.x * d.x + d.y * d.y + d.z * d.z;
        return centre;
    }
    const btTransform actorPose = PhysicsWorld::ToBullet(m_Actor->GetGlobalPose());
    Vector3f best;
    squaredDistance = INFINITY;
    for (const PhysicsWorld::Shape* shape : shapes)
    {
        const btTransform pose = actorPose * PhysicsWorld::ToBullet(shape->GetLocalPose());
        const PhysicsWorld::Bounds3 box = PhysicsWorld::GeometryQuery::GetWorldBounds(shape->GetGeometry().Get(), PhysicsWorld::FromBullet(pose), 1.0f);
        const Vector3f minimum(box.minimum.x, box.minimum.y, box.minimum.z);
        const Vector3f maximum(box.maximum.x, box.maximum.y, box.maximum.z);
        Vector3f closest;
        float distance = 0.0f;
        ClosestPointToAABB(point, AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f), closest, distance);
        if (distance < squaredDistance)
        {
            squaredDistance = distance;
            best = closest;
        }
    }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& centre, float radius, float upwardsModifier, int32_t mode)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    const Vector3f lifted(centre.x, centre.y - upwardsModifier, centre.z);
    float squaredDistance = 0.0f;
    Vector3f closest = ClosestPoint(centre, squaredDistance);
    // With an upwards modifier, the force is applied at the point closest to the lowered centre,
    // while the falloff still uses the distance from the real centre.
    if (upwardsModifier != 0.0f)
    {
        float ignored = 0.0f;
        closest = ClosestPoint(lifted, ignored);
    }
    float falloff = 1.0f;
    // Falloff is linear: radius 10 at distance 4 gives t 0.4 and falloff 0.6, and any distance at
    // or beyond the radius gives 0. A radius of 1e-5 or less gives full force.
    if (radius > 0.00001f)
    {
        const float t = std::sqrt(squaredDistance) / radius;
        falloff = t < 0.0f ? 1.0f : 1.0f - std::min(t, 1.0f);
    }
    Vector3f direction = closest - lifted;
    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // If the contact point sits on the lowered centre, the direction points to the world centre of
    // mass. If that is degenerate too, it points straight up.
    if (length <= 0.00001f)
    {
        direction = GetWorldCenterOfMass() - lifted;
        length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        if (length <= 0.00001f)
        {
            direction = Vector3f(0.0f, 1.0f, 0.0f);
            length = 1.0f;
        }
    }
    direction = direction * (1.0f / length);
    // For example, centre (0, 0, 0) with upwardsModifier 1 pushes from (0, -1, 0), which tilts the
    // push upward.
    AddForceAtPosition(direction * (force * falloff), closest, mode);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& point) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToEngine(PhysicsWorld::RigidBodyExt::GetVelocityAtPos(*m_Actor, ToWorld(point)));
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The local centre of mass is carried through the actor's world pose.
    const btVector3 centre = PhysicsWorld::ToBullet(m_Actor->GetGlobalPose()) * PhysicsWorld::ToBullet(m_Actor->GetCMassLocalPose().p);
    return ToEngine(PhysicsWorld::FromBullet(centre));
}

Vector3f Rigidbody::GetPosition() const
{
    // The manager is asked to sync transforms before the actor's pose is read; GetRotation does
    // the same.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransformsIfAutomatic();
    return m_Actor != nullptr ? ToEngine(m_Actor->GetGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransformsIfAutomatic();
    if (m_Actor == nullptr)
        return Quaternionf();
    const PhysicsWorld::Quat q = m_Actor->GetGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Requires m_Actor. A kinematic body also gets the pose as its target when in the scene, and loses
// the transform-driven mark. An interpolating dynamic body flags its node as moved. The global
// pose is set in every case.
void Rigidbody::Repose(const PhysicsWorld::Pose& pose)
{
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_TransformDrivenKinematic = false;
    }
    else if (m_InterpolationNode != nullptr)
    {
        m_InterpolationNode->moved = true;
    }
    m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PhysicsWorld::Pose pose = m_Actor->GetGlobalPose();
    pose.p = ToWorld(position);
    Repose(pose);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    // The rotation is validated before the actor check, so a bad quaternion is reported even
    // without an actor.
    if (!IsUnitQuaternion(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    PhysicsWorld::Pose pose = m_Actor->GetGlobalPose();
    pose.q = ToWorld(rotation);
    Repose(pose);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PhysicsWorld::Pose pose = m_Actor->GetGlobalPose();
    pose.p = ToWorld(position);
    // A kinematic body only gets a target, so it moves there through the simulation. A dynamic
    // body is set in place, but unlike SetPosition its interpolation node is not flagged.
    // MoveRotation follows the same pattern.
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_TransformDrivenKinematic = false;
        return;
    }
    m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitQuaternion(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    PhysicsWorld::Pose pose = m_Actor->GetGlobalPose();
    pose.q = ToWorld(rotation);
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_TransformDrivenKinematic = false;
        return;
    }
    m_Actor->SetGlobalPose(pose, true);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? ToEngine(m_Actor->GetLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    // Frozen position axes are zeroed first, so with the x position freeze, (3, 4, 5) becomes (0,
    // 4, 5).
    m_Actor->SetLinearVelocity(ToWorld(WithoutFrozenAxes(velocity, m_Constraints, kFreezePositionX)), m_Actor->GetScene() != nullptr);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? ToEngine(m_Actor->GetAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    // Here the rotation freeze bits pick which angular components are zeroed.
    m_Actor->SetAngularVelocity(ToWorld(WithoutFrozenAxes(velocity, m_Constraints, kFreezeRotationX)), m_Actor->GetScene() != nullptr);
}

void Rigidbody::TransformChanged(bool teleport)
{
    if (m_Actor == nullptr)
        return;
    const Transform& transform = GetBodyTransform();
    const PhysicsWorld::Pose pose(ToWorld(transform.GetPosition()), ToWorld(transform.GetRotation()));
    // A kinematic body compares the Transform pose with its current target, or with the global
    // pose when it has no target. It sets a new target only when the two differ and it is in the
    // scene, and it is marked as transform-driven either way.
    if (m_IsKinematic)
    {
        PhysicsWorld::Pose reference;
        if (!m_Actor->GetKinematicTarget(reference))
            reference = m_Actor->GetGlobalPose();
        if (!SamePose(pose, reference) && m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_TransformDrivenKinematic = true;
    }
    else if (m_InterpolationNode != nullptr)
    {
        m_InterpolationNode->moved = true;
    }
    // Teleport writes the pose only when it differs from the actor's current pose.
    if (teleport && !SamePose(pose, m_Actor->GetGlobalPose()))
        m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr)
        return;
    const PhysicsWorld::Pose massFrame = m_Actor->GetCMassLocalPose();
    const Transform& transform = GetBodyTransform();
    const btTransform fromTransform(PhysicsWorld::ToBullet(ToWorld(transform.GetRotation())), PhysicsWorld::ToBullet(ToWorld(transform.GetPosition())));
    const btTransform global = PhysicsWorld::ToBullet(m_Actor->GetGlobalPose());
    // For each frozen position axis, that world component of the centre of mass comes from the
    // Transform's pose instead of the actor's, and the matching linear velocity is zeroed.
    const btVector3 frozenCentre = fromTransform * PhysicsWorld::ToBullet(massFrame.p);
    btVector3 centre = global * PhysicsWorld::ToBullet(massFrame.p);
    btVector3 v = PhysicsWorld::ToBullet(m_Actor->GetLinearVelocity());
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
        {
            centre[axis] = frozenCentre[axis];
            v[axis] = 0.0f;
        }
    }
    if (!m_IsKinematic)
        m_Actor->SetLinearVelocity(PhysicsWorld::FromBullet(v), false);
    if ((m_Constraints & kFreezeRotation) != 0)
    {
        const btMatrix3x3 frame(global.getRotation() * PhysicsWorld::ToBullet(massFrame.q));
        // The angular velocity is moved into the mass frame. Each frozen axis that still has
        // positive inertia gets that inertia component and that spin set to 0. Axes already at
        // zero are skipped, so repeated calls leave the velocity alone.
        btVector3 w = frame.transpose() * PhysicsWorld::ToBullet(m_Actor->GetAngularVelocity());
        PhysicsWorld::Vec3 inertia = m_Actor->GetMassSpaceInertiaTensor();
        float* components[3] = {&inertia.x, &inertia.y, &inertia.z};
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((m_Constraints & (kFreezeRotationX << axis)) != 0 && *components[axis] > 0.0f)
            {
                *components[axis] = 0.0f;
                w[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->SetMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->SetAngularVelocity(PhysicsWorld::FromBullet(frame * w), true);
        }
    }
    // The actor's origin is placed so that the centre of mass lands on the adjusted point with the
    // rotation unchanged. A local centre (0, 1, 0), identity rotation and centre (2, 3, 4) give
    // the origin (2, 2, 4).
    const btVector3 origin = centre - btMatrix3x3(global.getRotation()) * PhysicsWorld::ToBullet(massFrame.p);
    m_Actor->SetGlobalPose(PhysicsWorld::Pose(PhysicsWorld::FromBullet(origin), PhysicsWorld::FromBullet(global.getRotation())), false);
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Mass);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_UseGravity);
    TRANSFER(m_IsKinematic);
    TRANSFER(m_Interpolate);
    transfer.Align();
    bool readOld = false;
    // Only safe type-tree reads of version 1 or older read the single m_FreezeRotation bool. It
    // turns into all rotation freeze bits or none, with no position freezes.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
            readOld = true;
        }
    }
    if (!readOld)
        TRANSFER(m_Constraints);
    TRANSFER(m_CollisionDetection);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)
