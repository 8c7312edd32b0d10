/*
 * Runs scene queries through the physics kit and turns the kit's hits into RaycastHit records.
 * Each query gets the kit scene from BeginQuery, which first syncs transforms when the manager
 * asks for it. It then builds a CastFilter: the pre-filter checks trigger, detection and layer,
 * and the post-filter drops hits at distance 0. Single-result queries read the kit's block buffer.
 * Collecting queries hand the kit one of the scene's 128-entry touch buffers and a callback that
 * converts each batch into the shared hit list or the caller's collider array. Colliders come from
 * each shape's userData, and face ids come from the triangle mesh's remap table.
 */
#include "Modules/Physics/PhysicsScene.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsBody.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/RigidActor.h"
#include "Platform/PhysicsWorld/Shape.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

using PhysicsWorld::QueryHitType;

namespace
{
PhysicsWorld::Vec3 ToKit(const Vector3f& v)
{
    return PhysicsWorld::Vec3(v.x, v.y, v.z);
}

Vector3f FromKit(const PhysicsWorld::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The query flags of the table the queries follow.
enum : uint32_t
{
    // Every query looks at both static and dynamic actors. kFlagsPrefilter adds the
    // CastFilter::PreFilter call, and kFlagsBothFilters also adds the post-filter that drops hits
    // at distance 0.
    kStaticDynamic = PhysicsWorld::kQueryStatic | PhysicsWorld::kQueryDynamic,
    kFlagsPrefilter = kStaticDynamic | PhysicsWorld::kQueryPrefilter,
    kFlagsBothFilters = kFlagsPrefilter | PhysicsWorld::kQueryPostfilter,
};

// The capsule of a sweep: its axis (local +X) from point 1 to point 2.
PhysicsWorld::Pose CapsulePose(const Vector3f& p1, const Vector3f& p2, float& halfHeight)
{
    // Builds the shortest-arc rotation taking +X onto d: unnormalized it is (X cross d, |d| + X·d)
    // = (0, -d.z, d.y, length + d.x). Example: p1 (3, 2, 0) and p2 (3, 3, 0) give d (0, 1, 0),
    // length 1, halfHeight 0.5, rotation (0, 0, 1, 1)/√2 (a quarter turn about Z) and centre (3,
    // 2.5, 0).
    const Vector3f d = p2 - p1;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The capsule geometry takes half its segment length, so equal points give halfHeight 0 and
    // sweep a plain sphere of the radius.
    halfHeight = length * 0.5f;
    PhysicsWorld::Quat rotation;
    const float w = length + d.x;
    // For d (-2, 0, 0), length 2 plus d.x -2 gives w 0, so this branch runs. Equal points also
    // give w 0.
    if (w < 0.0001f)
    {
        // No axis, or one along -X: half a turn about Z.
        rotation = PhysicsWorld::Quat(-0.0f, 0.0f, 1.0f, 0.0f);
    }
    else
    {
        // Quat takes x, y, z, w in that order, as the overlap queries below also pass it.
        rotation = PhysicsWorld::Quat(0.0f, -d.z, d.y, w);
        const float norm = std::sqrt(d.z * d.z + d.y * d.y + w * w);
        if (norm != 0.0f)
            rotation = PhysicsWorld::Quat(0.0f, -d.z / norm, d.y / norm, w / norm);
    }
    const Vector3f centre = (p1 + p2) * 0.5f;
    return PhysicsWorld::Pose(ToKit(centre), rotation);
}

// Only triangle-mesh shapes carry face ids; null shapes and other geometry give -1. The kit's face
// index is mapped through the remap table to the triangle of the source mesh.
int32_t FaceID(const PhysicsWorld::QueryHit& hit)
{
    if (hit.shape == nullptr || hit.shape->GetGeometryType() != PhysicsWorld::kGeometryTriangleMesh)
        return -1;
    const PhysicsWorld::TriangleMesh* mesh = hit.shape->GetGeometry().Triangles().triangleMesh;
    // A face the remap table does not cover has no source triangle.
    if (mesh == nullptr || mesh->GetTrianglesRemap() == nullptr || hit.faceIndex >= mesh->GetNbTriangles())
        return -1;
    return int32_t(mesh->GetTrianglesRemap()[hit.faceIndex]);
}

// The part shared by ray and sweep conversion. The collider is the shape's userData, or null when
// the hit has no shape.
void ConvertLocationHit(const PhysicsWorld::QueryLocationHit& from, RaycastHit& to)
{
    to.collider = from.shape != nullptr ? static_cast<Collider*>(from.shape->userData) : nullptr;
    to.point = FromKit(from.position);
    to.normal = FromKit(from.normal);
    to.distance = from.distance;
    to.faceID = FaceID(from);
}

// Collects every touch of a cast into the scene's hit list, converted by Convert.
template<class Hit, void (*Convert)(const Hit&, RaycastHit&)>
class HitListCallback : public PhysicsWorld::HitCallback<Hit>
{
public:
    HitListCallback(Hit* touches, dynamic_array<RaycastHit>& list) : PhysicsWorld::HitCallback<Hit>(touches, PhysicsScene::kTouchBufferSize), m_List(list) {}
    // The kit calls this with each filled batch of up to kTouchBufferSize touches. Every batch is
    // appended, and returning true asks the kit for the rest, so the list has no upper bound.
    bool ProcessTouches(const Hit* buffer, uint32_t count) override
    {
        m_List.reserve(m_List.size() + count);
        for (uint32_t i = 0; i < count; ++i)
        {
            RaycastHit hit;
            Convert(buffer[i], hit);
            m_List.push_back(hit);
        }
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_List;
};

typedef HitListCallback<PhysicsWorld::QueryRaycastHit, &ConvertRaycastHit> RaycastCallback;
typedef HitListCallback<PhysicsWorld::QuerySweepHit, &ConvertSweepHit> SweepCallback;

// Writes colliders straight into the caller's array, with no hit list in between.
class OverlapCallbackNonAlloc : public PhysicsWorld::OverlapCallback
{
public:
    OverlapCallbackNonAlloc(PhysicsWorld::QueryOverlapHit* touches, Collider** results, int32_t capacity)
        : PhysicsWorld::OverlapCallback(touches, PhysicsScene::kTouchBufferSize), m_Results(results), m_Capacity(capacity) {}
    bool ProcessTouches(const PhysicsWorld::QueryOverlapHit* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // At capacity, returning false stops the query, and the rest of this batch and any
            // later ones are dropped. Example: five overlaps with capacity 3 write three, and the
            // fourth sees 3 >= 3 and stops.
            if (m_Written >= m_Capacity)
                return false;
            m_Results[m_Written++] = static_cast<Collider*>(buffer[i].shape->userData);
        }
        return true;
    }
    int32_t Written() const { return m_Written; }

private:
    Collider** m_Results;
    int32_t m_Capacity;
    // The count written so far and the index of the next free slot.
    int32_t m_Written = 0;
};
}

// --- Filter ----------------------------------------------------------------------

bool NormalizedQueryDirection(const Vector3f& direction, Vector3f& unit)
{
    // The negated test also rejects NaN, since any comparison with NaN is false. Components whose
    // squares overflow float make length infinite, which isfinite rejects. Examples: (0.00001, 0,
    // 0) sits exactly on the threshold and fails, (0, 0.00002, 0) passes, and (3, 0, 4) gives
    // (0.6, 0, 0.8). On false, unit is left as it was.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.00001f) || !std::isfinite(length))
        return false;
    unit = direction / length;
    return true;
}

bool QueriesHitTriggers(int32_t triggerInteraction)
{
    // Any value other than 1 or 2, not only 0, falls to the manager's setting. Without a manager,
    // triggers are not hit.
    switch (triggerInteraction)
    {
    case kQueryTriggerIgnore:
        return false;
    case kQueryTriggerCollide:
        return true;
    default:
    {
        const PhysicsManager* manager = GetPhysicsManager();
        return manager != nullptr && manager->GetQueriesHitTriggers();
    }
    }
}

QueryHitType CastFilter::PreFilter(const PhysicsWorld::FilterData&, const PhysicsWorld::Shape* shape, const PhysicsWorld::RigidActor* actor, uint32_t&)
{
    // Runs once per candidate shape, before any geometry test. m_HitType is block for the
    // single-result queries and touch for the collecting ones.
    if (shape->IsTrigger() && !m_HitTriggers)
        return PhysicsWorld::kQueryHitNone;
    // Only dynamic actors are read as a PhysicsBody here; static actors skip this test. A body
    // with detection off hides all of its shapes.
    if (actor != nullptr && actor->GetType() == PhysicsWorld::kActorRigidDynamic && actor->userData != nullptr &&
        !static_cast<const PhysicsBody*>(actor->userData)->GetDetectCollisions())
        return PhysicsWorld::kQueryHitNone;
    // Only the low five bits of word0 choose the bit. Example: 8 gives 1u << 8 = 256, which mask
    // 256 admits and mask 255 refuses.
    if ((m_LayerMask & (1u << (shape->GetQueryFilterData().word0 & 31u))) != 0)
        return m_HitType;
    return PhysicsWorld::kQueryHitNone;
}

// Admits every shape the pre-filter passed, with the same hit type.
QueryHitType CastFilter::PostFilter(const PhysicsWorld::FilterData&, const PhysicsWorld::Shape*, const PhysicsWorld::RigidActor*)
{
    return m_HitType;
}

// Runs on each computed hit when the query sets kQueryPostfilter. A distance of 0 (the cast
// started inside the shape) or NaN fails the > test, so the hit is dropped.
QueryHitType CastFilter::PostFilterHit(const PhysicsWorld::FilterData&, const PhysicsWorld::QueryHit& hit)
{
    return static_cast<const PhysicsWorld::QueryLocationHit&>(hit).distance > 0.0f ? m_HitType : PhysicsWorld::kQueryHitNone;
}

// Sees every overlapping shape, since OverlapCollect sets no pre-filter flag. Returning none keeps
// the kit from recording a hit, so the collector is the only output.
QueryHitType PostFilteredUserCollector::PostFilterHit(const PhysicsWorld::FilterData&, const PhysicsWorld::QueryHit& hit)
{
    m_Collector.Collect(static_cast<Collider*>(hit.shape->userData));
    return PhysicsWorld::kQueryHitNone;
}

// --- Hit records -----------------------------------------------------------------

void ConvertRaycastHit(const PhysicsWorld::QueryRaycastHit& from, RaycastHit& to)
{
    ConvertLocationHit(from, to);
    // u and v are the kit's barycentric coordinates on the hit triangle.
    to.barycentricCoordinate = Vector2f(from.u, from.v);
}

void ConvertSweepHit(const PhysicsWorld::QuerySweepHit& from, RaycastHit& to)
{
    ConvertLocationHit(from, to);
    to.barycentricCoordinate = Vector2f(0.0f, 0.0f);
    // A sweep that starts overlapping reports distance 0; its point is then set to the origin, as
    // SweepAll's initial overlaps show.
    if (!(to.distance > 0.0f))
        to.point = Vector3f(0.0f, 0.0f, 0.0f);
}

void RaycastHit::ColliderToScripting()
{
    // Replaces the native pointer in place with its managed wrapper, so afterwards the field holds
    // only a wrapper. Null stays null.
    if (collider != nullptr)
        collider = reinterpret_cast<Collider*>(ScriptingWrapperFor(reinterpret_cast<Object*>(collider)));
}

ScriptingArray* RaycastHitsToScriptingArray(const dynamic_array<RaycastHit>& hits, ScriptingClass* raycastHitClass)
{
    // Holds hits.size() elements of sizeof(RaycastHit) each. When it cannot be made, null comes
    // back and nothing is copied.
    ScriptingArray* array = ScriptingArrayNew(raycastHitClass, int32_t(sizeof(RaycastHit)), uint32_t(hits.size()));
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < hits.size(); ++i)
    {
        RaycastHit* element = static_cast<RaycastHit*>(ScriptingArrayElementPtr(array, i, int32_t(sizeof(RaycastHit))));
        // The record is copied first and the element's collider converted after, so the source
        // list keeps its native pointers.
        std::memcpy(static_cast<void*>(element), &hits[i], sizeof(RaycastHit));
        element->ColliderToScripting();
    }
    return array;
}

