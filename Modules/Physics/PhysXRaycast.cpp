/*
 * Answers the engine's raycast interface with the physics kit. Rays are passed to the default
 * physics scene, and particle batches are either collided or trigger-tested against colliders. A
 * collision pass first bounds the whole batch and runs one box overlap, whose pre-filter
 * CollectBroadphaseTerrain records candidate shapes; Gather then packs them into one array. Each
 * four-lane block is culled by per-lane travel boxes against the candidates' world boxes before
 * any lane sweeps an inset sphere along its step. Hits go to the caller's collision list, and
 * pushes for non-kinematic bodies are gathered as ParticleForce entries that ApplyParticleForces
 * later hands to the bodies.
 */
#include "Modules/Physics/PhysXRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/GeometryQuery.h"
#include "Platform/PhysicsWorld/RigidActor.h"
#include "Platform/PhysicsWorld/Shape.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/Geometry/BoxOverlap.h"

using PhysicsWorld::QueryHitType;
using PhysicsWorld::QueryOverlapHit;

namespace
{
// The kit's height-field geometry type; no shape is one until terrain brings them.
const int32_t kHeightFieldGeometry = 6;
// Widens batch and shape half extents, so shapes lying right at a box face are not culled by
// rounding.
const float kBoundsSlack = 0.00001f;
// Fraction of the particle radius taken off the swept sphere and added to the sweep length;
// SweepParticle removes it from each hit distance again. For r 0.1 the sphere is 0.0849 and the
// sweep is 0.0151 longer.
const float kSweepInset = 0.151f;
// Floor on the swept sphere radius, so a zero-radius particle still sweeps a sphere with a
// positive radius.
const float kMinimumSweepRadius = 0.000001f;
// Travel at or below this counts as standing still in CollideParticles and gives a zero direction
// instead of a division by a tiny length.
const float kStillLength = 0.000001f;
// Still threshold for the trigger test, whose still lanes sweep straight up instead of along their
// travel.
const float kTriggerStillLength = 3.3504208e-21f;
// 4/3 π: the sphere volume factor of the size multiplier.
const float kSphereVolume = 4.1887903f;

// The one instance built by CreatePhysXRaycast; null before that and again after
// DestroyPhysXRaycast.
PhysXRaycast* s_Raycast = nullptr;

PhysicsWorld::Vec3 ToKit(const Vector3f& v)
{
    return PhysicsWorld::Vec3(v.x, v.y, v.z);
}

Vector3f FromKit(const PhysicsWorld::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Reads one lane's start position from the block's per-axis columns; Next below reads its end
// position the same way.
template <typename Block>
Vector3f Previous(const Block& block, int lane)
{
    return Vector3f(block.previousX[lane], block.previousY[lane], block.previousZ[lane]);
}

template <typename Block>
Vector3f Next(const Block& block, int lane)
{
    return Vector3f(block.nextX[lane], block.nextY[lane], block.nextZ[lane]);
}

// A lane counts only when all six coordinates and the radius are finite and the radius is not
// negative.
template <typename Block>
bool LaneIsFinite(const Block& block, int lane)
{
    return std::isfinite(block.previousX[lane]) && std::isfinite(block.previousY[lane]) && std::isfinite(block.previousZ[lane]) &&
        std::isfinite(block.nextX[lane]) && std::isfinite(block.nextY[lane]) && std::isfinite(block.nextZ[lane]) && std::isfinite(block.radius[lane]) &&
        block.radius[lane] >= 0.0f;
}

// The batch's bounds over both positions of every lane, widened by the
// largest radius; false when no lane is finite.
template <typename Block>
bool BatchBounds(const dynamic_array<Block>& batch, BoxItem& bounds)
{
    // Starts from an inverted extreme box, so the first finite lane sets both corners.
    const float kHuge = std::numeric_limits<float>::max();
    Vector3f minimum(kHuge, kHuge, kHuge), maximum(-kHuge, -kHuge, -kHuge);
    float radius = 0.0f;
    bool any = false;
    for (const Block& block : batch)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if (!LaneIsFinite(block, lane))
                continue;
            any = true;
            const Vector3f a = Previous(block, lane), b = Next(block, lane);
            minimum = Vector3f(std::min(minimum.x, std::min(a.x, b.x)), std::min(minimum.y, std::min(a.y, b.y)), std::min(minimum.z, std::min(a.z, b.z)));
            maximum = Vector3f(std::max(maximum.x, std::max(a.x, b.x)), std::max(maximum.y, std::max(a.y, b.y)), std::max(maximum.z, std::max(a.z, b.z)));
            radius = std::max(radius, block.radius[lane]);
        }
    }
    if (!any)
        return false;
    // One widening for all lanes, the largest radius, so every lane's sphere fits. Lanes from y 1
    // to y -1 with r 0.1 give a y half extent of 1.1 plus the slack about centre 0.
    const float widen = radius + kBoundsSlack;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = (&minimum.x)[axis] - widen, high = (&maximum.x)[axis] + widen;
        bounds.center[axis] = (low + high) * 0.5f;
        bounds.extent[axis] = (high - low) * 0.5f;
    }
    // Huge finite coordinates can overflow the extent to infinity; such a batch is rejected like
    // one with no finite lane.
    return std::isfinite(bounds.extent[0]) && std::isfinite(bounds.extent[1]) && std::isfinite(bounds.extent[2]);
}

