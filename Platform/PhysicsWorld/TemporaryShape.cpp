/*
 * Builds the Bullet shape for a query geometry and destroys it the matching way. Boxes, spheres
 * and capsules are placed in the object's own storage, while convex and triangle meshes go on the
 * heap; an invalid or unaccepted geometry gets no shape.
 */
#include "Platform/PhysicsWorld/TemporaryShape.h"

#include <new>

#include "Platform/PhysicsWorld/BulletConversion.h"

namespace PhysicsWorld
{
TemporaryShape::TemporaryShape(const Geometry& geometry, Accepts accepts) : m_Holder(geometry)
{
    if (!m_Holder.IsValid())
        return;
    switch (m_Holder.GetType())
    {
    case kGeometryBox:
        m_Shape = new (m_Storage) btBoxShape(ToBullet(m_Holder.Box().halfExtents));
        // Bullet's margin lies inside a box; none keeps the corners exact.
        m_Shape->setMargin(0.0f);
        break;
    case kGeometrySphere:
        m_Shape = new (m_Storage) btSphereShape(m_Holder.Sphere().radius);
        break;
    case kGeometryCapsule:
        // Bullet's X-axis capsule takes the length of its cylinder part, which is twice the half
        // height: a half height of 0.5 gives 1.0.
        m_Shape = new (m_Storage) btCapsuleShapeX(m_Holder.Capsule().radius, 2.0f * m_Holder.Capsule().halfHeight);
        break;
    case kGeometryConvexMesh:
        m_Shape = CreateBulletConvexHull(m_Holder.Convex());
        m_Owned = true;
        break;
    case kGeometryTriangleMesh:
        if (accepts == kAnyGeometry)
        {
            m_Shape = CreateBulletScaledMesh(m_Holder.Triangles());
            m_Owned = true;
        }
        break;
    default:
        break;
    }
}

TemporaryShape::~TemporaryShape()
{
    // Placed shapes are destroyed in place without freeing, since their storage is a member; heap
    // shapes are deleted.
    if (m_Owned)
        delete m_Shape;
    else if (m_Shape != nullptr)
        m_Shape->~btCollisionShape();
}
}
