/*
 * Gives the script Gradient a native Gradient that sits in the wrapper's cached pointer. Init must
 * run first because it allocates that gradient. Evaluate looks the gradient up through the
 * throwing holder accessor. Cleanup frees the gradient and clears the pointer. Allocation and
 * release both use the kMemScriptingNativeRuntime label, and the two must stay matched.
 */
#include "Runtime/Mono/Bindings/Math/GradientBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
void Gradient_Init(ScriptingObject* self)
{
    if (self == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return;
    }
    ScriptingWrapperSetCachedPtr(self, MIRUX_NEW(Gradient, kMemScriptingNativeRuntime)());
}

// Reads the pointer without the throwing accessor, so an object that was never initialised, or was
// already cleaned up, is skipped silently.
void Gradient_Cleanup(ScriptingObject* self)
{
    Gradient* gradient = static_cast<Gradient*>(ScriptingWrapperGetCachedPtr(self));
    if (gradient == nullptr)
        return;
    // Cleared so that a second clean-up or a later use cannot reach freed memory.
    ScriptingWrapperSetCachedPtr(self, nullptr);
    MIRUX_DELETE(gradient, kMemScriptingNativeRuntime);
}

// If the lookup has already raised, this returns without writing color. Example: a time of -3 is
// evaluated at 0, and a time of 1.7 at 1.
void Gradient_INTERNAL_CALL_Evaluate(ScriptingObject* self, float time, ColorRGBAf* color)
{
    Gradient* gradient = ScriptingHolderToNativeOrThrow<Gradient>(self);
    if (gradient == nullptr)
        return;
    // NaN passes the clamp; the evaluation answers it with white.
    if (time < 0.0f)
        time = 0.0f;
    else if (time > 1.0f)
        time = 1.0f;
    // The evaluators take four positions and return four colours; every lane holds the same time,
    // and only lane 0 is read.
    const float positions[4] = { time, time, time, time };
    // Fixed mode goes to EvaluateFixed; any other mode value goes to EvaluateBlended.
    const GradientColors4 colors = gradient->GetMode() == kGradientModeFixed ? Gradient::EvaluateFixed(*gradient, positions)
                                                                               : Gradient::EvaluateBlended(*gradient, positions);
    *color = colors.GetColor(0);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gradient_Init, "MiruxEngine.Gradient::Init", Gradient_Init)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gradient_Cleanup, "MiruxEngine.Gradient::Cleanup", Gradient_Cleanup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Gradient_INTERNAL_CALL_Evaluate, "MiruxEngine.Gradient::INTERNAL_CALL_Evaluate", Gradient_INTERNAL_CALL_Evaluate)
