#include "Platform/PhysicsWorld/GeometryQuery.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Foundation.h"

namespace PhysicsWorld
{
namespace
{
// A Bullet shape for a geometry, on the caller's stack.
class TemporaryShape
{
public:
    explicit TemporaryShape(const Geometry& geometry) : m_Holder(geometry), m_Shape(nullptr)
    {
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
            m_Shape = new (m_Storage) btCapsuleShapeX(m_Holder.Capsule().radius, 2.0f * m_Holder.Capsule().halfHeight);
            break;
        default:
            break;
        }
    }
    ~TemporaryShape()
    {
        if (m_Shape != nullptr)
            m_Shape->~btConvexInternalShape();
    }

    bool IsValid() const { return m_Shape != nullptr && m_Holder.IsValid(); }
    btConvexInternalShape& Get() { return *m_Shape; }

private:
    GeometryHolder m_Holder;
    btConvexInternalShape* m_Shape;
    alignas(16) unsigned char m_Storage[std::max(sizeof(btBoxShape), std::max(sizeof(btSphereShape), sizeof(btCapsuleShapeX)))];
};
}

Bounds3 GeometryQuery::GetWorldBounds(const Geometry& geometry, const Pose& pose, float inflation)
{
    Bounds3 bounds;
    TemporaryShape shape(geometry);
    if (!shape.IsValid() || !pose.IsValid() || !std::isfinite(inflation))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "GeometryQuery::getWorldBounds: invalid arguments");
        bounds.minimum = bounds.maximum = pose.p;
        return bounds;
    }
    btVector3 minimum, maximum;
    shape.Get().getAabb(ToBullet(pose), minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    const btVector3 extents = (maximum - minimum) * (0.5f * inflation);
    bounds.minimum = FromBullet(centre - extents);
    bounds.maximum = FromBullet(centre + extents);
    return bounds;
}

uint32_t GeometryQuery::Raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Pose& pose, float maxDistance,
    uint32_t hitFlags, uint32_t maxHits, RaycastHit* hits, bool anyHit)
{
    (void)hitFlags;
    (void)anyHit;
    TemporaryShape shape(geometry);
    const float length = std::sqrt(unitDirection.x * unitDirection.x + unitDirection.y * unitDirection.y + unitDirection.z * unitDirection.z);
    if (!shape.IsValid() || !pose.IsValid() || !origin.IsFinite() || !unitDirection.IsFinite() || std::fabs(length - 1.0f) > 1e-3f ||
        !(maxDistance >= 0.0f))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "GeometryQuery::raycast: invalid arguments");
        return 0;
    }
    if (maxHits == 0 || maxDistance == 0.0f)
        return 0;

    // Bullet casts between two points; keep the far point finite.
    const float reach = std::min(maxDistance, 1e18f);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = from + ToBullet(unitDirection) * reach;
    btCollisionObject object;
    object.setCollisionShape(&shape.Get());
    object.setWorldTransform(ToBullet(pose));
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to), &object,
        &shape.Get(), object.getWorldTransform(), result);
    if (!result.hasHit())
        return 0;
    const float distance = result.m_closestHitFraction * reach;
    if (distance > maxDistance)
        return 0;
    if (hits != nullptr)
    {
        RaycastHit& hit = hits[0];
        hit = RaycastHit();
        hit.position = FromBullet(result.m_hitPointWorld);
        hit.normal = FromBullet(result.m_hitNormalWorld.normalized());
        hit.distance = distance;
    }
    return 1;
}
}
