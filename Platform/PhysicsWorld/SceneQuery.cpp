/*
 * Answers scene queries (raycasts, convex sweeps, overlaps and box lookups) against a scene's
 * Bullet collision world. Each query first narrows the candidates with the broadphase, using a ray
 * walk or a box test. ForEachShape then expands each Bullet object into its query-enabled shapes
 * at world transforms, and a single-shape Bullet test decides the hit. A Collector applies the
 * pre- and post-filters, keeps the nearest blocking hit and hands touches to the caller's callback
 * in batches. SweepShape tests one shape on its own with the same closest-point and convex-cast
 * helpers.
 */
#include "Platform/PhysicsWorld/SceneQuery.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/RigidActor.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/Shape.h"
#include "Platform/PhysicsWorld/TemporaryShape.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"

namespace PhysicsWorld
{
namespace
{
// Accepts a direction whose length is within 1e-3 of 1. A length of 0.9995 passes, 1.002 fails,
// and any non-finite component fails.
bool IsUnit(const Vec3& v)
{
    if (!v.IsFinite())
        return false;
    // The length is compared directly rather than squared, so the tolerance is in length units.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return std::fabs(length - 1.0f) <= 1e-3f;
}

// A shape as the query meets it: its Bullet shape at its world transform.
struct Candidate
{
    Shape* shape;
    RigidActor* actor;
    // For a compound child this is still the owning compound object; bulletShape and transform
    // then describe the child alone, with the child's offset already applied.
    const btCollisionObject* object;
    const btCollisionShape* bulletShape;
    btTransform transform;
};

// Calls visit(candidate) for each query shape of a Bullet object of the
// scene, until it answers false. A compound's shapes come one by one.
template <typename Visit>
bool ForEachShape(const btCollisionObject& object, uint32_t queryFlags, Visit&& visit)
{
    // Objects that resolve to no actor belong to nothing the query can report, so they are skipped
    // and the walk goes on.
    const BulletObjectRef ref = ResolveBulletObject(object);
    if (ref.actor == nullptr)
        return true;
    // A static actor needs kQueryStatic; every other actor type needs kQueryDynamic.
    const uint32_t wanted = ref.actor->GetType() == kActorRigidStatic ? kQueryStatic : kQueryDynamic;
    if ((queryFlags & wanted) == 0)
        return true;
    const btCollisionShape* shape = object.getCollisionShape();
    // A trigger object is reported as its one trigger shape even when its Bullet shape is a
    // compound. Otherwise the Shape is found through the Bullet shape's user pointer.
    if (ref.trigger != nullptr || !shape->isCompound())
    {
        Shape* owner = ref.trigger != nullptr ? ref.trigger : static_cast<Shape*>(shape->getUserPointer());
        if (owner == nullptr || (owner->GetFlags() & kShapeSceneQuery) == 0)
            return true;
        return visit(Candidate{owner, ref.actor, &object, shape, object.getWorldTransform()});
    }
    const btCompoundShape& compound = *static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
    {
        const btCollisionShape* child = compound.getChildShape(i);
        Shape* owner = static_cast<Shape*>(child->getUserPointer());
        if (owner == nullptr || (owner->GetFlags() & kShapeSceneQuery) == 0)
            continue;
        // Each child's world transform is the object's transform times the child's local
        // transform. The loop stops early only when visit answers false.
        if (!visit(Candidate{owner, ref.actor, &object, child, object.getWorldTransform() * compound.getChildTransform(i)}))
            return false;
    }
    return true;
}

// Collects one query's answers into the caller's callback: the closest
// blocking hit, and touches flushed batch by batch.
template <typename Hit>
class Collector
{
public:
    // Resets the caller's block and touch count up front, so a query that finds nothing still
    // leaves the callback empty.
    Collector(HitCallback<Hit>& callback, const QueryFilterData& filterData, QueryFilterCallback* filter, float reach, bool anyHit)
        : m_Callback(callback), m_FilterData(filterData), m_Filter(filter), m_Reach(reach), m_AnyHit(anyHit)
    {
        m_Callback.hasBlock = false;
        m_Callback.nbTouches = 0;
    }

