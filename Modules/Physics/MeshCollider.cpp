/*
 * Builds and maintains a collider's physics shape from a mesh asset. Create destroys any old shape
 * and asks AcquireCollisionMesh for a kit mesh: either the mesh's shared cooked one, scaled by the
 * world scale's diagonal, or a private cook with the scale baked in. It hands that mesh to
 * CreateShapeWithMesh, which may refuse a non-convex shape and queue a message instead. A private
 * kit mesh belongs to the collider and is released when its shape is destroyed, replaced or never
 * built; GetOwnedKitMesh finds it through the shape's geometry. m_NeedsRecook, raised by the
 * mesh-modified callback, lets SetSharedMesh rebuild for an unchanged mesh.
 */
#include "Modules/Physics/MeshCollider.h"

#include <cmath>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

using namespace PhysicsWorld;

namespace
{
const float kMinimumSkinWidth = 1e-20f;
const float kMaximumSkinWidth = 3.4028233e38f;
// This is the largest off-diagonal magnitude of the world rotation-and-scale matrix that
// NeedsBakedScale still accepts as a per-axis scale.
const float kSkewTolerance = 0.01f;

const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* const kNonKinematicBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Mirux 5.\nIf you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* const kNonConvexTrigger =
    "Non-convex MeshCollider cannot be used as a trigger in Mirux 5.\nIf you want to use this mesh as a trigger you have to make the MeshCollider convex.";

// The slot is null until SetMeshFilterMeshQuery fills it; while it is null, Reset leaves the mesh
// unassigned.
MeshCollider::MeshFilterMeshQuery s_MeshFilterMeshQuery = nullptr;

float ClampSkinWidth(float width)
{
    if (std::isnan(width))
        return kMaximumSkinWidth;
    return width < kMinimumSkinWidth ? kMinimumSkinWidth : (width > kMaximumSkinWidth ? kMaximumSkinWidth : width);
}

// Registered for the mesh-deleted message, so the collider drops its shape and releases any
// private kit mesh.
void HandleMeshDeleted(Mirux::Component& receiver, int32_t, MessageData&)
{
    static_cast<MeshCollider&>(receiver).DestroyShape();
}

// This runs at type registration; with no message handler present, no callbacks are registered
// here.
void InitializeMeshColliderClass()
{
    if (MessageHandler* handler = MessageHandler::GetPtr())
        MeshCollider::RegisterMessageCallbacks(*handler);
}

bool IsBodyKinematic(PhysicsBody& body)
{
    // The stored flag: a body switching its state asks before the kit switches.
    if (Rigidbody* rigidbody = dynamic_cast<Rigidbody*>(&body))
        return rigidbody->IsKinematic();
    // Other body types fall back to their actor's flag; a body without an actor counts as not
    // kinematic.
    return body.GetActor() != nullptr && body.GetActor()->IsKinematic();
}
}

Type MeshCollider::s_TypeRecord;

void MeshCollider::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<MeshCollider>("MeshCollider", "", kClassID, kTypeIsSealed, &InitializeMeshColliderClass));
}

// Each message is registered only when its index is valid. The modified callback only raises
// m_NeedsRecook; the rebuild waits for the next SetSharedMesh.
void MeshCollider::RegisterMessageCallbacks(MessageHandler& handler)
{
    if (kDidDeleteMesh.GetIndex() >= 0)
        handler.RegisterMessageCallback(TypeOf<MeshCollider>(), kDidDeleteMesh, &HandleMeshDeleted, nullptr);
    if (kDidModifyMesh.GetIndex() >= 0)
        handler.RegisterMessageCallback(TypeOf<MeshCollider>(), kDidModifyMesh, [](Mirux::Component& receiver, int32_t, MessageData&) {
            static_cast<MeshCollider&>(receiver).m_NeedsRecook = true;
        }, nullptr);
}

void MeshCollider::SetMeshFilterMeshQuery(MeshFilterMeshQuery query)
{
    s_MeshFilterMeshQuery = query;
}

// m_NeedsRecook starts true, so the first SetSharedMesh builds even when the mesh ID equals
// m_MeshInUse's initial 0.
MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Convex(false)
    , m_InflateMesh(false)
    , m_SkinWidth(0.01f)
    , m_MeshInUse(0)
    , m_LastInflatedSkinWidth(0.0f)
    , m_UsesSharedMesh(false)
    , m_NeedsRecook(true)
    , m_MeshUser(*this)
    , m_LinkedBody(nullptr)
{
}

