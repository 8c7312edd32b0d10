// 3x3 single-precision matrix, column-major: element (row r, column c) is
// m_Data[3c + r], so a vector is transformed as M·v. Rotation and scale parts
// of transforms, normal matrices, look and from-to rotations.
//
// Threading: plain values; the constants are constant-initialised and only read.
//
// Limits: Invert reports a singular matrix by false and a zero result.
//
//   Matrix3x3f rotation;
//   rotation.SetAxisAngle(Vector3f::yAxis, 0.5f * kPI);
//   Vector3f v = rotation.MultiplyVector3(Vector3f::xAxis);     // (0, 0, -1)
#pragma once

#include "Runtime/Math/Vector3f.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    // The identity.
    constexpr Matrix3x3f() : m_Data{ 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f } {}
    // Elements row by row, as the matrix is written on paper.
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{ m00, m10, m20, m01, m11, m21, m02, m12, m22 } {}
    // The upper-left 3x3 part.
    explicit Matrix3x3f(const Matrix4x4f& other);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int column) const { return Vector3f(m_Data + column * 3); }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
            m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
            m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetColumns(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Diagonal (s.x, s.y, s.z).
    Matrix3x3f& SetScale(const Vector3f& s);
    // Post-multiplies by the diagonal (s.x, s.y, s.z): column c times s[c].
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& Transpose();

    // Inverts in place through the 4x4 general inverse; a singular matrix
    // becomes zero and false is returned.
    bool Invert();
    // Invert, then Transpose: the matrix that transforms normals.
    bool InvertTranspose();

    // this = this · other (other may be this).
    Matrix3x3f& operator*=(const Matrix3x3f& other);

    // Rotation by angle (radians) about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation that takes the unit vector from onto the unit vector to;
    // nearly opposite vectors get a half turn about an axis perpendicular to from.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Matrix3x3f Matrix3x3f::zero(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

// a · b.
Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
