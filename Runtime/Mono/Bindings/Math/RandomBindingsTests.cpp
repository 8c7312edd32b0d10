/*
 * Runs the draw functions on hand-built states, so the expected values are fixed numbers. The
 * tests cover the raw Step sequence and seeding, the integer range bounds, the float and sphere
 * ranges, and the rounding of the sphere height.
 */
#include "Runtime/Mono/Bindings/Math/RandomBindings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/RandomState.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// Each test restarts from this state so that it replays the same draws.
RandomState FixedState()
{
    RandomState state = { 1, 2, 3, 4 };
    return state;
}

TEST(RandomBindings, AFixedStateGivesTheGoldenSequence)
{
    RandomState state = FixedState();
    const uint32_t draws[] = { 0x80d, 0x181f, 0x4, 0x2020 };
    for (uint32_t draw : draws)
        EXPECT_EQ(draw, state.Step());

    state = FixedState();
    // Each value is a masked draw from above times the scale: 2061, 6175 and 4, each over 8388607.
    EXPECT_FLOAT_EQ(0.0002456903748679906f, RandomValue(state));
    EXPECT_FLOAT_EQ(0.000736117479391396f, RandomValue(state));
    EXPECT_FLOAT_EQ(4.768372150465439e-07f, RandomValue(state));

    RandomState seeded;
    seeded.InitFromSeed(5);
    // The seed lands unchanged in x; the other three words are fixed values derived from it.
    EXPECT_EQ(5u, seeded.x);
    EXPECT_EQ(472231674u, seeded.y);
    EXPECT_EQ(2253902499u, seeded.z);
    EXPECT_EQ(2262062416u, seeded.w);
}

TEST(RandomBindings, IntegerRangesExcludeTheUpperBoundAndAnEmptyOneDrawsNothing)
{
    RandomState state = FixedState();
    EXPECT_EQ(5, RandomRangeInt(state, 5, 5));
    // An empty range returns before calling Step, so w still holds its initial 4.
    EXPECT_EQ(4u, state.w);
    // The draws 2061 and 6175, taken mod 10, give 1 and 5.
    EXPECT_EQ(1, RandomRangeInt(state, 0, 10));
    EXPECT_EQ(5, RandomRangeInt(state, 0, 10));
    state = FixedState();
    // Reversed bounds subtract from 10: 10 - 1 = 9, and 10 - 5 = 5.
    EXPECT_EQ(9, RandomRangeInt(state, 10, 0));
    EXPECT_EQ(5, RandomRangeInt(state, 10, 0));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(0, RandomRangeInt(state, 0, 1));
    // The difference is taken as unsigned: the whole integer range works.
    for (int i = 0; i < 100; ++i)
    {
        // The span is 0xFFFFFFFF, so draw % span tops out one below it, and value stays under
        // INT32_MAX.
        const int32_t value = RandomRangeInt(state, INT32_MIN, INT32_MAX);
        EXPECT_LT(value, INT32_MAX);
    }
}

TEST(RandomBindings, ValuesStayInsideTheirRangesAndOnTheSphere)
{
    RandomState state = FixedState();
    for (int i = 0; i < 1000; ++i)
    {
        const float value = RandomValue(state);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
        const float ranged = RandomRange(state, -2.0f, 3.0f);
        EXPECT_GE(ranged, -2.0f);
        EXPECT_LE(ranged, 3.0f);
        const Vector3f point = RandomOnUnitSphere(state);
        EXPECT_NEAR(1.0f, std::sqrt(point.x * point.x + point.y * point.y + point.z * point.z), 1e-5f);
    }
}
}

// z is (1 - f) - f, two roundings: for f = 0.18750003 that is 0.625, where
// 1 - 2f would give 0.62499994.
TEST(RandomBindings, SpherePointHeightIsTheRangeFormulaFromMinusOneToOne)
{
    RandomState state = { 0, 0, 0, 0x180003u };
    EXPECT_EQ(0.625f, RandomOnUnitSphere(state).z);
}
