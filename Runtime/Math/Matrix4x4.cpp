/*
 * Implements the column-major 4x4 operations. Builders overwrite the whole matrix, while Scale and
 * Translate post-multiply what is already there. The projection builders, AdjustDepthRange and
 * DecomposeProjection share one element layout: a bottom row of (0, 0, 0, 1) marks an orthographic
 * matrix, and element 11 = −1 marks a perspective one. Both inverses and the 3x4 product build
 * their result in a local before writing out, so out may alias an input. On failure the inverses
 * return false and zero out. The strided transforms walk byte offsets.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/MatrixKernels.h"

Matrix4x4f::Matrix4x4f(const float* columnMajor)
{
    // columnMajor must point at sixteen floats.
    memcpy(m_Data, columnMajor, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& other)
{
    // Each pass also clears row 3 and column 3 at the same index; element 15 is set after the
    // loop.
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
        Get(3, column) = 0.0f;
        Get(column, 3) = 0.0f;
    }
    m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    Matrix4x4f product;
    // The product goes to a local, so this and other are unchanged until the copy, which lets
    // other be this.
    MultiplyMatrices4x4(this, &other, &product);
    *this = product;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Unlike the 3x3 version, row 3 is scaled too.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= s[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Adds the linear combination to all four rows of column 3. For example, the identity
    // translated by (1, 2, 3) gets column 3 = (1, 2, 3, 1).
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += t.x * Get(row, 0) + t.y * Get(row, 1) + t.z * Get(row, 2);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(rotation, *this);
    // The position is written after the rotation, so it replaces whatever the conversion left in
    // column 3.
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix(rotation, *this);
    // Only rows 0–2 are scaled, so row 3 and column 3 keep the rotation's values until position
    // overwrites column 3.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // The inverse of T(p)·R is Rᵀ·T(−p). The conjugate is Rᵀ for a unit rotation, and Translate
    // post-multiplies, so column 3 becomes −Rᵀ·p.
    QuaternionToMatrix(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    const Vector3f* columns[3] = { &a, &b, &c };
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    const Vector3f* rows[3] = { &a, &b, &c };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Get(row, column) = (*rows[row])[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // SetBasis starts from the identity, so element 15 is already 1.
    SetBasis(x, y, z);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = row + 1; column < 4; ++column)
        {
            const float value = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = value;
        }
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar)
{
    // Half of the field of view, in radians. A 90-degree field gives π/4 and a cotangent of 1.
    const float halfAngle = fieldOfViewDegrees * 0.5f / 360.0f * kTwoPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // SetPerspectiveCotan writes cotangent to element 0; overwriting it afterwards applies the
    // aspect to x only.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    // For near 1 and far 3: element 10 = −2 and element 14 = −3. A point at z = −1 gives clip (−1,
    // w 1) and one at z = −3 gives (3, w 3), which is −1 and +1 after the divide.
    m_Data[10] = (zNear + zFar) / (zNear - zFar);
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / (zNear - zFar);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // These map left to −1, right to +1, z = −near to −1 and z = −far to +1.
    m_Data[0] = 2.0f / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = 2.0f * zNear / (right - left);
    m_Data[5] = 2.0f * zNear / (top - bottom);
    // Elements 8 and 9 shear x and y by z for off-centre frustums; they are 0 when left = −right
    // and bottom = −top.
    m_Data[8] = (left + right) / (right - left);
    m_Data[9] = (bottom + top) / (top - bottom);
    m_Data[10] = -(zFar + zNear) / (zFar - zNear);
    m_Data[11] = -1.0f;
    m_Data[14] = -2.0f * zFar * zNear / (zFar - zNear);
    return *this;
}

namespace
{
bool MatrixIsOrthographicProjection(const Matrix4x4f& m)
{
    // A perspective matrix fails this test, because element 11 is −1 and element 15 is 0.
    return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    if (MatrixIsOrthographicProjection(*this))
    {
        // Only the depth row changes; the x and y scale and offset keep their values.
        m_Data[10] = -2.0f / (newFar - newNear);
        m_Data[14] = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }

    // The frustum's edges at the old near plane, scaled out to the new one.
    const float toNewNear = newNear / oldNear;
    // width = 2·oldNear/m0 recovers right − left at the old near plane. (m8 + 1)/2 = right/(right
    // − left), so the next lines rebuild the old edges. A symmetric frustum has m8 = 0 and edges
    // at ±width/2 before scaling.
    const float width = 2.0f * oldNear / m_Data[0];
    const float height = 2.0f * oldNear / m_Data[5];
    const float rightFraction = (m_Data[8] + 1.0f) / 2.0f;
    const float topFraction = (m_Data[9] + 1.0f) / 2.0f;
    const float left = toNewNear * width * (rightFraction - 1.0f);
    const float right = toNewNear * width * rightFraction;
    const float bottom = toNewNear * height * (topFraction - 1.0f);
    const float top = toNewNear * height * topFraction;
    return SetFrustum(left, right, bottom, top, newNear, newFar);
}

ProjectionPlanes Matrix4x4f::DecomposeProjection() const
{
    ProjectionPlanes planes;
    if (MatrixIsOrthographicProjection(*this))
    {
        // Solves the two SetOrtho depth equations. With m10 = −2/(f − n) and m14 = −(n + f)/(f −
        // n), (m14 + 1)/m10 = n.
        planes.zNear = (m_Data[14] + 1.0f) / m_Data[10];
        planes.zFar = (m_Data[14] - 1.0f) / m_Data[10];
        planes.left = (-1.0f - m_Data[12]) / m_Data[0];
        planes.right = (1.0f - m_Data[12]) / m_Data[0];
        planes.bottom = (-1.0f - m_Data[13]) / m_Data[5];
        planes.top = (1.0f - m_Data[13]) / m_Data[5];
        return planes;
    }
    // m10 − 1 = −2f/(f − n), so m14/(m10 − 1) = n. Likewise n·(m8 − 1)/m0 = left, because m8 − 1 =
    // 2·left/(right − left).
    planes.zNear = m_Data[14] / (m_Data[10] - 1.0f);
    planes.zFar = m_Data[14] / (m_Data[10] + 1.0f);
    planes.left = planes.zNear * (m_Data[8] - 1.0f) / m_Data[0];
    planes.right = planes.zNear * (m_Data[8] + 1.0f) / m_Data[0];
    planes.bottom = planes.zNear * (m_Data[9] - 1.0f) / m_Data[5];
    planes.top = planes.zNear * (m_Data[9] + 1.0f) / m_Data[5];
    return planes;
}

bool Matrix4x4f::InvertGeneral3D(Matrix4x4f& out) const
{
    // Only rows 0–2 are read. The input is treated as [A t; 0 1], whose inverse is [A⁻¹, −A⁻¹·t; 0
    // 1].
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);

    // Positive and negative terms summed apart, which loses less to
    // cancellation in nearly singular matrices.
    float positive = 0.0f;
    float negative = 0.0f;
    // The six products of the 3x3 determinant's expansion, with the sign built into each term.
    const float terms[6] = { m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12, -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12 };
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float determinant = positive + negative;

    // A NaN determinant fails too: no inverse exists to report.
    const float determinantSquared = determinant * determinant;
    // The cut-off means |determinant| must be at least about 3.2e-13.
    if (!(double(determinantSquared) >= 1e-25))
    {
        out.SetZero();
        return false;
    }

    const float inverse = 1.0f / determinant;
    Matrix4x4f result;
    // Each element is a cofactor of the transposed matrix (the adjugate) divided by the
    // determinant.
    result.Get(0, 0) = (m11 * m22 - m21 * m12) * inverse;
    result.Get(0, 1) = -(m01 * m22 - m21 * m02) * inverse;
    result.Get(0, 2) = (m01 * m12 - m11 * m02) * inverse;
    result.Get(1, 0) = -(m10 * m22 - m20 * m12) * inverse;
    result.Get(1, 1) = (m00 * m22 - m20 * m02) * inverse;
    result.Get(1, 2) = -(m00 * m12 - m10 * m02) * inverse;
    result.Get(2, 0) = (m10 * m21 - m20 * m11) * inverse;
    result.Get(2, 1) = -(m00 * m21 - m20 * m01) * inverse;
    result.Get(2, 2) = (m00 * m11 - m10 * m01) * inverse;

    // Reads this's translation while writing only the local result, and out is assigned last, so
    // out may be this.
    const Vector3f translation = -result.MultiplyVector3(GetPosition());
    result.Get(0, 3) = translation.x;
    result.Get(1, 3) = translation.y;
    result.Get(2, 3) = translation.z;
    result.Get(3, 0) = 0.0f;
    result.Get(3, 1) = 0.0f;
    result.Get(3, 2) = 0.0f;
    result.Get(3, 3) = 1.0f;
    out = result;
    return true;
}

void CopyMatrix4x4Int(const Matrix4x4f& source, Matrix4x4f& destination)
{
    uint32_t words[16];
    // Going through a local buffer keeps the copy valid when source and destination are the same
    // matrix.
    memcpy(words, source.m_Data, sizeof(words));
    memcpy(destination.m_Data, words, sizeof(words));
}

void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = lhs.Get(row, 0) * rhs.Get(0, column) + lhs.Get(row, 1) * rhs.Get(1, column) + lhs.Get(row, 2) * rhs.Get(2, column);
            // rhs's bottom row is taken as (0, 0, 0, 1): in columns 0–2 its row 3 adds nothing,
            // and in column 3 lhs's translation is added once.
            if (column == 3)
                sum += lhs.Get(row, 3);
            result.Get(row, column) = sum;
        }
        result.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    out = result;
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of [M | I]; the right half becomes the inverse.
    float rows[4][8];
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            rows[row][column] = in.Get(row, column);
            rows[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    }

    for (int pivotColumn = 0; pivotColumn < 4; ++pivotColumn)
    {
        int pivotRow = pivotColumn;
        for (int row = pivotColumn + 1; row < 4; ++row)
        {
            // Partial pivoting chooses the largest magnitude among the remaining rows, which
            // limits growth of rounding error.
            if (std::fabs(rows[row][pivotColumn]) > std::fabs(rows[pivotRow][pivotColumn]))
                pivotRow = row;
        }
        const float pivot = rows[pivotRow][pivotColumn];
        // NaN counts as singular: the inverse would be all NaN.
        if (!(std::fabs(pivot) > 0.0f))
        {
            out.SetZero();
            return false;
        }
        if (pivotRow != pivotColumn)
        {
            for (int column = 0; column < 8; ++column)
            {
                const float value = rows[pivotRow][column];
                rows[pivotRow][column] = rows[pivotColumn][column];
                rows[pivotColumn][column] = value;
            }
        }

        // Columns left of the pivot are already zero in the pivot row.
        const float inversePivot = 1.0f / pivot;
        for (int column = pivotColumn; column < 8; ++column)
            rows[pivotColumn][column] *= inversePivot;
        // Eliminates above the pivot as well as below, so the left half ends as the identity with
        // no back substitution.
        for (int row = 0; row < 4; ++row)
        {
            if (row == pivotColumn)
                continue;
            const float factor = rows[row][pivotColumn];
            // A zero factor would subtract nothing, so the row is skipped.
            if (factor == 0.0f)
                continue;
            for (int column = pivotColumn; column < 8; ++column)
                rows[row][column] -= factor * rows[pivotColumn][column];
        }
    }

    // in was fully read into rows before out is written, which is why in and out may be the same
    // matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = rows[row][column + 4];
    return true;
}

MatrixScaleType ComputeMatrixScaleType(const Matrix4x4f& matrix, float tolerance)
{
    float lengths[3];
    for (int column = 0; column < 3; ++column)
    {
        const Vector3f axis(matrix.Get(0, column), matrix.Get(1, column), matrix.Get(2, column));
        lengths[column] = SqrMagnitude(axis);
    }

    // Squared lengths are compared with 1 ± tolerance, but the ratio below uses real lengths. With
    // tolerance 0.01, columns of length 2, 2, 2 give ratio 1 (uniform), while 1, 1, 2 give ratio 2
    // (non-uniform).
    const float low = 1.0f - tolerance;
    const float high = 1.0f + tolerance;
    bool unit = true;
    for (float length : lengths)
        unit = unit && length >= low && length <= high;
    if (unit)
        return kMatrixNoScale;

    float smallest = lengths[0];
    float largest = lengths[0];
    for (float length : lengths)
    {
        smallest = length < smallest ? length : smallest;
        largest = length > largest ? length : largest;
    }
    // The zero check guards the division; any zero column falls through to non-uniform.
    if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < high)
        return kMatrixUniformScale;
    return kMatrixNonUniformScale;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // The negated test makes NaN compare unequal.
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    }
    return true;
}

namespace
{
// The template flag selects translation or none at compile time, so one loop serves both entry
// points.
template<bool kWithTranslation>
void TransformStridedPoints(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    // Strides are in bytes, so the arrays are walked as bytes, and memcpy reads points at any
    // alignment the stride gives.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(in);
    uint8_t* destination = reinterpret_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        // Read the whole point first so that an in-place transform is safe.
        Vector3f p;
        memcpy(&p, source, sizeof(p));
        const Vector3f result = kWithTranslation ? matrix.MultiplyPoint3(p) : matrix.MultiplyVector3(p);
        memcpy(destination, &result, sizeof(result));
        source += inStride;
        destination += outStride;
    }
}
}

void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformStridedPoints<false>(matrix, in, inStride, out, outStride, count);
}

void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformStridedPoints<true>(matrix, in, inStride, out, outStride, count);
}
