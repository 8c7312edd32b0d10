// The audio source component: plays its clip on a main voice, any number of
// one-shots beside it, and is heard in three dimensions. Every update it
// recomputes one parameter cache (distance, rolloff, spatial blend, spread,
// reverb send, Doppler) from its transform and the active listener and
// pushes it to each of its voices; the kit only receives the results.
//
// Voices play into the source's dry channel group, which feeds its wet group
// (the filter effects of its game object) unless effects are bypassed; the
// wet group feeds the output: the audio manager's "FX_UseVol" master group,
// or "NoFX_UseVol" when listener effects are bypassed.
//
// The audio manager keeps the sources it updates in its sources list and
// those whose start waits for its next update in its scheduled list; a
// scheduled start becomes a mixer-clock start delay on the main voice.
//
// Threading: main thread (the voices check it).
//
// Sections: serialized form; life cycle; playback (Play, Stop, pause,
// one-shots); position and setters; spatial cache; groups, routing and
// effects; updates.
//
//   source->SetAudioClip(clip);
//   source->Play(0.0);                  // starts at the manager's next update
//   source->SetTime(1.5f);
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/MovieAudio.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3f.h"

class AudioClip;

// The source's record for its voices' ambisonic decoders: the spatial
// record every plug-in effect reads, then the output channel count and the
// decoder parameter cache (positive infinity: read it from the plug-in).
struct AudioAmbisonicData
{
    AudioSpatializerData spatial;
    int32_t outputChannelCount;
    dynamic_array<float> parameters;

    AudioAmbisonicData();
};

class AudioSource : public AudioBehaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 82 };

    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    struct ParameterCache
    {
        Vector3f position;
        Vector3f velocity;
        float distance;
        Vector3f relativeVelocity;
        Vector3f listenerToSource;
        float spatialBlendLevel;
        float spread;
        float stereoPan;
        float minDistance;
        float maxDistance;
        float reverbZoneMix;
        int32_t reverbRoom;
        float dopplerPitch;
        float dopplerLevel;
        Matrix4x4f sourceMatrix;
        Matrix4x4f listenerMatrix;
        int32_t outputChannelCount;
        float distanceAttenuation;
        int32_t spatialGeneration;
        float volume;
        bool mute;
        int32_t priority;
    };

    struct OneShot
    {
        AudioListNode<OneShot> link;
        AudioSource* source;
        SoundChannel channel;

        explicit OneShot(AudioSource* owner) : link(this), source(owner) {}
    };

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;

    // --- Life cycle.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    // --- Playback. Time t in seconds: 0 starts at the manager's next update,
    // t < 0 that many seconds after it, t > 0 at that absolute audio time.
    void Play(double time);
    // The script entry: a delay of `samples` at 44100 Hz, deprecated when not 0.
    void PlayFromScript(uint64_t samples);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void UpdatePauseState();
    void PlayOneShot(AudioClip* clip, float volumeScale);
    bool IsPlaying() const;
    // A movie's audio played through this source (for the video player, which
    // writes the record's ring buffer and frees the record once it is marked
    // released); null with audio disabled, a format outside 1-8 channels and
    // 1-192000 Hz, or when the kit refuses the voice.
    MovieAudioRecord* CreateMovieAudio(int channels, int sampleRate);
    void ReleaseMovieAudio();
    const AudioList<MovieAudioRecord>& GetMovieAudio() const { return m_MovieAudio; }
    // The main voice starts at this mixer clock (the audio manager's update).
    void SetScheduledStartClock(uint64_t dspClock);

    // --- Position and setters.
    float GetTime() const;
    void SetTime(float seconds);
    unsigned int GetTimeSamples() const;
    void SetTimeSamples(unsigned int samples);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    void SetPan(float pan);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    void SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group);

    // --- Spatial sound, groups and effects.
    void UpdateParameterCache();
    // True when the kit reports the voice virtual (also without a kit voice).
    bool ApplyCacheToChannel(SoundChannel& channel);
    float CalculateRolloff(float distance) const;
    void SetupGroups();
    void UpdateOutputRouting();
    void AttachFilterDSPs();
    // The effects of the game object's filters in component order (script
    // filters made on first use when `create`); whether any was found.
    bool CollectFilterDSPs(std::vector<SoundSystem::DSP*>& dsps, bool create);
    void SetEffectsActive(bool active);
    void SetSpatialize(bool spatialize);
    void SetupAmbisonicDecoder(SoundChannel& channel);
    void ReleaseGroupsAndEffects();
    // A voice an audio playable drives through this source.
    void AddChannelToUpdate(const SoundChannel& channel);
    // The per-update work of the spatial half (only while enabled and active).
    void UpdateSpatial();

    const ParameterCache& GetParameterCache() const { return m_Cache; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    const AudioList<OneShot>& GetOneShots() const { return m_OneShots; }
    SoundSystem::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    SoundSystem::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    uint64_t GetScheduledStartClock() const { return m_ScheduledStartClock; }
    int GetVelocityMode() const { return m_VelocityUpdateMode; }
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }
    bool IsLoadedFromOlderVersion() const { return m_LoadedFromOlderVersion; }

    AudioListNode<AudioSource>& GetManagerLink() { return m_ManagerLink; }
    AudioListNode<AudioSource>& GetScheduleLink() { return m_ScheduleLink; }
    double m_ScheduledTime;

    // Serialized fields, public for the data tools and tests.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    bool m_SpatializePostEffects;
    int32_t m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int32_t m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

private:
    void ApplySettings();
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);
    void ShiftScheduledDelays(uint64_t pausedTicks);
    void RemoveFromManagerIfIdle(bool force);
    void InvokeOnAudioSourcePlay();
    // Play without a clip: the first script filter of the game object
    // becomes the main voice. False when play ends without a voice.
    bool PlayFilterAsVoice(bool& invokeHook);
    void FreeOneShot(OneShot* oneShot);
    // Calls apply(SoundChannel&) for the main channel and every one-shot channel still valid.
    template <typename Apply>
    void ForEachChannel(const Apply& apply);
    // A curve's value at distance / MaxDistance (its first key's with one key or no MaxDistance).
    float EvaluateByDistance(const AnimationCurve& curve) const;
    bool IsEnabledAndActive() const;
    Vector3f GetWorldPosition() const;

    ParameterCache m_Cache;
    std::vector<SoundChannel> m_ChannelScratch;
    AudioList<OneShot> m_OneShots;
    AudioListNode<AudioSource> m_ManagerLink;
    SoundChannel m_Channel;
    AudioListNode<AudioSource> m_ScheduleLink;
    SoundSystem::ChannelGroup* m_DryGroup;
    AudioExtensionProperties m_ExtensionProperties;
    SoundSystem::ChannelGroup* m_WetGroup;
    // The factor the dry group holds, so an unchanged one is not sent again.
    float m_DryGroupAudibility;
    bool m_PlayOnAwakePending;
    bool m_HasScheduledStart;
    bool m_HasScheduledEnd;
    int32_t m_VelocityUpdateMode;
    uint64_t m_PauseDSPClock;
    uint64_t m_ScheduledStartClock;
    unsigned int m_PlayPosition;
    bool m_Pause;
    bool m_EffectsVirtualized;
    SoundSystem::DSP* m_SpatializerDSP;
    // A script filter played as the main voice, without a clip.
    SoundSystem::DSP* m_PlayingDSP;
    AudioSpatializerData* m_SpatializerData;
    AudioAmbisonicData* m_AmbisonicData;
    AudioList<MovieAudioRecord> m_MovieAudio;
    bool m_LoadedFromOlderVersion;
};
