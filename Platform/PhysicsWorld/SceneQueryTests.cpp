/*
 * Checks the scene queries end to end. The first test casts one ray through a column of 300 static
 * boxes. It checks that touches arrive in batches sized by the callback's buffer, that PreFilter
 * can drop a shape, that answering false stops later batches, and that the static and dynamic
 * flags decide which actors are asked. The second test checks SweepShape against the ground:
 * penetration at an initial overlap, a hit on the way down, and misses for a zero direction or a
 * short distance.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysicsWorld/SceneQuery.h"

namespace PhysicsWorldTesting
{
namespace
{
// Records the batch sizes and answers false after `stopAfter` batches.
class BatchRecorder : public RaycastCallback
{
public:
    // The base gets the member array as its touch buffer, with room for 128 hits, so touches come
    // in batches of at most 128.
    explicit BatchRecorder(int stopAfter) : RaycastCallback(buffer, 128), m_StopAfter(stopAfter) {}
    bool ProcessTouches(const QueryRaycastHit* hits, uint32_t count) override
    {
        batches.push_back(count);
        for (uint32_t i = 0; i < count; ++i)
            shapes.push_back(hits[i].shape);
        // Answers true while fewer than `m_StopAfter` batches are recorded. With a stopAfter of 1,
        // the first batch makes the size 1, and 1 < 1 is false, so the query stops.
        return int(batches.size()) < m_StopAfter;
    }
    QueryRaycastHit buffer[128];
    std::vector<uint32_t> batches;
    std::vector<Shape*> shapes;

private:
    int m_StopAfter;
};

// Touches for every shape, or none for the one named.
class TouchFilter : public QueryFilterCallback
{
public:
    QueryHitType PreFilter(const FilterData&, const Shape* shape, const RigidActor*, uint32_t&) override
    {
        // No shape is a block, so no block hit ends the ray early and every box it reaches counts
        // as a touch.
        return shape == skipped ? kQueryHitNone : kQueryHitTouch;
    }
    QueryHitType PostFilter(const FilterData&, const Shape*, const RigidActor*) override { return kQueryHitTouch; }
    const Shape* skipped = nullptr;
};

TEST_F(PhysicsWorldTest, RayTouchesArriveInBatchesUntilTheCallbackStops)
{
    std::vector<Shape*> boxes;
    // Box centres sit at z = 0, 2, ..., 598 and each box is 1 thick, so there are gaps between
    // them and every box lies on the ray's line.
    for (int i = 0; i < 300; ++i)
    {
        RigidStatic* actor = physics->CreateRigidStatic(Pose(Vec3(0.0f, 0.0f, 2.0f * float(i))));
        Shape* shape = physics->CreateShape(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), *material);
        actor->AttachShape(*shape);
        scene->AddActor(*actor);
        boxes.push_back(shape);
    }
    TouchFilter filter;
    filter.skipped = boxes[7];
    // kQueryPrefilter makes the query ask the filter's PreFilter, which is how boxes[7] gets
    // dropped.
    const QueryFilterData data(kQueryStatic | kQueryPrefilter);

    BatchRecorder all(100);
    ASSERT_TRUE(SceneQuery::Raycast(*scene, Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f, 0.0f, 1.0f), 1e30f, all, kHitDefault, data, &filter));
    // 300 boxes less the skipped one make 299 touches: 128 + 128 + 43. The distance of 1e30
    // reaches every box.
    EXPECT_EQ((std::vector<uint32_t>{128, 128, 43}), all.batches);
    EXPECT_EQ(all.shapes.end(), std::find(all.shapes.begin(), all.shapes.end(), boxes[7]));

    BatchRecorder first(1);
    SceneQuery::Raycast(*scene, Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f, 0.0f, 1.0f), 1e30f, first, kHitDefault, data, &filter);
    // The callback answers false after the first full batch, so the remaining 171 touches are
    // never handed over.
    EXPECT_EQ((std::vector<uint32_t>{128}), first.batches);

    // Dynamic only: the static boxes are not asked.
    BatchRecorder none(100);
    // These flags replace the default static-and-dynamic pair. The scene holds only static actors,
    // so no shape is asked and no filter is needed.
    SceneQuery::Raycast(*scene, Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f, 0.0f, 1.0f), 1e30f, none, kHitDefault, QueryFilterData(kQueryDynamic), nullptr);
    EXPECT_TRUE(none.batches.empty());
    EXPECT_TRUE(errors.codes.empty());
}

TEST_F(PhysicsWorldTest, ASweepStartingInsideAShapeGivesItsPenetration)
{
    AddGround();
    RigidStatic* ground = nullptr;
    // AddGround's actor is the only static one, so a one-slot buffer fetches it.
    scene->GetActors(kActorTypeRigidStatic, reinterpret_cast<RigidActor**>(&ground), 1);
    Shape* top = nullptr;
    ground->GetShapes(&top, 1);

    // A sphere of radius 0.5 whose centre is 0.2 above the ground's top: 0.3 deep.
    QuerySweepHit hit;
    ASSERT_TRUE(SceneQuery::SweepShape(*top, SphereGeometry(0.5f), Pose(Vec3(1.0f, 0.2f, 0.0f)), Vec3(1.0f, 0.0f, 0.0f), 2.0f, hit));
    // Distance is minus the depth, 0.2 - 0.5 = -0.3, and the normal points out of the ground, up
    // along y.
    EXPECT_NEAR(-0.3f, hit.distance, 0.02f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    EXPECT_EQ(top, hit.shape);

    // Above it, falling: a hit on the way; standing still: none.
    ASSERT_TRUE(SceneQuery::SweepShape(*top, SphereGeometry(0.5f), Pose(Vec3(1.0f, 2.0f, 0.0f)), Vec3(0.0f, -1.0f, 0.0f), 5.0f, hit));
    // The centre at 2 with radius 0.5 meets the top at y = 0 after 2 - 0.5 = 1.5.
    EXPECT_NEAR(1.5f, hit.distance, 0.02f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    // A zero direction tests only the initial overlap, and the sphere at y = 2 is clear of the
    // ground.
    EXPECT_FALSE(SceneQuery::SweepShape(*top, SphereGeometry(0.5f), Pose(Vec3(1.0f, 2.0f, 0.0f)), Vec3(0.0f, 0.0f, 0.0f), 5.0f, hit));
    // A reach of 1.0 stops short of the contact at 1.5.
    EXPECT_FALSE(SceneQuery::SweepShape(*top, SphereGeometry(0.5f), Pose(Vec3(1.0f, 2.0f, 0.0f)), Vec3(0.0f, -1.0f, 0.0f), 1.0f, hit));
    // Swept geometries are never added, so only the ground's shape is in the scene.
    EXPECT_EQ(1u, SceneQuery::GetNbShapes(*scene));
}
}
}
