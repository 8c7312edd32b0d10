// Native functions behind the script classes MiruxEngine.Audio.AudioMixer
// (groups matching a path, exposed parameters set and read by name) and
// MiruxEngine.Audio.AudioMixerSnapshot (a transition to the snapshot; none
// when its mixer is gone). One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Every function takes its receiver through the binding convention.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Audio_AudioMixer_FindMatchingGroups();
void Register_MiruxEngine_Audio_AudioMixer_SetFloat();
void Register_MiruxEngine_Audio_AudioMixer_GetFloat();
void Register_MiruxEngine_Audio_AudioMixerSnapshot_TransitionTo();