    // The hit type the pre-filter gives the shape.
    QueryHitType Admit(const Candidate& candidate, uint32_t& hitFlags) const
    {
        // Without the prefilter flag or a filter object, every shape counts as blocking. hitFlags
        // may be changed by the prefilter to steer the per-shape test.
        if ((m_FilterData.flags & kQueryPrefilter) == 0 || m_Filter == nullptr)
            return kQueryHitBlock;
        return m_Filter->PreFilter(m_FilterData.data, candidate.shape, candidate.actor, hitFlags);
    }

    // How far a hit can still matter.
    float Limit() const { return m_Callback.hasBlock ? m_Callback.block.distance : m_Reach; }

    void Add(const Hit& hit, QueryHitType type)
    {
        // The postfilter may turn a block into a touch or drop the hit, overriding the prefilter's
        // type.
        if ((m_FilterData.flags & kQueryPostfilter) != 0 && m_Filter != nullptr)
            type = m_Filter->PostFilterHit(m_FilterData.data, hit);
        if (type == kQueryHitBlock)
        {
            // Only a strictly closer block replaces the stored one, so on equal distances the
            // first one found wins. Overlap hits all have distance 0, so the first block is kept.
            if (!m_Callback.hasBlock || Distance(hit) < Distance(m_Callback.block))
            {
                m_Callback.block = hit;
                m_Callback.hasBlock = true;
            }
            // An any-hit query stops the whole walk at its first block.
            if (m_AnyHit)
                m_Stopped = true;
        }
        else if (type == kQueryHitTouch && m_Callback.maxNbTouches > 0)
        {
            m_Callback.touches[m_Callback.nbTouches++] = hit;
            // When the buffer is full it is handed over at once and reused. If the callback
            // declines more, the query stops.
            if (m_Callback.nbTouches == m_Callback.maxNbTouches)
                Flush();
        }
    }

    bool Stopped() const { return m_Stopped; }

    void Finish()
    {
        // A stopped query does not flush the leftover touches. FinalizeQuery runs in every case.
        if (!m_Stopped && m_Callback.nbTouches > 0)
            Flush();
        m_Callback.FinalizeQuery();
    }

private:
    // Hits without a location all compare as distance 0.
    static float Distance(const QueryHit&) { return 0.0f; }
    static float Distance(const QueryLocationHit& hit) { return hit.distance; }

    void Flush()
    {
        // The count is cleared before the callback runs, so the buffer is free for refilling even
        // if ProcessTouches adds nothing.
        const uint32_t count = m_Callback.nbTouches;
        m_Callback.nbTouches = 0;
        if (!m_Callback.ProcessTouches(m_Callback.touches, count))
            m_Stopped = true;
    }

    HitCallback<Hit>& m_Callback;
    const QueryFilterData& m_FilterData;
    QueryFilterCallback* m_Filter;
    float m_Reach;
    bool m_AnyHit;
    bool m_Stopped = false;
};

// The closest of Bullet's reports for one shape.
struct ShapeRayResult : btCollisionWorld::RayResultCallback
{
    explicit ShapeRayResult(const btMatrix3x3& basis_) : basis(basis_) {}
    // The returned fraction becomes Bullet's new bound, so later reports for this shape can only
    // be closer. The last report kept is therefore the closest.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Local-space normals are rotated into world space with the candidate's basis.
        normal = normalInWorldSpace ? result.m_hitNormalLocal : basis * result.m_hitNormalLocal;
        // Without local shape info (convex shapes), no triangle is known and -1 is kept.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return m_closestHitFraction;
    }
    btMatrix3x3 basis;
    btVector3 normal;
    int triangle = -1;
};

struct ShapeSweepResult : btCollisionWorld::ConvexResultCallback
{
    explicit ShapeSweepResult(const btMatrix3x3& basis_) : basis(basis_) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // Reports that are not strictly closer are ignored; the best fraction is returned
        // unchanged.
        if (found && result.m_hitFraction >= m_closestHitFraction)
            return m_closestHitFraction;
        found = true;
        m_closestHitFraction = result.m_hitFraction;
        normal = normalInWorldSpace ? result.m_hitNormalLocal : basis * result.m_hitNormalLocal;
        point = result.m_hitPointLocal;
        // A triangle index is taken only when a shape part is named; otherwise -1 marks "no face".
        triangle = result.m_localShapeInfo != nullptr && result.m_localShapeInfo->m_shapePart >= 0 ? result.m_localShapeInfo->m_triangleIndex : -1;
        return m_closestHitFraction;
    }
    btMatrix3x3 basis;
    btVector3 normal;
    btVector3 point;
    int triangle = -1;
    bool found = false;
};

