// The audio module as the rest of the engine reaches it. The core never
// links to the module: the module publishes its object with SetIAudio when
// it is created and clears the slot when it is destroyed; a build without
// audio leaves the slot null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only. The operations run on the main thread.
//
//   if (IAudio* audio = GetIAudio())
//       audio->OnScenesUnloading();
#pragma once

#include <cstdint>

namespace SoundSystem
{
class DSP;
}
class AudioClip;
class AudioCustomFilter;
class IAudioDownloadSource;
class MonoBehaviour;

// The 24 operations, in their fixed order. Each answers neutrally by
// default, so a stand-in implements only what it serves. The module frees
// its object without a destructor call, so the interface has none to call.
class IAudio
{
public:
    // 0: the listener pause, which sources may ignore.
    virtual void SetPause(bool paused) { (void)paused; }
    // 1: the application pause, which no source ignores.
    virtual void SetPlayerPaused(bool paused) { (void)paused; }
    // 2: the fixed-timestep step, while the world plays.
    virtual void FixedUpdate() {}
    // 3: the per-frame step of the audio manager and the sound manager.
    virtual void Update() {}
    // 4-6: the mixer clock, output rate and block length; 0 without audio.
    virtual uint64_t GetDSPClock() { return 0; }
    virtual int GetOutputSampleRate() { return 0; }
    virtual int GetDSPBufferSize() { return 0; }
    // 7: every audio player stops (the player quits).
    virtual void StopPlayers() {}
    // 8: the per-frame update of the audio players, when a frame is rendered.
    virtual void UpdatePlayers() {}
    // 9: the old scenes are about to be unloaded.
    virtual void OnScenesUnloading() {}
    // 10, 11: further notifications of the audio players.
    virtual void NotifyPlayersFirst() {}
    virtual void NotifyPlayersSecond() {}
    // 12: a clip for a download; null when it cannot be made.
    virtual AudioClip* CreateAudioClipForStream(IAudioDownloadSource* source, const char* url, bool stream, bool compressed, int audioType)
    {
        (void)source, (void)url, (void)stream, (void)compressed, (void)audioType;
        return nullptr;
    }
    // 13: a known audio extension other than MPEG.
    virtual bool IsNonMPEGAudioExtension(const char* urlOrName) { (void)urlOrName; return false; }
    // 14-17: script filters' kit effects.
    virtual SoundSystem::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) { (void)filter; return nullptr; }
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) { (void)behaviour; return nullptr; }
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) { (void)filter; }
    virtual SoundSystem::DSP* GetFilterDSP(AudioCustomFilter* filter) { (void)filter; return nullptr; }
    // 18: the kit result.
    virtual int SetDSPBypass(SoundSystem::DSP* dsp, bool bypass) { (void)dsp, (void)bypass; return 0; }
    // 19: the audio manager's awake.
    virtual void AwakeManager(int awakeMode) { (void)awakeMode; }
    // 20: a 16-byte kit driver identifier, or null for the default device.
    virtual bool SetOutputDriver(const void* driverIdentifier) { (void)driverIdentifier; return false; }
    // 21: a 16-byte identifier, or null to clear it.
    virtual void SetInputDeviceID(const void* identifier) { (void)identifier; }
    virtual int GetNumDrivers() { return 0; }
    virtual bool IsAudioDisabled() { return true; }

protected:
    ~IAudio() {}
};

IAudio* GetIAudio();
void SetIAudio(IAudio* audio);
