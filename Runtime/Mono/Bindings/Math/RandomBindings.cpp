/*
 * Draws the script Random values from the shared scripting state. The exported functions take the
 * state as a parameter, so tests can run them on a fixed one. Each float draw uses the low 23 bits
 * of one Step, and Range and the sphere point are both built from that draw.
 */
#include "Runtime/Mono/Bindings/Math/RandomBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/RandomState.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The float nearest to 1 / 8388607, so a draw of 0x7FFFFF gives 1.
float UnitScale()
{
    const uint32_t bits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

float Random_get_value()
{
    return RandomValue(GetScriptingRandomState());
}

float Random_Range(float min, float max)
{
    return RandomRange(GetScriptingRandomState(), min, max);
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    return RandomRangeInt(GetScriptingRandomState(), min, max);
}

// A null out pointer is ignored, and the state is not advanced.
void Random_INTERNAL_get_onUnitSphere(Vector3f* value)
{
    if (value != nullptr)
        *value = RandomOnUnitSphere(GetScriptingRandomState());
}
}

float RandomValue(RandomState& state)
{
    // Example: a draw of 0x80d keeps 2061, which scales to about 0.000245690.
    return float(state.Step() & 0x7FFFFFu) * UnitScale();
}

float RandomRange(RandomState& state, float min, float max)
{
    const float t = RandomValue(state);
    // t weights min, so t of 1 gives min and t of 0 gives max. With min -2, max 3 and t 0.2 the
    // result is -0.4 + 2.4 = 2.
    return t * min + (1.0f - t) * max;
}

int32_t RandomRangeInt(RandomState& state, int32_t min, int32_t max)
{
    if (min == max)
        return min;
    const uint32_t draw = state.Step();
    if (min < max)
        return int32_t(uint32_t(min) + draw % (uint32_t(max) - uint32_t(min)));
    return int32_t(uint32_t(min) - draw % (uint32_t(min) - uint32_t(max)));
}

Vector3f RandomOnUnitSphere(RandomState& state)
{
    // Two subtractions, each rounded, as the range formula with min -1 and max 1 gives.
    const float f1 = RandomValue(state);
    const float z = (1.0f - f1) - f1;
    const float angle = RandomRange(state, 0.0f, 6.2831855f);
    // std::max keeps the argument of the square root at zero or above.
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Random_get_value, "MiruxEngine.Random::get_value", Random_get_value)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Random_Range, "MiruxEngine.Random::Range", Random_Range)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Random_RandomRangeInt, "MiruxEngine.Random::RandomRangeInt", Random_RandomRangeInt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Random_INTERNAL_get_onUnitSphere, "MiruxEngine.Random::INTERNAL_get_onUnitSphere",
    Random_INTERNAL_get_onUnitSphere)
