// The audio module: the one object the rest of the engine reaches audio
// through (IAudio), created and destroyed by the module life cycle, and the
// three player-loop steps it installs (slots 41, 79 and 92). Most operations
// forward to the audio manager in table slot 3. The module puts its calls
// into scripts (AudioModuleScriptingClasses.h) on the script runtime's
// initialise list, so they run only once the assemblies are loaded.
//
// Threading: main thread.
//
//   RegisterAudioModule();          // from the generated module list
#pragma once

#include "Runtime/Interfaces/IAudio.h"

class AudioModule : public IAudio
{
public:
    void SetPause(bool paused) override;
    void SetPlayerPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int GetOutputSampleRate() override;
    int GetDSPBufferSize() override;
    void StopPlayers() override;
    void UpdatePlayers() override;
    void OnScenesUnloading() override;
    void NotifyPlayersFirst() override;
    void NotifyPlayersSecond() override;
    AudioClip* CreateAudioClipForStream(IAudioDownloadSource* source, const char* url, bool stream, bool compressed, int audioType) override;
    bool IsNonMPEGAudioExtension(const char* urlOrName) override;
    SoundSystem::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    SoundSystem::DSP* GetFilterDSP(AudioCustomFilter* filter) override;
    int SetDSPBypass(SoundSystem::DSP* dsp, bool bypass) override;
    void AwakeManager(int awakeMode) override;
    bool SetOutputDriver(const void* driverIdentifier) override;
    void SetInputDeviceID(const void* identifier) override;
    int GetNumDrivers() override;
    bool IsAudioDisabled() override;
};

// The module's registrar, run by the generated module list.
void RegisterAudioModule();

// The audio type of a lower-cased extension (the kit's sound-type numbers), 0 when unknown.
int GetAudioTypeFromExtension(const char* extension);
