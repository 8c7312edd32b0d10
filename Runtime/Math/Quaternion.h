// Rotations as quaternions (x, y, z, w), identity (0, 0, 0, 1). Products are
// Hamilton products and a unit quaternion q rotates v as q·v·q⁻¹, so in a·b
// the rotation b acts first. Conversions to and from matrices and Euler angles
// (all six rotation orders), look and from-to rotations, spherical
// interpolation and the rotation part of an arbitrary matrix.
//
// Threading: plain values, pure functions.
//
// Limits: the conversions expect unit quaternions and do not normalise them.
// NormalizeSafe turns a quaternion of squared length ≤ 1e-30 (or NaN) into the
// identity.
//
//   Quaternionf yaw = EulerToQuaternion(Vector3f(0.0f, 0.5f * kPI, 0.0f));
//   Quaternionf turned = yaw * tilt;                  // tilt first, then yaw
//   Vector3f forward = RotateVectorByQuat(turned, Vector3f::zAxis);
//   Vector3f angles = QuaternionToEuler(turned, kOrderZXY);
#pragma once

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3f.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    // The identity.
    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return this->*kComponents[i]; }
    const float& operator[](int i) const { return this->*kComponents[i]; }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Quaternionf& operator+=(const Quaternionf& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    Quaternionf& operator-=(const Quaternionf& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    static const Quaternionf identity;

private:
    static constexpr float Quaternionf::* kComponents[4] = { &Quaternionf::x, &Quaternionf::y, &Quaternionf::z, &Quaternionf::w };
};

inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

// Hamilton product: (a·b) rotates by b first, then by a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// Exact comparison of all four components.
inline bool operator==(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(const Quaternionf& a, const Quaternionf& b) { return !(a == b); }

// Four-component dot product.
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }

inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// Conjugate over squared length: the inverse of any non-zero quaternion.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q) / SqrMagnitude(q); }

inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }

// The squared length at or below which a quaternion carries no rotation.
constexpr float kQuaternionNormalizeEpsilon = 1e-30f;

// q at unit length, or the identity when its squared length is at most 1e-30
// or not a number.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float lengthSquared = SqrMagnitude(q);
    if (!(lengthSquared > kQuaternionNormalizeEpsilon))
        return Quaternionf::identity;
    return q * ReciprocalSqrt(lengthSquared);
}

// q·v·q⁻¹ for a unit q, evaluated as the rotation matrix of q applied to v.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
        (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
        (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// a·b·c: c acts first.
inline Quaternionf QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return (a * b) * c;
}

// Rotation matrix of q (not normalised first); the 4x4 form has no
// translation and element 15 = 1.
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);

// Unit quaternion of a rotation matrix (the upper 3x3 of the 4x4 form).
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);

// Euler angles (x, y, z) in radians, applied in the given order; an order
// outside 0–5 gives (0, 0, 0, 0).
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order = kDefaultRotationOrder);

// Euler angles in radians for the order: the middle axis's angle lies in
// [−π/2, π/2], the others in [−π, π]. In gimbal lock the first-applied axis's
// angle is 0. An order outside 0–5 gives (0, 0, 0).
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kDefaultRotationOrder);

// The lock term of QuaternionToEuler: at or above this magnitude the middle
// axis is treated as ±90 degrees.
constexpr float kEulerGimbalLockThreshold = 0.499999f;

// Basis whose third column is view (normalised) and whose first is
// perpendicular to up. False with the identity written for a view shorter
// than 0.00001 or parallel to up; false with out untouched when the basis is
// not orthonormal.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
// LookRotationToMatrix, then MatrixToQuaternion; out untouched on false.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out);

// The rotation taking the direction of from onto the direction of to; the
// identity when either is shorter than 0.00001.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

// Spherical interpolation along the shorter arc; close quaternions (dot ≥ 0.95)
// blend linearly and are normalised. t is not clamped.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);

// The angle in radians between two unit rotations.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);

// The rotation part of the upper 3x3, with scale and shear removed (the
// polar factor from its singular value decomposition).
Quaternionf ExtractPolarRotation(const Matrix4x4f& m);
