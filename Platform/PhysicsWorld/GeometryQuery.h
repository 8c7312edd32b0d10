// Queries on one geometry at a pose, without a scene: its world bounds and
// a ray against it. The colliders use them for their bounds and their own
// raycast.
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
enum HitFlag : uint32_t
{
    kHitPosition = 1u << 0,
    kHitNormal = 1u << 1,
    kHitDistance = 1u << 2,
    kHitUV = 1u << 3,
    kHitMeshBothSides = 1u << 7,
};

struct RaycastHit
{
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint32_t faceIndex = 0;
};

class GeometryQuery
{
public:
    // The axis-aligned box around the geometry, its extents scaled by
    // `inflation` around the centre.
    static Bounds3 GetWorldBounds(const Geometry& geometry, const Pose& pose, float inflation = 1.01f);
    // The nearest hit within maxDistance along a unit direction (0 or 1
    // hits; hits is filled when given room). A ray that starts inside
    // reports no hit. Triangle meshes are hit from their front only unless
    // kHitMeshBothSides is given; their hits name the source triangle as
    // face index, with its barycentric u and v. Invalid arguments report an
    // error and hit nothing.
    static uint32_t Raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Pose& pose, float maxDistance,
        uint32_t hitFlags, uint32_t maxHits, RaycastHit* hits, bool anyHit = false);
};
}