// The deepest point between two shapes: Bullet's closest-points algorithm
// reporting into us instead of a manifold.
class DeepestPoint : public btManifoldResult
{
public:
    DeepestPoint(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3& normalOnBInWorld, const btVector3& pointInWorld, btScalar depth) override
    {
        // Points beyond the threshold are ignored, and of the rest only the smallest depth is
        // kept. Negative depths mean penetration, so deeper overlap wins.
        if (depth > m_closestPointDistanceThreshold || (found && depth >= distance))
            return;
        found = true;
        distance = depth;
        // Algorithms that take the pair the other way round report on the probe.
        const bool swapped = m_manifoldPtr != nullptr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
        // In that case the normal is flipped and the point is moved along the normal by the depth
        // onto the other surface. Example: depth -0.1, normal (0,1,0), point (0,2,0) gives
        // pointOnB (0,1.9,0).
        normalOnB = swapped ? -normalOnBInWorld : normalOnBInWorld;
        pointOnB = swapped ? pointInWorld + normalOnBInWorld * depth : pointInWorld;
    }
    bool found = false;
    btScalar distance = 0.0f;
    btVector3 normalOnB;
    btVector3 pointOnB;
};

// The closest distance between the probe and a candidate, when it is at
// most `threshold`; the normal points from the candidate to the probe.
bool ClosestPoints(btCollisionWorld& world, const btCollisionObject& probe, const Candidate& candidate, float threshold, DeepestPoint*& out,
    unsigned char* storage)
{
    // Wrappers carry no parent and part/index -1; they only let the dispatcher pick an algorithm
    // for this pair of shapes and transforms.
    btCollisionObjectWrapper a(nullptr, probe.getCollisionShape(), &probe, probe.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper b(nullptr, candidate.bulletShape, candidate.object, candidate.transform, -1, -1);
    // BT_CLOSEST_POINT_ALGORITHMS asks for distance algorithms, not contact-generating ones. With
    // no algorithm for the pair, out is left untouched and false is returned.
    btCollisionAlgorithm* algorithm = world.getDispatcher()->findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algorithm == nullptr)
        return false;
    // The result is placement-built in the caller's buffer, so the caller must run its destructor.
    // The algorithm is destroyed and its memory given back to the dispatcher, which frees but does
    // not destroy it.
    DeepestPoint* result = new (storage) DeepestPoint(&a, &b);
    // With threshold 0, found means touching or overlapping, since depths above 0 are dropped.
    result->m_closestPointDistanceThreshold = threshold;
    algorithm->processCollision(&a, &b, world.getDispatchInfo(), result);
    algorithm->~btCollisionAlgorithm();
    world.getDispatcher()->freeCollisionAlgorithm(algorithm);
    out = result;
    return result->found;
}

