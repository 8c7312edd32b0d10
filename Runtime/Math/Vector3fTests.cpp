/*
 * Checks Vector3f's value operations and its helpers on short, huge and degenerate input, with a
 * few Vector2f and Vector4f checks alongside. Hand-worked cases use simple triangles and axes, so
 * the expected numbers can be traced by hand. Random inputs come from a seeded source, so failures
 * reproduce; they are checked through invariants such as unit length and perpendicularity rather
 * than fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

TEST(Vector3f, ComponentsByIndexAndBasicOperations)
{
    Vector3f v(1.0f, 2.0f, 3.0f);
    v[2] = 5.0f;
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 5.0f), v);
    EXPECT_EQ(2.0f, v[1]);
    EXPECT_EQ(Vector3f(-3.0f, 6.0f, -3.0f), Cross(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(Vector3f::zAxis, Cross(Vector3f::xAxis, Vector3f::yAxis));
    EXPECT_EQ(Vector3f::zero, Vector3f());
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 5.0f, 7.0f), Vector4f(v, 7.0f));
    EXPECT_EQ(4.0f, Vector4f(1.0f, 2.0f, 3.0f, 4.0f)[3]);
    EXPECT_EQ(5.0f, Magnitude(Vector2f(3.0f, 4.0f)));
}

TEST(Vector3f, NormalizeSafeFallsBackForShortOrInvalidVectors)
{
    EXPECT_TRUE(VectorsNear(Vector3f(0.6f, 0.0f, 0.8f), NormalizeSafe(Vector3f(3.0f, 0.0f, 4.0f)), 1e-6f));
    // A length of 0.000001 is below the 0.00001 threshold, so the default zero fallback is
    // returned.
    EXPECT_EQ(Vector3f::zero, NormalizeSafe(Vector3f(0.000001f, 0.0f, 0.0f)));
    EXPECT_EQ(Vector3f::yAxis, NormalizeSafe(Vector3f::zero, Vector3f::yAxis));
    // A NaN length fails the >= test, so NaN input also takes the fallback.
    EXPECT_EQ(Vector3f::zero, NormalizeSafe(Vector3f(std::nanf(""), 1.0f, 0.0f)));
}

TEST(NormalizeRobust, NormalisesThroughTheLargestComponent)
{
    struct Case
    {
        Vector3f input;
        float epsilon;
        Vector3f unit;
        float invLength;
    };
    // In the first case, 1e-9 falls within epsilon 1e-6 and is dropped, leaving (0, 3, 4) of
    // length 5 and an inverse length of 0.2. In the large case, 3e30 squared would overflow a
    // float, but dividing by 4e30 first makes it 0.75.
    const Case cases[] = {
        { Vector3f(1e-9f, 3.0f, 4.0f), 1e-6f, Vector3f(0.0f, 0.6f, 0.8f), 0.2f },
        { Vector3f(-4.0f, 3.0f, 0.0f), 1e-6f, Vector3f(-0.8f, 0.6f, 0.0f), 0.2f },
        { Vector3f(0.0f, -2.0f, 0.0f), 0.0f, Vector3f(0.0f, -1.0f, 0.0f), 0.5f },
        // Squares of these would overflow or vanish in single precision.
        { Vector3f(3e30f, 0.0f, 4e30f), 0.0f, Vector3f(0.6f, 0.0f, 0.8f), 0.2e-30f },
        { Vector3f(3e-30f, 4e-30f, 0.0f), 0.0f, Vector3f(0.6f, 0.8f, 0.0f), 0.2e30f },
        // Everything within epsilon.
        { Vector3f(1e-7f, -1e-7f, 0.0f), 1e-6f, Vector3f(0.0f, 1.0f, 0.0f), 0.0f },
        { Vector3f::zero, 0.0f, Vector3f(0.0f, 1.0f, 0.0f), 0.0f },
    };
    for (const Case& c : cases)
    {
        // Starts at −1, so a case that left invLength unwritten would fail.
        float invLength = -1.0f;
        const Vector3f unit = NormalizeRobust(c.input, invLength, c.epsilon);
        EXPECT_TRUE(VectorsNear(c.unit, unit, 1e-6f)) << c.input.x << ", " << c.input.y << ", " << c.input.z;
        // The tolerance is relative, so for the cases expecting 0 it is 0 and invLength must be
        // exactly 0.
        EXPECT_NEAR(c.invLength, invLength, std::fabs(c.invLength) * 1e-6f);
    }

    float invScale, scale;
    // The largest component is z with magnitude 4, so scale is 4 and invScale 0.8; their ratio is
    // the inverse length 0.2.
    NormalizeRobust(Vector3f(1e-9f, 3.0f, -4.0f), invScale, scale, 1e-6f);
    EXPECT_FLOAT_EQ(0.8f, invScale);
    EXPECT_FLOAT_EQ(4.0f, scale);
    NormalizeRobust(Vector3f::zero, invScale, scale, 1e-6f);
    EXPECT_EQ(0.0f, invScale);
    EXPECT_EQ(1.0f, scale);
}

TEST(OrthoNormalize, BuildsAnOrthonormalPairWithFallbacks)
{
    MathTestRandom random(11);
    for (int i = 0; i < 200; ++i)
    {
        Vector3f a = random.Vector(-5.0f, 5.0f);
        Vector3f b = random.Vector(-5.0f, 5.0f);
        const Vector3f originalA = a;
        OrthoNormalize(a, b);
        EXPECT_NEAR(1.0f, Magnitude(a), 1e-5f);
        EXPECT_NEAR(1.0f, Magnitude(b), 1e-5f);
        EXPECT_NEAR(0.0f, Dot(a, b), 1e-5f);
        // a keeps its direction; only its length changes.
        EXPECT_TRUE(VectorsNear(Normalize(originalA), a, 1e-6f));
    }

    // A zero a falls back to the x axis; b = (0, 2, 0) is already perpendicular to it, so b is
    // only normalised.
    Vector3f a = Vector3f::zero;
    Vector3f b(0.0f, 2.0f, 0.0f);
    OrthoNormalize(a, b);
    EXPECT_EQ(Vector3f::xAxis, a);
    EXPECT_TRUE(VectorsNear(Vector3f::yAxis, b, 1e-6f));

    // b along a: any unit perpendicular.
    a = Vector3f(0.0f, 0.0f, 3.0f);
    b = Vector3f(0.0f, 0.0f, -1.0f);
    OrthoNormalize(a, b);
    EXPECT_NEAR(1.0f, Magnitude(b), 1e-6f);
    EXPECT_NEAR(0.0f, Dot(a, b), 1e-6f);
}

TEST(OrthoNormalVectorFast, IsAUnitPerpendicularOnBothBranches)
{
    // The z axis and the mostly −z normal take the |z| branch; the x axis, the y axis and (1, 1,
    // 1) take the other.
    const Vector3f normals[] = { Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis, Normalize(Vector3f(1.0f, 1.0f, 1.0f)),
        Normalize(Vector3f(0.1f, -0.2f, -0.97f)), Normalize(Vector3f(0.7f, 0.0f, 0.7f)) };
    for (const Vector3f& n : normals)
    {
        const Vector3f v = OrthoNormalVectorFast(n);
        EXPECT_NEAR(1.0f, Magnitude(v), 1e-6f);
        EXPECT_NEAR(0.0f, Dot(n, v), 1e-6f);
    }
}

TEST(Vector3Slerp, RotatesDirectionAndBlendsLength)
{
    // Half of a quarter turn is 45°, and the length blends from 1 to 3 to give 2, so the result is
    // (√2, √2, 0).
    const Vector3f halfway = Vector3Slerp(Vector3f::xAxis, Vector3f(0.0f, 3.0f, 0.0f), 0.5f);
    EXPECT_TRUE(VectorsNear(Vector3f(std::sqrt(2.0f), std::sqrt(2.0f), 0.0f), halfway, 1e-5f));

    // A third of 90° is 30°, at unit length throughout.
    const Vector3f third = Vector3Slerp(Vector3f::xAxis, Vector3f::yAxis, 1.0f / 3.0f);
    EXPECT_TRUE(VectorsNear(Vector3f(std::cos(kPI / 6.0f), std::sin(kPI / 6.0f), 0.0f), third, 1e-5f));

    // Opposite vectors turn about a perpendicular axis by t·π.
    const Vector3f opposite = Vector3Slerp(Vector3f::zAxis, -Vector3f::zAxis, 0.5f);
    EXPECT_NEAR(1.0f, Magnitude(opposite), 1e-5f);
    EXPECT_NEAR(0.0f, opposite.z, 1e-5f);

    // The linear blend for a short vector and for nearly parallel ones.
    EXPECT_TRUE(VectorsNear(Vector3f(0.5f, 0.0f, 0.0f), Vector3Slerp(Vector3f::zero, Vector3f::xAxis, 0.5f), 1e-7f));
    // The zero vector blends linearly to 0.5 along x; the parallel pair blends to (1 + 2)/2 = 1.5.
    EXPECT_TRUE(VectorsNear(Vector3f(1.5f, 0.0f, 0.0f), Vector3Slerp(Vector3f::xAxis, Vector3f(2.0f, 0.0f, 0.0f), 0.5f), 1e-7f));
}
