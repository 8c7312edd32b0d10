/*
 * Checks GeometryQuery against known shapes: bounds under rotation and inflation, and rays that
 * hit, miss, fall short or use the largest distance. Each invalid call must add exactly one
 * recorded error.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include "Platform/PhysicsWorld/GeometryQuery.h"

namespace PhysicsWorldTesting
{
namespace
{
TEST_F(PhysicsWorldTest, WorldBoundsFollowThePoseAndTheInflation)
{
    // A quarter turn about Z swaps the box's X and Y half extents, from 2 and 1 to 1 and 2; at x =
    // 1 this gives x from 0 to 2 and y from -2 to 2.
    const Quat quarterTurnZ(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    const Bounds3 box = GeometryQuery::GetWorldBounds(BoxGeometry(Vec3(2.0f, 1.0f, 0.5f)), Pose(Vec3(1.0f, 0.0f, 0.0f), quarterTurnZ), 1.0f);
    EXPECT_NEAR(0.0f, box.minimum.x, 1e-4f);
    EXPECT_NEAR(2.0f, box.maximum.x, 1e-4f);
    EXPECT_NEAR(-2.0f, box.minimum.y, 1e-4f);
    EXPECT_NEAR(0.5f, box.maximum.z, 1e-4f);

    // The capsule lies along X: half extent 0.5 + 1 = 1.5, doubled to 3; Y is 0.5, doubled to 1.
    const Bounds3 capsule = GeometryQuery::GetWorldBounds(CapsuleGeometry(0.5f, 1.0f), Pose(), 2.0f);
    EXPECT_NEAR(3.0f, capsule.maximum.x, 1e-4f);
    EXPECT_NEAR(1.0f, capsule.maximum.y, 1e-4f);
    EXPECT_TRUE(errors.codes.empty());

    GeometryQuery::GetWorldBounds(SphereGeometry(-1.0f), Pose(), 1.0f);
    EXPECT_EQ(1u, errors.codes.size());
}

TEST_F(PhysicsWorldTest, ARayFindsTheNearestFaceWithinItsDistance)
{
    RaycastHit hit;
    const SphereGeometry sphere(1.0f);
    const Pose at(Vec3(0.0f, 0.0f, 5.0f));
    // A unit sphere at z = 5 is hit at z = 4, with its normal pointing back along -Z.
    ASSERT_EQ(1u, GeometryQuery::Raycast(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), sphere, at, 100.0f, kHitPosition | kHitNormal, 1, &hit));
    EXPECT_NEAR(4.0f, hit.distance, 1e-3f);
    EXPECT_NEAR(4.0f, hit.position.z, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-3f);
    // 3.9 stops short of the surface at 4.
    EXPECT_EQ(0u, GeometryQuery::Raycast(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), sphere, at, 3.9f, 0, 1, &hit));
    EXPECT_EQ(0u, GeometryQuery::Raycast(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), sphere, at, 100.0f, 0, 1, &hit));
    // The largest float as distance still hits, because the cast reach is clamped.
    EXPECT_EQ(1u, GeometryQuery::Raycast(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), BoxGeometry(Vec3(1.0f, 1.0f, 1.0f)), at, 3.4028235e38f, 0, 1, &hit));
    EXPECT_NEAR(4.0f, hit.distance, 1e-3f);
    EXPECT_TRUE(errors.codes.empty());

    // A direction of length 2 is rejected as not unit.
    EXPECT_EQ(0u, GeometryQuery::Raycast(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 2.0f), sphere, at, 100.0f, 0, 1, &hit));
    EXPECT_EQ(1u, errors.codes.size());
}
}
}
