/*
 * Builds and owns the Bullet collision shape behind a Shape, along with the shape's materials,
 * mesh references, filter data, offsets and flags. Geometry changes take the new mesh reference
 * before dropping the old one. RebuildBulletShape then swaps in a fresh Bullet shape, points any
 * trigger object at it, and has the actor rebuild its collision before the old shape is deleted.
 * Filter and flag changes are passed to the owning actor's scene so its pairs are filtered again.
 * A trigger shape also gets its own Bullet object, tagged so ResolveBulletObject can tell it from
 * an actor.
 */
#include "Platform/PhysicsWorld/Shape.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/RigidActor.h"
#include "Platform/PhysicsWorld/Scene.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"

namespace PhysicsWorld
{
btConvexHullShape* CreateBulletConvexHull(const ConvexMeshGeometry& geometry)
{
    const ConvexMesh& mesh = *geometry.convexMesh;
    // The hull reads the mesh's vertices as floats, with a stride of one Vec3 per point.
    btConvexHullShape* hull = new btConvexHullShape(&mesh.GetVertices()[0].x, int(mesh.GetNbVertices()), int(sizeof(Vec3)));
    hull->setLocalScaling(ToBullet(geometry.scale.scale));
    // Bullet's hull margin lies outside the points: the inflation, or a
    // sliver that keeps its distance queries robust.
    hull->setMargin(mesh.GetInflation() > 0.0f ? mesh.GetInflation() : kConvexHullMargin);
    return hull;
}

btScaledBvhTriangleMeshShape* CreateBulletScaledMesh(const TriangleMeshGeometry& geometry)
{
    // The scaled wrapper uses the mesh's own BVH shape, so the mesh must outlive it. AcquireMesh
    // holds that reference.
    return new btScaledBvhTriangleMeshShape(&geometry.triangleMesh->BulletShape(), ToBullet(geometry.scale.scale));
}

Shape::Shape(Physics& physics, const Geometry& geometry, Material& material, uint8_t flags)
    : m_Physics(physics)
    , m_Geometry(geometry)
    , m_ContactOffset(0.02f * physics.GetTolerancesScale().length)
    , m_Flags(flags)
{
    // Each stored material holds a reference, dropped in the destructor or by SetMaterials.
    material.AddReference();
    m_Materials.push_back(&material);
    AcquireMesh(m_Geometry);
    RebuildBulletShape(m_Geometry);
}

Shape::~Shape()
{
    // The trigger object is deleted before the Bullet shape it points at, and the mesh is released
    // only after the scaled shape that uses it is gone.
    DestroyTriggerObject();
    delete m_BulletShape;
    ReleaseMesh(m_Geometry);
    for (Material* material : m_Materials)
        material->RemoveReference();
}

bool Shape::RebuildBulletShape(const GeometryHolder& geometry)
{
    btCollisionShape* shape = nullptr;
    switch (geometry.GetType())
    {
    case kGeometryBox:
    {
        const Vec3& half = geometry.Box().halfExtents;
        btBoxShape* box = new btBoxShape(ToBullet(half));
        // Bullet's margin lies inside a box; keep it to the contact offset
        // and small against the box so corners stay sharp.
        const float smallest = std::min(half.x, std::min(half.y, half.z));
        // For half extents of 0.5 and an offset of 0.02, the margin is min(0.02, 0.1) = 0.02. For
        // a 0.05 half extent it drops to 0.01.
        box->setMargin(std::min(m_ContactOffset, 0.2f * smallest));
        shape = box;
        break;
    }
    case kGeometrySphere:
        shape = new btSphereShape(geometry.Sphere().radius);
        break;
    case kGeometryCapsule:
        // The capsule lies along x, and Bullet takes the full cylinder height, which is twice
        // halfHeight.
        shape = new btCapsuleShapeX(geometry.Capsule().radius, 2.0f * geometry.Capsule().halfHeight);
        break;
    case kGeometryConvexMesh:
        shape = CreateBulletConvexHull(geometry.Convex());
        break;
    case kGeometryTriangleMesh:
        shape = CreateBulletScaledMesh(geometry.Triangles());
        break;
    default:
        // For other geometry types nothing is built, the old shape stays, and the call answers
        // false.
        return false;
    }
    // The user pointer lets Bullet callbacks find this Shape from its collision shape.
    shape->setUserPointer(this);
    // The new shape is installed and the actor rebuilt before the old one is freed, so the rebuild
    // never sees a deleted shape.
    btCollisionShape* previous = m_BulletShape;
    m_BulletShape = shape;
    if (m_TriggerObject != nullptr)
        m_TriggerObject->setCollisionShape(shape);
    NotifyActor();
    delete previous;
    return true;
}

void Shape::AcquireMesh(const GeometryHolder& geometry)
{
    if (geometry.GetType() == kGeometryConvexMesh)
        geometry.Convex().convexMesh->AcquireReference();
    else if (geometry.GetType() == kGeometryTriangleMesh)
    {
        geometry.Triangles().triangleMesh->AcquireReference();
        // Every acquisition of a triangle mesh also calls PrepareEdgeInfo, before the scaled shape
        // is built on it.
        geometry.Triangles().triangleMesh->PrepareEdgeInfo();
    }
}

void Shape::ReleaseMesh(const GeometryHolder& geometry)
{
    if (geometry.GetType() == kGeometryConvexMesh)
        geometry.Convex().convexMesh->Release();
    else if (geometry.GetType() == kGeometryTriangleMesh)
        geometry.Triangles().triangleMesh->Release();
}

bool Shape::GetConvexMeshGeometry(ConvexMeshGeometry& geometry) const
{
    if (GetGeometryType() != kGeometryConvexMesh)
        return false;
    geometry = m_Geometry.Convex();
    return true;
}

bool Shape::GetTriangleMeshGeometry(TriangleMeshGeometry& geometry) const
{
    if (GetGeometryType() != kGeometryTriangleMesh)
        return false;
    geometry = m_Geometry.Triangles();
    return true;
}

bool Shape::GetBoxGeometry(BoxGeometry& geometry) const
{
    if (GetGeometryType() != kGeometryBox)
        return false;
    geometry = m_Geometry.Box();
    return true;
}

bool Shape::GetSphereGeometry(SphereGeometry& geometry) const
{
    if (GetGeometryType() != kGeometrySphere)
        return false;
    geometry = m_Geometry.Sphere();
    return true;
}

bool Shape::GetCapsuleGeometry(CapsuleGeometry& geometry) const
{
    if (GetGeometryType() != kGeometryCapsule)
        return false;
    geometry = m_Geometry.Capsule();
    return true;
}

void Shape::SetGeometry(const Geometry& geometry)
{
    const GeometryHolder holder(geometry);
    // The type cannot change, and an invalid geometry leaves the old one in place.
    if (holder.GetType() != GetGeometryType() || !holder.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setGeometry: invalid geometry");
    // Acquiring first means setting the same mesh again never drops its count to zero in between.
    AcquireMesh(holder);
    ReleaseMesh(m_Geometry);
    m_Geometry = holder;
    RebuildBulletShape(m_Geometry);
}

void Shape::SetLocalPose(const Pose& pose)
{
    if (!pose.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setLocalPose: invalid pose");
    m_LocalPose = pose;
    NotifyActor();
}

void Shape::SetSimulationFilterData(const FilterData& data)
{
    m_SimulationFilter = data;
    // Only a shape on an actor in a scene has pairs to re-filter. The scene drops pairs that were
    // already resolved.
    if (m_Actor != nullptr && m_Actor->m_Scene != nullptr)
        m_Actor->m_Scene->ResetFiltering(*m_Actor);
}

void Shape::SetMaterials(Material* const* materials, uint16_t count)
{
    if (materials == nullptr || count == 0)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setMaterials: no material");
    // All entries are checked before any reference changes, so a refused call keeps the old
    // materials.
    for (uint16_t i = 0; i < count; ++i)
    {
        if (materials[i] == nullptr)
            return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setMaterials: null material");
    }
    // Adding the new references first keeps a material that is in both lists from reaching zero.
    for (uint16_t i = 0; i < count; ++i)
        materials[i]->AddReference();
    for (Material* material : m_Materials)
        material->RemoveReference();
    m_Materials.assign(materials, materials + count);
}

uint32_t Shape::GetMaterials(Material** buffer, uint32_t size) const
{
    // At most `size` entries are copied, and the number copied is answered.
    const uint32_t count = std::min<uint32_t>(size, uint32_t(m_Materials.size()));
    std::copy(m_Materials.begin(), m_Materials.begin() + count, buffer);
    return count;
}

void Shape::SetContactOffset(float offset)
{
    // The offset must be finite, positive and above the rest offset. NaN fails because every
    // comparison with it is false.
    if (!(std::isfinite(offset) && offset > 0.0f && offset > m_RestOffset))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setContactOffset: invalid value");
    m_ContactOffset = offset;
    // A box's margin depends on the contact offset, so only boxes need a rebuild.
    if (GetGeometryType() == kGeometryBox)
        RebuildBulletShape(m_Geometry);
}

void Shape::SetRestOffset(float offset)
{
    // The rest offset may be negative but must stay below the contact offset.
    if (!(std::isfinite(offset) && offset < m_ContactOffset))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setRestOffset: invalid value");
    m_RestOffset = offset;
}

void Shape::SetFlag(ShapeFlag flag, bool value)
{
    // Setting or clearing one bit still goes through SetFlags, so its check applies.
    SetFlags(value ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag));
}

void Shape::SetFlags(uint8_t flags)
{
    // Simulation and trigger together are refused, and the old flags are kept.
    if ((flags & kShapeSimulation) != 0 && (flags & kShapeTrigger) != 0)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Shape::setFlag: a shape cannot be a simulation shape and a trigger");
    const uint8_t changed = uint8_t(m_Flags ^ flags);
    m_Flags = flags;
    // Only a change to the simulation or trigger bits makes the scene drop the shape's pairs and
    // the actor rebuild its collision objects.
    if ((changed & (kShapeSimulation | kShapeTrigger)) != 0)
    {
        if (m_Actor != nullptr && m_Actor->m_Scene != nullptr)
            m_Actor->m_Scene->ShapeRemoved(*this, true);
        NotifyActor();
    }
}

void Shape::NotifyActor()
{
    if (m_Actor != nullptr)
        m_Actor->RebuildCollision();
}

void Shape::CreateTriggerObject()
{
    // The call does nothing if a trigger object already exists.
    if (m_TriggerObject != nullptr)
        return;
    m_TriggerObject = new btCollisionObject();
    m_TriggerObject->setCollisionShape(m_BulletShape);
    // No contact response and no deactivation, so the trigger reports overlaps without pushing and
    // keeps reporting while bodies rest.
    m_TriggerObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_TriggerObject->setActivationState(DISABLE_DEACTIVATION);
    m_TriggerObject->setUserPointer(this);
    // 1 is kBulletObjectTrigger, which ResolveBulletObject uses to treat the user pointer as a
    // trigger Shape.
    m_TriggerObject->setUserIndex(1);
}

void Shape::DestroyTriggerObject()
{
    delete m_TriggerObject;
    m_TriggerObject = nullptr;
}

void Shape::Release()
{
    // The shape is detached first, so the actor no longer refers to it when Physics destroys it.
    if (m_Actor != nullptr)
        m_Actor->DetachShape(*this);
    m_Physics.DestroyShape(*this);
}
}