// Visits the Bullet objects whose bounds meet a box, until visit answers false.
template <typename Visit>
void ForEachObjectInBounds(btCollisionWorld& world, const btVector3& minimum, const btVector3& maximum, Visit&& visit)
{
    struct Callback : btBroadphaseAabbCallback
    {
        explicit Callback(Visit& v) : visitor(v) {}
        bool process(const btBroadphaseProxy* proxy) override { return visitor(*static_cast<const btCollisionObject*>(proxy->m_clientObject)); }
        Visit& visitor;
    } callback(visit);
    // The box is tested against each proxy's broadphase bounds only; callers do their own exact
    // test per shape.
    world.getBroadphase()->aabbTest(minimum, maximum, callback);
}

// Visits the Bullet objects whose bounds a segment crosses.
template <typename Visit>
class ObjectsAlongRay : public btBroadphaseRayCallback
{
public:
    ObjectsAlongRay(const btVector3& from, const btVector3& to, Visit& visit) : m_Visit(visit)
    {
        btVector3 direction = to - from;
        // Dbvt's ray walk reads m_rayDirectionInverse, m_signs and m_lambda_max from the callback,
        // so all three must be set here.
        direction.normalize();
        for (int i = 0; i < 3; ++i)
        {
            // A zero component gets a huge inverse instead of a division by zero; its sign bit
            // counts it as positive.
            m_rayDirectionInverse[i] = direction[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // This equals the segment length, the farthest parameter the walk accepts along the
        // normalized direction.
        m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        // After a stop, every later proxy is refused at once without visiting.
        if (m_Stopped)
            return false;
        m_Stopped = !m_Visit(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return !m_Stopped;
    }

private:
    Visit& m_Visit;
    bool m_Stopped = false;
};

// How far a ray from `origin` must reach to cross every object of the world.
float WorldReach(btCollisionWorld& world, const btVector3& origin)
{
    btVector3 minimum, maximum;
    world.getBroadphase()->getBroadphaseAabb(minimum, maximum);
    btVector3 far;
    for (int i = 0; i < 3; ++i)
        far[i] = std::max(std::fabs(origin[i] - minimum[i]), std::fabs(origin[i] - maximum[i]));
    return far.length() + 1.0f;
}
}

bool SceneQuery::Raycast(Scene& scene, const Vec3& origin, const Vec3& unitDirection, float distance, RaycastCallback& callback, uint32_t hitFlags,
    const QueryFilterData& filterData, QueryFilterCallback* filterCallback)
{
    // Cleared before the checks, so an argument error also leaves an empty callback.
    callback.hasBlock = false;
    callback.nbTouches = 0;
    // Distance 0 is allowed and yields no hits; a NaN distance fails !(distance >= 0).
    if (!origin.IsFinite() || !IsUnit(unitDirection) || !(distance >= 0.0f))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::raycast: invalid arguments");
        return false;
    }
    btCollisionWorld& world = scene.m_World->world;
    const btVector3 from = ToBullet(origin);
    const btVector3 direction = ToBullet(unitDirection);
    // Bullet casts between two points; beyond the world's bounds there is
    // nothing to hit, and a far point kept near keeps the fractions exact.
    float reach = std::min(distance, WorldReach(world, from));
    // Near the edge of the float range the far point itself would overflow.
    const btVector3 far = from + direction * reach;
    if (!std::isfinite(far.x()) || !std::isfinite(far.y()) || !std::isfinite(far.z()))
        reach = std::min(distance, 1e18f);
    const bool anyHit = (filterData.flags & kQueryAnyHit) != 0;
    // The collector's reach is the requested distance, not the clamped one, so Limit for blocks
    // still reflects what the caller asked for.
    Collector<QueryRaycastHit> collector(callback, filterData, filterCallback, distance, anyHit);
    if (reach > 0.0f)
    {
        const btVector3 to = from + direction * reach;
        const btTransform fromPose(btQuaternion::getIdentity(), from);
        const btTransform toPose(btQuaternion::getIdentity(), to);
        auto visitShape = [&](const Candidate& candidate) {
            uint32_t flags = hitFlags;
            const QueryHitType type = collector.Admit(candidate, flags);
            if (type == kQueryHitNone)
                return true;
            ShapeRayResult result(candidate.transform.getBasis());
            // Blocks start Bullet's bound at the current limit over reach, for example a block at
            // 5 with reach 18.32 gives 0.273. Touches keep the full segment because they are
            // reported at any distance.
            result.m_closestHitFraction = type == kQueryHitBlock ? std::min(1.0f, collector.Limit() / reach) : 1.0f;
            if ((flags & kHitMeshBothSides) == 0)
                result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
            btCollisionWorld::rayTestSingle(fromPose, toPose, const_cast<btCollisionObject*>(candidate.object), candidate.bulletShape,
                candidate.transform, result);
            if (!result.hasHit())
                return true;
            QueryRaycastHit hit;
            hit.actor = candidate.actor;
            hit.shape = candidate.shape;
            // Fractions are of the clamped segment, so multiplying by reach gives the distance
            // from the origin.
            hit.distance = result.m_closestHitFraction * reach;
            hit.position = FromBullet(from + direction * hit.distance);
            btVector3 normal = result.normal;
            if (normal.length2() > 0.0f)
                normal.normalize();
            hit.normal = FromBullet(normal);
            if (candidate.shape->GetGeometryType() == kGeometryTriangleMesh && result.triangle >= 0)
            {
                hit.faceIndex = uint32_t(result.triangle);
                const TriangleMeshGeometry& mesh = candidate.shape->GetGeometry().Triangles();
                if ((flags & kHitUV) != 0 && hit.faceIndex < mesh.triangleMesh->GetNbTriangles())
                {
                    // Mesh indices are 16-bit; each corner is scaled by the mesh scale and then
                    // placed by the shape's world transform.
                    const uint16_t* corners = mesh.triangleMesh->GetTriangles() + 3 * hit.faceIndex;
                    const btVector3 scale = ToBullet(mesh.scale.scale);
                    btVector3 p[3];
                    for (int k = 0; k < 3; ++k)
                        p[k] = candidate.transform(ToBullet(mesh.triangleMesh->GetVertices()[corners[k]]) * scale);
                    // p = (1 - u - v) p0 + u p1 + v p2.
                    const btVector3 e1 = p[1] - p[0], e2 = p[2] - p[0], d = ToBullet(hit.position) - p[0];
                    // Solves the 2x2 least-squares system for u and v. Example: corners (0,0,0),
                    // (1,0,0), (0,1,0) and hit (0.25,0.5,0) give d11=1, d12=0, d22=1, d1=0.25,
                    // d2=0.5, so u=0.25, v=0.5.
                    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
                    const float denominator = d11 * d22 - d12 * d12;
                    // A degenerate triangle leaves u and v as the hit was built.
                    if (denominator != 0.0f)
                    {
                        hit.u = (d22 * d1 - d12 * d2) / denominator;
                        hit.v = (d11 * d2 - d12 * d1) / denominator;
                    }
                }
            }
            collector.Add(hit, type);
            return !collector.Stopped();
        };
        auto visitObject = [&](const btCollisionObject& object) { return ForEachShape(object, filterData.flags, visitShape); };
        ObjectsAlongRay<decltype(visitObject)> rays(from, to, visitObject);
        world.getBroadphase()->rayTest(from, to, rays);
    }
    collector.Finish();
    return true;
}

bool SceneQuery::Sweep(Scene& scene, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance, SweepCallback& callback,
    uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filterCallback)
{
    callback.hasBlock = false;
    callback.nbTouches = 0;
    // Only convex geometry can be swept; a null convex rejects the query. Unlike a raycast,
    // distance must also be finite.
    TemporaryShape cast(geometry, TemporaryShape::kConvexGeometry);
    if (cast.GetConvex() == nullptr || !pose.IsValid() || !IsUnit(unitDirection) || !(distance >= 0.0f) || !std::isfinite(distance))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::sweep: invalid arguments");
        return false;
    }
    btCollisionWorld& world = scene.m_World->world;
    const btTransform fromPose = ToBullet(pose);
    const btVector3 direction = ToBullet(unitDirection);
    const btTransform toPose(fromPose.getBasis(), fromPose.getOrigin() + direction * distance);
    btVector3 minimum, maximum, endMinimum, endMaximum;
    // The broadphase box covers the start and end bounds. For a diagonal sweep this is wider than
    // the swept volume, so objectQuerySingle decides each candidate exactly.
    cast.GetConvex()->getAabb(fromPose, minimum, maximum);
    cast.GetConvex()->getAabb(toPose, endMinimum, endMaximum);
    minimum.setMin(endMinimum);
    maximum.setMax(endMaximum);

