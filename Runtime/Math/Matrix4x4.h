// The engine's math room: vectors (Vector2f, Vector3f, Vector4f), quaternions
// (Quaternion.h), 3x3 and 4x4 matrices, Euler rotation orders, and the bulk
// kernels over matrix arrays and vertex streams (MatrixKernels.h,
// TransformVertices.h, SkinVertices.h). Everything is single precision and
// in radians unless a name says degrees.
//
// Conventions every caller relies on:
// - Matrix4x4f is column-major: element (row r, column c) is m_Data[4c + r];
//   column 3 holds the translation (elements 12, 13, 14).
// - A point p is transformed as M·(p, 1), a direction as M·(d, 0); in a
//   product A·B, B acts first.
// - Degenerate input gives the neutral result stated beside each operation
//   (inverses: false and a zero matrix), never a message.
//
// Threading: all operations are pure functions of their arguments apart from
// the output they are given; the constants are constant-initialised and only
// read.
//
//   Matrix4x4f localToWorld;
//   localToWorld.SetTRS(position, rotation, Vector3f(2.0f, 2.0f, 2.0f));
//   Vector3f world = localToWorld.MultiplyPoint3(Vector3f(0.0f, 1.0f, 0.0f));
//   Matrix4x4f worldToLocal;
//   if (!InvertMatrix4x4Full(localToWorld, worldToLocal))
//       worldToLocal.SetIdentity();
#pragma once

#include <cstddef>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

// The six frustum edges a projection matrix was built from.
struct ProjectionPlanes
{
    float left, right, bottom, top, zNear, zFar;
};

class Matrix4x4f
{
public:
    float m_Data[16];

    // The identity.
    constexpr Matrix4x4f()
        : m_Data{ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f } {}
    // Sixteen floats in memory (column-major) order.
    explicit Matrix4x4f(const float* columnMajor);
    // The 3x3 in the upper left, no translation, element 15 = 1.
    explicit Matrix4x4f(const Matrix3x3f& other);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // The affine part applied to (p, 1): the bottom row is not used.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
            m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
            m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }

    // The 3x3 part applied to v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // The full matrix applied to v.
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
            m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();

    // this = this · other; other may be this.
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    // Diagonal (s.x, s.y, s.z, 1).
    Matrix4x4f& SetScale(const Vector3f& s);
    // Post-multiplies by a scale: all four elements of column 0 times s.x,
    // column 1 times s.y, column 2 times s.z.
    Matrix4x4f& Scale(const Vector3f& s);
    // The identity with column 3 = (t, 1).
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // Post-multiplies by a translation: column 3 += t.x·c0 + t.y·c1 + t.z·c2.
    Matrix4x4f& Translate(const Vector3f& t);

    // Rotation, then column 3 = (position, 1).
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // As SetTR with the rotation columns scaled by scale.x, y, z.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of SetTR (position, rotation) for a unit rotation.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // Columns 0, 1, 2 = a, b, c; no translation.
    Matrix4x4f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Rows 0, 1, 2 = a, b, c; no translation.
    Matrix4x4f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Columns 0, 1, 2 = x, y, z; column 3 = (position, 1).
    Matrix4x4f& SetPositionAndBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);

    Matrix4x4f& Transpose();

    // OpenGL-style projections (clip z from −1 at near to +1 at far).
    Matrix4x4f& SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Moves the near and far planes of a projection built for the near plane
    // oldNear, keeping the frustum's angles.
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);
    ProjectionPlanes DecomposeProjection() const;

    // The inverse of an affine matrix into out (which may be this): false
    // and a zero matrix when the 3x3 part's determinant squared is below 1e-25.
    bool InvertGeneral3D(Matrix4x4f& out) const;

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{};

// Copies the 16 elements as 32-bit words (NaN payloads kept).
void CopyMatrix4x4Int(const Matrix4x4f& source, Matrix4x4f& destination);

// out = lhs · rhs taking the bottom rows of both as (0, 0, 0, 1); out's bottom
// row is (0, 0, 0, 1). out may be lhs or rhs.
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);

// General inverse by Gauss–Jordan elimination with partial pivoting; in and
// out may be the same matrix. A singular matrix gives false and a zero out.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);

enum MatrixScaleType
{
    kMatrixNoScale = 0,
    kMatrixUniformScale = 1,
    kMatrixNonUniformScale = 2,
};

// From the squared lengths of the first three columns: all within
// [1 − tolerance, 1 + tolerance] is no scale; a largest-to-smallest length
// ratio below 1 + tolerance is uniform; anything else (a zero column too)
// non-uniform.
MatrixScaleType ComputeMatrixScaleType(const Matrix4x4f& matrix, float tolerance);

// Every one of the 16 element differences within tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// Strided point arrays (strides in bytes); in and out may be the same array
// with the same stride. 3x3: out[i] = 3x3 part · in[i]; 3x4: plus the translation.
void TransformPoints3x3(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
void TransformPoints3x4(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
