// Helpers shared by the math room's tests: seeded random values and
// comparisons that treat q and −q as the same rotation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

// Seeded pseudo-random source for the math tests. One Mersenne Twister engine drives every draw,
// so a given seed replays the same floats, indices, vectors, unit quaternions and matrices, and
// draws must keep the same order to reproduce a failure. The free functions below turn approximate
// comparisons into gtest assertion results whose failure message prints both operands.
class MathTestRandom
{
public:
    explicit MathTestRandom(unsigned seed) : m_Engine(seed) {}

    float Range(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Engine); }
    // Returns a value in [0, count − 1], so count must be at least 1.
    unsigned Index(unsigned count) { return std::uniform_int_distribution<unsigned>(0, count - 1)(m_Engine); }

    Vector3f Vector(float low, float high) { return Vector3f(Range(low, high), Range(low, high), Range(low, high)); }

    Quaternionf Rotation()
    {
        for (;;)
        {
            const Quaternionf q(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
            const float length = Magnitude(q);
            // Draws in the 4D cube are kept only in the shell between 0.1 and 1. Dividing by the
            // length then gives a unit quaternion with a uniform direction, and the lower bound
            // keeps the division away from tiny lengths.
            if (length > 0.1f && length <= 1.0f)
                return q / length;
        }
    }

    Matrix4x4f Matrix(float low, float high)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
            element = Range(low, high);
        return m;
    }

    Matrix4x4f TRS()
    {
        Vector3f scale = Vector(0.2f, 3.0f);
        // One draw in four flips the y scale, so some results mirror space and have a negative
        // determinant.
        if (Index(4) == 0)
            scale.y = -scale.y;
        Matrix4x4f m;
        m.SetTRS(Vector(-10.0f, 10.0f), Rotation(), scale);
        return m;
    }

private:
    std::mt19937 m_Engine;
};

// |a·b| close to 1: the same rotation whatever the signs.
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // Assumes unit quaternions: for those, |a·b| is 1 exactly when a = ±b.
    const float d = std::fabs(Dot(a, b));
    if (std::fabs(d - 1.0f) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") and (" << b.x << ", " << b.y
                                         << ", " << b.z << ", " << b.w << ") differ: |dot| = " << d;
}

inline ::testing::AssertionResult VectorsNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    if (CompareApproximately(expected, actual, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got (" << actual.x
                                         << ", " << actual.y << ", " << actual.z << ")";
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    if (CompareApproximately(expected, actual, tolerance))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // On failure, every one of the sixteen element pairs is listed in memory order.
    for (int i = 0; i < 16; ++i)
        failure << "[" << i << "] " << expected[i] << " vs " << actual[i] << (i == 15 ? "" : "; ");
    return failure;
}
