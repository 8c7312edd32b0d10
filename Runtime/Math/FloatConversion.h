// Scalar float helpers shared by the math types and their callers: angle
// constants, clamping, the two approximate comparisons, the reciprocal square
// root used for normalising rotations, and the fixed sine/cosine polynomial.
//
// Threading: pure functions.
//
// Limits: ReciprocalSqrt wants a positive finite argument (callers test the
// squared length first). The polynomial sine/cosine lose accuracy once
// |angle| / 2π approaches 2^23 turns.
//
//   float s, c;
//   PolynomialSinCos(0.5f * angle, s, c);
//   if (!CompareApproximatelyUlps(stored, value, 10))
//       stored = value;
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

constexpr float kPI = 3.14159265358979323846f;
constexpr float kTwoPI = 6.28318530717958647692f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;

inline float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

inline float Clamp01(float value)
{
    return Clamp(value, 0.0f, 1.0f);
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// False for infinities and NaNs (all exponent bits set).
inline bool IsFinite(float value)
{
    return (FloatBits(value) & 0x7F800000u) != 0x7F800000u;
}

// |a − b| ≤ tolerance; false when either is NaN.
inline bool CompareApproximately(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Floats of different sign are equal only when they compare equal (+0 and −0);
// otherwise their sign-magnitude bit patterns may differ by maxUlps.
inline bool CompareApproximatelyUlps(float a, float b, int32_t maxUlps)
{
    const uint32_t bitsA = FloatBits(a);
    const uint32_t bitsB = FloatBits(b);
    if ((bitsA ^ bitsB) & 0x80000000u)
        return a == b;
    const int64_t difference = int64_t(bitsA & 0x7FFFFFFFu) - int64_t(bitsB & 0x7FFFFFFFu);
    return (difference < 0 ? -difference : difference) <= int64_t(maxUlps);
}

// a·asin(b) with b clamped to [−1, 1], in double precision so that angles near
// ±π/2 keep their accuracy.
inline float ScaledArcSine(float a, float b)
{
    const double clamped = b < -1.0f ? -1.0 : (b > 1.0f ? 1.0 : double(b));
    return float(double(a) * std::asin(clamped));
}

// 1/√x from the correctly rounded square root and division: the hardware
// estimate differs between processor makers in its last bits, and stored
// rotations must come out the same on every machine.
inline float ReciprocalSqrt(float x)
{
    return 1.0f / std::sqrt(x);
}

// cos(2π·turns) by a fixed odd polynomial in the distance to the nearest
// quarter turn. The rounding adds and removes 2^23 with the sign of the
// argument, which rounds to the nearest integer without a library call.
inline float PolynomialCosTurns(float turns)
{
    const float shift = turns < 0.0f ? -8388608.0f : 8388608.0f;
    const float rounded = (turns + shift) - shift;
    const float u = 0.25f - std::fabs(turns - rounded);
    const float u2 = u * u;
    const float u4 = u2 * u2;
    const float u8 = u4 * u4;
    return u * (6.283185f + u2 * -41.34166f + u4 * (81.60182f + u2 * -76.56862f) + u8 * 39.657032f);
}

inline float PolynomialCos(float radians)
{
    return PolynomialCosTurns(radians / kTwoPI);
}

inline float PolynomialSin(float radians)
{
    return PolynomialCosTurns(radians / kTwoPI - 0.25f);
}

inline void PolynomialSinCos(float radians, float& sine, float& cosine)
{
    const float turns = radians / kTwoPI;
    sine = PolynomialCosTurns(turns - 0.25f);
    cosine = PolynomialCosTurns(turns);
}