// Each lane's box around its travel; lanes that are not numbers meet nothing.
template <typename Block>
FourBoxes LaneBoxes(const Block& block)
{
    // NaN centres and extents make every comparison in LaneOverlaps false, so a non-finite lane
    // overlaps nothing.
    FourBoxes boxes;
    for (int lane = 0; lane < 4; ++lane)
    {
        const bool finite = LaneIsFinite(block, lane);
        const Vector3f a = Previous(block, lane), b = Next(block, lane);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        boxes.centerX[lane] = finite ? (a.x + b.x) * 0.5f : nan;
        boxes.centerY[lane] = finite ? (a.y + b.y) * 0.5f : nan;
        boxes.centerZ[lane] = finite ? (a.z + b.z) * 0.5f : nan;
        // Half the travel on each axis plus the radius. A lane from (0,1,0) to (0,-1,0) with r 0.1
        // gets extents 0.1, 1.1 and 0.1 about the origin.
        boxes.extentX[lane] = finite ? std::fabs(b.x - a.x) * 0.5f + block.radius[lane] : nan;
        boxes.extentY[lane] = finite ? std::fabs(b.y - a.y) * 0.5f + block.radius[lane] : nan;
        boxes.extentZ[lane] = finite ? std::fabs(b.z - a.z) * 0.5f + block.radius[lane] : nan;
    }
    return boxes;
}

// Axis-aligned test: the boxes overlap when the centre gap on every axis is at most the summed
// half extents, with equality counting as overlap.
bool LaneOverlaps(const FourBoxes& boxes, int lane, const BoxItem& item)
{
    return std::fabs(item.center[0] - boxes.centerX[lane]) <= item.extent[0] + boxes.extentX[lane] &&
        std::fabs(item.center[1] - boxes.centerY[lane]) <= item.extent[1] + boxes.extentY[lane] &&
        std::fabs(item.center[2] - boxes.centerZ[lane]) <= item.extent[2] + boxes.extentZ[lane];
}

// Same test between two single boxes; the negated comparison makes a NaN on any axis count as no
// overlap.
bool BoxesOverlap(const BoxItem& a, const BoxItem& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(a.center[axis] - b.center[axis]) <= a.extent[axis] + b.extent[axis]))
            return false;
    }
    return true;
}

// The shape's world box, its half extents widened by the slack.
BoxItem ShapeBox(const PhysicsWorld::Shape& shape)
{
    const PhysicsWorld::Bounds3 bounds =
        PhysicsWorld::GeometryQuery::GetWorldBounds(shape.GetGeometry().Get(), PhysicsWorld::SceneQuery::ShapeWorldPose(shape), 1.0f);
    BoxItem box;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = (&bounds.minimum.x)[axis], high = (&bounds.maximum.x)[axis];
        box.center[axis] = (low + high) * 0.5f;
        // Centre and half extent per axis come from the kit's min and max corners, with the half
        // extent grown by the slack.
        box.extent[axis] = (high - low) * 0.5f + kBoundsSlack;
    }
    return box;
}

