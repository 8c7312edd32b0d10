/*
 * Ties a rigidbody to a connected one, or to the world, through a kit joint that derived classes
 * make with EnsureKitJoint. Each setter stores the engine value and pushes it only while the kit
 * joint exists and is unbroken; ConfigureKitJoint pushes every stored value, rebinds the actors
 * when they changed or were lost, and computes the local frames from the world anchor and axes. A
 * file-level list holds the joints that own kit joints so they can be reattached or destroyed
 * together.
 */
#include "Modules/Physics/Joint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "Modules/Physics/ColliderRendererQueries.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const float kLargestFloat = FLT_MAX;

// The joints that hold a kit joint.
std::vector<Mirux::Joint*>& JointsWithKitJoints()
{
    // Entries are added by AdoptKitJoint and removed by DestroyKitJoint before release, so each
    // entry holds a live kit joint.
    static std::vector<Mirux::Joint*> joints;
    return joints;
}
// Minimum response threshold while preprocessing is off; with it on the threshold is 0.
const float kThresholdWithoutPreprocessing = 1e-8f;

// The kit takes the largest float where the engine says unbreakable.
float KitThreshold(float value)
{
    return value == INFINITY ? kLargestFloat : value;
}

// NaN becomes the lower bound too.
float ClampScale(float value)
{
    // A -3 or NaN gives 0, an infinite scale gives the largest float, and any finite non-negative
    // value passes unchanged.
    return value >= 0.0f ? std::min(value, kLargestFloat) : 0.0f;
}

PhysicsWorld::Quat FrameRotation(const Vector3f& axis, const Vector3f& normal)
{
    // The columns are the axis, the normal and their cross product, so the rotation turns the
    // kit's x onto the axis and y onto the normal; the quaternion is normalised before it is
    // handed over.
    Matrix3x3f basis;
    basis.SetColumns(axis, normal, Cross(axis, normal));
    const Quaternionf q = NormalizeSafe(MatrixToQuaternion(basis));
    return PhysicsWorld::Quat(q.x, q.y, q.z, q.w);
}

PhysicsWorld::Vec3 ToWorld(const Vector3f& v)
{
    return PhysicsWorld::Vec3(v.x, v.y, v.z);
}
}

namespace Mirux
{
Type Joint::s_TypeRecord;

void Joint::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Joint>("Joint", "Mirux", kClassID, kTypeIsAbstract));
}

// Defaults: infinite break force and torque, meaning unbreakable, x as the axis, and a frame setup
// pending for the first configuration.
Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_KitJoint(nullptr)
    , m_AutoConfigureConnectedAnchor(true)
    , m_Anchor(0.0f, 0.0f, 0.0f)
    , m_ConnectedAnchor(0.0f, 0.0f, 0.0f)
    , m_Axis(1.0f, 0.0f, 0.0f)
    , m_NeedsFrameSetup(true)
    , m_BreakForce(INFINITY)
    , m_BreakTorque(INFINITY)
    , m_EnableCollision(false)
    , m_EnablePreprocessing(true)
    , m_MassScale(1.0f)
    , m_ConnectedMassScale(1.0f)
{
}

Joint::~Joint()
{
}

// --- Bodies ------------------------------------------------------------------

Rigidbody* Joint::GetOwnBody() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr;
}

Rigidbody* Joint::GetActiveConnectedBody() const
{
    Rigidbody* body = m_ConnectedBody.Dereference();
    // A body counts as connected only while it exists, sits on an active game object and is not
    // the joint's own body; otherwise the joint ties to the world.
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObject().IsActive() || body == GetOwnBody())
        return nullptr;
    return body;
}

PhysicsWorld::RigidDynamic* Joint::OwnActorForCreation()
{
    Rigidbody* body = GetOwnBody();
    if (body == nullptr)
    {
        // A stored joint may have lost its body; nothing to tie until one comes.
        ErrorStringObject("A joint requires a Rigidbody on its game object.", GetInstanceID());
        return nullptr;
    }
    return body->CreateActorIfNeeded();
}

PhysicsWorld::RigidDynamic* Joint::ConnectedActorForCreation() const
{
    Rigidbody* body = GetActiveConnectedBody();
    return body != nullptr ? body->GetActor() : nullptr;
}

