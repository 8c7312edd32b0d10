/*
 * Connects script calls on an audio source to the native AudioSource component. Each function
 * first turns its script wrapper into the native object with ScriptingWrapperToNativeOrThrow. When
 * that yields no object, getters return 0, null or false and setters do nothing; otherwise the
 * call goes straight to one AudioSource method or field. A few functions act on their arguments
 * before that lookup: set_pitch screens out NaN and infinity, Play warns about a nonzero delay,
 * and PlayOneShotHelper drops a missing clip. The registrar list at the end binds each function,
 * and the templated extension-property handlers, to a "MiruxEngine.AudioSource::" name; the
 * functions sit in an anonymous namespace and are reached only through those registrations.
 */
#include "Modules/Audio/Public/AudioSourceBindings.h"

#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioExtensionPropertyBindings.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// These warnings say "from script", while AudioSource::SetPitch logs its own "in
// AudioSource::SetPitch" wording, so the log shows which layer refused the value.
const char kInfinitePitchMessage[] = "Attempt to set pitch to infinite value from script ignored!";
const char kNaNPitchMessage[] = "Attempt to set pitch to NaN value from script ignored!";
const char kDelayedPlayMessage[] = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

float AudioSource_get_volume(ScriptingObject* self)
{
    // Every getter has this shape: a receiver that resolves to no native source gives the default
    // (0, null or false) instead of a dereference.
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    return source != nullptr ? source->GetVolume() : 0.0f;
}

void AudioSource_set_volume(ScriptingObject* self, float volume)
{
    // Every setter has this shape: the if-with-initializer scopes the pointer to the call and
    // skips the call entirely when no native source results.
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetVolume(volume);
}

float AudioSource_get_pitch(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    return source != nullptr ? source->GetPitch() : 0.0f;
}

// Checked before the source is resolved: the messages name the source by
// identifier, 0 when the script object has none.
void AudioSource_set_pitch(ScriptingObject* self, float pitch)
{
    // Infinity is tested before NaN, and either way AudioSource::SetPitch never sees the value.
    // Negative and other finite pitches pass through unchanged, and SetPitch may still refuse
    // them.
    if (std::isinf(pitch))
    {
        WarningStringObject(kInfinitePitchMessage, ScriptingWrapperGetInstanceID(self));
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject(kNaNPitchMessage, ScriptingWrapperGetInstanceID(self));
        return;
    }
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetPitch(pitch);
}

float AudioSource_get_time(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    return source != nullptr ? source->GetTime() : 0.0f;
}

void AudioSource_set_time(ScriptingObject* self, float seconds)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetTime(seconds);
}

int32_t AudioSource_get_timeSamples(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    // The native position is unsigned and is narrowed here to the signed 32-bit type the script
    // side uses.
    return source != nullptr ? static_cast<int32_t>(source->GetTimeSamples()) : 0;
}

void AudioSource_set_timeSamples(ScriptingObject* self, int32_t samples)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetTimeSamples(static_cast<unsigned int>(samples));
}

ScriptingObject* AudioSource_get_clip(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    // The clip is read from the source on every call, so the result reflects any SetAudioClip made
    // natively as well.
    return source != nullptr ? ScriptingWrapperFor(source->GetAudioClip()) : nullptr;
}

void AudioSource_set_clip(ScriptingObject* self, ScriptingObject* clip)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetAudioClip(ScriptingWrapperToNativeOrNull<AudioClip>(clip));
}

ScriptingObject* AudioSource_get_outputAudioMixerGroup(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    if (source == nullptr)
        return nullptr;
    // Reads the m_OutputAudioMixerGroup field directly, with no getter in between.
    AudioMixerGroup* group = source->m_OutputAudioMixerGroup;
    return ScriptingWrapperFor(group);
}

void AudioSource_set_outputAudioMixerGroup(ScriptingObject* self, ScriptingObject* group)
{
    // The group is handed on as an instance ID wrapped in a PPtr, not as a resolved object, and
    // that ID is read before the receiver is resolved.
    const int32_t groupID = ScriptingWrapperGetInstanceID(group);
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>::FromInstanceID(groupID));
}

// The delay counts samples at 44100 per second; a negative time asks for a
// start that long after the next audio update.
void AudioSource_Play(ScriptingObject* self, uint64_t delay)
{
    // The deprecation warning goes out before the receiver is resolved, so it appears even when no
    // source results, and it is logged on every such call.
    if (delay != 0)
        WarningStringObject(kDelayedPlayMessage, ScriptingWrapperGetInstanceID(self));
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->Play(static_cast<double>(delay) * (-1.0 / 44100.0));
}

void AudioSource_Stop(ScriptingObject* self)
{
    // Stop is always called with true; in the tests Stop(true) leaves a position set by SetTime in
    // place for the next Play.
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->Stop(true);
}

void AudioSource_INTERNAL_CALL_Pause(ScriptingObject* self)
{
    // The tests check that Pause and UnPause act on the one-shots as well as the main voice, and
    // that a pause made this way does not shift a scheduled start, unlike a manager pause.
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->Pause();
}

void AudioSource_INTERNAL_CALL_UnPause(ScriptingObject* self)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->UnPause();
}

ScriptingBool AudioSource_get_isPlaying(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    // The && short-circuits, so IsPlaying is only called on a resolved source. In the tests it is
    // already true straight after Play, before the voice starts on the next update.
    return ScriptingBoolFromNative(source != nullptr && source->IsPlaying());
}