// The collider's attached body as a Rigidbody, or null when there is none or it is of another
// type.
Rigidbody* AttachedRigidbody(const Collider& collider)
{
    return dynamic_cast<Rigidbody*>(collider.GetAttachedRigidbody());
}

// One lane's best hit: the collider that was struck and the record handed back to the caller.
struct ParticleHit
{
    Collider* collider = nullptr;
    ParticleCollision record;
};

// The sweep of one lane against the candidates its box meets.
bool SweepParticle(const Vector3f& origin, const Vector3f& direction, float length, float radius, const FourBoxes& boxes, int lane,
    const QueryOverlapHit* candidates, const BoxItem* candidateBoxes, uint32_t candidateCount, ParticleHit& answer)
{
    // The smaller sphere, swept inset further, ends with its front where the full sphere's front
    // would: (r - 0.151 r) + (length + 0.151 r) = length + r.
    const float inset = kSweepInset * radius;
    const PhysicsWorld::SphereGeometry sphere(std::max(radius - inset, kMinimumSweepRadius));
    const PhysicsWorld::Pose pose(ToKit(origin));
    // Closest accepted distance so far; the strict t < best keeps the earlier candidate when two
    // are tied.
    float best = std::numeric_limits<float>::infinity();
    answer.collider = nullptr;
    for (uint32_t c = 0; c < candidateCount; ++c)
    {
        // Candidates with no shape or outside this lane's box are skipped before the costlier
        // sweep.
        if (candidates[c].shape == nullptr || !LaneOverlaps(boxes, lane, candidateBoxes[c]))
            continue;
        PhysicsWorld::QuerySweepHit hit;
        if (!PhysicsWorld::SceneQuery::SweepShape(*candidates[c].shape, sphere, pose, ToKit(direction), length + inset, hit))
            continue;
        // Brings the distance back to the full sphere by removing the inset. A kit distance of 0.5
        // with r 0.1 gives t 0.4849.
        const float t = hit.distance - inset;
        Collider* collider = static_cast<Collider*>(candidates[c].shape->userData);
        // Farther hits, shapes whose userData holds no collider, and triggers never replace the
        // current best.
        if (!(t < best) || collider == nullptr || collider->GetIsTrigger())
            continue;
        ParticleCollision& record = answer.record;
        record.colliderInstanceID = collider->GetInstanceID();
        const Rigidbody* body = AttachedRigidbody(*collider);
        // The receiver is the attached body when there is one, otherwise the collider itself.
        record.receiverInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        record.origin = origin;
        record.direction = direction;
        const Vector3f normal = FromKit(hit.normal);
        record.normal = normal;
        // A positive distance is an ordinary hit: the centre is placed t along the direction, and
        // the loop goes on looking for a closer one.
        if (hit.distance > 0.0f)
        {
            record.position = origin + direction * t;
            answer.collider = collider;
            best = t;
            continue;
        }
        if (hit.distance < 0.0f)
        {
            // Started inside: this collider at once, out along the kit's normal.
            record.normal = -normal;
            // With a kit distance of -0.03 and r 0.1, t is -0.0451, so the centre moves 0.0451
            // along the kit's normal.
            record.position = origin - normal * t;
            answer.collider = collider;
            return true;
        }
        // Exactly touching: no collision this step.
        answer.collider = nullptr;
        return false;
    }
    // True only when some candidate gave a positive-distance hit.
    return answer.collider != nullptr;
}
}

// --- Candidates ------------------------------------------------------------------

CollectBroadphaseTerrain::CollectBroadphaseTerrain(uint32_t layerMask, uint32_t capacity, QueryOverlapHit* others, QueryOverlapHit* heightFields)
    : CastFilter(PhysicsWorld::kQueryHitTouch, layerMask, QueriesHitTriggers(kQueryTriggerUseGlobal))
    , m_Capacity(capacity)
    , m_Others(others)
    , m_HeightFields(heightFields)
{
}

