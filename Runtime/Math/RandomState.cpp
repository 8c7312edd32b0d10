#include "Runtime/Math/RandomState.h"

#include <chrono>

void RandomState::InitFromSeed(uint32_t seed)
{
    x = seed;
    y = 1812433253u * x + 1u;
    z = 1812433253u * y + 1u;
    w = 1812433253u * z + 1u;
}

uint32_t RandomState::Step()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

RandomState& GetScriptingRandom()
{
    static RandomState state = []() {
        RandomState seeded;
        seeded.InitFromSeed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        return seeded;
    }();
    return state;
}
