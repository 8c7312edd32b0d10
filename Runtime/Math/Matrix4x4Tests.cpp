/*
 * Checks Matrix4x4f's column-major layout, point and vector transforms, TRS construction, full and
 * affine inversion, singular detection, products, basis setters, projection decomposition, scale
 * classification, approximate compare, bit-exact copies and strided point transforms. Expected
 * values come from the scalar product helper and the translation and scale builders in the
 * anonymous namespace, compared with MatricesNear at a tolerance set per check. Inputs come from
 * MathTestRandom with a fixed seed in each test, so every run sees the same matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixKernels.h"

namespace
{
// Reference product built element by element as the sum over k of a(row, k)·b(k, column), read
// through Get, so it does not share code with operator*= or the SIMD kernels it checks.
Matrix4x4f Matrix4x4TestProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column)
                + a.Get(row, 3) * b.Get(3, column);
    return out;
}

// Builds on a default matrix, which the shear check below shows to be the identity, so the TRS
// comparisons can treat the result as a pure translation.
Matrix4x4f Matrix4x4TestTranslation(const Vector3f& t)
{
    Matrix4x4f m;
    m.SetTranslate(t);
    return m;
}

Matrix4x4f Matrix4x4TestScale(const Vector3f& s)
{
    Matrix4x4f m;
    m.SetScale(s);
    return m;
}
}

TEST(Matrix4x4f, IsColumnMajorAndTransformsPointsAsMTimesP1)
{
    Matrix4x4f m;
    // Storing 0..15 in index order makes Get(row, column) read index column·4 + row; for example,
    // Get(1, 2) must return 9.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(float(column * 4 + row), m.Get(row, column));

    // The translation goes into indices 12 to 14, which form the fourth column.
    m.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(1.0f, m[12]);
    EXPECT_EQ(2.0f, m[13]);
    EXPECT_EQ(3.0f, m[14]);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), m.GetPosition());

    // Element (0, 1) = 2 means x' gets 2·y.
    Matrix4x4f shear;
    shear.Get(0, 1) = 2.0f;
    // Column 1 starts at index 4, so element (0, 1) is m[4]; MultiplyPoint3 on (1, 3, 0) then
    // gives x' = 1 + 2·3 = 7.
    EXPECT_EQ(2.0f, shear[4]);
    EXPECT_EQ(Vector3f(7.0f, 3.0f, 0.0f), shear.MultiplyPoint3(Vector3f(1.0f, 3.0f, 0.0f)));

    MathTestRandom random(29);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f position = random.Vector(-10.0f, 10.0f);
        const Quaternionf rotation = random.Rotation();
        // The scale range includes negative values, so mirrored TRS matrices are tested as well.
        const Vector3f scale = random.Vector(-3.0f, 3.0f);
        const Vector3f p = random.Vector(-5.0f, 5.0f);
        Matrix4x4f trs;
        trs.SetTRS(position, rotation, scale);
        // The reference applies scale first, then rotation, then translation.
        const Vector3f expected = position + RotateVectorByQuat(rotation, Scale(scale, p));
        EXPECT_TRUE(VectorsNear(expected, trs.MultiplyPoint3(p), 1e-4f));
        const Vector4f homogeneous = trs.MultiplyVector4(Vector4f(p, 1.0f));
        EXPECT_TRUE(VectorsNear(expected, homogeneous.xyz(), 1e-4f));
        // w must come out exactly 1, which needs the bottom row to stay (0, 0, 0, 1).
        EXPECT_EQ(1.0f, homogeneous.w);
        // MultiplyVector3 uses only the 3x3 part, so the expected value has no position term.
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(rotation, Scale(scale, p)), trs.MultiplyVector3(p), 1e-4f));

        // SetTRS is translate · rotate · scale.
        Matrix4x4f rotate;
        QuaternionToMatrix(rotation, rotate);
        // The operand order is T·R·S, with the rotation matrix taken from QuaternionToMatrix.
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(Matrix4x4TestProduct(Matrix4x4TestTranslation(position), rotate), Matrix4x4TestScale(scale)), trs, 1e-5f));
        Matrix4x4f tr;
        tr.SetTR(position, rotation);
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(Matrix4x4TestTranslation(position), rotate), tr, 1e-6f));
    }
}

TEST(Matrix4x4f, InverseTimesMatrixIsTheIdentityForRandomTRS)
{
    MathTestRandom random(31);
    for (int i = 0; i < 500; ++i)
    {
        const Matrix4x4f m = random.TRS();

        Matrix4x4f full;
        // ASSERT ends the test when the inverse fails, so the products below never use an unset
        // output.
        ASSERT_TRUE(InvertMatrix4x4Full(m, full));
        EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, Matrix4x4TestProduct(full, m), 2e-5f)) << "matrix " << i;
        // The check allows 2e-4 when the inverse is on the right but only 2e-5 when it is on the
        // left.
        EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, Matrix4x4TestProduct(m, full), 2e-4f)) << "matrix " << i;

        Matrix4x4f affine;
        // For affine input, the affine-only inverse must match the full 4x4 inverse to within
        // 2e-5.
        ASSERT_TRUE(m.InvertGeneral3D(affine));
        EXPECT_TRUE(MatricesNear(full, affine, 2e-5f)) << "matrix " << i;

        // Both accept the same matrix as input and output.
        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertMatrix4x4Full(inPlace, inPlace));
        // A tolerance of 0 means in-place inversion must give the same values as the
        // separate-output call.
        EXPECT_TRUE(MatricesNear(full, inPlace, 0.0f));
        inPlace = m;
        ASSERT_TRUE(inPlace.InvertGeneral3D(inPlace));
        EXPECT_TRUE(MatricesNear(affine, inPlace, 0.0f));

        // The fast inverse of a rotation and translation.
        const Vector3f position = random.Vector(-10.0f, 10.0f);
        const Quaternionf rotation = random.Rotation();
        Matrix4x4f tr, trInverse;
        tr.SetTR(position, rotation);
        // SetTRInverse builds the inverse directly from the position and the rotation; it never
        // inverts tr.
        trInverse.SetTRInverse(position, rotation);
        EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, Matrix4x4TestProduct(trInverse, tr), 1e-5f)) << "matrix " << i;
    }

    // General (projective) matrices too.
    for (int i = 0; i < 200; ++i)
    {
        // These random matrices have unconstrained bottom rows. The round trip adds the error of
        // two inversions, so it is held only to 2e-2.
        const Matrix4x4f m = random.Matrix(-3.0f, 3.0f);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        Matrix4x4f back;
        ASSERT_TRUE(InvertMatrix4x4Full(inverse, back));
        EXPECT_TRUE(MatricesNear(m, back, 2e-2f)) << "matrix " << i;
    }
    Matrix4x4f projection, projectionInverse;
    // The arguments are field of view 60, aspect 1.5, near 0.3 and far 1000.
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(projection, projectionInverse));
    EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, Matrix4x4TestProduct(projectionInverse, projection), 1e-5f));
}

TEST(Matrix4x4f, SingularMatricesGiveFalseAndZero)
{
    // SetZero returns the matrix, so this is the all-zero value that every failed inversion must
    // write to its output.
    const Matrix4x4f zero = Matrix4x4f().SetZero();

    Matrix4x4f zeroRow = MathTestRandom(37).Matrix(-1.0f, 1.0f);
    // A zero row makes the determinant 0.
    for (int column = 0; column < 4; ++column)
        zeroRow.Get(2, column) = 0.0f;
    // out starts as the identity, so the zero check proves the failed call overwrote it.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Full(zeroRow, out));
    EXPECT_TRUE(MatricesNear(zero, out, 0.0f));

    Matrix4x4f repeatedColumn;
    // Two equal basis columns make the determinant 0.
    repeatedColumn.SetBasis(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f), Vector3f::zAxis);
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Full(repeatedColumn, out));
    EXPECT_TRUE(MatricesNear(zero, out, 0.0f));

    // det² = 1e-26, below the cut-off of 1e-25.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-13f, 1.0f, 1.0f));
    out = Matrix4x4f::identity;
    EXPECT_FALSE(tiny.InvertGeneral3D(out));
    EXPECT_TRUE(MatricesNear(zero, out, 0.0f));
    // A scale of 1e-12 gives det² = 1e-24, which is above the cut-off, so the inverse exists and
    // its (0, 0) element is 1/1e-12 = 1e12.
    tiny.SetScale(Vector3f(1e-12f, 1.0f, 1.0f));
    EXPECT_TRUE(tiny.InvertGeneral3D(out));
    EXPECT_FLOAT_EQ(1e12f, out[0]);

    // No inverse exists for a matrix holding NaN.
    Matrix4x4f invalid;
    // Index 5 is diagonal element (1, 1); the NaN must make both inverses fail.
    invalid[5] = std::nanf("");
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Full(invalid, out));
    EXPECT_TRUE(MatricesNear(zero, out, 0.0f));
    out = Matrix4x4f::identity;
    EXPECT_FALSE(invalid.InvertGeneral3D(out));
    EXPECT_TRUE(MatricesNear(zero, out, 0.0f));
}

TEST(Matrix4x4f, ProductsScalesAndTranslations)
{
    MathTestRandom random(41);
    for (int i = 0; i < 50; ++i)
    {
        const Matrix4x4f a = random.Matrix(-2.0f, 2.0f);
        const Matrix4x4f b = random.Matrix(-2.0f, 2.0f);
        Matrix4x4f product = a;
        // *= multiplies on the right: product = a·b.
        product *= b;
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(a, b), product, 1e-5f));
        Matrix4x4f squared = a;
        // Squaring with the same matrix on both sides checks that self-aliasing works.
        squared *= squared;
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(a, a), squared, 1e-5f));

        // Scale and Translate post-multiply, touching all four rows.
        const Vector3f v = random.Vector(-3.0f, 3.0f);
        Matrix4x4f scaled = a;
        // Scale(v) must equal a·S(v) and Translate(v) must equal a·T(v); both act on all four rows
        // of a.
        scaled.Scale(v);
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(a, Matrix4x4TestScale(v)), scaled, 1e-6f));
        Matrix4x4f translated = a;
        translated.Translate(v);
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(a, Matrix4x4TestTranslation(v)), translated, 1e-5f));

        // The 3x4 product ignores both bottom rows and writes (0, 0, 0, 1).
        Matrix4x4f affineA = a, affineB = b;
        // Only the expected-value copies get a (0, 0, 0, 1) bottom row. The kernel receives the
        // original a and b, whose bottom rows are random, which shows that it ignores them.
        for (Matrix4x4f* m : { &affineA, &affineB })
        {
            m->Get(3, 0) = 0.0f;
            m->Get(3, 1) = 0.0f;
            m->Get(3, 2) = 0.0f;
            m->Get(3, 3) = 1.0f;
        }
        Matrix4x4f product3x4;
        MultiplyMatrices3x4(a, b, product3x4);
        EXPECT_TRUE(MatricesNear(Matrix4x4TestProduct(affineA, affineB), product3x4, 1e-5f));
        Matrix4x4f aliased = a;
        // The output is the same object as the left operand, and the result must be unchanged.
        MultiplyMatrices3x4(aliased, b, aliased);
        EXPECT_TRUE(MatricesNear(product3x4, aliased, 0.0f));
    }

    Matrix4x4f transposed = random.Matrix(-1.0f, 1.0f);
    const Matrix4x4f original = transposed;
    // Transpose works in place, so each element (row, column) moves to (column, row).
    transposed.Transpose();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(original.Get(row, column), transposed.Get(column, row));
}

TEST(Matrix4x4f, BasisConstructors)
{
    const Vector3f a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f), c(7.0f, 8.0f, 9.0f), p(-1.0f, -2.0f, -3.0f);
    // Column-major arrays with a, b and c as columns and (0, 0, 0, 1) as the fourth column;
    // positioned adds p as the fourth column.
    const float basis[16] = { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1 };
    const float transposed[16] = { 1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1 };
    const float positioned[16] = { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, -1, -2, -3, 1 };
    // Each setter starts from a random matrix and is compared with tolerance 0, so it must write
    // all 16 elements.
    Matrix4x4f m = MathTestRandom(43).Matrix(-1.0f, 1.0f);
    EXPECT_TRUE(MatricesNear(Matrix4x4f(basis), m.SetBasis(a, b, c), 0.0f));
    m = MathTestRandom(47).Matrix(-1.0f, 1.0f);
    EXPECT_TRUE(MatricesNear(Matrix4x4f(transposed), m.SetBasisTransposed(a, b, c), 0.0f));
    m = MathTestRandom(53).Matrix(-1.0f, 1.0f);
    EXPECT_TRUE(MatricesNear(Matrix4x4f(positioned), m.SetPositionAndBasis(p, a, b, c), 0.0f));

    // The nine arguments are read row by row: row 0 is (1, 4, 7), so the columns are a, b and c.
    const Matrix3x3f upper(1.0f, 4.0f, 7.0f, 2.0f, 5.0f, 8.0f, 3.0f, 6.0f, 9.0f);
    EXPECT_TRUE(MatricesNear(Matrix4x4f(basis), Matrix4x4f(upper), 0.0f));
    // Converting to 3x3 keeps the upper-left block and drops the translation (-1, -2, -3).
    const Matrix3x3f back{ Matrix4x4f(positioned) };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(upper[i], back[i]);

    // GetAxisX, GetAxisY and GetAxisZ return columns 0, 1 and 2.
    EXPECT_EQ(a, Matrix4x4f(basis).GetAxisX());
    EXPECT_EQ(b, Matrix4x4f(basis).GetAxisY());
    EXPECT_EQ(c, Matrix4x4f(basis).GetAxisZ());
}

TEST(Matrix4x4f, ProjectionsDecomposeToTheirPlanes)
{
    Matrix4x4f perspective;
    // With an aspect of 1, the frustum is symmetric in both directions.
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    ProjectionPlanes planes = perspective.DecomposeProjection();
    EXPECT_NEAR(0.3f, planes.zNear, 1e-5f);
    EXPECT_NEAR(1000.0f, planes.zFar, 0.5f);
    EXPECT_FLOAT_EQ(-planes.left, planes.right);
    EXPECT_FLOAT_EQ(-planes.bottom, planes.top);
    // top = near·tan(fov/2) = 0.3·tan(30°) ≈ 0.1732, which shows the field of view is vertical and
    // given in degrees.
    EXPECT_NEAR(0.3f * std::tan(kPI / 6.0f), planes.top, 1e-6f);

    // Near and far land on −1 and +1 after the division by w.
    const Vector4f nearPoint = perspective.MultiplyVector4(Vector4f(0.0f, 0.0f, -0.3f, 1.0f));
    const Vector4f farPoint = perspective.MultiplyVector4(Vector4f(0.0f, 0.0f, -1000.0f, 1.0f));
    EXPECT_NEAR(-1.0f, nearPoint.z / nearPoint.w, 1e-5f);
    EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-5f);

    Matrix4x4f cotan;
    // Element 5 is Get(1, 1), the cotangent of the half angle, so feeding it back must rebuild the
    // same matrix.
    cotan.SetPerspectiveCotan(perspective[5], 0.3f, 1000.0f);
    EXPECT_TRUE(MatricesNear(perspective, cotan, 1e-6f));

    Matrix4x4f frustum;
    frustum.SetFrustum(-0.2f, 0.4f, -0.1f, 0.3f, 0.5f, 50.0f);
    planes = frustum.DecomposeProjection();
    EXPECT_NEAR(-0.2f, planes.left, 1e-5f);
    EXPECT_NEAR(0.4f, planes.right, 1e-5f);
    EXPECT_NEAR(-0.1f, planes.bottom, 1e-5f);
    EXPECT_NEAR(0.3f, planes.top, 1e-5f);
    EXPECT_NEAR(0.5f, planes.zNear, 1e-5f);
    EXPECT_NEAR(50.0f, planes.zFar, 1e-3f);

    // Moving the depth range keeps the frustum's angles.
    frustum.AdjustDepthRange(0.5f, 1.0f, 20.0f);
    planes = frustum.DecomposeProjection();
    EXPECT_NEAR(1.0f, planes.zNear, 1e-5f);
    EXPECT_NEAR(20.0f, planes.zFar, 1e-3f);
    EXPECT_NEAR(-0.4f, planes.left, 1e-5f);
    EXPECT_NEAR(0.8f, planes.right, 1e-5f);
    EXPECT_NEAR(-0.2f, planes.bottom, 1e-5f);
    EXPECT_NEAR(0.6f, planes.top, 1e-5f);

    Matrix4x4f ortho;
    ortho.SetOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 0.1f, 100.0f);
    planes = ortho.DecomposeProjection();
    EXPECT_NEAR(-4.0f, planes.left, 1e-5f);
    EXPECT_NEAR(2.0f, planes.right, 1e-5f);
    EXPECT_NEAR(-1.0f, planes.bottom, 1e-5f);
    EXPECT_NEAR(3.0f, planes.top, 1e-5f);
    EXPECT_NEAR(0.1f, planes.zNear, 1e-4f);
    EXPECT_NEAR(100.0f, planes.zFar, 1e-3f);

    // Orthographic: only the depth elements change.
    Matrix4x4f adjusted = ortho;
    adjusted.AdjustDepthRange(0.1f, 2.0f, 10.0f);
    for (int i = 0; i < 16; ++i)
    {
        // Indices 10 and 14 are Get(2, 2) and Get(2, 3), the depth scale and offset.
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(ortho[i], adjusted[i]) << i;
        }
    }
    planes = adjusted.DecomposeProjection();
    EXPECT_NEAR(2.0f, planes.zNear, 1e-5f);
    EXPECT_NEAR(10.0f, planes.zFar, 1e-5f);
}

TEST(ComputeMatrixScaleType, ClassifiesTheColumnLengths)
{
    struct Case
    {
        Vector3f scale;
        MatrixScaleType type;
    };
    // The 1.000004 and 0.999996 entries differ from 1 by 4e-6, inside the 0.00001 tolerance. -2
    // counts as uniform because only the column lengths are compared. Any zero scale is classified
    // as non-uniform, even all zeros.
    const Case cases[] = {
        { Vector3f(1.0f, 1.0f, 1.0f), kMatrixNoScale },
        { Vector3f(1.000004f, 1.0f, 0.999996f), kMatrixNoScale },
        { Vector3f(2.0f, 2.0f, 2.0f), kMatrixUniformScale },
        { Vector3f(-2.0f, 2.0f, 2.0f), kMatrixUniformScale },
        { Vector3f(1.0f, 2.0f, 1.0f), kMatrixNonUniformScale },
        { Vector3f(0.0f, 1.0f, 1.0f), kMatrixNonUniformScale },
        { Vector3f(0.0f, 0.0f, 0.0f), kMatrixNonUniformScale },
    };
    MathTestRandom random(59);
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // A random translation and rotation leave the column lengths unchanged, so only the scale
        // can decide the result.
        m.SetTRS(random.Vector(-5.0f, 5.0f), random.Rotation(), c.scale);
        EXPECT_EQ(c.type, ComputeMatrixScaleType(m, 0.00001f)) << c.scale.x << ", " << c.scale.y << ", " << c.scale.z;
    }
}

TEST(Matrix4x4f, CompareApproximatelyAndWordCopies)
{
    Matrix4x4f a;
    Matrix4x4f b;
    // Index 7 is Get(3, 1). A difference of exactly 0.25 passes at tolerance 0.25, so the bound is
    // inclusive.
    b[7] = 0.25f;
    EXPECT_TRUE(CompareApproximately(a, b, 0.25f));
    EXPECT_FALSE(CompareApproximately(a, b, 0.2f));
    b[7] = std::nanf("");
    // A NaN element fails the comparison even with a tolerance of 1.
    EXPECT_FALSE(CompareApproximately(a, b, 1.0f));

    // A signalling-looking NaN payload survives both copies bit for bit.
    Matrix4x4f source = MathTestRandom(61).Matrix(-1.0f, 1.0f);
    const uint32_t payload = 0x7FA00001u;
    // memcpy places the payload without any float conversion, and memcmp then requires both copy
    // routines to keep every byte.
    memcpy(&source[3], &payload, sizeof(payload));
    Matrix4x4f copy, kernelCopy;
    CopyMatrix4x4Int(source, copy);
    CopyMatrix4x4(&source, &kernelCopy);
    EXPECT_EQ(0, memcmp(source.m_Data, copy.m_Data, sizeof(source.m_Data)));
    EXPECT_EQ(0, memcmp(source.m_Data, kernelCopy.m_Data, sizeof(source.m_Data)));
}

TEST(TransformPoints, StridedArraysThroughTheAffineAndLinearParts)
{
    MathTestRandom random(67);
    const Matrix4x4f m = random.TRS();
    const size_t count = 37;
    // Each point sits at the start of a 20-byte slot, so the kernels must step through the input
    // by the given stride.
    const size_t inStride = 20;
    std::vector<uint8_t> input(count * inStride);
    std::vector<Vector3f> points(count);
    for (size_t i = 0; i < count; ++i)
    {
        points[i] = random.Vector(-4.0f, 4.0f);
        memcpy(&input[i * inStride], &points[i], sizeof(Vector3f));
    }

    // Each output has one extra slot holding the sentinel -7, which must stay untouched so that
    // exactly count points are written.
    std::vector<Vector3f> affine(count + 1, Vector3f(-7.0f, -7.0f, -7.0f));
    std::vector<Vector3f> linear(count + 1, Vector3f(-7.0f, -7.0f, -7.0f));
    TransformPoints3x4(m, reinterpret_cast<const Vector3f*>(input.data()), inStride, affine.data(), sizeof(Vector3f), count);
    // The 3x4 kernel applies the translation; the 3x3 kernel applies only the linear part, which
    // is why the expected values use MultiplyPoint3 and MultiplyVector3.
    TransformPoints3x3(m, reinterpret_cast<const Vector3f*>(input.data()), inStride, linear.data(), sizeof(Vector3f), count);
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(points[i]), affine[i], 1e-6f));
        EXPECT_TRUE(VectorsNear(m.MultiplyVector3(points[i]), linear[i], 1e-6f));
    }
    EXPECT_EQ(Vector3f(-7.0f, -7.0f, -7.0f), affine[count]);
    EXPECT_EQ(Vector3f(-7.0f, -7.0f, -7.0f), linear[count]);

    // In place, with the same stride.
    TransformPoints3x4(m, points.data(), sizeof(Vector3f), points.data(), sizeof(Vector3f), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(affine[i], points[i]);
}
