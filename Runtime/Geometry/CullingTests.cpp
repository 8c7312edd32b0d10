/*
 * Checks the culling functions against hand-built plane sets and against brute-force references. A
 * table of boxes against the inward planes of the cube [−1, 1]³ must give one answer from every
 * box test, exact touches included. Randomised runs with fixed seeds compare the regrouped box and
 * sphere tests with the plain ones, and the transformed box-sphere test with an oriented-box
 * distance. Smaller tests pin down padding, masks, empty input, the sheared case and plane depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Geometry/Culling.h"

namespace
{
// The inward-facing planes of the cube [-1, 1]^3, as a camera frustum would be.
void CullingTestCube(Plane planes[6])
{
    // Plane(n, d) keeps n·p + d ≥ 0, so this plane keeps x ≥ −1 and the next one keeps x ≤ 1.
    planes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    planes[1] = Plane(Vector3f(-1.0f, 0.0f, 0.0f), 1.0f);
    planes[2] = Plane(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    planes[3] = Plane(Vector3f(0.0f, -1.0f, 0.0f), 1.0f);
    planes[4] = Plane(Vector3f(0.0f, 0.0f, 1.0f), 1.0f);
    planes[5] = Plane(Vector3f(0.0f, 0.0f, -1.0f), 1.0f);
}

// Every box against plane test must agree with these; touching a plane from
// behind never culls.
struct CullingBoxCase
{
    const char* what;
    AABB box;
    bool visible;
};

// Touching the right plane gives reach 1 − 2 + 1 = 0, which is kept. Just behind the left plane
// gives 1 − 2 + 0.999 = −0.001, which culls. The zero box at x = 1 reaches exactly 0 against the x
// ≤ 1 plane.
const CullingBoxCase kCullingCubeCases[] = {
    { "inside", AABB(Vector3f(0.2f, -0.3f, 0.1f), Vector3f(0.1f, 0.1f, 0.1f)), true },
    { "containing the frustum", AABB(Vector3f::zero, Vector3f(5.0f, 5.0f, 5.0f)), true },
    { "straddling a plane", AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)), true },
    { "touching the right plane from behind", AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), true },
    { "touching the far plane from behind", AABB(Vector3f(0.0f, 0.0f, -1.5f), Vector3f(0.5f, 0.5f, 0.5f)), true },
    { "touching at a corner", AABB(Vector3f(1.5f, 1.5f, 1.5f), Vector3f(0.5f, 0.5f, 0.5f)), true },
    { "just behind the left plane", AABB(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.999f, 1.0f, 1.0f)), false },
    { "far behind the top plane", AABB(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), false },
    // Outside two planes' corner region yet in front of each: plane tests keep it.
    { "beyond an edge, not behind one plane", AABB(Vector3f(1.6f, 1.6f, 0.0f), Vector3f(0.7f, 0.7f, 0.7f)), true },
    { "zero box on a plane", AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f::zero), true },
};

TEST(CullingTest, BoxAgainstFrustumTable)
{
    Plane frustum[6];
    CullingTestCube(frustum);
    OptimizedPlaneGroup groups[2];
    // Six planes round up to 8, which fills both groups.
    const int regrouped = PrepareOptimizedPlanes(frustum, 6, groups);
    for (const CullingBoxCase& c : kCullingCubeCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.visible, IntersectAABBFrustum(c.box, frustum));
        EXPECT_EQ(c.visible, IntersectAABBPlaneBounds(c.box, frustum, 6));
        // 0x3f sets bits 0 to 5, selecting all six planes.
        EXPECT_EQ(c.visible, IntersectAABBPlaneBoundsMasked(c.box, frustum, 0x3f));
        EXPECT_EQ(c.visible, IntersectAABBOptimizedPlanes(c.box, groups, regrouped));
    }
}

// One slanted, unnormalised plane: d + n·centre + |n|·extent decides, with
// the exact zero kept.
TEST(CullingTest, SinglePlaneTable)
{
    const Vector3f normal(0.5f, -0.75f, 0.0f);
    const AABB box(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f::one); // n·c = -1, |n|·e = 1.25
    struct Case
    {
        float distance;
        bool visible;
    };
    // d = −0.2501 leaves a reach of −0.0001 and culls; d = −0.2499 leaves +0.0001 and keeps the
    // box.
    const Case cases[] = {
        { -0.25f, true },   // exactly touching
        { -0.2501f, false },
        { -0.2499f, true },
        { 10.0f, true },
        { -10.0f, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const Plane plane(normal, c.distance);
        OptimizedPlaneGroup group;
        // One plane still fills a whole group, because the three padding lanes repeat it.
        const int regrouped = PrepareOptimizedPlanes(&plane, 1, &group);
        EXPECT_EQ(4, regrouped);
        EXPECT_EQ(c.visible, IntersectAABBPlaneBounds(box, &plane, 1));
        EXPECT_EQ(c.visible, IntersectAABBOptimizedPlanes(box, &group, regrouped));
    }
}

TEST(CullingTest, NoPlanesOrEmptyMaskKeepEverything)
{
    // This plane keeps x ≥ 100. The unit box reaches only −100 + 1 = −99, so the plane culls it
    // when tested, which the assertion confirms before the empty cases.
    Plane behind(Vector3f(1.0f, 0.0f, 0.0f), -100.0f);
    const AABB box(Vector3f::zero, Vector3f::one);
    ASSERT_FALSE(IntersectAABBPlaneBounds(box, &behind, 1));
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, &behind, 0));
    // A negative count skips the loop just as zero does.
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, &behind, -3));
    EXPECT_TRUE(IntersectAABBPlaneBoundsMasked(box, &behind, 0));
    // With count 0, nothing is written or read, so the null group pointers are not dereferenced.
    EXPECT_EQ(0, PrepareOptimizedPlanes(&behind, 0, nullptr));
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(box, nullptr, 0));
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f::zero, 1.0f), nullptr, 0));
}

TEST(CullingTest, MaskSelectsPlanesByBit)
{
    const AABB box(Vector3f::zero, Vector3f::one);
    // For the unit box at the origin, d = −5 gives reach −4 (culled) and d = 5 gives 6 (kept).
    const Plane cullsBox(Vector3f(1.0f, 0.0f, 0.0f), -5.0f);
    const Plane keepsBox(Vector3f(1.0f, 0.0f, 0.0f), 5.0f);
    const Plane onlyThirdKeeps[3] = { cullsBox, cullsBox, keepsBox };
    // 0x4 selects plane 2 alone; 0x5 adds plane 0, which culls.
    EXPECT_TRUE(IntersectAABBPlaneBoundsMasked(box, onlyThirdKeeps, 0x4));
    EXPECT_FALSE(IntersectAABBPlaneBoundsMasked(box, onlyThirdKeeps, 0x5));
    const Plane onlyThirdCulls[3] = { keepsBox, keepsBox, cullsBox };
    EXPECT_FALSE(IntersectAABBPlaneBoundsMasked(box, onlyThirdCulls, 0x4));
    EXPECT_TRUE(IntersectAABBPlaneBoundsMasked(box, onlyThirdCulls, 0x3));
}

TEST(CullingTest, PrepareOptimizedPlanesPadsWithTheLastPlane)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i) + 0.1f, float(i) + 0.2f, float(i) + 0.3f), float(i) + 0.4f);
    OptimizedPlaneGroup groups[2];
    ASSERT_EQ(8, PrepareOptimizedPlanes(planes, 6, groups));
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        // Lanes 6 and 7 must repeat plane 5.
        const Plane& expected = planes[i < 6 ? i : 5];
        const OptimizedPlaneGroup& group = groups[i / 4];
        EXPECT_EQ(expected.normal.x, group.normalX[i % 4]);
        EXPECT_EQ(expected.normal.y, group.normalY[i % 4]);
        EXPECT_EQ(expected.normal.z, group.normalZ[i % 4]);
        EXPECT_EQ(expected.distance, group.distance[i % 4]);
    }
    EXPECT_EQ(4, RoundUpPlaneCount(4));
    EXPECT_EQ(8, RoundUpPlaneCount(5));
}

// The regrouped tests must decide exactly as the plain ones for every count.
TEST(CullingTest, OptimizedPlanesAgreeWithThePlainTests)
{
    // A fixed seed keeps the random planes, boxes and spheres the same on every run.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_real_distribution<float> size(0.0f, 1.5f);
    // Counts 1 to 9 cover partial last groups, exactly full groups (4 and 8) and a ninth plane
    // that starts a third group.
    for (int count = 1; count <= 9; ++count)
    {
        std::vector<Plane> planes(count);
        for (Plane& plane : planes)
            plane = Plane(NormalizeSafe(Vector3f(value(engine), value(engine), value(engine)), Vector3f::xAxis), value(engine));
        std::vector<OptimizedPlaneGroup> groups(RoundUpPlaneCount(count) / 4);
        const int regrouped = PrepareOptimizedPlanes(planes.data(), count, groups.data());
        int culled = 0;
        for (int i = 0; i < 500; ++i)
        {
            const AABB box(Vector3f(value(engine), value(engine), value(engine)), Vector3f(size(engine), size(engine), size(engine)));
            const bool plain = IntersectAABBPlaneBounds(box, planes.data(), count);
            culled += plain ? 0 : 1;
            ASSERT_EQ(plain, IntersectAABBOptimizedPlanes(box, groups.data(), regrouped)) << "count " << count << " box " << i;

            const Sphere sphere(box.GetCenter(), size(engine));
            bool sphereVisible = true;
            for (const Plane& plane : planes)
                sphereVisible = sphereVisible && plane.GetDistanceToPoint(sphere.center) >= -sphere.radius;
            ASSERT_EQ(sphereVisible, IntersectSphereOptimizedPlanes(sphere, groups.data(), regrouped)) << "count " << count << " sphere " << i;
        }
        // Ensures some boxes were culled, so the comparison is exercised on the false branch as
        // well.
        EXPECT_GT(culled, 0);
    }
}

TEST(CullingTest, SphereTouchingAPlaneIsKept)
{
    const Plane plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    OptimizedPlaneGroup group;
    const int regrouped = PrepareOptimizedPlanes(&plane, 1, &group);
    // The centre sits 2 below y = 0 and the radius is 2: a distance of −2 is not below −2, so the
    // sphere is kept. Radius 1.99 culls.
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(0.0f, -2.0f, 0.0f), 2.0f), &group, regrouped));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(0.0f, -2.0f, 0.0f), 1.99f), &group, regrouped));
}

// Distance from p to the box carried by translation · rotation · scale, with
// the box's axes kept orthogonal: the exact answer the transformed test
// must reproduce for rigid, uniform and non-uniform matrices.
float CullingTestSqrDistanceToOrientedBox(const AABB& box, const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale, const Vector3f& p)
{
    Matrix4x4f m;
    m.SetTRS(translation, rotation, scale);
    // The conjugate rotation takes the world offset into the box's unscaled axes, and each scaled
    // half extent then bounds it per axis.
    const Vector3f offset = RotateVectorByQuat(Conjugate(rotation), p - m.MultiplyPoint3(box.GetCenter()));
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        // Outside distances are squared and summed: an offset of 3 on x against a scaled half
        // extent of 1 adds (3 − 1)² = 4.
        const float outside = std::fabs(offset[j]) - std::fabs(scale[j]) * box.GetExtent()[j];
        sum += outside > 0.0f ? outside * outside : 0.0f;
    }
    return sum;
}

TEST(CullingTest, TransformedBoxAgainstSphereMatchesTheOrientedBox)
{
    struct Case
    {
        const char* what;
        Vector3f scale;
        uint32_t flags;
    };
    const Case cases[] = {
        { "rigid", Vector3f(1.0f, 1.0f, 1.0f), 0 },
        { "uniform scale", Vector3f(2.5f, 2.5f, 2.5f), kTransformedAABBUniformScale },
        { "non-uniform scale", Vector3f(0.5f, 2.0f, 3.0f), kTransformedAABBNonUniformScale },
    };
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> value(-6.0f, 6.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const AABB box(Vector3f(0.5f, -1.0f, 0.25f), Vector3f(1.0f, 0.5f, 2.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Quaternionf rotation = Normalize(Quaternionf(0.2f, 0.4f, -0.3f, 0.8f));
        const Vector3f translation(1.0f, 2.0f, -1.0f);
        Matrix4x4f m;
        m.SetTRS(translation, rotation, c.scale);
        int hits = 0, misses = 0;
        for (int i = 0; i < 400; ++i)
        {
            // Radii fall in [0, 2), so some spheres are tiny and some reach past the box.
            const Sphere sphere(Vector3f(value(engine), value(engine), value(engine)), 1.0f + unit(engine));
            const float sqrDistance = CullingTestSqrDistanceToOrientedBox(box, translation, rotation, c.scale, sphere.center);
            const float sqrRadius = sphere.radius * sphere.radius;
            // Samples within 1e-3 of touching are skipped, so float rounding cannot flip the
            // expected answer.
            if (std::fabs(sqrDistance - sqrRadius) < 1e-3f)
                continue;
            const bool expected = sqrDistance < sqrRadius;
            (expected ? hits : misses)++;
            ASSERT_EQ(expected, IntersectTransformedAABBSphere(box, m, c.flags, sphere)) << "sample " << i;
        }
        // At least ten of each outcome shows the samples reached both sides of the boundary.
        EXPECT_GT(hits, 10);
        EXPECT_GT(misses, 10);
    }
}

// A sheared box: the parallelogram spanned by (1, 0) and (1, 1) around the
// origin, whose top face is the line y = 1 for x in [0, 2].
TEST(CullingTest, SkewedBoxUsesItsFaceNormals)
{
    Matrix4x4f shear;
    shear.SetBasis(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    // Extent 1 with columns (1, 0, 0) and (1, 1, 0) gives the parallelogram ±(1, 0) ± (1, 1).
    const AABB box(Vector3f::zero, Vector3f::one);
    const uint32_t flags = kTransformedAABBNonUniformScale;
    // The centre is 0.5 above the top face y = 1, so radius 0.55 hits and 0.45 misses.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, shear, flags, Sphere(Vector3f(0.0f, 1.5f, 0.0f), 0.55f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, shear, flags, Sphere(Vector3f(0.0f, 1.5f, 0.0f), 0.45f)));
    // Beyond the slanted face x - y = 1 (normal (1, -1)/√2): 0.5/√2 ≈ 0.354 away.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, shear, flags, Sphere(Vector3f(1.25f, -0.25f, 0.0f), 0.4f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, shear, flags, Sphere(Vector3f(1.25f, -0.25f, 0.0f), 0.3f)));
    // A sphere around the transformed centre is a hit before any axis is measured.
    EXPECT_TRUE(IntersectTransformedAABBSphere(AABB(Vector3f(3.0f, 1.0f, 0.0f), Vector3f::zero), shear, flags, Sphere(Vector3f(4.0f, 1.0f, 0.0f), 0.01f)));
}

TEST(CullingTest, SmallestPlaneDepth)
{
    const Plane planes[2] = { Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f), Plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f) };
    // (−1, −3) is behind both planes, by 1 and by 3, so the least depth is 1. (2, −3) is behind
    // only the y plane.
    EXPECT_FLOAT_EQ(1.0f, SmallestPlaneDepth(Vector3f(-1.0f, -3.0f, 0.0f), planes, 2));
    EXPECT_FLOAT_EQ(3.0f, SmallestPlaneDepth(Vector3f(2.0f, -3.0f, 0.0f), planes, 2));
    // A point behind neither plane, or an empty plane list, gives 0.
    EXPECT_EQ(0.0f, SmallestPlaneDepth(Vector3f(1.0f, 1.0f, 0.0f), planes, 2));
    EXPECT_EQ(0.0f, SmallestPlaneDepth(Vector3f(-1.0f, -1.0f, 0.0f), planes, 0));
}
}
