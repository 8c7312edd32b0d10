/*
 * Five getters and a loader back the script-side audio clip. Each one turns the script wrapper
 * into its native AudioClip through ScriptingWrapperToNativeOrThrow, and when that yields null it
 * answers a neutral value (0, 0.0 or false). The registrar lines at the end bind each function to
 * its script-side name.
 */
#include "Modules/Audio/Public/AudioClipBindings.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
float AudioClip_get_length(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    // A null clip reads as zero seconds, the same as an empty clip.
    return clip != nullptr ? clip->GetLengthSeconds() : 0.0f;
}

int32_t AudioClip_get_samples(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    // The native count is narrowed to the script's 32-bit int.
    return clip != nullptr ? static_cast<int32_t>(clip->GetSampleCount()) : 0;
}

int32_t AudioClip_get_frequency(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    return clip != nullptr ? static_cast<int32_t>(clip->GetFrequency()) : 0;
}

ScriptingBool AudioClip_LoadAudioData(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    // The && short-circuits, so LoadAudioData is never reached for a null clip. A missing clip and
    // a failed load both reach the script as false.
    return ScriptingBoolFromNative(clip != nullptr && clip->LoadAudioData());
}

ScriptingBool AudioClip_get_ambisonic(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    // Reads the flag straight from the clip's field.
    return ScriptingBoolFromNative(clip != nullptr && clip->m_Ambisonic);
}

// 0 unloaded, 1 loading, 2 loaded, 3 failed.
int32_t AudioClip_get_loadState(ScriptingObject* self)
{
    AudioClip* clip = ScriptingWrapperToNativeOrThrow<AudioClip>(self);
    // A missing clip reports 0, which scripts cannot tell apart from unloaded.
    return clip != nullptr ? clip->GetScriptLoadState() : 0;
}
}

// Each registrar pairs a name of the form Class::member with one function above.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_get_length, "MiruxEngine.AudioClip::get_length", AudioClip_get_length)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_get_samples, "MiruxEngine.AudioClip::get_samples", AudioClip_get_samples)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_get_frequency, "MiruxEngine.AudioClip::get_frequency", AudioClip_get_frequency)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_LoadAudioData, "MiruxEngine.AudioClip::LoadAudioData", AudioClip_LoadAudioData)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_get_ambisonic, "MiruxEngine.AudioClip::get_ambisonic", AudioClip_get_ambisonic)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioClip_get_loadState, "MiruxEngine.AudioClip::get_loadState", AudioClip_get_loadState)
