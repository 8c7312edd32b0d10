// Native functions behind the script class MiruxEngine.AudioClip: length,
// sample count, frequency, loading, the ambisonic flag and the load state
// (0 unloaded, 1 loading, 2 loaded, 3 failed). One registrar per
// script-side name; RegisterAllInternalCalls calls them.
//
// Every function takes its receiver through the binding convention.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_AudioClip_get_length();
void Register_MiruxEngine_AudioClip_get_samples();
void Register_MiruxEngine_AudioClip_get_frequency();
void Register_MiruxEngine_AudioClip_LoadAudioData();
void Register_MiruxEngine_AudioClip_get_ambisonic();
void Register_MiruxEngine_AudioClip_get_loadState();
