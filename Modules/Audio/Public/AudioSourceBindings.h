// Native functions behind the script class MiruxEngine.AudioSource: volume,
// pitch, position, clip, output group, playback (play with the deprecated
// delay in samples at 44100 Hz, stop with one-shots, pause, one-shots),
// loop, play on awake, stereo pan, spatialize and the source's extension
// properties. One registrar per script-side name; RegisterAllInternalCalls
// calls them.
//
// Every function takes its receiver through the binding convention. A pitch
// that is infinite or NaN is refused before the source is looked at, with a
// warning naming it ("Attempt to set pitch to infinite value from script
// ignored!", "Attempt to set pitch to NaN value from script ignored!"); a
// one-shot of a null or destroyed clip does nothing at all.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_AudioSource_get_volume();
void Register_MiruxEngine_AudioSource_set_volume();
void Register_MiruxEngine_AudioSource_get_pitch();
void Register_MiruxEngine_AudioSource_set_pitch();
void Register_MiruxEngine_AudioSource_get_time();
void Register_MiruxEngine_AudioSource_set_time();
void Register_MiruxEngine_AudioSource_get_timeSamples();
void Register_MiruxEngine_AudioSource_set_timeSamples();
void Register_MiruxEngine_AudioSource_get_clip();
void Register_MiruxEngine_AudioSource_set_clip();
void Register_MiruxEngine_AudioSource_get_outputAudioMixerGroup();
void Register_MiruxEngine_AudioSource_set_outputAudioMixerGroup();
void Register_MiruxEngine_AudioSource_Play();
void Register_MiruxEngine_AudioSource_Stop();
void Register_MiruxEngine_AudioSource_INTERNAL_CALL_Pause();
void Register_MiruxEngine_AudioSource_INTERNAL_CALL_UnPause();
void Register_MiruxEngine_AudioSource_get_isPlaying();
void Register_MiruxEngine_AudioSource_PlayOneShotHelper();
void Register_MiruxEngine_AudioSource_get_loop();
void Register_MiruxEngine_AudioSource_set_loop();
void Register_MiruxEngine_AudioSource_get_playOnAwake();
void Register_MiruxEngine_AudioSource_set_playOnAwake();
void Register_MiruxEngine_AudioSource_set_panStereo();
void Register_MiruxEngine_AudioSource_get_spatializeInternal();
void Register_MiruxEngine_AudioSource_GetNumExtensionProperties();
void Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionName();
void Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionPropertyName();
void Register_MiruxEngine_AudioSource_ReadExtensionPropertyValue();
void Register_MiruxEngine_AudioSource_INTERNAL_CALL_ClearExtensionProperties();
