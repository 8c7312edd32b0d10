// The audio manager: the global manager in table slot 3 (class 11). It
// carries the project's audio settings, serialized with it, and owns the
// running audio system built from them: the sound-kit system, the tree of
// master channel groups every engine voice ends in, the master effect, the
// pause state and the device handling. The system starts when the manager
// awakes after loading and is rebuilt when the output settings or the
// device change.
//
// Threading: main thread, except the kit callbacks it installs (memory and
// files on kit threads, the master effect on the mixer thread).
// Limits: settings are clamped on load (CheckConsistency); configuration-
// changed notifications nest at most two deep.
//
//   AudioManager* audio = GetAudioManagerPtr();
//   if (audio != nullptr && audio->GetFMODSystem() != nullptr) ...
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/GameManager.h"

class AudioClip;
class AudioEffectDefinitionHolder;
class AudioListener;
class AudioMixer;
class IAudioDownloadSource;
class AudioSource;
class SoundManager;
class ScriptCallbackBuffers;

class AudioManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 11 };

    struct Configuration
    {
        int32_t speakerMode;
        int32_t sampleRate;
        int32_t dspBufferSize;
        int32_t virtualVoiceCount;
        int32_t realVoiceCount;

        bool operator==(const Configuration& other) const
        {
            return speakerMode == other.speakerMode && sampleRate == other.sampleRate && dspBufferSize == other.dspBufferSize && virtualVoiceCount == other.virtualVoiceCount && realVoiceCount == other.realVoiceCount;
        }
        bool operator!=(const Configuration& other) const { return !(*this == other); }
    };

    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;

    // The running system.
    bool InitFMOD();
    bool InitOutput();
    void RerouteReverb();
    void CloseFMOD();
    void ReloadFMOD();
    bool SetOutputDriverByGUID(const SoundSystem::Guid* identifier);
    void SetInputDeviceID(const SoundSystem::Guid* identifier);
    void DispatchConfigurationChanged();
    static SoundSystem::Result SystemCallback(SoundSystem::System* system, SoundSystem::SystemCallbackType type, void* commandData1, void* commandData2);

    void SetPause(bool paused);
    void SetPlayerPaused(bool paused);
    bool IsPaused(bool ignoreListenerPause) const { return m_IsPlayerPaused || (!ignoreListenerPause && m_IsPaused); }
    uint64_t GetDSPClock() const;
    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }

    // The per-frame and per-fixed-step work (IAudio operations 3 and 2).
    void Update();
    void FixedUpdate();

    // The registries (members are appended; walks go oldest first).
    void AddSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    // A start at an absolute audio time (seconds, > 0), a delay from the next
    // update (< 0), or at once (0); applied and emptied by the next Update.
    void ScheduleSource(AudioSource* source, double time);
    void AddListener(AudioListener* listener);
    // The listener enabled most recently, or null.
    AudioListener* GetActiveListener() const;
    const AudioList<AudioSource>& GetSources() const { return m_Sources; }
    const AudioList<AudioSource>& GetScheduledSources() const { return m_ScheduledSources; }
    const AudioList<AudioListener>& GetListeners() const { return m_Listeners; }

    // Mixers: appended at each awake, updated in list order each frame.
    void AddMixer(AudioMixer* mixer);
    const AudioList<AudioMixer>& GetMixers() const { return m_Mixers; }
    // The mixer runtime's frame: `delta` seconds, the suspend level as a power.
    void UpdateMixer(AudioMixer* mixer, float delta);
    // Attaches the mixer's master group under its output group's channel
    // group, or under "FX_UseVol" when it has none, or none can be found, or
    // the link would close a loop of mixers.
    void RouteMixerOutput(AudioMixer* mixer);
    // Re-applies the output of every source and mixer that feeds `mixer`
    // (of every source and mixer with null).
    void RerouteMixerTargets(AudioMixer* mixer);
    // Builds the mixer's runtime when it has none, then routes it and what feeds it.
    void OnMixerAwake(AudioMixer* mixer);
    // Releases runtime and constant data of the mixer and of every mixer
    // whose output group belongs to one released, each once.
    void UnloadMixer(AudioMixer* mixer);

    // 2 without a kit system; else the output channels of the active speaker mode.
    int GetSpeakerChannelCount() const;

    // The effects named by the spatializer and ambisonic-decoder settings
    // among the definitions whose flags meet the mask, or null.
    bool HasSpatializerPluginName() const { return !m_SpatializerPlugin.empty(); }
    AudioEffectDefinitionHolder* GetSpatializerPlugin();
    const core::string& GetSpatializerPluginName();
    AudioEffectDefinitionHolder* GetAmbisonicDecoderPlugin(uint64_t mask);
    const core::string& GetAmbisonicDecoderPluginName(uint64_t mask);

    // Effect definitions of the registered plug-ins and the engine, refreshed on each call.
    AudioEffectDefinitionHolder** GetAudioEffectDefinitions(int& count);
    void GetAudioEffectDefinitionsWithFlags(dynamic_array<AudioEffectDefinitionHolder*>& out, uint64_t mask);
    dynamic_array<AudioEffectDefinitionHolder*>& GetEffectDefinitionArray();

    SoundSystem::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundSystem::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    SoundSystem::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    SoundSystem::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    SoundSystem::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    SoundSystem::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    SoundSystem::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // Created on first use (on the main thread; kit threads ask for the
    // existing one only).
    ScriptCallbackBuffers& GetScriptCallbackBuffers();
    ScriptCallbackBuffers* GetScriptCallbackBuffersIfCreated() const { return m_ScriptCallbackBuffers; }

    // Kit sounds of download and movie clips, wrapped in sound instances of
    // the sound manager; null on failure (logged).
    SoundHandle::Instance* CreateUserFileSound(IAudioDownloadSource* source, int audioType, int soundFormat, int frequency, int channels, bool stream, bool compressed, AudioClip* clip);
    SoundHandle::Instance* CreateMovieSound(AudioClip* clip);

    // Settings.
    float GetDopplerFactor() const { return m_DopplerFactor; }
    float GetRolloffScale() const { return m_RolloffScale; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    Configuration GetSettingsConfiguration() const;
    const Configuration& GetActiveConfiguration() const { return m_ActiveConfiguration; }
    const core::string& GetLastErrorText() const { return m_LastErrorText; }
    int32_t GetLastErrorCode() const { return m_LastErrorCode; }
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    int32_t GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }

    // The serialized fields, public for the data tools and tests.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