// --- Queries ---------------------------------------------------------------------

PhysicsScene::PhysicsScene()
{
    // Each touch buffer holds one batch of kTouchBufferSize hits for the kit to fill. The reserve
    // spares regrowth for results of up to 128 hits.
    m_SweepTouches.resize_uninitialized(kTouchBufferSize);
    m_RaycastTouches.resize_uninitialized(kTouchBufferSize);
    m_OverlapTouches.resize_uninitialized(kTouchBufferSize);
    m_HitList.reserve(kTouchBufferSize);
}

PhysicsScene& GetDefaultPhysicsScene()
{
    // Created on first call and shared by every caller, together with its buffers and hit list.
    static PhysicsScene scene;
    return scene;
}

PhysicsWorld::Scene* PhysicsScene::BeginQuery()
{
    PhysicsWorld::Scene* scene = GetPhysicsKit().scene;
    const PhysicsManager* manager = GetPhysicsManager();
    // Syncing first lets the query see transforms moved since the last simulation step. Without a
    // scene nothing is synced, and each query returns empty.
    if (scene != nullptr && manager != nullptr && manager->GetAutoSyncTransforms())
        SyncTransformsToPhysics();
    return scene;
}

uint32_t PhysicsScene::HitFlags() const
{
    const PhysicsManager* manager = GetPhysicsManager();
    const uint32_t flags = PhysicsWorld::kHitPosition | PhysicsWorld::kHitNormal | PhysicsWorld::kHitDistance | PhysicsWorld::kHitUV;
    // Position, normal, distance and UV are always asked for. The manager's back-face setting adds
    // both-sided mesh hits, which lets a ray from inside a mesh hit its faces.
    return manager != nullptr && manager->GetQueriesHitBackfaces() ? flags | PhysicsWorld::kHitMeshBothSides : flags;
}

