// A Bullet shape for a query's own geometry, alive as long as the object, for
// the world's own sources: primitives in the object's storage (no heap on
// the query's path), mesh shapes on the heap (a hull copies its points).
//
//   TemporaryShape shape(geometry, TemporaryShape::kConvexGeometry);
//   if (shape.GetConvex() == nullptr) ...   // invalid, or not convex
#pragma once

#include <btBulletCollisionCommon.h>

#include <algorithm>

#include "Platform/PhysicsWorld/Geometry.h"

namespace PhysicsWorld
{
class TemporaryShape
{
public:
    // Casts and overlaps take convex geometry only: a triangle mesh then gets
    // no shape at all rather than one built to be refused.
    enum Accepts
    {
        kAnyGeometry,
        kConvexGeometry,
    };

    TemporaryShape(const Geometry& geometry, Accepts accepts);
    ~TemporaryShape();
    TemporaryShape(const TemporaryShape&) = delete;
    TemporaryShape& operator=(const TemporaryShape&) = delete;

    // Null for an invalid geometry or one not accepted.
    btCollisionShape* Get() const { return m_Shape; }
    // Null where Get is, and for a triangle mesh.
    btConvexShape* GetConvex() const { return m_Shape != nullptr && m_Shape->isConvex() ? static_cast<btConvexShape*>(m_Shape) : nullptr; }
    const GeometryHolder& Holder() const { return m_Holder; }

private:
    GeometryHolder m_Holder;
    btCollisionShape* m_Shape = nullptr;
    bool m_Owned = false;
    alignas(16) unsigned char m_Storage[std::max(sizeof(btBoxShape), std::max(sizeof(btSphereShape), sizeof(btCapsuleShapeX)))];
};
}