MeshCollider::~MeshCollider()
{
    // Unlinking keeps the body from holding a pointer to this destroyed collider.
    UnlinkFromRigidbody();
    UnqueueAllMessages();
}

void MeshCollider::MainThreadCleanup()
{
    // Leaves the mesh's user list first, so mesh messages stop reaching this collider before the
    // base cleanup.
    m_MeshUser.RemoveFromList();
    UnlinkFromRigidbody();
    UnqueueAllMessages();
    Super::MainThreadCleanup();
}

bool MeshCollider::IsActiveAndEnabled() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled();
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Only a collider that already has a shape is brought in line with its loaded settings.
    if (m_Shape != nullptr)
    {
        // A stored convex flag that disagrees with the shape's geometry rebuilds the shape through
        // SetConvex.
        if (m_Convex != (m_Shape->GetGeometryType() == kGeometryConvexMesh))
            SetConvex(m_Convex);
        // Checked again because that rebuild may end with no shape.
        if (m_Shape != nullptr)
        {
            // Both calls rebuild only when needed: the mesh when it differs from m_MeshInUse or a
            // recook is pending, and the skin width when an inflated convex cook used a different
            // width.
            SetSharedMesh(m_Mesh);
            SetSkinWidth(m_SkinWidth);
        }
    }
    Super::AwakeFromLoad(mode);
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded skin widths go through the same clamp as SetSkinWidth.
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

void MeshCollider::Reset()
{
    Super::Reset();
    // With no mesh assigned, takes the mesh filter's mesh through the query slot and builds at
    // once if the game object is active.
    if (GetGameObjectPtr() != nullptr && m_Mesh.GetInstanceID() == 0 && s_MeshFilterMeshQuery != nullptr)
    {
        const int32_t filterMesh = s_MeshFilterMeshQuery(GetGameObject());
        if (filterMesh != m_Mesh.GetInstanceID())
        {
            m_Mesh.SetInstanceID(filterMesh);
            if (GetGameObject().IsActive())
                Create(nullptr);
        }
    }
    // The settings return to their defaults after that build, and m_NeedsRecook makes the next
    // SetSharedMesh rebuild even for the same mesh.
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    m_NeedsRecook = true;
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    // A non-convex collider refuses to become a trigger and keeps its current flag.
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    // The reverse case: a trigger cannot stop being convex, so m_Convex is left unchanged.
    if (!convex && m_IsTrigger)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = convex;
    // Rebuilds whenever the game object is active, whereas SetInflateMesh and SetSharedMesh also
    // require the component to be enabled.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(MeshReference mesh)
{
    // Create records m_MeshInUse, so setting the mesh already built from does nothing unless a
    // recook is pending.
    if (mesh.GetInstanceID() == m_MeshInUse && !m_NeedsRecook)
        return;
    m_Mesh = mesh;
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = ClampSkinWidth(width);
    // Only an inflated convex cook bakes in the skin width. So it rebuilds only in that case, and
    // only when the width differs from the one last cooked. Example: 0.1 then 0.2 rebuilds; 0.2
    // again does not.
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_LastInflatedSkinWidth && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
}

bool MeshCollider::NeedsBakedScale() const
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    // Without non-uniform scale anywhere in the hierarchy, the shared mesh is kept.
    if ((transform.CalculateTransformTypeInHierarchy() & kNonUniformScaleTransform) == 0)
        return false;
    const Matrix3x3f scale = transform.GetWorldRotationAndScale();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const float value = scale.Get(row, column);
            // A negative diagonal (a mirror) or an off-diagonal beyond kSkewTolerance (a skew)
            // cannot be expressed as a per-axis mesh scale. Example: parent scale (1, 3, 2) over a
            // child turned 0.5 radians about z gives off-diagonal magnitudes near 0.48 and 1.44,
            // so the mesh is cooked privately.
            if (row == column ? value < 0.0f : std::fabs(value) > kSkewTolerance)
                return true;
        }
    }
    return false;
}

void* MeshCollider::GetOwnedKitMesh() const
{
    // A shared mesh belongs to the mesh asset and is never returned, so callers release only what
    // this collider cooked.
    if (m_Shape == nullptr || m_UsesSharedMesh)
        return nullptr;
    ConvexMeshGeometry convex;
    // Tries the convex geometry first and falls back to the triangle geometry.
    if (m_Shape->GetConvexMeshGeometry(convex))
        return convex.convexMesh;
    TriangleMeshGeometry triangles;
    if (m_Shape->GetTriangleMeshGeometry(triangles))
        return triangles.triangleMesh;
    return nullptr;
}

