// One voice the engine plays (a source's main voice, a one-shot, a clip
// playable's voice) wrapped so that it can exist before the kit has a voice
// for it: while the sound loads, every setting is kept in a parameter buffer
// and applied in a fixed order once the voice is attached. Volume and
// frequency are products of several factors the channel keeps. When the kit
// ends the voice, the channel destroys itself and every SoundChannel handle
// to it reads empty.
//
// Threading: main thread only (checked); the rolloff callback only reads
// one float. Owners write the factor fields directly and then call the
// matching Update* operation.
//
//   SoundChannel channel = SoundChannel::Create(handle, true);
//   channel->m_OwnerVolume = 0.5f; channel->UpdateVolume();
//   channel->m_Paused = false; channel->UpdatePauseState();
//   if (channel.IsValid()) channel->Stop();
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Utilities/WeakPtr.h"

class SoundChannelInstance;

// A counted reference to a channel's weak record; empty once the channel
// has been destroyed.
class SoundChannel
{
public:
    typedef WeakPtr<SoundChannelInstance>::SharedData Record;

    SoundChannel() : m_Record(nullptr) {}
    explicit SoundChannel(Record* record);
    SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Record) {}
    ~SoundChannel() { Release(); }
    SoundChannel& operator=(const SoundChannel& other);
    void Release();

    static SoundChannel Create(SoundHandle sound, bool paused);

    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Record != nullptr ? m_Record->GetTargetObject() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    Record* GetRecord() const { return m_Record; }

private:
    Record* m_Record;
};

class SoundChannelInstance
{
public:
    struct UserData
    {
        uint32_t tag;
        SoundChannelInstance* owner;
        const char* typeText;
    };

    // Settings made while no kit voice is attached, each with a pending flag.
    struct ParameterBuffer
    {
        SoundSystem::Vector pos;
        SoundSystem::Vector vel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        SoundSystem::ChannelGroup* group;
        unsigned int delayhi[SoundSystem::kDelayTypeCount];
        unsigned int delaylo[SoundSystem::kDelayTypeCount];
        float pan;
        unsigned int position_pcm;
        int priority;
        SoundSystem::ReverbChannelProperties reverbproperties;
        bool mute;
        bool loop;

        bool posPending, velPending, minDistPending, maxDistPending, panlevelPending, spreadPending, groupPending;
        bool delayhiPending[SoundSystem::kDelayTypeCount];
        bool delayloPending[SoundSystem::kDelayTypeCount];
        bool panPending, positionPending, priorityPending, reverbPending, mutePending, loopPending;
        // Set whenever any value is pending.
        bool anyPending;

        void Apply(SoundSystem::Channel* channel);
    };

    SoundChannelInstance(SoundHandle sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(SoundSystem::Channel* channel);
    void ApplyBufferedParameters();

    SoundSystem::Result set3DAttributes(const SoundSystem::Vector* position, const SoundSystem::Vector* velocity);
    SoundSystem::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    SoundSystem::Result set3DPanLevel(float level);
    SoundSystem::Result set3DSpread(float angle);
    SoundSystem::Result setChannelGroup(SoundSystem::ChannelGroup* group);
    SoundSystem::Result setDelay(SoundSystem::DelayType type, unsigned int high, unsigned int low);
    SoundSystem::Result getDelay(SoundSystem::DelayType type, unsigned int* high, unsigned int* low);
    SoundSystem::Result setMute(bool mute);
    SoundSystem::Result setPan(float pan);
    SoundSystem::Result setPriority(int priority);
    SoundSystem::Result setReverbProperties(SoundSystem::ReverbChannelProperties* properties);
    SoundSystem::Result getReverbProperties(SoundSystem::ReverbChannelProperties* properties);
    SoundSystem::Result isPlaying(bool* playing);
    SoundSystem::Result isVirtual(bool* isVirtual);
    SoundSystem::Result GetPositionPCM(unsigned int* position);
    // Always succeeds; a position the kit is not ready for is retried by Update.
    SoundSystem::Result SetPositionPCM(unsigned int position);
    SoundSystem::Result SetLoop(bool loop);

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    // The instance is gone afterwards (at once without a voice, through the
    // kit's end callback with one).
    void Stop();
    // Stops every instance of the list (a sound's or the manager's).
    static void StopAll(AudioList<SoundChannelInstance>& channels);
    // Each frame: retries a deferred playback position.
    void Update();

    // When the owner's spatial generation changed, re-pushes the voice's cone
    // orientation so the kit picks up the new configuration.
    void RefreshConeOrientation(int generation);
    // The voice's ambisonic decoder from the selected decoder plug-in, made
    // once with `spatialData` as its spatial record; null without a plug-in.
    SoundSystem::DSP* CreateAmbisonicDecoder(void* spatialData);

    static SoundSystem::Result FMODChannelCallback(SoundSystem::Channel* channel, SoundSystem::ChannelCallbackType type, void* commandData1, void* commandData2);
    // The kit's 3-D rolloff callback: the owner's distance attenuation, 1 for
    // voices that are not channels.
    static float GetDistanceAttenuationForVoice(SoundSystem::Channel* channel);
    static uint32_t GetUserDataTag();
    // The instance behind a kit voice, or null.
    static SoundChannelInstance* FromVoice(SoundSystem::Channel* channel);

    SoundSystem::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    SoundChannel::Record* GetWeakRecord() const { return m_WeakData; }

    ParameterBuffer m_Buffer;
    UserData m_UserData;
    SoundSystem::Channel* m_FMODChannel;
    SoundHandle m_SoundHandle;
    AudioListNode<SoundChannelInstance> m_SoundLink;
    AudioListNode<SoundChannelInstance> m_PendingLink;
    AudioListNode<SoundChannelInstance> m_ManagerLink;
    float m_OwnerVolume;
    float m_OneShotVolumeScale;
    bool m_UseOneShotVolumeScale;
    float m_Pitch;
    float m_DopplerPitch;
    float m_BaseFrequency;
    float m_DistanceAttenuation;
    int m_SpatialGeneration;
    bool m_Paused;
    SoundSystem::DSP* m_AmbisonicDecoderDSP;
    float m_AmbisonicAttenuation;
    SoundChannel::Record* m_WeakData;

private:
    // Settings the voice holds as last sent (a set bit: the buffered value
    // is the kit's), so an unchanged value is not sent again.
    enum KnownToKit : uint32_t
    {
        kKnownPanLevel = 1u << 0,
        kKnownSpread = 1u << 1,
        kKnownPan = 1u << 2,
        kKnownMute = 1u << 3,
        kKnownPriority = 1u << 4,
        kKnownReverb = 1u << 5,
        kKnownMinMax = 1u << 6,
        kKnownVolume = 1u << 7,
        kKnownFrequency = 1u << 8,
    };

    // Destructs and frees under the audio label.
    static void Destroy(SoundChannelInstance* instance);
    void ReleaseAmbisonicDecoder();

    uint32_t m_KnownToKit;
    float m_KitVolume;
    float m_KitFrequency;
};
