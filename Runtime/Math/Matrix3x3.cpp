/*
 * Implements the column-major 3x3 operations. Most setters write m_Data directly at index 3·column
 * + row and return *this so calls can be chained. Invert does no elimination of its own: it widens
 * to a 4x4, calls the full 4x4 inverse and narrows the result back. InvertTranspose layers on
 * Invert. Products go through a fresh result, which is what makes aliased operands work.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

// Copies only the upper-left block; row 3 and column 3 of other are ignored.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& other)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetColumns(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f* columns[3] = { &a, &b, &c };
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
    return *this;
}

// Indices 0, 4 and 8 are the diagonal, because 3·c + r with r = c.
Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    *this = zero;
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

// Multiplies column c by s[c]; for example, s = (2, 3, 4) triples column 1.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= s[column];
    return *this;
}

// Visits only the elements above the diagonal. Swapping every pair twice would restore the
// original.
Matrix3x3f& Matrix3x3f::Transpose()
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = row + 1; column < 3; ++column)
        {
            const float value = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = value;
        }
    }
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The widening constructor puts zeros in row and column 3 and a 1 at element 15, so the
    // upper-left block of the 4x4 inverse is the 3x3 inverse. On failure the zeroed 4x4 narrows to
    // a zero matrix.
    Matrix4x4f wide(*this);
    const bool invertible = InvertMatrix4x4Full(wide, wide);
    *this = Matrix3x3f(wide);
    return invertible;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool invertible = Invert();
    // Runs even when Invert fails; the zero matrix stays zero when transposed.
    Transpose();
    return invertible;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    // Writing into a separate result lets a and b be the same object, or the object that receives
    // the product.
    Matrix3x3f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
    return result;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    *this = *this * other;
    return *this;
}

// Rotates about axis (the axis is not normalised here) in the form c·I + s·[axis]× + t·axis·axisᵀ.
// With angle 0, c = 1 and s = t = 0, which gives the identity. m_Data[1] is row 1, column 0.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    m_Data[0] = c + t * x * x;
    m_Data[1] = t * x * y + s * z;
    m_Data[2] = t * x * z - s * y;
    m_Data[3] = t * x * y - s * z;
    m_Data[4] = c + t * y * y;
    m_Data[5] = t * y * z + s * x;
    m_Data[6] = t * x * z + s * y;
    m_Data[7] = t * y * z - s * x;
    m_Data[8] = c + t * z * z;
    return *this;
}

// After Möller and Hughes, "Efficiently Building a Matrix to Rotate One Vector
// to Another" (1999). The cosine is formed in single precision but compared in
// double so that the parallel and opposite cut-offs sit at exactly the same
// place on every compiler.
Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const double kParallel = 0.9999990000000025;
    const float e = Dot(from, to);
    // A cosine above the cut-off gives the identity, so nearly equal vectors get no rotation.
    if (double(e) > kParallel)
        return SetIdentity();

    if (double(e) < -kParallel)
    {
        // Nearly opposite: a half turn about an axis perpendicular to from.
        const Vector3f auxiliary = from.y * from.y + from.z * from.z < 0.000001f ? Vector3f::yAxis : Vector3f::xAxis;
        const Vector3f l = Normalize(Cross(from, auxiliary));
        const Vector3f u = Cross(l, from);
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                Get(row, column) = u[row] * u[column] - from[row] * from[column] - l[row] * l[column];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) = 1 − e², so h = 1/(1 + e). The two branches above keep e away
    // from ±1, where v vanishes.
    const float h = (1.0f - e) / Dot(v, v);
    // Products shared by the symmetric element pairs are computed once.
    const float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    // Each element is e·I + h·v·vᵀ + [v]×, stored column-major. For example, m_Data[1] (row 1,
    // column 0) = h·vx·vy + vz.
    m_Data[0] = e + hvx * v.x;
    m_Data[1] = hvxy + v.z;
    m_Data[2] = hvxz - v.y;
    m_Data[3] = hvxy - v.z;
    m_Data[4] = e + h * v.y * v.y;
    m_Data[5] = hvyz + v.x;
    m_Data[6] = hvxz + v.y;
    m_Data[7] = hvyz - v.x;
    m_Data[8] = e + hvz * v.z;
    return *this;
}