// A null or destroyed clip is ignored before the source is looked at.
void AudioSource_PlayOneShotHelper(ScriptingObject* self, ScriptingObject* clip, float volumeScale)
{
    AudioClip* nativeClip = ScriptingWrapperToNativeOrNull<AudioClip>(clip);
    if (nativeClip == nullptr)
        return;
    // volumeScale reaches PlayOneShot unchanged; no range check happens in this layer.
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->PlayOneShot(nativeClip, volumeScale);
}

ScriptingBool AudioSource_get_loop(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    return ScriptingBoolFromNative(source != nullptr && source->GetLoop());
}

void AudioSource_set_loop(ScriptingObject* self, ScriptingBool loop)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetLoop(ScriptingBoolToNative(loop));
}

ScriptingBool AudioSource_get_playOnAwake(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    return ScriptingBoolFromNative(source != nullptr && source->GetPlayOnAwake());
}

void AudioSource_set_playOnAwake(ScriptingObject* self, ScriptingBool playOnAwake)
{
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetPlayOnAwake(ScriptingBoolToNative(playOnAwake));
}

void AudioSource_set_panStereo(ScriptingObject* self, float pan)
{
    // The script-side pan is passed to SetPan as it stands, with no clamping here.
    if (AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self))
        source->SetPan(pan);
}

ScriptingBool AudioSource_get_spatializeInternal(ScriptingObject* self)
{
    AudioSource* source = ScriptingWrapperToNativeOrThrow<AudioSource>(self);
    // Reads the m_Spatialize flag itself, not whether a spatializer was set up. In the tests, a
    // source whose spatializer plugin is missing still has the flag set and pans itself.
    return ScriptingBoolFromNative(source != nullptr && source->m_Spatialize);
}
}

// Each registrar binds one script-side name to one native function. The last five bind names to
// the static handlers of AudioExtensionPropertyBindings instantiated for AudioSource, with no
// wrapper from this file in between.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_volume, "MiruxEngine.AudioSource::get_volume", AudioSource_get_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_volume, "MiruxEngine.AudioSource::set_volume", AudioSource_set_volume)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_pitch, "MiruxEngine.AudioSource::get_pitch", AudioSource_get_pitch)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_pitch, "MiruxEngine.AudioSource::set_pitch", AudioSource_set_pitch)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_time, "MiruxEngine.AudioSource::get_time", AudioSource_get_time)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_time, "MiruxEngine.AudioSource::set_time", AudioSource_set_time)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_timeSamples, "MiruxEngine.AudioSource::get_timeSamples", AudioSource_get_timeSamples)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_timeSamples, "MiruxEngine.AudioSource::set_timeSamples", AudioSource_set_timeSamples)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_clip, "MiruxEngine.AudioSource::get_clip", AudioSource_get_clip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_clip, "MiruxEngine.AudioSource::set_clip", AudioSource_set_clip)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_outputAudioMixerGroup, "MiruxEngine.AudioSource::get_outputAudioMixerGroup", AudioSource_get_outputAudioMixerGroup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_outputAudioMixerGroup, "MiruxEngine.AudioSource::set_outputAudioMixerGroup", AudioSource_set_outputAudioMixerGroup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_Play, "MiruxEngine.AudioSource::Play", AudioSource_Play)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_Stop, "MiruxEngine.AudioSource::Stop", AudioSource_Stop)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_INTERNAL_CALL_Pause, "MiruxEngine.AudioSource::INTERNAL_CALL_Pause", AudioSource_INTERNAL_CALL_Pause)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_INTERNAL_CALL_UnPause, "MiruxEngine.AudioSource::INTERNAL_CALL_UnPause", AudioSource_INTERNAL_CALL_UnPause)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_isPlaying, "MiruxEngine.AudioSource::get_isPlaying", AudioSource_get_isPlaying)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_PlayOneShotHelper, "MiruxEngine.AudioSource::PlayOneShotHelper", AudioSource_PlayOneShotHelper)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_loop, "MiruxEngine.AudioSource::get_loop", AudioSource_get_loop)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_loop, "MiruxEngine.AudioSource::set_loop", AudioSource_set_loop)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_playOnAwake, "MiruxEngine.AudioSource::get_playOnAwake", AudioSource_get_playOnAwake)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_playOnAwake, "MiruxEngine.AudioSource::set_playOnAwake", AudioSource_set_playOnAwake)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_set_panStereo, "MiruxEngine.AudioSource::set_panStereo", AudioSource_set_panStereo)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_get_spatializeInternal, "MiruxEngine.AudioSource::get_spatializeInternal", AudioSource_get_spatializeInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_GetNumExtensionProperties, "MiruxEngine.AudioSource::GetNumExtensionProperties", AudioExtensionPropertyBindings<AudioSource>::GetNumExtensionProperties)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionName, "MiruxEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", AudioExtensionPropertyBindings<AudioSource>::ReadExtensionName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionPropertyName, "MiruxEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", AudioExtensionPropertyBindings<AudioSource>::ReadExtensionPropertyName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_ReadExtensionPropertyValue, "MiruxEngine.AudioSource::ReadExtensionPropertyValue", AudioExtensionPropertyBindings<AudioSource>::ReadExtensionPropertyValue)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AudioSource_INTERNAL_CALL_ClearExtensionProperties, "MiruxEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", AudioExtensionPropertyBindings<AudioSource>::ClearExtensionProperties)