    const bool anyHit = (filterData.flags & kQueryAnyHit) != 0;
    Collector<QuerySweepHit> collector(callback, filterData, filterCallback, distance, anyHit);
    auto visitShape = [&](const Candidate& candidate) {
        uint32_t flags = hitFlags;
        const QueryHitType type = collector.Admit(candidate, flags);
        if (type == kQueryHitNone)
            return true;
        ShapeSweepResult result(candidate.transform.getBasis());
        // Allowed penetration 0. The result's bound starts at the full path rather than the
        // collector's limit, so every candidate is cast fully.
        btCollisionWorld::objectQuerySingle(cast.GetConvex(), fromPose, toPose, const_cast<btCollisionObject*>(candidate.object), candidate.bulletShape, candidate.transform, result, 0.0f);
        if (!result.found)
            return true;
        QuerySweepHit hit;
        hit.actor = candidate.actor;
        hit.shape = candidate.shape;
        hit.distance = result.m_closestHitFraction * distance;
        if (hit.distance <= 0.0f)
        {
            // An initial overlap names no point; the normal faces the sweep.
            hit.distance = 0.0f;
            hit.normal = FromBullet(-direction);
        }
        else
        {
            btVector3 normal = result.normal;
            if (normal.length2() < 1e-12f)
                normal = -direction;
            normal.normalize();
            if (normal.dot(direction) > 0.0f)
                normal = -normal;
            hit.normal = FromBullet(normal);
            // result.point comes straight from Bullet's report, without conversion.
            hit.position = FromBullet(result.point);
        }
        if (candidate.shape->GetGeometryType() == kGeometryTriangleMesh && result.triangle >= 0)
            hit.faceIndex = uint32_t(result.triangle);
        collector.Add(hit, type);
        return !collector.Stopped();
    };
    auto visitObject = [&](const btCollisionObject& object) { return ForEachShape(object, filterData.flags, visitShape); };
    ForEachObjectInBounds(world, minimum, maximum, visitObject);
    collector.Finish();
    return true;
}

