// Scene queries against the physics manager's kit scene: does a ray hit
// anything, the closest hit of a ray or of a swept capsule, every hit along
// a ray or a sweep, and the colliders a box overlaps. Hits are RaycastHit
// records (IRaycast.h), the record scripts receive.
//
// The filter admits a shape when it is not a trigger (unless triggers are
// hit), its body detects collisions and its layer's bit is in the mask;
// rays and closest sweeps drop hits at distance 0 (starts inside a shape).
// Trigger interaction: 0 follows the manager's "queries hit triggers", 1
// never hits triggers, 2 always does.
//
// Threading: main thread only, never while the scene simulates. The queries
// share the scene's touch buffers and hit list, so they are not reentrant;
// the list a collecting query answers lives until the next one.
// Limits: touches reach the hit list in batches of 128; the list itself
// has no bound.
//
//   RaycastHit hit;
//   if (GetDefaultPhysicsScene().RaycastClosest(ray, hit, ~0u, 0, 100.0f))
//       Use(hit.collider);
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/SceneQuery.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Collider;

enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The query filter: the trigger test, the body's detection, the layer bit.
class CastFilter : public PhysicsWorld::QueryFilterCallback
{
public:
    CastFilter(PhysicsWorld::QueryHitType hitType, uint32_t layerMask, bool hitTriggers) : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers) {}

    PhysicsWorld::QueryHitType PreFilter(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::Shape* shape, const PhysicsWorld::RigidActor* actor,
        uint32_t& hitFlags) override;
    PhysicsWorld::QueryHitType PostFilter(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::Shape* shape,
        const PhysicsWorld::RigidActor* actor) override;
    // Hits at distance 0 are none.
    PhysicsWorld::QueryHitType PostFilterHit(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::QueryHit& hit) override;

protected:
    PhysicsWorld::QueryHitType m_HitType;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// Passes each hit shape's collider to the collector and records nothing.
class PostFilteredUserCollector : public CastFilter
{
public:
    explicit PostFilteredUserCollector(OverlapCollector& collector) : CastFilter(PhysicsWorld::kQueryHitTouch, ~0u, true), m_Collector(collector) {}
    PhysicsWorld::QueryHitType PostFilterHit(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::QueryHit& hit) override;

private:
    OverlapCollector& m_Collector;
};

class PhysicsScene
{
public:
    enum { kTouchBufferSize = 128 };

    PhysicsScene();

    bool RaycastTest(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, float maxDistance);
    // False leaves `hit` untouched.
    bool RaycastClosest(const Ray& ray, RaycastHit& hit, uint32_t layerMask, int32_t triggerInteraction, float maxDistance);
    // The hit list, unsorted.
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, float maxDistance);
    // A capsule from point1 to point2 swept along a unit direction.
    bool SweepClosest(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
        int32_t triggerInteraction, float distance);
    // Colliders the capsule overlaps at its start are in it with distance
    // 0 and point (0, 0, 0).
    const dynamic_array<RaycastHit>& SweepAll(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, uint32_t layerMask,
        int32_t triggerInteraction, float distance);
    // Up to `capacity` colliders the box overlaps; the number written.
    int32_t OverlapNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** results, int32_t capacity,
        uint32_t layerMask, int32_t triggerInteraction);
    // Every collider the box overlaps reaches the collector, whatever the
    // mask and trigger interaction (this query runs no pre-filter).
    bool OverlapCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
        int32_t triggerInteraction, OverlapCollector& collector);

private:
    // Null without a kit scene; syncs transforms first when automatic.
    PhysicsWorld::Scene* BeginQuery();
    uint32_t HitFlags() const;

    dynamic_array<PhysicsWorld::QuerySweepHit> m_SweepTouches;
    dynamic_array<PhysicsWorld::QueryRaycastHit> m_RaycastTouches;
    dynamic_array<PhysicsWorld::QueryOverlapHit> m_OverlapTouches;
    dynamic_array<RaycastHit> m_HitList;
};

PhysicsScene& GetDefaultPhysicsScene();

// What the script functions do before a query: the unit direction, or
// false (no query at all) when the length is not above 0.00001 or not a number.
bool NormalizedQueryDirection(const Vector3f& direction, Vector3f& unit);
// Whether the trigger interaction lets triggers be hit.
bool QueriesHitTriggers(int32_t triggerInteraction);
// A kit ray or sweep hit as the engine reports it (face ids through the
// mesh's remap table, -1 outside it).
void ConvertRaycastHit(const PhysicsWorld::QueryRaycastHit& from, RaycastHit& to);
void ConvertSweepHit(const PhysicsWorld::QuerySweepHit& from, RaycastHit& to);

// A new managed array of the script side's RaycastHit (the physics script
// classes' element class, given by the caller) with the colliders as
// managed wrappers.
ScriptingArray* RaycastHitsToScriptingArray(const dynamic_array<RaycastHit>& hits, ScriptingClass* raycastHitClass);
