// Scene queries: a ray, a swept geometry or an overlapping geometry against
// every shape of a scene, each shape asked through the caller's filter
// before it counts. Answers reach a hit callback: the blocking hit (the
// closest one) in its block slot, touching hits in batches of its touch
// buffer through ProcessTouches until that answers false.
//
// Every shape yields at most one hit per query (its closest). A compound's
// shapes are tested one by one, so each hit names its own shape; a triangle
// mesh hit names the cooked triangle as face index. Triangle meshes are hit
// from their front only unless kHitMeshBothSides is asked for. Queries that
// start inside a shape: a ray reports nothing, a sweep a hit at distance 0.
//
// Threading: one thread at a time, never while the scene simulates.
//
//   RaycastBuffer hit;
//   if (SceneQuery::Raycast(*scene, origin, direction, 100.0f, hit, kHitDefault, QueryFilterData(), nullptr) && hit.hasBlock)
//       use(hit.block.position);
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/GeometryQuery.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Platform/PhysicsWorld/QueryFilter.h"

namespace PhysicsWorld
{
class RigidActor;
class Scene;
class Shape;

enum : uint32_t
{
    kHitDefault = kHitPosition | kHitNormal | kHitDistance,
    // Stop at the first blocking hit; no hit data needed.
    kQueryAnyHit = 1u << 4,
};

struct QueryFilterData
{
    QueryFilterData() = default;
    explicit QueryFilterData(uint32_t flags_) : flags(flags_) {}
    FilterData data;
    uint32_t flags = kQueryStatic | kQueryDynamic;
};

struct QueryRaycastHit : QueryLocationHit
{
    float u = 0.0f;
    float v = 0.0f;
};

struct QuerySweepHit : QueryLocationHit
{
};

struct QueryOverlapHit : QueryHit
{
};

template <typename Hit>
class HitCallback
{
public:
    HitCallback(Hit* touches_, uint32_t maxTouches_) : touches(touches_), maxNbTouches(maxTouches_) {}
    virtual ~HitCallback() {}
    // A full batch of touches, or the rest at the end; false stops the query.
    virtual bool ProcessTouches(const Hit* buffer, uint32_t count)
    {
        (void)buffer, (void)count;
        return false;
    }
    virtual void FinalizeQuery() {}

    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};

// Block answers only; touches have nowhere to go.
template <typename Hit>
class HitBuffer : public HitCallback<Hit>
{
public:
    HitBuffer() : HitCallback<Hit>(nullptr, 0) {}
};

typedef HitCallback<QueryRaycastHit> RaycastCallback;
typedef HitCallback<QuerySweepHit> SweepCallback;
typedef HitCallback<QueryOverlapHit> OverlapCallback;
typedef HitBuffer<QueryRaycastHit> RaycastBuffer;
typedef HitBuffer<QuerySweepHit> SweepBuffer;
typedef HitBuffer<QueryOverlapHit> OverlapBuffer;

class SceneQuery
{
public:
    // Each answers false for invalid arguments (reported as errors: a
    // direction that is not a unit vector, a distance that is negative or
    // not a number, an invalid geometry or pose), else true once the
    // callback has its answers. A distance of +infinity reaches as far as
    // the scene's shapes do.
    static bool Raycast(Scene& scene, const Vec3& origin, const Vec3& unitDirection, float distance, RaycastCallback& callback, uint32_t hitFlags,
        const QueryFilterData& filterData, QueryFilterCallback* filterCallback);
    // Box, sphere, capsule and convex geometries.
    static bool Sweep(Scene& scene, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance, SweepCallback& callback,
        uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filterCallback);
    // A shape counts when the closest distance between it and the geometry
    // is 0 or less.
    static bool Overlap(Scene& scene, const Geometry& geometry, const Pose& pose, OverlapCallback& callback, const QueryFilterData& filterData,
        QueryFilterCallback* filterCallback);

    // The shapes whose world bounds meet the box, static and dynamic actors
    // as the flags choose (triggers included); up to `capacity` are written,
    // the number found is answered.
    static uint32_t ShapesInBounds(Scene& scene, const Bounds3& bounds, uint32_t queryFlags, Shape** buffer, uint32_t capacity);
    // The sweep of a geometry against one shape of the scene; at an initial
    // overlap the distance is minus the penetration depth and the normal
    // points out of the shape (touching: 0). A zero direction tests the
    // initial overlap only.
    static bool SweepShape(const Shape& shape, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
        QuerySweepHit& hit);
    // The shapes on the scene's actors.
    static uint32_t GetNbShapes(const Scene& scene);
    // The shape's world pose (its actor's pose times its local pose).
    static Pose ShapeWorldPose(const Shape& shape);
};
}
