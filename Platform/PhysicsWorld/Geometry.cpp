#include "Platform/PhysicsWorld/Geometry.h"

#include <new>

namespace PhysicsWorld
{
namespace
{
bool IsPositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}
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
    return m_Type == kGeometryCapsule && IsPositive(radius) && std::isfinite(halfHeight) && halfHeight >= 0.0f;
}

void GeometryHolder::Store(const Geometry& geometry)
{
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
    default:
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
    default:
        return false;
    }
}
}
