// How a query's caller filters the shapes it meets: the flags that choose
// static and dynamic actors and switch the caller's filter on, and the
// filter itself, asked for each candidate shape before its hit counts.
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
class RigidActor;
class Shape;

enum QueryHitType : int32_t
{
    kQueryHitNone = 0,
    kQueryHitTouch = 1,
    kQueryHitBlock = 2,
};

enum QueryFlag : uint32_t
{
    kQueryStatic = 1u << 0,
    kQueryDynamic = 1u << 1,
    kQueryPrefilter = 1u << 2,
    kQueryPostfilter = 1u << 3,
};

// What a scene query found: the shape and, for rays and sweeps, where.
struct QueryHit
{
    RigidActor* actor = nullptr;
    Shape* shape = nullptr;
    // The cooked triangle of a triangle mesh hit; 0xFFFFFFFF otherwise.
    uint32_t faceIndex = 0xFFFFFFFFu;
};

struct QueryLocationHit : QueryHit
{
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
};

class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() {}
    // `filterData` is the query's own; the shape carries the other side's.
    virtual QueryHitType PreFilter(const FilterData& filterData, const Shape* shape, const RigidActor* actor, uint32_t& hitFlags) = 0;
    virtual QueryHitType PostFilter(const FilterData& filterData, const Shape* shape, const RigidActor* actor) = 0;
    // Scene queries ask this one with the hit itself (a QueryLocationHit for
    // rays and sweeps); by default it is PostFilter's answer.
    virtual QueryHitType PostFilterHit(const FilterData& filterData, const QueryHit& hit) { return PostFilter(filterData, hit.shape, hit.actor); }
};
}
