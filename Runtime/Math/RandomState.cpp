/*
 * Keeps the one generator state that scripts share and seeds it while statics are set up. The
 * file-scope state starts as all zeros through constant initialisation, and a helper object's
 * constructor then reseeds it from the clock during dynamic initialisation.
 */
#include "Runtime/Math/RandomState.h"

#include <ctime>

namespace
{
// Zero until the load-time seeding below, which needs no other static.
RandomState s_ScriptingRandomState = {};

// Exists only so that its constructor calls SeedRandomStateFromTime when this file's statics are
// initialised.
struct RandomStateLoadSeed
{
    RandomStateLoadSeed() { SeedRandomStateFromTime(); }
} s_RandomStateLoadSeed;
}

void RandomState::InitFromSeed(uint32_t seed)
{
    x = seed;
    y = 1812433253u * x + 1u;
    z = 1812433253u * y + 1u;
    w = 1812433253u * z + 1u;
}

// Moves y, z and w down one place and mixes the old x into the new w.
uint32_t RandomState::Step()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

RandomState& GetScriptingRandomState()
{
    return s_ScriptingRandomState;
}

void SeedRandomStateFromTime()
{
    s_ScriptingRandomState.InitFromSeed(uint32_t(::time(nullptr)));
}

// Builds each lane with a scalar RandomState and scatters its words into the struct-of-arrays
// layout.
void InitRandomLanes(RandomLanes& lanes, int32_t seed)
{
    for (int k = 0; k < 4; ++k)
    {
        RandomState lane;
        lane.InitFromSeed(uint32_t(seed) + 367u * uint32_t(k));
        lanes.x[k] = lane.x;
        lanes.y[k] = lane.y;
        lanes.z[k] = lane.z;
        lanes.w[k] = lane.w;
    }
}
