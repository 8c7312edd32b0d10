// Two single-precision floats: texture coordinates, anchors and 2-D points.
//
// Threading: plain values, pure functions.
//
//   Vector2f uv(0.5f, 0.25f);
//   float lengthSquared = SqrMagnitude(uv - Vector2f::one);
#pragma once

#include <cmath>

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Indexes through a table of member pointers; i must be 0 or 1, and nothing checks it.
    float& operator[](int i) { return this->*kComponents[i]; }
    const float& operator[](int i) const { return this->*kComponents[i]; }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    Vector2f operator-() const { return Vector2f(-x, -y); }

    static const Vector2f zero;
    static const Vector2f one;

private:
    // Maps index 0 to x and index 1 to y for operator[].
    static constexpr float Vector2f::* kComponents[2] = { &Vector2f::x, &Vector2f::y };
};

inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::one(1.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

// Exact comparison with no tolerance; a NaN component makes a vector unequal even to itself.
inline bool operator==(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// Component-wise product, not a dot product: (2, 3) and (4, 5) give (8, 15).
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// Skips the square root: (3, 4) gives 25, where Magnitude gives 5.
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(Dot(v, v)); }
