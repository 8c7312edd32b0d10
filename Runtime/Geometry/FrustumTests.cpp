/*
 * Unit tests for the frustum routines. Inputs come from the identity, from perspective projections
 * inverted with InvertMatrix4x4Full, or from hand-set points. Outputs are checked corner by corner
 * against hand-worked values. The clip cube that GetFrustumPoints gives for the identity is the
 * input of several later tests and of the ClipFrustumByBox fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Geometry/Frustum.h"

namespace
{
// The tolerance is absolute per component, so a coordinate of 20 gets no more slack than one of 1.
void ExpectNearFrustumVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(FrustumTest, IdentityGivesTheClipCubeInCornerOrder)
{
    Vector3f corners[8];
    GetFrustumPoints(Matrix4x4f::identity, corners);
    const Vector3f expected[8] = {
        Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, -1.0f), Vector3f(-1.0f, 1.0f, -1.0f),
        Vector3f(-1.0f, -1.0f, 1.0f), Vector3f(1.0f, -1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(-1.0f, 1.0f, 1.0f),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], corners[i]) << "corner " << i;
}

TEST(FrustumTest, PerspectiveCornersThroughTheInverse)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    Vector3f corners[8];
    GetFrustumPoints(inverse, corners);
    // Looking down −z with tan(45°) = 1: the near plane spans x in [-2, 2], y in [-1, 1].
    ExpectNearFrustumVector(Vector3f(-2.0f, -1.0f, -1.0f), corners[0]);
    ExpectNearFrustumVector(Vector3f(2.0f, -1.0f, -1.0f), corners[1]);
    ExpectNearFrustumVector(Vector3f(2.0f, 1.0f, -1.0f), corners[2]);
    ExpectNearFrustumVector(Vector3f(-2.0f, 1.0f, -1.0f), corners[3]);
    // The far face at depth 10 is the near face scaled by 10, so rounding from the inversion grows
    // with it; hence the wider 1e-3.
    ExpectNearFrustumVector(Vector3f(-20.0f, -10.0f, -10.0f), corners[4], 1e-3f);
    ExpectNearFrustumVector(Vector3f(20.0f, 10.0f, -10.0f), corners[6], 1e-3f);
}

TEST(FrustumTest, CornerWithoutWBecomesZero)
{
    Matrix4x4f flat = Matrix4x4f::identity;
    flat.Get(3, 3) = 0.0f; // w = clip z
    flat.Get(3, 2) = 1.0f;
    Vector3f corners[8];
    GetFrustumPoints(flat, corners);
    ExpectNearFrustumVector(Vector3f(1.0f, 1.0f, 1.0f), corners[0]); // (−1, −1, −1) / −1
    // Now w is 0 for every corner, inside the 1e-7 limit, so all eight become the zero vector.
    flat.Get(3, 2) = 0.0f;
    GetFrustumPoints(flat, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f::zero, corners[i]) << "corner " << i;
}

TEST(FrustumTest, InterpolateSlicesAlongTheEdges)
{
    Vector3f corners[8];
    GetFrustumPoints(Matrix4x4f::identity, corners);
    Vector3f slice[8];
    // Edges run from z = −1 to +1, so 0.25 gives z = −1 + 2·0.25 = −0.5 and 0.5 gives z = 0; x and
    // y stay fixed because the cube's edges are parallel to z.
    InterpolateFrustumPoints(corners, 0.25f, 0.5f, slice);
    EXPECT_EQ(Vector3f(-1.0f, -1.0f, -0.5f), slice[0]);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, -0.5f), slice[2]);
    EXPECT_EQ(Vector3f(-1.0f, -1.0f, 0.0f), slice[4]);
    EXPECT_EQ(Vector3f(-1.0f, 1.0f, 0.0f), slice[7]);
    // In place.
    InterpolateFrustumPoints(corners, 1.0f, 0.0f, corners);
    EXPECT_EQ(Vector3f(-1.0f, -1.0f, 1.0f), corners[0]);
    EXPECT_EQ(Vector3f(-1.0f, -1.0f, -1.0f), corners[4]);
}

TEST(FrustumTest, DeterminantAndCircumsphere)
{
    EXPECT_FLOAT_EQ(1.0f, Determinant4x4(Matrix4x4f::identity));
    Matrix4x4f m;
    // A rotation has determinant 1 and translation does not enter, so the expected value is the
    // product of the scales, 2·3·4 = 24.
    m.SetTRS(Vector3f(5.0f, -3.0f, 2.0f), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_NEAR(24.0f, Determinant4x4(m), 1e-4f);
    m.SetScale(Vector3f(2.0f, -1.0f, 0.5f));
    EXPECT_FLOAT_EQ(-1.0f, Determinant4x4(m));

    const Vector3f c(1.0f, 2.0f, 3.0f);
    Vector3f center;
    float radius = 0.0f;
    // Points at distance 2 from c along +x, +y, +z and −x are not coplanar, so their sphere is
    // unique: centre c, radius 2.
    CircumsphereOfFourPoints(c + Vector3f(2.0f, 0.0f, 0.0f), c + Vector3f(0.0f, 2.0f, 0.0f), c + Vector3f(0.0f, 0.0f, 2.0f), c + Vector3f(-2.0f, 0.0f, 0.0f), center, radius);
    ExpectNearFrustumVector(c, center);
    EXPECT_NEAR(2.0f, radius, 1e-4f);
}

// Each candidate of the sphere fit must hold every corner it uses: a wide
// perspective frustum (far face candidate), a thin slab whose near face
// holds the far corners, and a box whose sphere needs all four points.
TEST(FrustumTest, BoundingSphereHoldsTheFittingCorners)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    Vector3f perspective[8];
    GetFrustumPoints(inverse, perspective);

    Vector3f cube[8];
    GetFrustumPoints(Matrix4x4f::identity, cube);

    Vector3f shrinking[8];
    GetFrustumPoints(Matrix4x4f::identity, shrinking);
    for (int i = 4; i < 8; ++i)
        shrinking[i] = shrinking[i] * 0.1f + Vector3f(0.0f, 0.0f, 0.9f);

    const Vector3f* cases[3] = { perspective, cube, shrinking };
    for (const Vector3f* points : cases)
    {
        Vector3f center;
        float radius = 0.0f;
        CalculateBoundingSphereFromFrustumPoints(points, center, radius);
        // The slack of 0.01 % of the radius plus 1e-4 absorbs float rounding in the fitted sphere.
        for (int i : { 0, 3, 5, 7 })
            EXPECT_LE(Magnitude(points[i] - center), radius * 1.0001f + 1e-4f) << "corner " << i;
    }

    // The cube's corners 0, 3, 5, 7 lie on its circumsphere.
    Vector3f center;
    float radius = 0.0f;
    CalculateBoundingSphereFromFrustumPoints(cube, center, radius);
    ExpectNearFrustumVector(Vector3f::zero, center);
    EXPECT_NEAR(std::sqrt(3.0f), radius, 1e-4f);
}

TEST(FrustumTest, SpotPyramid)
{
    Matrix4x4f light;
    light.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Vector3f points[5];
    // The base half-size is range / cotangent = 4 / 2 = 2 at depth 4 along +z, giving z = 3 + 4 =
    // 7, x = 1 ± 2 and y = 2 ± 2, in the frustum corner order.
    GetSpotPyramidPoints(light, points, 4.0f, 2.0f);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), points[0]);
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 7.0f), points[1]);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 7.0f), points[2]);
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 7.0f), points[3]);
    EXPECT_EQ(Vector3f(-1.0f, 4.0f, 7.0f), points[4]);
}

TEST(FrustumTest, ProjectedClippedBounds)
{
    // A triangle wholly behind the plane x ≥ 0 (its far-off y must not count),
    // then a quad the plane cuts.
    const Vector3f points[7] = {
        Vector3f(-1.0f, 100.0f, 0.0f), Vector3f(-2.0f, -100.0f, 0.0f), Vector3f(-3.0f, 0.0f, 50.0f),
        Vector3f(-0.5f, -2.0f, 0.3f), Vector3f(3.0f, -2.0f, 0.3f), Vector3f(3.0f, 0.5f, -0.3f), Vector3f(-0.5f, 0.5f, -0.3f),
    };
    const int counts[2] = { 3, 4 };
    const Plane plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    const float big = std::numeric_limits<float>::max();
    // Starting at +max and −max lets the first kept point set every bound.
    float bounds[6] = { big, big, big, -big, -big, -big };
    // The quad's edges that cross x = 0 are cut there, leaving (0, −2, 0.3), (3, −2, 0.3), (3,
    // 0.5, −0.3), (0, 0.5, −0.3); w is 1, so these give the bounds before the [−1, 1] limit.
    CalculateProjectedClippedBounds(counts, 2, points, plane, Matrix4x4f::identity, bounds);
    EXPECT_FLOAT_EQ(0.0f, bounds[0]);
    EXPECT_FLOAT_EQ(-1.0f, bounds[1]); // −2 raised to −1
    EXPECT_FLOAT_EQ(-0.3f, bounds[2]);
    EXPECT_FLOAT_EQ(1.0f, bounds[3]);  // 3 lowered to 1
    EXPECT_FLOAT_EQ(0.5f, bounds[4]);
    EXPECT_FLOAT_EQ(0.3f, bounds[5]);

    // The starting bounds are kept when nothing survives.
    float start[6] = { -0.5f, -0.5f, 7.0f, 0.5f, 0.5f, 8.0f };
    // Counting only the first polygon leaves just the triangle, which lies wholly behind the
    // plane.
    CalculateProjectedClippedBounds(counts, 1, points, plane, Matrix4x4f::identity, start);
    EXPECT_FLOAT_EQ(-0.5f, start[0]);
    EXPECT_FLOAT_EQ(7.0f, start[2]);
    EXPECT_FLOAT_EQ(8.0f, start[5]);
}

class ClipFrustumByBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { GetFrustumPoints(Matrix4x4f::identity, m_Cube); }
    Vector3f m_Cube[8];
    dynamic_array<Vector3f> m_Out;
};

TEST_F(ClipFrustumByBoxTest, FrustumInsideTheBoxKeepsEveryFace)
{
    const MinMaxAABB box(Vector3f(-2.0f, -2.0f, -2.0f), Vector3f(2.0f, 2.0f, 2.0f));
    ClipFrustumByBox(m_Cube, Vector3f(0.0f, 0.0f, 1.0f), box, m_Out);
    // Six faces of four points, each followed by its exit point at z = −2.
    ASSERT_EQ(48u, m_Out.size());
    for (size_t i = 0; i < m_Out.size(); i += 2)
    {
        // Every face is whole, so each even entry keeps |x| = 1; the odd entries are the exits.
        EXPECT_EQ(1.0f, std::fabs(m_Out[i].x));
        EXPECT_EQ(Vector3f(m_Out[i].x, m_Out[i].y, -2.0f), m_Out[i + 1]);
    }
}

TEST_F(ClipFrustumByBoxTest, BoxCutsTheFrustumAndCapsTheCut)
{
    const MinMaxAABB box(Vector3f(0.0f, -5.0f, -5.0f), Vector3f(5.0f, 5.0f, 5.0f));
    // The box keeps x ≥ 0: face x = −1 vanishes, x = +1 stays whole, and the faces at y = ±1 and z
    // = ±1 are each cut to a quad with two crossings.
    ClipFrustumByBox(m_Cube, Vector3f(-1.0f, 0.0f, 0.0f), box, m_Out);
    // Five faces survive the cut at x = 0 as quads; the cap adds the eight
    // crossing points the four cut faces produced.
    ASSERT_EQ(2u * (5u * 4u + 8u), m_Out.size());
    MinMaxAABB kept;
    bool capPointSeen = false;
    for (size_t i = 0; i < m_Out.size(); i += 2)
    {
        kept.Encapsulate(m_Out[i]);
        // A cap point lies on the cut x = 0 along a cube edge, where |y| = |z| = 1.
        capPointSeen = capPointSeen || (m_Out[i].x == 0.0f && std::fabs(m_Out[i].y) == 1.0f && std::fabs(m_Out[i].z) == 1.0f);
        // Exits along +x leave through the face x = 5.
        EXPECT_EQ(Vector3f(5.0f, m_Out[i].y, m_Out[i].z), m_Out[i + 1]);
    }
    ExpectNearFrustumVector(Vector3f(0.0f, -1.0f, -1.0f), kept.GetMin());
    ExpectNearFrustumVector(Vector3f(1.0f, 1.0f, 1.0f), kept.GetMax());
    EXPECT_TRUE(capPointSeen);
}

TEST_F(ClipFrustumByBoxTest, DisjointBoxLeavesTheOutputUnchanged)
{
    // A sentinel already in the output shows that the routine only appends.
    m_Out.push_back(Vector3f(7.0f, 7.0f, 7.0f));
    const MinMaxAABB box(Vector3f(5.0f, 5.0f, 5.0f), Vector3f(6.0f, 6.0f, 6.0f));
    ClipFrustumByBox(m_Cube, Vector3f(0.0f, 0.0f, 1.0f), box, m_Out);
    // The box [5, 6]³ misses the cube, so nothing is appended.
    ASSERT_EQ(1u, m_Out.size());
    EXPECT_EQ(Vector3f(7.0f, 7.0f, 7.0f), m_Out[0]);
}

// A direction component within 1e-10 of 0 does not limit the exit.
TEST_F(ClipFrustumByBoxTest, ParallelDirectionAxesAreIgnored)
{
    const MinMaxAABB box(Vector3f(-3.0f, -3.0f, -3.0f), Vector3f(3.0f, 3.0f, 3.0f));
    ClipFrustumByBox(m_Cube, Vector3f(1e-12f, 0.0f, -1.0f), box, m_Out);
    // The box ±3 holds the whole cube, so all six faces come out; −direction is essentially +z, so
    // the first exit lands on z = 3.
    ASSERT_EQ(48u, m_Out.size());
    EXPECT_EQ(Vector3f(m_Out[0].x, m_Out[0].y, 3.0f), m_Out[1]);
}
}
