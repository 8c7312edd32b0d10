// Native functions behind the script class MiruxEngine.Random, over the
// scripts' shared xorshift128 state (GetScriptingRandomState, Runtime/Math/
// RandomState.h); every call but an empty integer range advances it. One
// registrar per script-side name; RegisterAllInternalCalls calls them.
//
// Threading: main thread; the state has no lock.
#pragma once

#include <cstdint>

struct RandomState;
struct Vector3f;

// The draws, on a given state.
float RandomValue(RandomState& state);
float RandomRange(RandomState& state, float min, float max);
int32_t RandomRangeInt(RandomState& state, int32_t min, int32_t max);
Vector3f RandomOnUnitSphere(RandomState& state);

void Register_MiruxEngine_Random_get_value();
void Register_MiruxEngine_Random_Range();
void Register_MiruxEngine_Random_RandomRangeInt();
void Register_MiruxEngine_Random_INTERNAL_get_onUnitSphere();
