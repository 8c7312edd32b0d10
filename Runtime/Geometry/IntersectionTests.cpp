/*
 * Table-driven tests for the intersection routines, most against the floor plane y = 0 with normal
 * +y. Outputs start at sentinel values, so a miss can be checked as leaving them untouched. The
 * clip fixture presets the crossing count to 1 to show that crossings are appended rather than
 * written from 0. Expected distances are worked by hand in units of the ray direction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/Intersection.h"

namespace
{
const Plane kIntersectionFloor(Vector3f(0.0f, 1.0f, 0.0f), 0.0f); // y = 0, facing up

TEST(IntersectionTest, RayPlaneTable)
{
    struct Case
    {
        const char* what;
        Ray ray;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        { "straight down onto the front", Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), true, 5.0f },
        { "unnormalised direction", Ray(Vector3f(1.0f, 4.0f, 2.0f), Vector3f(0.0f, -2.0f, 0.0f)), true, 2.0f },
        { "slanted", Ray(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, -1.0f, 0.0f)), true, 3.0f },
        { "from behind, facing away", Ray(Vector3f(0.0f, -5.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), false, 0.0f },
        { "pointing away from the front", Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), false, 0.0f },
        { "behind, pointing down: hit would be behind the origin", Ray(Vector3f(0.0f, -5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), false, 0.0f },
        { "parallel", Ray(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 0.0f },
        { "nearly parallel", Ray(Vector3f(0.0f, 1e-7f, 0.0f), Vector3f(1.0f, -0.0000005f, 0.0f)), false, 0.0f },
        { "origin on the plane", Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), false, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // −123 is a sentinel; the distance is only compared on a hit.
        float distance = -123.0f;
        EXPECT_EQ(c.hit, IntersectRayPlane(c.ray, kIntersectionFloor, distance));
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(c.distance, distance);
        }
    }
}

TEST(IntersectionTest, RayPlanesNearestFirstWinsTies)
{
    const Ray ray(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    const Plane planes[4] = {
        Plane(Vector3f(0.0f, -1.0f, 0.0f), 0.0f), // faces away: never hit
        Plane(Vector3f(0.0f, 1.0f, 0.0f), -4.0f), // y = 4, distance 6
        Plane(Vector3f(0.0f, 2.0f, 0.0f), -16.0f), // y = 8, distance 2
        Plane(Vector3f(0.0f, 1.0f, 0.0f), -8.0f), // y = 8 again: loses the tie
    };
    int index = -5;
    // Plane 2 has normal (0, 2, 0) and distance −16: facing is −2, so t = (−20 + 16) / −2 = 2.
    EXPECT_FLOAT_EQ(2.0f, IntersectRayPlanes(ray, planes, 4, index));
    EXPECT_EQ(2, index);

    // First one plane that faces away, then none: both report −1 and reset the index from −5.
    EXPECT_EQ(-1.0f, IntersectRayPlanes(ray, planes, 1, index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1.0f, IntersectRayPlanes(ray, planes, 0, index));
    EXPECT_EQ(-1, index);
}

TEST(IntersectionTest, SegmentPlaneTable)
{
    struct Case
    {
        Vector3f a, b;
        bool crosses;
        Vector3f point;
    };
    const Case cases[] = {
        { Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, -3.0f, 0.0f), true, Vector3f(0.5f, 0.0f, 0.0f) },
        { Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 4.0f), true, Vector3f(0.0f, 0.0f, 2.0f) }, // either direction
        { Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), true, Vector3f::zero },            // end on the plane
        { Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f), false, Vector3f::zero },            // would cross beyond a
        { Vector3f(0.0f, 1.0f, 0.0f), Vector3f(5.0f, 1.0f, 0.0f), false, Vector3f::zero },            // parallel
    };
    for (const Case& c : cases)
    {
        Vector3f point(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(c.crosses, IntersectSegmentPlane(c.a, c.b, kIntersectionFloor, point));
        const Vector3f expected = c.crosses ? c.point : Vector3f(9.0f, 9.0f, 9.0f);
        // On a miss the sentinel (9, 9, 9) must survive untouched.
        EXPECT_TRUE(CompareApproximately(expected, point, 1e-6f));
    }
}

class ClipPolygonTest : public ::testing::Test
{
protected:
    bool Clip(const Vector3f* points, int count, const Plane& plane)
    {
        m_ExtraCount = 1; // appends after what is already there
        return ClipPolygonByPlane(points, count, plane, m_Out, m_OutCount, m_Extra, m_ExtraCount);
    }

    // 16 slots exceed MaxClippedPolygonPoints(8) = 12, the largest output any test here produces.
    Vector3f m_Out[16];
    Vector3f m_Extra[16];
    int m_OutCount = -1;
    int m_ExtraCount = 0;
};

TEST_F(ClipPolygonTest, TriangleBehindVanishes)
{
    const Vector3f triangle[3] = { Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f), Vector3f(0.0f, -3.0f, 1.0f) };
    EXPECT_FALSE(Clip(triangle, 3, kIntersectionFloor));
    EXPECT_EQ(0, m_OutCount);
    // There is no crossing, so the count stays at the preset 1.
    EXPECT_EQ(1, m_ExtraCount);
}

TEST_F(ClipPolygonTest, TriangleInFrontIsKeptInOrder)
{
    const Vector3f triangle[3] = { Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f), Vector3f(0.0f, 3.0f, 1.0f) };
    EXPECT_TRUE(Clip(triangle, 3, kIntersectionFloor));
    ASSERT_EQ(3, m_OutCount);
    // Each edge emits its end point, so the list starts at point 1.
    EXPECT_EQ(triangle[1], m_Out[0]);
    EXPECT_EQ(triangle[2], m_Out[1]);
    EXPECT_EQ(triangle[0], m_Out[2]);
    EXPECT_EQ(1, m_ExtraCount);
}

TEST_F(ClipPolygonTest, QuadCutInHalf)
{
    const Vector3f quad[4] = { Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), Vector3f(-1.0f, 1.0f, 0.0f) };
    // Point 0 is behind; edge 1→2 adds crossing (1, 0, 0) then point 2, edge 2→3 adds point 3, and
    // the closing edge 3→0 adds crossing (−1, 0, 0).
    EXPECT_TRUE(Clip(quad, 4, kIntersectionFloor));
    ASSERT_EQ(4, m_OutCount);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), m_Out[0]);
    EXPECT_EQ(quad[2], m_Out[1]);
    EXPECT_EQ(quad[3], m_Out[2]);
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), m_Out[3]);
    // Crossings land after the preset entry, at indices 1 and 2.
    ASSERT_EQ(3, m_ExtraCount);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), m_Extra[1]);
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), m_Extra[2]);
}

TEST_F(ClipPolygonTest, TooFewPoints)
{
    const Vector3f line[2] = { Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f) };
    EXPECT_FALSE(Clip(line, 2, kIntersectionFloor));
    EXPECT_EQ(0, m_OutCount);
    // A negative count takes the same early exit as 2.
    EXPECT_FALSE(Clip(line, -4, kIntersectionFloor));
    EXPECT_EQ(0, m_OutCount);
}

// A comb dipping below the plane at every other point emits the most points
// the stated capacity allows.
TEST_F(ClipPolygonTest, ZigzagStaysWithinTheStatedCapacity)
{
    Vector3f zigzag[8];
    for (int i = 0; i < 8; ++i)
        zigzag[i] = Vector3f(float(i), (i % 2 == 0) ? 1.0f : -1.0f, 0.0f);
    // Every edge, including 7→0, changes side, giving 8 crossings plus the 4 front points: 12 = 8
    // + 8 / 2.
    EXPECT_TRUE(Clip(zigzag, 8, kIntersectionFloor));
    EXPECT_EQ(12, m_OutCount);
    EXPECT_LE(m_OutCount, MaxClippedPolygonPoints(8));
    EXPECT_EQ(1 + 8, m_ExtraCount);
}

TEST(IntersectionTest, RayTriangleTable)
{
    const Vector3f a(0.0f, 0.0f, 0.0f), b(2.0f, 0.0f, 0.0f), c(0.0f, 2.0f, 0.0f);
    struct Case
    {
        const char* what;
        Ray ray;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        { "through the middle", Ray(Vector3f(0.5f, 0.5f, -3.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 3.0f },
        { "from the other side", Ray(Vector3f(0.5f, 0.5f, 4.0f), Vector3f(0.0f, 0.0f, -2.0f)), true, 2.0f },
        { "through a vertex", Ray(Vector3f(2.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 1.0f },
        { "through the hypotenuse", Ray(Vector3f(1.0f, 1.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 1.0f },
        { "outside past the hypotenuse", Ray(Vector3f(1.1f, 1.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)), false, 0.0f },
        { "outside on negative u", Ray(Vector3f(-0.1f, 0.5f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)), false, 0.0f },
        { "triangle behind the origin", Ray(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)), false, 0.0f },
        { "parallel to the triangle", Ray(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 0.0f },
        { "origin on the triangle", Ray(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 0.0f },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        float distance = -1.0f;
        EXPECT_EQ(k.hit, IntersectRayTriangle(k.ray, a, b, c, distance));
        EXPECT_EQ(k.hit, IntersectRayTriangle(k.ray, a, b, c));
        if (k.hit)
        {
            EXPECT_FLOAT_EQ(k.distance, distance);
        }
    }
}

TEST(IntersectionTest, TriangleAreaAndClosestPointOnSegment)
{
    // The third point is (0, 2, 0) after the subtraction, so both legs are 2 and the area is 2·2/2
    // = 2.
    EXPECT_FLOAT_EQ(2.0f, TriangleArea(Vector3f::zero, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 5.0f) - Vector3f(0.0f, 0.0f, 5.0f)));
    // Collinear points give a zero cross product, hence exactly 0.
    EXPECT_EQ(0.0f, TriangleArea(Vector3f::zero, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f)));

    struct Case
    {
        Vector2f p, a, b, expected;
    };
    const Case cases[] = {
        { Vector2f(1.0f, 5.0f), Vector2f(0.0f, 0.0f), Vector2f(4.0f, 0.0f), Vector2f(1.0f, 0.0f) },
        { Vector2f(-3.0f, 1.0f), Vector2f(0.0f, 0.0f), Vector2f(4.0f, 0.0f), Vector2f(0.0f, 0.0f) }, // clamped to a
        { Vector2f(9.0f, -1.0f), Vector2f(0.0f, 0.0f), Vector2f(4.0f, 0.0f), Vector2f(4.0f, 0.0f) }, // clamped to b
        { Vector2f(5.0f, 5.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 1.0f) },  // degenerate segment
    };
    for (const Case& c : cases)
    {
        const Vector2f r = ClosestPointOnSegment2D(c.p, c.a, c.b);
        EXPECT_FLOAT_EQ(c.expected.x, r.x);
        EXPECT_FLOAT_EQ(c.expected.y, r.y);
    }
}
}