// Returns none in every case, so candidates exist only in the two caller arrays filled here.
QueryHitType CollectBroadphaseTerrain::PreFilter(const PhysicsWorld::FilterData& filterData, const PhysicsWorld::Shape* shape,
    const PhysicsWorld::RigidActor* actor, uint32_t& hitFlags)
{
    // Shapes that CastFilter's layer and trigger test rejects are never recorded.
    if (CastFilter::PreFilter(filterData, shape, actor, hitFlags) == PhysicsWorld::kQueryHitNone)
        return PhysicsWorld::kQueryHitNone;
    QueryOverlapHit entry;
    entry.actor = const_cast<PhysicsWorld::RigidActor*>(actor);
    entry.shape = const_cast<PhysicsWorld::Shape*>(shape);
    // Each list has room for capacity entries, and shapes beyond that are dropped without notice.
    if (int32_t(shape->GetGeometryType()) == kHeightFieldGeometry)
    {
        if (m_HeightFieldCount < m_Capacity)
            m_HeightFields[m_HeightFieldCount++] = entry;
    }
    else if (m_OtherCount < m_Capacity)
    {
        m_Others[m_OtherCount++] = entry;
    }
    return PhysicsWorld::kQueryHitNone;
}

uint32_t CollectBroadphaseTerrain::Gather(QueryOverlapHit* candidates) const
{
    // The total is capped at capacity. With capacity 4, 3 others and 2 height fields, count is 4.
    const uint32_t count = std::min(m_HeightFieldCount + m_OtherCount, m_Capacity);
    // The others are already in place at the front; the terrain goes at the
    // back, over the others that do not fit.
    if (candidates != m_Others)
    {
        for (uint32_t i = 0; i < std::min(m_OtherCount, count); ++i)
            candidates[i] = m_Others[i];
    }
    // Height fields fill from the last slot backwards; in the example above they take slots 3 and
    // 2, leaving others 0 and 1 in front.
    for (uint32_t i = 0; i < m_HeightFieldCount; ++i)
        candidates[count - 1 - i] = m_HeightFields[i];
    return count;
}

// --- Particles -------------------------------------------------------------------

