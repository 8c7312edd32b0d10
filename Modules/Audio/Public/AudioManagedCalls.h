// The managed notifications of audio ("AudioSettings.InvokeOnAudioConfigurationChanged"
// with deviceWasChanged, "AudioSettings.InvokeOnAudioManagerUpdate" of
// "MiruxEngine.AudioModule.dll"). The script runtime fills the slot when it
// starts; while it is empty, audio skips the calls. An exception a call
// raises is the runtime's to log.
//
// Threading: main thread.
#pragma once

struct AudioManagedCalls
{
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged);
    void (*invokeOnAudioManagerUpdate)();
};

// Null clears the slot. The record must outlive its registration.
void SetAudioManagedCalls(const AudioManagedCalls* calls);
const AudioManagedCalls* GetAudioManagedCalls();
