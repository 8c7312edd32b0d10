/*
 * Answers queries on one geometry without a scene. TemporaryShape turns the geometry into a Bullet
 * shape, which GetWorldBounds asks for its box. Raycast runs Bullet's single-object ray test on a
 * stack collision object. For triangle-mesh hits, the cooked triangle Bullet reports is mapped
 * back to the source triangle, and barycentric coordinates are computed on its posed, scaled
 * corners. Invalid input reports kErrorInvalidParameter and gives a point box or no hit.
 */
#include "Platform/PhysicsWorld/GeometryQuery.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/TemporaryShape.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"
#include "Platform/PhysicsWorld/Foundation.h"

namespace PhysicsWorld
{
namespace
{
// The closest hit, with the triangle Bullet names for mesh hits.
struct ClosestFaceCallback : btCollisionWorld::ClosestRayResultCallback
{
    ClosestFaceCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Non-mesh shapes give no local shape info, so the triangle stays -1 and no face lookup is
        // done.
        m_triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int m_triangle = -1;
};

// Barycentric (u, v) of a point on a triangle: p = (1 - u - v) a + u b + v c.
void Barycentric(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c, float& u, float& v)
{
    // Solves the 2x2 normal equations for u and v; for p equal to b, d is e1, giving u = 1 and v =
    // 0.
    const btVector3 e1 = b - a, e2 = c - a, d = p - a;
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
    const float denominator = d11 * d22 - d12 * d12;
    // A degenerate triangle, whose edges are parallel or zero, has a zero determinant and gets (0,
    // 0) instead of a division by zero.
    if (denominator == 0.0f)
    {
        u = v = 0.0f;
        return;
    }
    u = (d22 * d1 - d12 * d2) / denominator;
    v = (d11 * d2 - d12 * d1) / denominator;
}
}

Bounds3 GeometryQuery::GetWorldBounds(const Geometry& geometry, const Pose& pose, float inflation)
{
    Bounds3 bounds;
    // The shape is null when the geometry is invalid, which is handled with the other bad
    // arguments below.
    TemporaryShape shape(geometry, TemporaryShape::kAnyGeometry);
    if (shape.Get() == nullptr || !pose.IsValid() || !std::isfinite(inflation))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "GeometryQuery::getWorldBounds: invalid arguments");
        // On failure the box shrinks to the pose's position.
        bounds.minimum = bounds.maximum = pose.p;
        return bounds;
    }
    btVector3 minimum, maximum;
    shape.Get()->getAabb(ToBullet(pose), minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    // Bullet's box is rescaled about its centre: a capsule of radius 0.5 and half height 1 along X
    // has half extent 1.5, and inflation 2 gives 3.
    const btVector3 extents = (maximum - minimum) * (0.5f * inflation);
    bounds.minimum = FromBullet(centre - extents);
    bounds.maximum = FromBullet(centre + extents);
    return bounds;
}

uint32_t GeometryQuery::Raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Pose& pose, float maxDistance,
    uint32_t hitFlags, uint32_t maxHits, RaycastHit* hits, bool anyHit)
{
    (void)anyHit;
    TemporaryShape shape(geometry, TemporaryShape::kAnyGeometry);
    const float length = std::sqrt(unitDirection.x * unitDirection.x + unitDirection.y * unitDirection.y + unitDirection.z * unitDirection.z);
    // The direction must be unit length within 1e-3; the negated compare also rejects a NaN
    // maxDistance.
    if (shape.Get() == nullptr || !pose.IsValid() || !origin.IsFinite() || !unitDirection.IsFinite() || std::fabs(length - 1.0f) > 1e-3f ||
        !(maxDistance >= 0.0f))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "GeometryQuery::raycast: invalid arguments");
        return 0;
    }
    // No room for hits or no distance is not an error, just no hit.
    if (maxHits == 0 || maxDistance == 0.0f)
        return 0;

    // Bullet casts between two points; keep the far point finite.
    const float reach = std::min(maxDistance, 1e18f);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = from + ToBullet(unitDirection) * reach;
    btCollisionObject object;
    object.setCollisionShape(shape.Get());
    object.setWorldTransform(ToBullet(pose));
    ClosestFaceCallback result(from, to);
    // Bullet drops back-facing triangles unless both sides are asked for.
    if ((hitFlags & kHitMeshBothSides) == 0)
        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    // The ray transforms have identity rotation, so only the two points matter.
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to), &object,
        shape.Get(), object.getWorldTransform(), result);
    if (!result.hasHit())
        return 0;
    // Bullet's fraction runs from 0 to 1 over the reach, so scaling by reach gives the distance.
    const float distance = result.m_closestHitFraction * reach;
    if (distance > maxDistance)
        return 0;
    if (hits != nullptr)
    {
        RaycastHit& hit = hits[0];
        // The hit is reset so no field from an earlier use survives.
        hit = RaycastHit();
        hit.position = FromBullet(result.m_hitPointWorld);
        hit.normal = FromBullet(result.m_hitNormalWorld.normalized());
        hit.distance = distance;
        if (shape.Holder().GetType() == kGeometryTriangleMesh && result.m_triangle >= 0)
        {
            const TriangleMeshGeometry& mesh = shape.Holder().Triangles();
            // Bullet's index names the cooked triangle; the bounds check comes before the remap
            // and index reads.
            const uint32_t cooked = uint32_t(result.m_triangle);
            if (cooked < mesh.triangleMesh->GetNbTriangles())
            {
                hit.faceIndex = mesh.triangleMesh->GetTrianglesRemap()[cooked];
                // Cooked triangles store three 16-bit vertex indices each.
                const uint16_t* corners = mesh.triangleMesh->GetTriangles() + 3 * cooked;
                const btTransform world = ToBullet(pose);
                const btVector3 scale = ToBullet(mesh.scale.scale);
                btVector3 p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = world(ToBullet(mesh.triangleMesh->GetVertices()[corners[k]]) * scale);
                Barycentric(result.m_hitPointWorld, p[0], p[1], p[2], hit.u, hit.v);
            }
        }
    }
    return 1;
}
}