bool Joint::HasUnbrokenKitJoint() const
{
    return m_KitJoint != nullptr && (m_KitJoint->GetConstraintFlags() & PhysicsWorld::kConstraintBroken) == 0;
}

float Joint::GetKitJointForce() const
{
    if (m_KitJoint == nullptr)
        return 0.0f;
    PhysicsWorld::Vec3 linear, angular;
    m_KitJoint->GetConstraint()->GetForce(linear, angular);
    // Only the linear part counts: the result is the length of the linear force, and 0 when no kit
    // joint exists.
    return std::sqrt(linear.x * linear.x + linear.y * linear.y + linear.z * linear.z);
}

// --- Object and component hooks ------------------------------------------------

void Joint::Reset()
{
    Super::Reset();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    AABB bounds;
    // The anchor moves to the top centre of the renderer bounds: centre y 0.5 with extent y 1
    // gives (0, 1.5, 0). Bounds with no extent keep the origin.
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
    {
        const Vector3f& extent = bounds.GetExtent();
        if (extent.x != 0.0f || extent.y != 0.0f || extent.z != 0.0f)
            m_Anchor = Vector3f(0.0f, bounds.GetCenter().y + extent.y, 0.0f);
    }
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
    // A component added to an active game object is awake before it is
    // reset: the new anchors reach a kit joint that exists at the next
    // configuration.
    m_NeedsFrameSetup = true;
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = GetOwnBody();
    // Compared by instance id, so a connection to the own body is dropped even when serialised
    // data holds it.
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
    m_MassScale = ClampScale(m_MassScale);
    m_ConnectedMassScale = ClampScale(m_ConnectedMassScale);
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading brings the kit joint in line with activity: created on an active object, destroyed
    // otherwise.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
    else
        DestroyKitJoint();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    DestroyKitJoint();
}

void Joint::MainThreadCleanup()
{
    DestroyKitJoint();
    Super::MainThreadCleanup();
}

// --- Setters -------------------------------------------------------------------

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    // Only the orientation part of each frame is rewritten; the anchors keep their positions.
    UpdateFrames(kFrameOrientation);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kFramePositions);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    UpdateFrames(kFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool on)
{
    m_AutoConfigureConnectedAnchor = on;
    UpdateFrames(kFrameOrientation | kFramePositions);
}

void Joint::SetEnableCollision(bool on)
{
    m_EnableCollision = on;
    // Always stored; pushed only to an unbroken kit joint, and ConfigureKitJoint pushes it later
    // otherwise.
    if (HasUnbrokenKitJoint())
        m_KitJoint->SetConstraintFlag(PhysicsWorld::kConstraintCollisionEnabled, on);
}

void Joint::UpdateFrames(uint32_t flags)
{
    // Frames are only recomputed for an active object with an unbroken kit joint; otherwise the
    // stored values are used by the next configuration.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && HasUnbrokenKitJoint())
        SetupFrames(flags);
}

void Joint::SetConnectedBody(int32_t instanceID)
{
    if (instanceID != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = GetOwnBody();
        // Connecting to the own body is refused with an error and the old connection kept; id 0
        // clears the connection.
        if (own != nullptr && instanceID != 0 && instanceID == own->GetInstanceID())
            ErrorString("A joint can't connect the body to itself.");
        else
            m_ConnectedBody.SetInstanceID(instanceID);
    }
    // Create runs even when the id is unchanged or refused, so an active joint rebinds its actors
    // on every call.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (HasUnbrokenKitJoint())
        m_KitJoint->SetBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (HasUnbrokenKitJoint())
        m_KitJoint->SetBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool on)
{
    m_EnablePreprocessing = on;
    if (!HasUnbrokenKitJoint())
        return;
    // The kit flag disables preprocessing, so it is the inverse of the engine setting; switching
    // preprocessing off also raises the minimum response threshold from 0.
    m_KitJoint->SetConstraintFlag(PhysicsWorld::kConstraintDisablePreprocessing, !on);
    m_KitJoint->GetConstraint()->SetMinResponseThreshold(on ? 0.0f : kThresholdWithoutPreprocessing);
}

void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (!HasUnbrokenKitJoint())
        return;
    // The scale applies to both inverse mass and inverse inertia of actor 0; actor 1 takes the
    // connected scale below.
    m_KitJoint->SetInvMassScale0(scale);
    m_KitJoint->SetInvInertiaScale0(scale);
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (!HasUnbrokenKitJoint())
        return;
    m_KitJoint->SetInvMassScale1(scale);
    m_KitJoint->SetInvInertiaScale1(scale);
}