bool SceneQuery::Overlap(Scene& scene, const Geometry& geometry, const Pose& pose, OverlapCallback& callback, const QueryFilterData& filterData,
    QueryFilterCallback* filterCallback)
{
    callback.hasBlock = false;
    callback.nbTouches = 0;
    GeometryHolder holder(geometry);
    // Triangle meshes cannot be overlap probes; every other valid geometry goes through the convex
    // path.
    if (!holder.IsValid() || !pose.IsValid() || holder.GetType() == kGeometryTriangleMesh)
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::overlap: invalid arguments");
        return false;
    }
    TemporaryShape cast(geometry, TemporaryShape::kConvexGeometry);
    btCollisionWorld& world = scene.m_World->world;
    btCollisionObject probe;
    // A stack object carries the probe shape at the query pose; it is never added to the world.
    probe.setCollisionShape(cast.GetConvex());
    probe.setWorldTransform(ToBullet(pose));
    btVector3 minimum, maximum;
    cast.GetConvex()->getAabb(probe.getWorldTransform(), minimum, maximum);

    // Reach 0 and hit flags 0: overlaps have no distance and no per-hit detail.
    Collector<QueryOverlapHit> collector(callback, filterData, filterCallback, 0.0f, (filterData.flags & kQueryAnyHit) != 0);
    auto visitShape = [&](const Candidate& candidate) {
        uint32_t flags = 0;
        const QueryHitType type = collector.Admit(candidate, flags);
        if (type == kQueryHitNone)
            return true;
        // Aligned for the btVector3 members that ClosestPoints places here.
        alignas(16) unsigned char storage[sizeof(DeepestPoint)];
        DeepestPoint* result = nullptr;
        const bool touching = ClosestPoints(world, probe, candidate, 0.0f, result, storage);
        // result is set whenever an algorithm existed, even without contact, so it must be
        // destroyed before returning.
        if (result != nullptr)
            result->~DeepestPoint();
        if (!touching)
            return true;
        QueryOverlapHit hit;
        hit.actor = candidate.actor;
        hit.shape = candidate.shape;
        collector.Add(hit, type);
        return !collector.Stopped();
    };
    auto visitObject = [&](const btCollisionObject& object) { return ForEachShape(object, filterData.flags, visitShape); };
    ForEachObjectInBounds(world, minimum, maximum, visitObject);
    collector.Finish();
    return true;
}

