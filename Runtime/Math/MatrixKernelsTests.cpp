/*
 * Checks MultiplyMatrices4x4 and MultiplyMatrixArrayWithBase4x4 against a scalar row-by-column
 * product. The cases cover random operands, identity operands, outputs aliased with either input,
 * a known translate·scale result, an in-place array run and a count of 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/MatrixKernels.h"

namespace
{
// Scalar reference: each element is the sum over k of a(row, k)·b(k, column).
Matrix4x4f MatrixKernelsTestProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column)
                + a.Get(row, 3) * b.Get(3, column);
    return out;
}
}

TEST(MultiplyMatrices4x4, MatchesTheScalarProduct)
{
    MathTestRandom random(83);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix4x4f a = random.Matrix(-3.0f, 3.0f);
        const Matrix4x4f b = random.Matrix(-3.0f, 3.0f);
        Matrix4x4f out;
        MultiplyMatrices4x4(&a, &b, &out);
        EXPECT_TRUE(MatricesNear(MatrixKernelsTestProduct(a, b), out, 1e-5f));

        Matrix4x4f left;
        // Multiplying by the identity on either side must reproduce a exactly (tolerance 0).
        MultiplyMatrices4x4(&Matrix4x4f::identity, &a, &left);
        EXPECT_TRUE(MatricesNear(a, left, 0.0f));
        Matrix4x4f right;
        MultiplyMatrices4x4(&a, &Matrix4x4f::identity, &right);
        EXPECT_TRUE(MatricesNear(a, right, 0.0f));

        // Either operand may be the output.
        Matrix4x4f aliasLeft = a;
        // Writing into either operand must give exactly the separate-output result.
        MultiplyMatrices4x4(&aliasLeft, &b, &aliasLeft);
        EXPECT_TRUE(MatricesNear(out, aliasLeft, 0.0f));
        Matrix4x4f aliasRight = b;
        MultiplyMatrices4x4(&a, &aliasRight, &aliasRight);
        EXPECT_TRUE(MatricesNear(out, aliasRight, 0.0f));
    }

    Matrix4x4f translate, scale, out;
    translate.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    MultiplyMatrices4x4(&translate, &scale, &out);
    // The scale is applied first, so the diagonal becomes 2 while the translation (1, 2, 3) stays
    // unscaled in the fourth column.
    const float expected[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1 };
    EXPECT_TRUE(MatricesNear(Matrix4x4f(expected), out, 0.0f));
}

TEST(MultiplyMatrixArrayWithBase4x4, CombinesBaseAndBothArraysEvenInPlace)
{
    MathTestRandom random(89);
    const size_t count = 23;
    const Matrix4x4f base = random.TRS();
    std::vector<Matrix4x4f> a(count), b(count);
    for (size_t i = 0; i < count; ++i)
    {
        a[i] = random.TRS();
        b[i] = random.Matrix(-2.0f, 2.0f);
    }

    std::vector<Matrix4x4f> out(count + 1);
    // The element past count holds a sentinel; it must still read 42 afterwards.
    out[count][0] = 42.0f;
    MultiplyMatrixArrayWithBase4x4(&base, a.data(), b.data(), out.data(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(MatricesNear(MatrixKernelsTestProduct(MatrixKernelsTestProduct(base, a[i]), b[i]), out[i], 1e-3f)) << i;
    EXPECT_EQ(42.0f, out[count][0]);

    std::vector<Matrix4x4f> inPlace = a;
    // Here a's copy is both an input and the output.
    MultiplyMatrixArrayWithBase4x4(&base, inPlace.data(), b.data(), inPlace.data(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(MatricesNear(out[i], inPlace[i], 0.0f)) << i;

    // A count of 0 must write nothing, so inPlace[0] still equals out[0].
    MultiplyMatrixArrayWithBase4x4(&base, a.data(), b.data(), inPlace.data(), 0);
    EXPECT_TRUE(MatricesNear(out[0], inPlace[0], 0.0f));
}