// --- Frames --------------------------------------------------------------------

void Joint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    Vector3f localAxis = m_Axis;
    // An axis with squared length below 1e-5 falls back to x.
    if (SqrMagnitude(localAxis) < 1e-5f)
        localAxis = Vector3f(1.0f, 0.0f, 0.0f);
    anchor = transform.TransformPoint(m_Anchor);
    // The normal starts as axis × anchor and is made perpendicular to the axis by OrthoNormalize;
    // both are then turned into world directions.
    Vector3f localNormal = Cross(localAxis, m_Anchor);
    OrthoNormalize(localAxis, localNormal);
    axis = transform.TransformDirection(localAxis);
    normal = transform.TransformDirection(localNormal);
}

Vector3f Joint::GetWorldConnectedAnchor()
{
    Rigidbody* connected = GetActiveConnectedBody();
    const Transform* connectedTransform = connected != nullptr ? connected->GetGameObject().QueryComponent<Transform>() : nullptr;
    // Auto configuration rewrites the stored connected anchor as the own anchor's world point in
    // the connected body's local space, or in world space without one: a world anchor at (1, 2, 0)
    // and an unrotated, unscaled connected body at (0, 2, 0) give (1, 0, 0).
    if (m_AutoConfigureConnectedAnchor)
    {
        const Vector3f point = GetGameObject().QueryComponent<Transform>()->TransformPoint(m_Anchor);
        m_ConnectedAnchor = connectedTransform != nullptr ? connectedTransform->InverseTransformPoint(point) : point;
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupFrames(uint32_t flags)
{
    if (m_KitJoint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetWorldAnchorAndAxes(anchor, axis, normal);
    const Vector3f connectedAnchor = GetWorldConnectedAnchor();
    const Transform& own = *GetGameObject().QueryComponent<Transform>();
    Rigidbody* connected = GetActiveConnectedBody();
    const Transform* other = connected != nullptr ? connected->GetGameObject().QueryComponent<Transform>() : nullptr;

    // Each frame starts from the kit's current pose, so a part missing from flags is kept as it
    // was.
    PhysicsWorld::Pose frame0 = m_KitJoint->GetLocalPose(PhysicsWorld::kJointActor0);
    if ((flags & kFramePositions) != 0)
        frame0.p = ToWorld(own.InverseTransformDirection(anchor - own.GetPosition()));
    if ((flags & kFrameOrientation) != 0)
        frame0.q = FrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(normal));
    m_KitJoint->SetLocalPose(PhysicsWorld::kJointActor0, frame0);

    PhysicsWorld::Pose frame1 = m_KitJoint->GetLocalPose(PhysicsWorld::kJointActor1);
    if (other != nullptr)
    {
        if ((flags & kFramePositions) != 0)
            frame1.p = ToWorld(other->InverseTransformDirection(connectedAnchor - other->GetPosition()));
        if ((flags & kFrameOrientation) != 0)
            frame1.q = FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(normal));
    }
    else
    {
        // Without a connected body frame 1 is in world space: the world anchor and axes are used
        // directly.
        if ((flags & kFramePositions) != 0)
            frame1.p = ToWorld(connectedAnchor);
        if ((flags & kFrameOrientation) != 0)
            frame1.q = FrameRotation(axis, normal);
    }
    m_KitJoint->SetLocalPose(PhysicsWorld::kJointActor1, frame1);
}

// --- Kit joint -----------------------------------------------------------------

void Joint::ConfigureKitJoint()
{
    if (!HasUnbrokenKitJoint())
        return;
    // Every stored setting is pushed again; the setters are reused, and each checks for an
    // unbroken kit joint itself.
    m_KitJoint->SetBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
    m_KitJoint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    m_KitJoint->SetConstraintFlag(PhysicsWorld::kConstraintCollisionEnabled, m_EnableCollision);
    m_KitJoint->SetConstraintFlag(PhysicsWorld::kConstraintVisualization, true);

    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
        return;
    // The own actor is created if needed and its pose synced from the transform before actors are
    // compared, so frames are computed against the current poses.
    PhysicsWorld::RigidDynamic* ownActor = own->CreateActorIfNeeded();
    own->SyncPoseFromTransform();
    PhysicsWorld::RigidActor* actor0 = nullptr;
    PhysicsWorld::RigidActor* actor1 = nullptr;
    m_KitJoint->GetActors(actor0, actor1);
    bool changed = false;
    if (actor0 != ownActor)
    {
        actor0 = ownActor;
        changed = true;
    }

    PhysicsWorld::RigidActor* wanted = nullptr;
    if (Rigidbody* connected = GetActiveConnectedBody())
    {
        wanted = connected->CreateActorIfNeeded();
        connected->SyncPoseFromTransform();
    }
    // Actors are rebound and both frames recomputed when either actor differs or the kit reports a
    // lost actor; a null wanted actor ties the joint to the world.
    if (actor1 != wanted || changed || m_KitJoint->IsActorLost())
    {
        m_KitJoint->SetActors(actor0, wanted);
        SetupFrames(kFrameOrientation | kFramePositions);
    }
    // A frame setup left pending by construction, reset or destruction runs once here.
    if (m_NeedsFrameSetup)
    {
        SetupFrames(kFrameOrientation | kFramePositions);
        m_NeedsFrameSetup = false;
    }
}

void Joint::AdoptKitJoint(PhysicsWorld::Joint* kitJoint)
{
    m_KitJoint = kitJoint;
    if (kitJoint != nullptr)
        JointsWithKitJoints().push_back(this);
}

bool Joint::EnsureKitJoint(KitJointMaker create)
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.physics == nullptr)
        return false;
    // A broken kit joint is released first, so a new one is made in its place.
    if (m_KitJoint != nullptr && !HasUnbrokenKitJoint())
        DestroyKitJoint();
    if (m_KitJoint == nullptr)
    {
        PhysicsWorld::RigidDynamic* own = OwnActorForCreation();
        // Without a Rigidbody, OwnActorForCreation has logged an error and no joint is made.
        if (own == nullptr)
            return false;
        // The connected actor may be null, tying the new joint to the world; the return value
        // reports whether creation gave a joint.
        AdoptKitJoint(create(*kit.physics, own, ConnectedActorForCreation()));
    }
    return m_KitJoint != nullptr;
}