void PhysXRaycast::CollideParticles(const float* step, const dynamic_array<ParticleCollisionBlock>& batch, int32_t particleCount,
    const ParticleCollisionParameters& parameters, dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces)
{
    PhysicsWorld::Scene* scene = GetPhysicsKit().scene;
    // No scene, an empty batch or a maximum below one gives no collisions and no forces.
    if (parameters.maxCandidateShapes < 1 || scene == nullptr || batch.empty())
        return;
    BoxItem bounds;
    if (!BatchBounds(batch, bounds))
        return;

    // The settings' maximum is unbounded; the scene never offers more shapes.
    const uint32_t capacity = std::min(uint32_t(parameters.maxCandidateShapes), PhysicsWorld::SceneQuery::GetNbShapes(*scene));
    if (capacity == 0)
        return;
    dynamic_array<QueryOverlapHit> candidates(kMemTempAlloc);
    dynamic_array<QueryOverlapHit> heightFields(kMemTempAlloc);
    dynamic_array<BoxItem> boxes(kMemTempAlloc);
    // Left uninitialized: only the first count entries that Gather returns are ever read.
    candidates.resize_uninitialized(capacity);
    heightFields.resize_uninitialized(capacity);

    CollectBroadphaseTerrain filter(uint32_t(parameters.layerMask), capacity, candidates.data(), heightFields.data());
    QueryOverlapHit touch;
    // One-entry touch buffer the overlap needs; the pre-filter never reports a hit, so the buffer
    // stays unused.
    PhysicsWorld::OverlapCallback buffer(&touch, 1);
    // Static shapes always, shapes on bodies only with collideWithDynamic, and the prefilter flag
    // so the filter sees each shape.
    const uint32_t flags = PhysicsWorld::kQueryStatic | PhysicsWorld::kQueryPrefilter | (parameters.collideWithDynamic ? PhysicsWorld::kQueryDynamic : 0u);
    const PhysicsWorld::Vec3 centre(bounds.center[0], bounds.center[1], bounds.center[2]);
    const PhysicsWorld::Vec3 extents(bounds.extent[0], bounds.extent[1], bounds.extent[2]);
    PhysicsWorld::SceneQuery::Overlap(*scene, PhysicsWorld::BoxGeometry(extents), PhysicsWorld::Pose(centre), buffer, PhysicsWorld::QueryFilterData(flags),
        &filter);
    // Others were written straight into candidates, so Gather only places the height fields.
    const uint32_t count = filter.Gather(candidates.data());
    if (count == 0)
        return;
    // World boxes are computed once per candidate and reused by every block and lane.
    boxes.resize_uninitialized(count);
    for (uint32_t c = 0; c < count; ++c)
        boxes[c] = ShapeBox(*candidates[c].shape);

    // Only the first step entry is read; a null step gives duration 0, which zeroes the velocity
    // and so the push direction.
    const float duration = step != nullptr ? step[0] : 0.0f;
    // Pushes are only produced in play mode.
    const bool playing = IsPlaying();
    for (const ParticleCollisionBlock& block : batch)
    {
        const FourBoxes laneBoxes = LaneBoxes(block);
        // Block-level cull before any lane is swept.
        if (!AnyBoxOverlaps(laneBoxes, boxes.data(), count))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Padding lanes carry an index outside [0, particleCount) and are skipped, as are
            // non-finite lanes.
            if (block.index[lane] < 0 || block.index[lane] >= particleCount || !LaneIsFinite(block, lane))
                continue;
            const Vector3f previous = Previous(block, lane), next = Next(block, lane);
            const Vector3f travel = next - previous;
            const float length = Length(travel);
            const Vector3f direction = length > kStillLength ? travel / length : Vector3f(0.0f, 0.0f, 0.0f);
            const float radius = block.radius[lane];
            ParticleHit hit;
            if (!SweepParticle(previous, direction, length, radius, laneBoxes, lane, candidates.data(), boxes.data(), count, hit))
                continue;
            // The sweep fills everything but the particle index, which is set here from the lane.
            hit.record.particleIndex = block.index[lane];
            collisions.push_back(hit.record);

            Rigidbody* body = AttachedRigidbody(*hit.collider);
            // Pushes go only to non-kinematic bodies and need a positive force setting; the
            // negated comparison also rejects NaN.
            if (!playing || body == nullptr || body->IsKinematic() || !(parameters.colliderForce > 0.0f))
                continue;
            // Velocity over this step: 2 units in 0.02 s gives speed 100.
            const Vector3f velocity = duration > 0.0f ? travel / duration : Vector3f(0.0f, 0.0f, 0.0f);
            const float speed = Length(velocity);
            const Vector3f push = speed > 0.0f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
            float magnitude = parameters.colliderForce;
            if (parameters.multiplyForceByAngle)
            {
                const Vector3f& n = hit.record.normal;
                // Angle factor is the cosine between the push and the reversed normal, clamped at
                // 0: head-on gives 1, and grazing or leaving gives 0.
                magnitude *= std::max(0.0f, -(push.x * n.x + push.y * n.y + push.z * n.z));
            }
            if (parameters.multiplyForceBySpeed)
                magnitude *= speed;
            if (parameters.multiplyForceBySize)
                magnitude *= kSphereVolume * radius * radius * radius;
            // An overflowing or NaN product drops only the push; the collision is already
            // recorded.
            if (!std::isfinite(magnitude))
                continue;
            ParticleForce force;
            force.force = push * magnitude;
            force.position = hit.record.position;
            force.body = body;
            forces.push_back(force);
        }
    }
}

// Entries without a body are skipped; the others get their push at the recorded contact position.
void PhysXRaycast::ApplyParticleForces(const dynamic_array<ParticleForce>& forces)
{
    for (const ParticleForce& force : forces)
    {
        if (force.body != nullptr)
            force.body->AddForceAtPosition(force.force, force.position, 0);
    }
}