void* MeshCollider::AcquireCollisionMesh(Vec3& scale, bool& usesShared)
{
    CollisionMeshSource* mesh = CollisionMeshSource::FromInstanceID(m_Mesh.GetInstanceID());
    // A missing mesh, or one with no vertices or primitives, gives null with no message.
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    const uint32_t transformType = transform.CalculateTransformTypeInHierarchy();
    const Matrix3x3f worldScale = transform.GetWorldRotationAndScale();
    // Recorded before cooking, so SetSkinWidth can tell whether the inflated cook is current.
    if (m_InflateMesh)
        m_LastInflatedSkinWidth = m_SkinWidth;
    // Read from the current shape before anything changes; in Create the shape is already gone and
    // this is null.
    void* previous = GetOwnedKitMesh();

    void* kitMesh = nullptr;
    // A private cook is needed for inflation, for a scale the shared mesh cannot express, or for
    // shared data made stale by a mesh change.
    if (m_InflateMesh || NeedsBakedScale() || mesh->AreSharedCookedMeshesStale())
    {
        if (!mesh->GetIsReadable())
        {
            ErrorStringObject("This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.", GetInstanceID());
            return nullptr;
        }
        // The world rotation and scale are baked into the cooked vertices, so the shape gets scale
        // 1.
        kitMesh = CookAndCreateMesh(*mesh, m_Convex, m_InflateMesh, Matrix4x4f(worldScale), transformType, m_SkinWidth);
        usesShared = false;
        scale = Vec3(1.0f, 1.0f, 1.0f);
    }
    else
    {
        // Only the diagonal of the world rotation-and-scale matrix becomes the mesh scale.
        scale = Vec3(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2));
        kitMesh = m_Convex ? static_cast<void*>(mesh->GetSharedConvexMesh()) : static_cast<void*>(mesh->GetSharedTriangleMesh());
        usesShared = true;
    }

    // The old private mesh is released only after a new one exists, so a failed acquire leaves the
    // shape's geometry valid. The shape's current geometry type picks the release call.
    if (previous != nullptr && kitMesh != nullptr)
    {
        if (m_Shape->GetGeometryType() == kGeometryConvexMesh)
            static_cast<ConvexMesh*>(previous)->Release();
        else
            static_cast<TriangleMesh*>(previous)->Release();
    }
    return kitMesh;
}

void MeshCollider::Create(PhysicsBody* ignoreRigidbody)
{
    // Destroying the shape first releases the old private mesh, unlinks the body and drops queued
    // messages.
    if (m_Shape != nullptr)
        DestroyShape();
    // Recorded before the acquire, so even a mesh that yields no shape counts as in use.
    // m_NeedsRecook then stays as it was, because the early return skips the reset below.
    m_MeshInUse = m_Mesh.GetInstanceID();
    Vec3 scale;
    bool usesShared = false;
    void* kitMesh = AcquireCollisionMesh(scale, usesShared);
    if (kitMesh == nullptr)
        return;
    m_UsesSharedMesh = usesShared;
    // Joining the mesh's user list lets the mesh-deleted and mesh-modified messages reach this
    // collider.
    if (CollisionMeshSource* mesh = CollisionMeshSource::FromInstanceID(m_Mesh.GetInstanceID()))
        mesh->GetUsers().PushFront(m_MeshUser);
    CreateShapeWithMesh(kitMesh, ignoreRigidbody, scale);
    // A private mesh that found no shape has nobody to release it later.
    if (m_Shape == nullptr && !usesShared)
    {
        if (m_Convex)
            static_cast<ConvexMesh*>(kitMesh)->Release();
        else
            static_cast<TriangleMesh*>(kitMesh)->Release();
    }
    m_NeedsRecook = false;
}

void MeshCollider::CreateShapeWithMesh(void* kitMesh, PhysicsBody* ignoreRigidbody, const Vec3& scale)
{
    // A refusal queued by an earlier build is dropped, so only the current outcome is reported.
    UnqueueMessage(kShapeMessage);
    if (m_Convex)
    {
        CreateActor(ConvexMeshGeometry(static_cast<ConvexMesh*>(kitMesh), MeshScale(scale)), ignoreRigidbody);
        return;
    }
    // The link is made even when the shape is refused, so the body can build the shape again when
    // its kinematic state changes.
    PhysicsBody* body = FindAttachedRigidbody(ignoreRigidbody);
    if (body != nullptr)
        LinkToRigidbody(dynamic_cast<Rigidbody*>(body));
    const char* refusal = nullptr;
    // A non-kinematic body is checked before the trigger flag, so a collider refused for both
    // reasons reports the body.
    if (body != nullptr && !IsBodyKinematic(*body))
        refusal = kNonKinematicBody;
    else if (m_IsTrigger)
        refusal = kNonConvexTrigger;
    if (refusal != nullptr)
    {
        // The message is queued rather than logged; with no shape made, Create then releases a
        // private kit mesh.
        QueueMessage(refusal, 0, kShapeMessage);
        return;
    }
    CreateActor(TriangleMeshGeometry(static_cast<TriangleMesh*>(kitMesh), MeshScale(scale), 0), ignoreRigidbody);
}

