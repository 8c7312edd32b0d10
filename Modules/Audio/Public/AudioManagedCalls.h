// The managed notifications of audio ("AudioSettings.InvokeOnAudioConfigurationChanged"
// with deviceWasChanged, "AudioSettings.InvokeOnAudioManagerUpdate" and
// "AudioSettings.InvokeOnAudioSourcePlay" with the source's script object, of
// "MiruxEngine.AudioModule.dll"). The audio module fills the slot through the
// script runtime's initialise list, once the assemblies are loaded, and the
// runtime's clean-up empties it; while it is empty, audio skips the calls.
// The calls log an exception a script raises.
//
// Threading: main thread.
#pragma once

class AudioSource;

struct AudioManagedCalls
{
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged);
    void (*invokeOnAudioManagerUpdate)();
    void (*invokeOnAudioSourcePlay)(AudioSource& source);
};

// Null clears the slot. The record must outlive its registration.
void SetAudioManagedCalls(const AudioManagedCalls* calls);
const AudioManagedCalls* GetAudioManagedCalls();