// Sets result to 1 for each lane whose full-radius sphere, swept along its step, meets any listed
// collider; only the given shapes are tested, not the scene.
void PhysXRaycast::TestParticlesAgainstColliders(dynamic_array<ParticleTriggerBlock>& batch, Collider* const* colliders, int32_t count)
{
    BoxItem bounds;
    if (colliders == nullptr || count <= 0 || !BatchBounds(batch, bounds))
        return;
    dynamic_array<const PhysicsWorld::Shape*> kept(kMemTempAlloc);
    dynamic_array<BoxItem> boxes(kMemTempAlloc);
    kept.reserve(size_t(count));
    boxes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const Collider* collider = colliders[i];
        // Null colliders, colliders whose game object is missing or inactive, and colliders
        // without a shape are left out.
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObjectPtr()->IsActive() || collider->GetShape() == nullptr)
            continue;
        const BoxItem box = ShapeBox(*collider->GetShape());
        // Colliders away from the whole batch are dropped once here instead of being tested per
        // lane.
        if (!BoxesOverlap(box, bounds))
            continue;
        kept.push_back(collider->GetShape());
        boxes.push_back(box);
    }
    if (kept.empty())
        return;

    for (ParticleTriggerBlock& block : batch)
    {
        const FourBoxes laneBoxes = LaneBoxes(block);
        // Blocks culled here keep whatever result values they already hold.
        if (!AnyBoxOverlaps(laneBoxes, boxes.data(), boxes.size()))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Cleared first, so non-finite lanes and lanes that meet nothing report 0.
            block.result[lane] = 0;
            if (!LaneIsFinite(block, lane))
                continue;
            const Vector3f previous = Previous(block, lane);
            const Vector3f travel = Next(block, lane) - previous;
            const float length = Length(travel);
            // A still lane sweeps straight up over its tiny length, so in effect only a shape it
            // already touches or starts in marks it.
            const Vector3f direction = length > kTriggerStillLength ? travel / length : Vector3f(0.0f, 1.0f, 0.0f);
            // Unlike the collision sweep, the full radius is used with no inset.
            const PhysicsWorld::SphereGeometry sphere(block.radius[lane]);
            const PhysicsWorld::Pose pose(ToKit(previous));
            for (size_t c = 0; c < kept.size(); ++c)
            {
                PhysicsWorld::QuerySweepHit hit;
                // The first colliding shape ends the scan for this lane.
                if (LaneOverlaps(laneBoxes, lane, boxes[c]) && PhysicsWorld::SceneQuery::SweepShape(*kept[c], sphere, pose, ToKit(direction), length, hit))
                {
                    block.result[lane] = 1;
                    break;
                }
            }
        }
    }
}

// --- Rays ------------------------------------------------------------------------

bool PhysXRaycast::Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& hit, float maxDistance)
{
    // Closest hit within maxDistance in the default scene.
    return GetDefaultPhysicsScene().RaycastClosest(ray, hit, layerMask, triggerInteraction, maxDistance);
}

void PhysXRaycast::RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& hits, float maxDistance)
{
    const dynamic_array<RaycastHit>& found = GetDefaultPhysicsScene().RaycastAll(ray, layerMask, triggerInteraction, maxDistance);
    // Found hits are appended after what hits already holds.
    hits.reserve(hits.size() + found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

// The body's game object when the collider has a rigid body, otherwise the collider's own; null
// for a hit with no collider.
GameObject* PhysXRaycast::GetHitReceiver(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (const Rigidbody* body = AttachedRigidbody(*hit.collider))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void CreatePhysXRaycast()
{
    // A second create keeps the existing instance.
    if (s_Raycast != nullptr)
        return;
    // The memory is 16-byte aligned and labelled for physics, and placement new builds the object
    // there; DestroyPhysXRaycast therefore calls the destructor itself before freeing.
    void* memory = MallocWithLabel(sizeof(PhysXRaycast), 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    s_Raycast = new (memory) PhysXRaycast();
    SetRaycastInterface(s_Raycast);
}

void DestroyPhysXRaycast()
{
    if (s_Raycast == nullptr)
        return;
    // Unpublished before destruction, so the interface is never handed out while the object is
    // being torn down.
    SetRaycastInterface(nullptr);
    s_Raycast->~PhysXRaycast();
    FreeWithLabel(s_Raycast, kMemPhysics);
    s_Raycast = nullptr;
}