uint32_t SceneQuery::ShapesInBounds(Scene& scene, const Bounds3& bounds, uint32_t queryFlags, Shape** buffer, uint32_t capacity)
{
    // Non-finite bounds find nothing, without raising an error.
    if (!bounds.minimum.IsFinite() || !bounds.maximum.IsFinite())
        return 0;
    uint32_t found = 0;
    auto visitShape = [&](const Candidate& candidate) {
        btVector3 minimum, maximum;
        candidate.bulletShape->getAabb(candidate.transform, minimum, maximum);
        // Shapes are tested one by one, so a compound's children outside the box are left out even
        // when the object's bounds meet it.
        if (minimum.x() > bounds.maximum.x || minimum.y() > bounds.maximum.y || minimum.z() > bounds.maximum.z || maximum.x() < bounds.minimum.x ||
            maximum.y() < bounds.minimum.y || maximum.z() < bounds.minimum.z)
            return true;
        // Shapes past capacity are counted but not stored, so the return may exceed capacity.
        // Example: capacity 4 and 6 matches stores the first 4 and returns 6.
        if (found < capacity)
            buffer[found] = candidate.shape;
        ++found;
        return true;
    };
    auto visitObject = [&](const btCollisionObject& object) { return ForEachShape(object, queryFlags, visitShape); };
    ForEachObjectInBounds(scene.m_World->world, ToBullet(bounds.minimum), ToBullet(bounds.maximum), visitObject);
    return found;
}

uint32_t SceneQuery::GetNbShapes(const Scene& scene)
{
    uint32_t count = 0;
    // Sums every shape of every actor, including shapes without the scene-query flag.
    for (const RigidActor* actor : scene.m_Actors)
        count += actor->GetNbShapes();
    return count;
}

Pose SceneQuery::ShapeWorldPose(const Shape& shape)
{
    const RigidActor* actor = shape.GetActor();
    // A shape without an actor reports its local pose as is.
    if (actor == nullptr)
        return shape.GetLocalPose();
    return FromBullet(ToBullet(actor->GetGlobalPose()) * ToBullet(shape.GetLocalPose()));
}

