/*
 * Native side of the script AudioLowPassFilter's cutoffFrequency property. Reading returns the
 * cutoff of the filter's first key, and writing replaces the curve with a single key through
 * SetCutoffFrequency. Both resolve the script wrapper to the native filter; the getter reports 0
 * and the setter does nothing when no filter comes back.
 */
#include "Modules/Audio/Public/AudioLowPassFilterBindings.h"

#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
float AudioLowPassFilter_get_cutoffFrequency(ScriptingObject* self)
{
    AudioLowPassFilter* filter = ScriptingWrapperToNativeOrThrow<AudioLowPassFilter>(self);
    return filter != nullptr ? filter->GetCutoffFrequency() : 0.0f;
}

void AudioLowPassFilter_set_cutoffFrequency(ScriptingObject* self, float hertz)
{
    if (AudioLowPassFilter* filter = ScriptingWrapperToNativeOrThrow<AudioLowPassFilter>(self))
        filter->SetCutoffFrequency(hertz);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioLowPassFilter_get_cutoffFrequency, "MiruxEngine.AudioLowPassFilter::get_cutoffFrequency", AudioLowPassFilter_get_cutoffFrequency)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioLowPassFilter_set_cutoffFrequency, "MiruxEngine.AudioLowPassFilter::set_cutoffFrequency", AudioLowPassFilter_set_cutoffFrequency)
