/*
 * Checks each geometry's parameters and stores any one of them in GeometryHolder's union. Store
 * builds the member that matches the type in place. GetType, IsValid and Get read the type from
 * the shared Geometry base to pick the member to use.
 */
#include "Platform/PhysicsWorld/Geometry.h"

#include "Platform/PhysicsWorld/TriangleMesh.h"

#include <new>

namespace PhysicsWorld
{
namespace
{
bool IsPositive(float value)
{
    // Rejects NaN and infinity as well as zero and negatives.
    return std::isfinite(value) && value > 0.0f;
}

bool IsFiniteNonZero(float value)
{
    return std::isfinite(value) && value != 0.0f;
}
}

bool MeshScale::IsValid() const
{
    // The squared length of the quaternion; the check below allows only 1e-3 of drift from unit
    // length.
    const float length = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    // Negative factors pass; only zero and non-finite factors fail.
    return IsFiniteNonZero(scale.x) && IsFiniteNonZero(scale.y) && IsFiniteNonZero(scale.z) && std::fabs(length - 1.0f) <= 1e-3f;
}

bool ConvexMeshGeometry::IsValid() const
{
    return m_Type == kGeometryConvexMesh && convexMesh != nullptr && scale.IsValid();
}

bool TriangleMeshGeometry::IsValid() const
{
    // The mesh must report HasTree, as well as be set and carry a valid scale.
    return m_Type == kGeometryTriangleMesh && triangleMesh != nullptr && triangleMesh->HasTree() && scale.IsValid();
}

bool BoxGeometry::IsValid() const
{
    return m_Type == kGeometryBox && IsPositive(halfExtents.x) && IsPositive(halfExtents.y) && IsPositive(halfExtents.z);
}

bool SphereGeometry::IsValid() const
{
    return m_Type == kGeometrySphere && IsPositive(radius);
}

bool CapsuleGeometry::IsValid() const
{
    // A half height of 0 is allowed; only the radius must be positive.
    return m_Type == kGeometryCapsule && IsPositive(radius) && std::isfinite(halfHeight) && halfHeight >= 0.0f;
}

void GeometryHolder::Store(const Geometry& geometry)
{
    // Placement new builds the chosen member over the union's storage; each member starts with the
    // Geometry base, so GetType reads the right type afterwards.
    switch (geometry.GetType())
    {
    case kGeometryBox:
        new (&m_Box) BoxGeometry(static_cast<const BoxGeometry&>(geometry));
        break;
    case kGeometrySphere:
        new (&m_Sphere) SphereGeometry(static_cast<const SphereGeometry&>(geometry));
        break;
    case kGeometryCapsule:
        new (&m_Capsule) CapsuleGeometry(static_cast<const CapsuleGeometry&>(geometry));
        break;
    case kGeometryConvexMesh:
        new (&m_ConvexMesh) ConvexMeshGeometry(static_cast<const ConvexMeshGeometry&>(geometry));
        break;
    case kGeometryTriangleMesh:
        new (&m_TriangleMesh) TriangleMeshGeometry(static_cast<const TriangleMeshGeometry&>(geometry));
        break;
    default:
        // An unknown type stores kGeometryInvalid, so IsValid returns false and Get returns the
        // base.
        new (&m_Any) AnyGeometry();
        break;
    }
}

bool GeometryHolder::IsValid() const
{
    switch (GetType())
    {
    case kGeometryBox:
        return m_Box.IsValid();
    case kGeometrySphere:
        return m_Sphere.IsValid();
    case kGeometryCapsule:
        return m_Capsule.IsValid();
    case kGeometryConvexMesh:
        return m_ConvexMesh.IsValid();
    case kGeometryTriangleMesh:
        return m_TriangleMesh.IsValid();
    default:
        return false;
    }
}
}
