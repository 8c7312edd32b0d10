// Four single-precision floats: homogeneous points, tangents with their
// handedness in w, and matrix columns.
//
// Threading: plain values, pure functions.
//
//   Vector4f tangent(Vector3f(1.0f, 0.0f, 0.0f), -1.0f);
//   Vector4f clip = projection.MultiplyVector4(Vector4f(point, 1.0f));
#pragma once

#include "Runtime/Math/Vector3f.h"

// Components in order, x to w, reached by name or through operator[] with index 0 to 3.
struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Reads values[0] to values[3]; the pointer must reach at least four floats, and nothing
    // checks this.
    explicit Vector4f(const float* values) : x(values[0]), y(values[1]), z(values[2]), w(values[3]) {}

    // Looks the index up in the member-pointer table, so i must be 0 to 3; the index is not
    // checked.
    float& operator[](int i) { return this->*kComponents[i]; }
    const float& operator[](int i) const { return this->*kComponents[i]; }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3).
    Vector3f xyz() const { return Vector3f(x, y, z); }

    Vector4f& operator+=(const Vector4f& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vector4f& operator-=(const Vector4f& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vector4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }

private:
    static constexpr float Vector4f::* kComponents[4] = { &Vector4f::x, &Vector4f::y, &Vector4f::z, &Vector4f::w };
};

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vector4f operator*(float s, const Vector4f& v) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }

// Exact comparison with no tolerance; as with float ==, 0.0f equals -0.0f and any NaN component
// makes the vectors unequal.
inline bool operator==(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline bool operator!=(const Vector4f& a, const Vector4f& b) { return !(a == b); }

// All four components count: Dot((1, 2, 3, 1), (4, 5, 6, 1)) is 4 + 10 + 18 + 1 = 33, one more
// than the 3D dot of the same points.
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