void Joint::DestroyAllKitJoints()
{
    // Each DestroyKitJoint erases its joint from the list, so taking the back one each time
    // empties it.
    while (!JointsWithKitJoints().empty())
        JointsWithKitJoints().back()->DestroyKitJoint();
}

void Joint::ReattachKitJoints()
{
    // Configuring may make actors, which never adds or removes kit joints.
    for (Joint* joint : JointsWithKitJoints())
    {
        if (!joint->HasUnbrokenKitJoint() || joint->GetGameObjectPtr() == nullptr || !joint->GetGameObject().IsActive())
            continue;
        Rigidbody* own = joint->GetOwnBody();
        Rigidbody* connected = joint->GetActiveConnectedBody();
        PhysicsWorld::RigidActor* actor0 = nullptr;
        PhysicsWorld::RigidActor* actor1 = nullptr;
        joint->m_KitJoint->GetActors(actor0, actor1);
        const PhysicsWorld::RigidActor* wanted0 = own != nullptr ? own->GetActor() : nullptr;
        const PhysicsWorld::RigidActor* wanted1 = connected != nullptr ? connected->GetActor() : nullptr;
        // Reconfiguring happens only when the kit's actors differ from the bodies' current actors
        // or one was lost.
        if (actor0 != wanted0 || actor1 != wanted1 || joint->m_KitJoint->IsActorLost())
            joint->ConfigureKitJoint();
    }
}

void Joint::DestroyKitJoint()
{
    if (m_KitJoint == nullptr)
        return;
    std::vector<Joint*>& joints = JointsWithKitJoints();
    joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
    m_KitJoint->Release();
    m_KitJoint = nullptr;
    m_NeedsFrameSetup = true;
    // Both bodies that still have actors are woken; the stored connected body is woken even when
    // it would not count as active.
    if (Rigidbody* connected = m_ConnectedBody.Dereference())
    {
        if (connected->GetActor() != nullptr)
            connected->WakeUp();
    }
    if (Rigidbody* own = GetOwnBody())
    {
        if (own->GetActor() != nullptr)
            own->WakeUp();
    }
}
}
