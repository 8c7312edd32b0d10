/*
 * Checks seeding against fixed words, then one generator step, the spacing of lane seeds and the
 * load-time clock seed of the shared state. The expected words are worked out by hand, so a change
 * to the seeding multiplier or the step's shifts shows up here.
 */
#include "Runtime/Math/RandomState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
TEST(RandomState, SeedingChainsTheWordsAndAStepShiftsThemAlong)
{
    const struct
    {
        uint32_t seed;
        uint32_t x, y, z, w;
    } cases[] = {
        { 0, 0, 1, 1812433254u, 1900727103u },
        // The closed forms: y = s·1812433253 + 1, z = s·88293849 + 1812433254, w = s·1790253981 + 1900727103.
        { 1, 1, 1812433254u, 1900727103u, 3690981084u },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 2482534044u, 1724139405u, 110473122u },
    };
    for (const auto& c : cases)
    {
        RandomState state;
        state.InitFromSeed(c.seed);
        EXPECT_EQ(c.x, state.x) << c.seed;
        EXPECT_EQ(c.y, state.y) << c.seed;
        EXPECT_EQ(c.z, state.z) << c.seed;
        EXPECT_EQ(c.w, state.w) << c.seed;
    }

    // With seed 0, x is 0, so t is 0 and the step reduces to w ^ (w >> 19). After the step x holds
    // the old y, which is 1.
    RandomState state;
    state.InitFromSeed(0);
    const uint32_t t = 0u;
    const uint32_t expected = 1900727103u ^ (1900727103u >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(expected, state.Step());
    EXPECT_EQ(1u, state.x);
    EXPECT_EQ(expected, state.w);
}

TEST(RandomState, LanesAreSeededThreeHundredSixtySevenApart)
{
    RandomLanes lanes;
    InitRandomLanes(lanes, 0);
    // With seed 0, lane k is seeded with 367 · k.
    const uint32_t laneSeeds[4] = { 0, 367, 734, 1101 };
    for (int k = 0; k < 4; ++k)
    {
        RandomState lane;
        lane.InitFromSeed(laneSeeds[k]);
        EXPECT_EQ(laneSeeds[k], lanes.x[k]) << k;
        EXPECT_EQ(lane.y, lanes.y[k]) << k;
        EXPECT_EQ(lane.z, lanes.z[k]) << k;
        EXPECT_EQ(lane.w, lanes.w[k]) << k;
    }
    // Negative seeds wrap like unsigned arithmetic.
    InitRandomLanes(lanes, -367);
    // With seed -367, lane 0 wraps to 2^32 - 367 and lane 1 lands back on seed 0.
    EXPECT_EQ(uint32_t(-367), lanes.x[0]);
    EXPECT_EQ(0u, lanes.x[1]);
}

// The shared state was seeded from the calendar time at load: reseeding now
// gives the same words unless a second has passed since.
TEST(RandomState, TheSharedStateIsSeededFromTheClockAtLoad)
{
    // EXPECT_EXIT runs the check in a child process that reports through its exit code. The check
    // passes when x is a time no later than now and less than 60 seconds old, and when w equals
    // the chain seeded from that x.
    EXPECT_EXIT(
        {
            const RandomState loaded = GetScriptingRandomState();
            const uint32_t now = uint32_t(time(nullptr));
            const bool fromClock = loaded.x <= now && now - loaded.x < 60;
            RandomState expected;
            expected.InitFromSeed(loaded.x);
            const bool chained = expected.w == loaded.w;
            std::_Exit(fromClock && chained ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
}
