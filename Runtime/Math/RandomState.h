// The xorshift128 generator of the script API's Random: four unsigned 32-bit
// words; one step gives the new w. Seeding from one value chains
// 1812433253 · previous + 1 through the words. The scripts share one state
// (GetScriptingRandom), seeded from the clock the first time it is asked for.
//
// Threading: a state has no lock; the shared one is the main thread's.
//
//   RandomState& random = GetScriptingRandom();
//   const uint32_t draw = random.Step();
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

RandomState& GetScriptingRandom();