namespace
{
// The kit refuses a non-finite length for rays and sweeps alike; an
// infinite one means "no limit", the largest finite float.
float RayLength(float maxDistance)
{
    // Only +infinity is replaced; NaN, negative and finite values pass unchanged.
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}
}

bool PhysicsScene::RaycastTest(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return false;
    // Asks for any blocking hit with no hit flags. Both filters still run, so a ray starting
    // inside a shape does not count.
    CastFilter filter(PhysicsWorld::kQueryHitBlock, layerMask, QueriesHitTriggers(triggerInteraction));
    PhysicsWorld::RaycastBuffer buffer;
    PhysicsWorld::SceneQuery::Raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), RayLength(maxDistance), buffer, 0,
        PhysicsWorld::QueryFilterData(kFlagsBothFilters | PhysicsWorld::kQueryAnyHit), &filter);
    return buffer.hasBlock;
}

bool PhysicsScene::RaycastClosest(const Ray& ray, RaycastHit& hit, uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return false;
    CastFilter filter(PhysicsWorld::kQueryHitBlock, layerMask, QueriesHitTriggers(triggerInteraction));
    PhysicsWorld::RaycastBuffer buffer;
    PhysicsWorld::SceneQuery::Raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), RayLength(maxDistance), buffer, HitFlags(),
        PhysicsWorld::QueryFilterData(kFlagsBothFilters), &filter);
    // hit is written only after the checks below, so a false return leaves the caller's record as
    // it was.
    const PhysicsWorld::QueryRaycastHit block = buffer.block;
    if (!buffer.hasBlock || block.shape == nullptr)
        return false;
    ConvertRaycastHit(block, hit);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsScene::RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, float maxDistance)
{
    // Cleared before the scene check, so a missing scene yields an empty list rather than the
    // previous result.
    m_HitList.clear();
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return m_HitList;
    // The touch hit type makes the kit report every admitted hit, not just the closest. The hits
    // arrive batch by batch through the callback, unsorted.
    CastFilter filter(PhysicsWorld::kQueryHitTouch, layerMask, QueriesHitTriggers(triggerInteraction));
    RaycastCallback callback(m_RaycastTouches.data(), m_HitList);
    PhysicsWorld::SceneQuery::Raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), RayLength(maxDistance), callback, HitFlags(),
        PhysicsWorld::QueryFilterData(kFlagsBothFilters), &filter);
    return m_HitList;
}

