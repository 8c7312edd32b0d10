// The xorshift128 generator of the script API's Random: four unsigned 32-bit
// words; one step gives the new w. Seeding from one value s chains
// 1812433253 · previous + 1 through the words. The scripts share one state
// (GetScriptingRandomState), seeded with the calendar time in seconds when
// the program loads (SeedRandomStateFromTime). RandomLanes holds four such
// generators side by side for vectorised draws; lane k of InitRandomLanes is
// seeded with seed + 367 · k.
//
// Threading: a state has no lock; the shared one is the main thread's, a
// lane state belongs to the job that owns it.
//
//   RandomState& random = GetScriptingRandomState();
//   const uint32_t draw = random.Step();
//   RandomLanes lanes;
//   InitRandomLanes(lanes, systemSeed);
#pragma once

#include <cstdint>

struct RandomState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;

    void InitFromSeed(uint32_t seed);
    uint32_t Step();
};

// Lane k is the generator (x[k], y[k], z[k], w[k]).
struct RandomLanes
{
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];
};

RandomState& GetScriptingRandomState();
// Seeds the shared state from time(); run once at program load.
void SeedRandomStateFromTime();
void InitRandomLanes(RandomLanes& lanes, int32_t seed);