bool SceneQuery::SweepShape(const Shape& shape, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
    QuerySweepHit& hit)
{
    TemporaryShape cast(geometry, TemporaryShape::kConvexGeometry);
    RigidActor* actor = shape.GetActor();
    // An all-zero direction is accepted only here: such a call tests only the starting pose.
    const bool still = unitDirection.x == 0.0f && unitDirection.y == 0.0f && unitDirection.z == 0.0f;
    if (cast.GetConvex() == nullptr || actor == nullptr || actor->GetScene() == nullptr || !pose.IsValid() || (!still && !IsUnit(unitDirection)) ||
        !(distance >= 0.0f) || !std::isfinite(distance))
        return false;
    // The world is used only for its dispatcher; nothing of the scene is walked.
    btCollisionWorld& world = actor->GetScene()->m_World->world;
    btCollisionObject probe;
    probe.setCollisionShape(cast.GetConvex());
    probe.setWorldTransform(ToBullet(pose));
    // The shape alone at its world pose, apart from its actor's other shapes.
    btCollisionObject host;
    host.setCollisionShape(shape.m_BulletShape);
    host.setWorldTransform(ToBullet(ShapeWorldPose(shape)));
    const Candidate candidate{const_cast<Shape*>(&shape), actor, &host, shape.m_BulletShape, host.getWorldTransform()};

    // A start inside the shape: the depth and the way out, as a negative distance.
    alignas(16) unsigned char storage[sizeof(DeepestPoint)];
    DeepestPoint* deepest = nullptr;
    // Only bounds that meet can hold a touch; most sweeps start apart.
    btVector3 probeMinimum, probeMaximum, shapeMinimum, shapeMaximum;
    cast.GetConvex()->getAabb(probe.getWorldTransform(), probeMinimum, probeMaximum);
    shape.m_BulletShape->getAabb(host.getWorldTransform(), shapeMinimum, shapeMaximum);
    // The box check skips the closest-point algorithm when the bounds are apart; the && leaves
    // deepest null then.
    const bool touching = TestAabbAgainstAabb2(probeMinimum, probeMaximum, shapeMinimum, shapeMaximum) &&
        ClosestPoints(world, probe, candidate, 0.0f, deepest, storage);
    // A negative distance means penetration, and touching guarantees deepest is set here.
    const bool inside = touching && deepest->distance < 0.0f;
    if (deepest != nullptr)
    {
        if (inside)
        {
            hit = QuerySweepHit();
            hit.actor = actor;
            hit.shape = candidate.shape;
            // The hit distance is the negative depth; the normal points from the shape toward the
            // probe, and the position lies on the shape.
            hit.distance = deepest->distance;
            btVector3 normal = deepest->normalOnB;
            if (normal.length2() > 0.0f)
                normal.normalize();
            hit.normal = FromBullet(normal);
            hit.position = FromBullet(deepest->pointOnB);
        }
        deepest->~DeepestPoint();
        if (inside)
            return true;
    }

    // Reached only when not penetrating. A contact at exactly 0 is reported, and with no travel
    // nothing else can be.
    if (touching || still || distance == 0.0f)
    {
        // Touching at the start is a hit at distance 0; without travel
        // nothing else can be.
        if (!touching)
            return false;
        hit = QuerySweepHit();
        hit.actor = actor;
        hit.shape = candidate.shape;
        // For a still probe this normal is the zero vector.
        hit.normal = FromBullet(-ToBullet(unitDirection));
        return true;
    }
    const btTransform fromPose = probe.getWorldTransform();
    const btTransform toPose(fromPose.getBasis(), fromPose.getOrigin() + ToBullet(unitDirection) * distance);
    ShapeSweepResult result(candidate.transform.getBasis());
    // Only this shape's Bullet shape is swept against, at its own world pose.
    btCollisionWorld::objectQuerySingle(cast.GetConvex(), fromPose, toPose, const_cast<btCollisionObject*>(candidate.object), candidate.bulletShape, candidate.transform, result, 0.0f);
    if (!result.found)
        return false;
    hit = QuerySweepHit();
    hit.actor = actor;
    hit.shape = candidate.shape;
    hit.distance = result.m_closestHitFraction * distance;
    btVector3 normal = result.normal;
    if (normal.length2() < 1e-12f)
        normal = -ToBullet(unitDirection);
    normal.normalize();
    // Flipped as needed so the normal opposes the travel direction, as in Sweep.
    if (normal.dot(ToBullet(unitDirection)) > 0.0f)
        normal = -normal;
    hit.normal = FromBullet(normal);
    hit.position = FromBullet(result.point);
    return true;
}
}
