// Three single-precision floats: positions, directions and scales. Small
// value operations are inline; the robust normalisation, orthonormalisation
// and spherical interpolation live in Vector3f.cpp.
//
// Threading: plain values, pure functions.
//
// Limits: Normalize divides by the length as it is; NormalizeSafe and the
// out-of-line helpers give the neutral results stated beside them for short
// vectors.
//
//   Vector3f axis = Cross(Vector3f::yAxis, forward);
//   axis = NormalizeSafe(axis);
//   Vector3f halfway = Vector3Slerp(from, to, 0.5f);
#pragma once

#include <cmath>

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    explicit Vector3f(const float* values) : x(values[0]), y(values[1]), z(values[2]) {}

    // Components by number, 0 to 2, without pointer arithmetic across members.
    float& operator[](int i) { return this->*kComponents[i]; }
    const float& operator[](int i) const { return this->*kComponents[i]; }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;

private:
    static constexpr float Vector3f::* kComponents[3] = { &Vector3f::x, &Vector3f::y, &Vector3f::z };
};

inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

// Exact comparison: the transform setters skip a write of an identical value.
inline bool operator==(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vector3f& a, const Vector3f& b) { return !(a == b); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Component-wise product.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }

inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }

// The minimum length the rotation helpers accept before a vector counts as
// having no direction.
constexpr float kVectorNormalizeEpsilon = 0.00001f;

// v normalised, or fallback when v is shorter than kVectorNormalizeEpsilon (or NaN).
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    const float length = Magnitude(v);
    return length >= kVectorNormalizeEpsilon ? v / length : fallback;
}

inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// (1 − t)·a + t·b; t is not clamped.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a * (1.0f - t) + b * t; }

// Every component within tolerance.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// A unit vector perpendicular to the unit vector n.
inline Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

// a becomes unit length ((1, 0, 0) when it is no longer than 0.00001); b loses
// its component along a and becomes unit length, or any unit vector
// perpendicular to a when too little of it is left.
void OrthoNormalize(Vector3f& a, Vector3f& b);

// Spherical interpolation of direction and linear interpolation of length;
// the linear blend when either vector is shorter than 0.00001 or the two are
// nearly parallel. t is not clamped.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);

// Components within epsilon of 0 are dropped, then v is normalised through its
// largest component, so even tiny or huge vectors keep full precision. A
// vector that is all within epsilon gives (0, 1, 0).
// This form reports the inverse scale (0 for a dropped vector) and the scale
// (the largest component's magnitude, 1 for a dropped vector).
Vector3f NormalizeRobust(const Vector3f& v, float& invScale, float& scale, float epsilon);
// This form reports 1 / |v| (0 for a dropped vector).
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon);
