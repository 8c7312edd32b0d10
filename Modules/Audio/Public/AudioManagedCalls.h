// The managed notifications of audio ("AudioSettings.InvokeOnAudioConfigurationChanged"
// with deviceWasChanged, "AudioSettings.InvokeOnAudioManagerUpdate" and
// "AudioSettings.InvokeOnAudioSourcePlay" with the source's script object, of
// "MiruxEngine.AudioModule.dll"). The script runtime fills the slot when it
// starts; while it is empty, audio skips the calls. An exception a call
// raises is the runtime's to log.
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
