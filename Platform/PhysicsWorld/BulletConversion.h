// Conversions between the world's value types and Bullet's, for the world's
// own sources only.
#pragma once

#include <LinearMath/btTransform.h>

#include "Platform/PhysicsWorld/Pose.h"

class btConvexHullShape;
class btScaledBvhTriangleMeshShape;

namespace PhysicsWorld
{
class ConvexMeshGeometry;
class TriangleMeshGeometry;

// The margin of a convex hull that is not inflated.
static constexpr float kConvexHullMargin = 0.001f;
// A Bullet hull over a convex mesh's points, with the geometry's scale.
btConvexHullShape* CreateBulletConvexHull(const ConvexMeshGeometry& geometry);
// The mesh's shared tree under the geometry's scale.
btScaledBvhTriangleMeshShape* CreateBulletScaledMesh(const TriangleMeshGeometry& geometry);

inline btVector3 ToBullet(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vec3 FromBullet(const btVector3& v)
{
    return Vec3(v.x(), v.y(), v.z());
}

inline btQuaternion ToBullet(const Quat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}

inline Quat FromBullet(const btQuaternion& q)
{
    return Quat(q.x(), q.y(), q.z(), q.w());
}

inline btTransform ToBullet(const Pose& pose)
{
    return btTransform(ToBullet(pose.q), ToBullet(pose.p));
}

inline Pose FromBullet(const btTransform& transform)
{
    return Pose(FromBullet(transform.getOrigin()), FromBullet(transform.getRotation()));
}

inline bool IsIdentity(const Pose& pose)
{
    const float kEpsilon = 1e-6f;
    return std::fabs(pose.p.x) <= kEpsilon && std::fabs(pose.p.y) <= kEpsilon && std::fabs(pose.p.z) <= kEpsilon &&
        std::fabs(pose.q.x) <= kEpsilon && std::fabs(pose.q.y) <= kEpsilon && std::fabs(pose.q.z) <= kEpsilon;
}
}