private:
    // A start-up step: kResultOK passes; otherwise the step's message and the
    // kit's text are logged and kept as the last error.
    bool CheckStep(SoundSystem::Result result, const char* message);
    void UpdatePauseState();
    bool CreateMasterDSP();
    static void RebuildScriptCallbackBuffers();
    int ReadSpeakerChannelCount() const;
    void StartScheduledSources();
    AudioEffectDefinitionHolder* FindPluginByName(const core::string& name, uint64_t mask);
    const core::string& GetPluginName(const core::string& configured, core::string& cached, uint64_t mask);

    float m_CurrentVolume;
    bool m_IsPaused;
    bool m_IsPlayerPaused;
    SoundSystem::System* m_FMODSystem;
    SoundSystem::ChannelGroup* m_ChannelGroup_FMODMaster;
    SoundSystem::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    SoundSystem::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    SoundSystem::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    SoundSystem::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    unsigned int m_DriverCaps;
    int32_t m_DriverSpeakerMode;
    core::string m_CachedSpatializerName;
    core::string m_CachedAmbisonicDecoderName;
    Configuration m_ActiveConfiguration;
    core::string m_LastErrorText;
    int32_t m_LastErrorCode;
    uint64_t m_PausedTicks;
    uint64_t m_PauseStartTicks;
    unsigned int m_DefaultDSPBufferSize;
    SoundManager* m_SoundManager;
    bool m_ConfigurationChanged;
    bool m_DeviceChanged;
    bool m_ResetRequested;
    int32_t m_NotificationDepth;
    SoundSystem::DSP* m_MasterDSP;
    AudioEffectDefinitionHolder* m_MasterDSPHolder;
    dynamic_array<AudioEffectDefinitionHolder*> m_EffectDefinitions;
    SoundSystem::Guid m_InputDeviceID;
    SoundSystem::Guid m_OutputDriverID;
    ScriptCallbackBuffers* m_ScriptCallbackBuffers;
    AudioList<AudioSource> m_Sources;
    AudioList<AudioSource> m_ScheduledSources;
    AudioList<AudioListener> m_Listeners;
    AudioList<AudioMixer> m_Mixers;
    int m_SpeakerChannelCount;
};


// The manager in table slot 3, or null.
AudioManager* GetAudioManagerPtr();
