/*
 * Google Test cases for the scalar float helpers. They cover the ULP comparison across signs and
 * an exponent boundary, the absolute-tolerance comparison with NaN, clamping and finiteness, and
 * the clamped arc sine. They also check the reciprocal square root's relative error over sixty
 * decades, and the polynomial sine and cosine against the library functions over two turns either
 * side of zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/FloatConversion.h"

namespace
{
// Moves `value` up by `steps` representable floats, giving exact ULP distances for the cases
// below.
float StepUlps(float value, int steps)
{
    for (int i = 0; i < steps; ++i)
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    return value;
}
}

TEST(CompareApproximatelyUlps, CountsUnitsInTheLastPlaceWithinOneSign)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    const float tinyPositive = std::numeric_limits<float>::denorm_min();
    // The opposite-sign denormals are not equal because == fails for them, even though both lie
    // one step from zero. nextafter(2, 0) and 2 differ in exponent but their magnitude bits differ
    // by one.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, StepUlps(1.0f, 10), true },
        { 1.0f, StepUlps(1.0f, 11), false },
        { StepUlps(1.0f, 10), 1.0f, true },
        { -1.0f, -StepUlps(1.0f, 10), true },
        { -1.0f, -StepUlps(1.0f, 11), false },
        { 0.0f, -0.0f, true },
        { tinyPositive, -tinyPositive, false },
        { 1.0f, -1.0f, false },
        // Across the exponent boundary the bit patterns stay adjacent.
        { std::nextafter(2.0f, 0.0f), 2.0f, true },
        { 0.0f, StepUlps(0.0f, 10), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, CompareApproximatelyUlps(c.a, c.b, 10)) << c.a << " vs " << c.b;
}

TEST(CompareApproximately, UsesAnAbsoluteToleranceAndRejectsNaN)
{
    EXPECT_TRUE(CompareApproximately(1.0f, 1.25f, 0.25f));
    EXPECT_FALSE(CompareApproximately(1.0f, 1.26f, 0.25f));
    // NaN minus NaN is NaN, and every comparison with NaN is false.
    EXPECT_FALSE(CompareApproximately(std::nanf(""), std::nanf(""), 1.0f));
}

TEST(FloatConversion, ClampAndFiniteTests)
{
    EXPECT_EQ(0.0f, Clamp01(-3.0f));
    EXPECT_EQ(1.0f, Clamp01(7.0f));
    EXPECT_EQ(0.25f, Clamp01(0.25f));
    EXPECT_EQ(-2.0f, Clamp(-5.0f, -2.0f, 2.0f));

    EXPECT_TRUE(IsFinite(std::numeric_limits<float>::max()));
    EXPECT_TRUE(IsFinite(-0.0f));
    EXPECT_FALSE(IsFinite(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsFinite(-std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsFinite(std::nanf("")));
}

TEST(ScaledArcSine, ClampsItsArgument)
{
    EXPECT_FLOAT_EQ(kPI, ScaledArcSine(2.0f, 1.5f));
    EXPECT_FLOAT_EQ(-0.5f * kPI, ScaledArcSine(1.0f, -2.0f));
    EXPECT_FLOAT_EQ(3.0f * std::asin(0.5f), ScaledArcSine(3.0f, 0.5f));
}

TEST(ReciprocalSqrt, IsAccurateOverTheWholeRange)
{
    double worst = 0.0;
    // Multiplying by 1.37 gives about 440 samples; multiplying the result by √x in double measures
    // its relative error.
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
    {
        const double error = std::fabs(double(ReciprocalSqrt(x)) * std::sqrt(double(x)) - 1.0);
        worst = error > worst ? error : worst;
    }
    EXPECT_LT(worst, 5e-7);
    EXPECT_FLOAT_EQ(0.5f, ReciprocalSqrt(4.0f));
}

TEST(PolynomialSinCos, FollowsTheLibraryFunctions)
{
    double worstSin = 0.0, worstCos = 0.0;
    for (int i = -100000; i <= 100000; ++i)
    {
        // The step is 2·2π / 100000, so i from −100000 to 100000 spans two full turns each side of
        // zero.
        const float angle = float(i) * (2.0f * kTwoPI / 100000.0f);
        float s, c;
        PolynomialSinCos(angle, s, c);
        // The combined call computes the same turns and polynomial as the single calls, so the
        // results must be bit-identical.
        EXPECT_EQ(s, PolynomialSin(angle));
        EXPECT_EQ(c, PolynomialCos(angle));
        worstSin = std::fmax(worstSin, std::fabs(s - std::sin(double(angle))));
        worstCos = std::fmax(worstCos, std::fabs(c - std::cos(double(angle))));
    }
    // Within two turns of zero the polynomial stays within about 1e-6.
    EXPECT_LT(worstSin, 2e-6);
    EXPECT_LT(worstCos, 2e-6);

    // The quarter turns, where the rounding switches between integers.
    EXPECT_NEAR(1.0f, PolynomialCos(0.0f), 2e-6f);
    EXPECT_NEAR(1.0f, PolynomialSin(0.5f * kPI), 2e-6f);
    EXPECT_NEAR(-1.0f, PolynomialCos(kPI), 2e-6f);
    EXPECT_NEAR(-1.0f, PolynomialSin(-0.5f * kPI), 2e-6f);
    EXPECT_NEAR(0.0f, PolynomialSin(-kPI), 2e-6f);
}