void MeshCollider::LinkToRigidbody(Rigidbody* body)
{
    // Relinking to the same body does nothing. Switching bodies leaves the old body's list first,
    // and a null body only unlinks.
    if (body == m_LinkedBody)
        return;
    UnlinkFromRigidbody();
    if (body == nullptr)
        return;
    body->AddNonConvexMeshCollider(*this);
    m_LinkedBody = body;
}

void MeshCollider::UnlinkFromRigidbody()
{
    if (m_LinkedBody != nullptr)
        m_LinkedBody->RemoveNonConvexMeshCollider(*this);
    m_LinkedBody = nullptr;
}

void MeshCollider::DestroyShape()
{
    m_MeshUser.RemoveFromList();
    UnlinkFromRigidbody();
    UnqueueAllMessages();
    // Order matters: the owned mesh and its geometry type are read while the shape still exists.
    // They are released only after the base class has destroyed the shape that referenced them.
    void* owned = GetOwnedKitMesh();
    const GeometryType type = m_Shape != nullptr ? m_Shape->GetGeometryType() : kGeometryInvalid;
    Super::DestroyShape();
    if (owned != nullptr)
    {
        if (type == kGeometryConvexMesh)
            static_cast<ConvexMesh*>(owned)->Release();
        else
            static_cast<TriangleMesh*>(owned)->Release();
    }
    // Any pending recook is cleared, so a later SetSharedMesh with the same mesh ID does nothing.
    m_NeedsRecook = false;
}

void MeshCollider::ScaleChanged()
{
    // Without a shape there is nothing to rescale; TransformChanged handles building one.
    if (m_Shape == nullptr)
        return;
    Vec3 scale;
    bool usesShared = false;
    void* kitMesh = AcquireCollisionMesh(scale, usesShared);
    // On failure the old mesh was not released, so the shape keeps its previous geometry and
    // scale.
    if (kitMesh == nullptr)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", GetInstanceID());
        return;
    }
    m_UsesSharedMesh = usesShared;
    if (m_Convex)
    {
        ConvexMeshGeometry geometry;
        // Starts from the current geometry, so only the mesh and scale change.
        m_Shape->GetConvexMeshGeometry(geometry);
        geometry.convexMesh = static_cast<ConvexMesh*>(kitMesh);
        geometry.scale = MeshScale(scale);
        m_Shape->SetGeometry(geometry);
    }
    else
    {
        TriangleMeshGeometry geometry;
        m_Shape->GetTriangleMeshGeometry(geometry);
        geometry.triangleMesh = static_cast<TriangleMesh*>(kitMesh);
        geometry.scale = MeshScale(scale);
        m_Shape->SetGeometry(geometry);
    }
    // The attached body's mass is updated for the rescaled shape.
    UpdateBodyMass();
}

void MeshCollider::TransformChanged(bool forceMass)
{
    // An existing shape follows the transform through the base class; a collider without one tries
    // to build it here.
    if (m_Shape != nullptr)
    {
        Super::TransformChanged(forceMass);
        return;
    }
    if (IsActiveAndEnabled())
        Create(nullptr);
}

core::string MeshCollider::FormatMeshDetails() const
{
    // Gives an empty string without a mesh; otherwise it gives the asset path text followed by the
    // quoted mesh name, for deferred messages.
    CollisionMeshSource* mesh = CollisionMeshSource::FromInstanceID(m_Mesh.GetInstanceID());
    if (mesh == nullptr)
        return core::string();
    core::string text = FormatMeshAssetPath(mesh);
    text += " Mesh name \"";
    text += mesh->GetMeshName();
    text += "\"";
    return text;
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field order and the Align after the two bools fix the stored layout. The serialization
    // test expects these four fields last, in this order.
    transfer.SetVersion(2);
    TRANSFER(m_Convex);
    TRANSFER(m_InflateMesh);
    transfer.Align();
    TRANSFER(m_SkinWidth);
    TRANSFER(m_Mesh);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)
