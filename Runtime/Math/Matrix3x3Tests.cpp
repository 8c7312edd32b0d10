/*
 * Tests the 3x3 matrix with fixed seeds, so every run draws the same matrices. The tests cover
 * four things: the constructor's row order against column-major storage; inverses and normal
 * matrices, including singular input; products whose operands alias; and rotations, comparing
 * axis-angle against the quaternion conversion and checking that from-to rotations are proper
 * (orthonormal with determinant +1).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
::testing::AssertionResult Matrices3x3Near(const Matrix3x3f& expected, const Matrix3x3f& actual, float tolerance)
{
    for (int i = 0; i < 9; ++i)
    {
        // The negated test makes a NaN element count as a mismatch. Only the first mismatching
        // element is reported.
        if (!(std::fabs(expected[i] - actual[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << expected[i] << " vs " << actual[i];
    }
    return ::testing::AssertionSuccess();
}

Matrix3x3f Matrix3x3TestRandom(MathTestRandom& random)
{
    // The identity from the constructor is fully overwritten with values in [−2, 2).
    Matrix3x3f m;
    for (float& element : m.m_Data)
        element = random.Range(-2.0f, 2.0f);
    return m;
}
}

TEST(Matrix3x3f, IsColumnMajorAndTakesItsConstructorRowByRow)
{
    const Matrix3x3f m(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f);
    EXPECT_EQ(2.0f, m.Get(0, 1));
    EXPECT_EQ(4.0f, m.Get(1, 0));
    // Index 1 is row 1, column 0, which the row-by-row constructor filled with its fourth
    // argument.
    EXPECT_EQ(4.0f, m[1]);
    EXPECT_EQ(2.0f, m[3]);
    // Each component is a row dotted with (1, 2, 3); for example, row 0 gives 1·1 + 2·2 + 3·3.
    EXPECT_EQ(Vector3f(1.0f + 4.0f + 9.0f, 4.0f + 10.0f + 18.0f, 7.0f + 16.0f + 27.0f), m.MultiplyVector3(Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(Vector3f(2.0f, 5.0f, 8.0f), m.GetColumn(1));

    Matrix3x3f columns;
    columns.SetColumns(Vector3f(1.0f, 4.0f, 7.0f), Vector3f(2.0f, 5.0f, 8.0f), Vector3f(3.0f, 6.0f, 9.0f));
    EXPECT_TRUE(Matrices3x3Near(m, columns, 0.0f));

    Matrix3x3f scaled = m;
    scaled.Scale(Vector3f(2.0f, 3.0f, 4.0f));
    Matrix3x3f diagonal;
    diagonal.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    // Scaling the columns is a right product with the diagonal, so both paths give exactly the
    // same floats.
    EXPECT_TRUE(Matrices3x3Near(m * diagonal, scaled, 0.0f));
}

TEST(Matrix3x3f, InverseAndNormalMatrix)
{
    MathTestRandom random(71);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix3x3f m = Matrix3x3TestRandom(random);
        Matrix3x3f inverse = m;
        // ASSERT stops the test if a random draw turns out singular.
        ASSERT_TRUE(inverse.Invert());
        const Matrix3x3f product = m * inverse;
        // Random matrices can be poorly conditioned; the tolerance follows.
        float norm = 0.0f;
        for (float element : inverse.m_Data)
            norm = std::fmax(norm, std::fabs(element));
        // The tolerance grows with the largest element of the inverse; for example, a norm of 9
        // allows 1e-5 · 10 = 1e-4.
        EXPECT_TRUE(Matrices3x3Near(Matrix3x3f::identity, product, 1e-5f * (1.0f + norm))) << "matrix " << i;

        Matrix3x3f normal = m;
        ASSERT_TRUE(normal.InvertTranspose());
        Matrix3x3f expected = inverse;
        expected.Transpose();
        // Zero tolerance holds because InvertTranspose runs the same Invert on the same input
        // before transposing.
        EXPECT_TRUE(Matrices3x3Near(expected, normal, 0.0f));
    }

    // Row 1 is exactly twice row 0, so elimination reaches an exactly zero pivot.
    Matrix3x3f singular(1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 6.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(singular.Invert());
    EXPECT_TRUE(Matrices3x3Near(Matrix3x3f::zero, singular, 0.0f));
    Matrix3x3f singularNormal = Matrix3x3f::zero;
    EXPECT_FALSE(singularNormal.InvertTranspose());
    EXPECT_TRUE(Matrices3x3Near(Matrix3x3f::zero, singularNormal, 0.0f));
}

TEST(Matrix3x3f, ProductsMayAliasAndAxisAnglesRotate)
{
    MathTestRandom random(73);
    const Matrix3x3f a = Matrix3x3TestRandom(random);
    Matrix3x3f squared = a;
    // Both operands of *= are the same object here.
    squared *= squared;
    EXPECT_TRUE(Matrices3x3Near(a * a, squared, 0.0f));
    const Vector3f v = random.Vector(-1.0f, 1.0f);
    EXPECT_TRUE(VectorsNear(a.MultiplyVector3(a.MultiplyVector3(v)), squared.MultiplyVector3(v), 1e-5f));

    Matrix3x3f quarter;
    quarter.SetAxisAngle(Vector3f::zAxis, 0.5f * kPI);
    // A quarter turn about +z takes +x to +y.
    EXPECT_TRUE(VectorsNear(Vector3f::yAxis, quarter.MultiplyVector3(Vector3f::xAxis), 1e-6f));

    for (int i = 0; i < 100; ++i)
    {
        const Vector3f axis = NormalizeSafe(random.Vector(-1.0f, 1.0f), Vector3f::xAxis);
        const float angle = random.Range(-kPI, kPI);
        Matrix3x3f m;
        m.SetAxisAngle(axis, angle);
        // The unit quaternion for this rotation is (axis·sin(angle/2), cos(angle/2)).
        const Vector3f half = axis * std::sin(0.5f * angle);
        Matrix3x3f fromQuaternion;
        QuaternionToMatrix3x3(Quaternionf(half.x, half.y, half.z, std::cos(0.5f * angle)), fromQuaternion);
        EXPECT_TRUE(Matrices3x3Near(fromQuaternion, m, 2e-6f));
    }
}

TEST(Matrix3x3f, FromToRotationIsAProperRotation)
{
    MathTestRandom random(79);
    for (int i = 0; i < 300; ++i)
    {
        const Vector3f from = NormalizeSafe(random.Vector(-1.0f, 1.0f), Vector3f::xAxis);
        // Every third pair is nearly opposite, to exercise the half-turn branch.
        const Vector3f to = i % 3 == 0 ? -from : NormalizeSafe(random.Vector(-1.0f, 1.0f), Vector3f::yAxis);
        Matrix3x3f m;
        m.SetFromToRotation(from, to);
        EXPECT_TRUE(VectorsNear(to, m.MultiplyVector3(from), 2e-5f));
        Matrix3x3f transposed = m;
        transposed.Transpose();
        // An orthonormal m satisfies m·mᵀ = I.
        EXPECT_TRUE(Matrices3x3Near(Matrix3x3f::identity, m * transposed, 2e-5f));
        // The triple product of the columns is the determinant; +1 rules out a reflection, which
        // would give −1.
        const float determinant = Dot(m.GetColumn(0), Cross(m.GetColumn(1), m.GetColumn(2)));
        EXPECT_NEAR(1.0f, determinant, 2e-5f);
    }
}