bool PhysicsScene::SweepClosest(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, RaycastHit& hit,
    uint32_t layerMask, int32_t triggerInteraction, float distance)
{
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return false;
    float halfHeight = 0.0f;
    // CapsulePose fills halfHeight; the capsule's axis is the pose's +X.
    const PhysicsWorld::Pose pose = CapsulePose(point1, point2, halfHeight);
    CastFilter filter(PhysicsWorld::kQueryHitBlock, layerMask, QueriesHitTriggers(triggerInteraction));
    PhysicsWorld::SweepBuffer buffer;
    PhysicsWorld::SceneQuery::Sweep(*scene, PhysicsWorld::CapsuleGeometry(radius, halfHeight), pose, ToKit(direction), RayLength(distance), buffer, HitFlags(),
        PhysicsWorld::QueryFilterData(kFlagsBothFilters), &filter);
    // The post-filter has already refused blocks at distance 0.
    if (!buffer.hasBlock)
        return false;
    ConvertSweepHit(buffer.block, hit);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsScene::SweepAll(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
    uint32_t layerMask, int32_t triggerInteraction, float distance)
{
    m_HitList.clear();
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return m_HitList;
    float halfHeight = 0.0f;
    const PhysicsWorld::Pose pose = CapsulePose(point1, point2, halfHeight);
    CastFilter filter(PhysicsWorld::kQueryHitTouch, layerMask, QueriesHitTriggers(triggerInteraction));
    SweepCallback callback(m_SweepTouches.data(), m_HitList);
    // Pre-filter only: with no post-filter, shapes the capsule overlaps at its start stay in the
    // list at distance 0.
    PhysicsWorld::SceneQuery::Sweep(*scene, PhysicsWorld::CapsuleGeometry(radius, halfHeight), pose, ToKit(direction), RayLength(distance), callback, HitFlags(),
        PhysicsWorld::QueryFilterData(kFlagsPrefilter), &filter);
    return m_HitList;
}

int32_t PhysicsScene::OverlapNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** results,
    int32_t capacity, uint32_t layerMask, int32_t triggerInteraction)
{
    PhysicsWorld::Scene* scene = BeginQuery();
    // A null array or a capacity of 0 or less returns 0 before any query, so the array is never
    // written.
    if (scene == nullptr || results == nullptr || capacity <= 0)
        return 0;
    CastFilter filter(PhysicsWorld::kQueryHitTouch, layerMask, QueriesHitTriggers(triggerInteraction));
    OverlapCallbackNonAlloc callback(m_OverlapTouches.data(), results, capacity);
    const PhysicsWorld::Pose pose(ToKit(center), PhysicsWorld::Quat(orientation.x, orientation.y, orientation.z, orientation.w));
    PhysicsWorld::SceneQuery::Overlap(*scene, PhysicsWorld::BoxGeometry(ToKit(halfExtents)), pose, callback, PhysicsWorld::QueryFilterData(kFlagsPrefilter),
        &filter);
    return callback.Written();
}

bool PhysicsScene::OverlapCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
    int32_t triggerInteraction, OverlapCollector& collector)
{
    PhysicsWorld::Scene* scene = BeginQuery();
    if (scene == nullptr)
        return false;
    (void)layerMask, (void)triggerInteraction;
    // Forwards each overlapping collider to the collector; here the kit calls only the
    // post-filter.
    PostFilteredUserCollector filter(collector);
    PhysicsWorld::QueryOverlapHit touch;
    // The one-slot result holder the kit needs. The filter returns none for every hit, so nothing
    // is recorded in it.
    PhysicsWorld::OverlapCallback buffer(&touch, 1);
    const PhysicsWorld::Pose pose(ToKit(center), PhysicsWorld::Quat(orientation.x, orientation.y, orientation.z, orientation.w));
    return PhysicsWorld::SceneQuery::Overlap(*scene, PhysicsWorld::BoxGeometry(ToKit(halfExtents)), pose, buffer,
               PhysicsWorld::QueryFilterData(kStaticDynamic | PhysicsWorld::kQueryPostfilter), &filter) &&
        buffer.hasBlock;
}
