/*
 * Implements the audio source component, which keeps serialized settings and drives a main voice,
 * one-shot voices and video-player voices. Playback goes through SetupGroups, which creates a dry
 * and a wet channel group, parents them through UpdateOutputRouting and hangs filters and a
 * spatializer on them in AttachFilterDSPs. Each spatial update, UpdateParameterCache turns
 * transform, listener and curve data into m_Cache, and ApplyCacheToChannel copies that cache onto
 * every voice, reporting whether the voice is virtual. The source stays in the manager's lists
 * while a voice or video record remains, and RemoveFromManagerIfIdle rechecks this after each
 * stop.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

using namespace SoundSystem;

namespace
{
// Persistent type ID looked up in UpdateParameterCache; a component of that type on the game
// object supplies velocity through the physics interface, otherwise velocity comes from the change
// in position.
const int32_t kSourceRigidbodyClassID = 54;
// Divisor of the Doppler shift: a source receding at 34 units per second with factor 1 gives (340
// - 34) / 340 = 0.9.
const float kDopplerSpeedOfSound = 340.0f;
const char kDisabledSourceMessage[] = "Can not play a disabled audio source";

// Unlike ClampFloat, a NaN float passes through unchanged here, because both comparisons are
// false.
template<class T>
T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// NaN becomes the lower bound.
float ClampFloat(float value, float low, float high)
{
    // value >= low is false for NaN, so the outer branch yields low; otherwise ClampFloat(1.5f, 0,
    // 1) gives 1 and ClampFloat(0.3f, 0, 1) gives 0.3.
    return value >= low ? (value > high ? high : value) : low;
}

Vector ToKitVector(const Vector3f& v)
{
    return Vector{v.x, v.y, v.z};
}

// Seconds or samples as an unsigned sample count: negative, NaN and huge
// values are clamped before the conversion.
unsigned int ToSamples(double samples)
{
    // The negated test sends 0, negatives and NaN to 0, since NaN > 0.0 is false.
    if (!(samples > 0.0))
        return 0;
    // 4294967295 is the largest unsigned 32-bit value; larger inputs, infinity included, saturate
    // here instead of reaching the cast.
    if (samples >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<unsigned int>(samples);
}

void CopyMatrix(float* destination, const Matrix4x4f& matrix)
{
    // Copies the 16 floats in the matrix's own element order; the destination must hold at least
    // 16 floats.
    std::memcpy(destination, matrix.m_Data, sizeof(float) * 16);
}

// The script filter of the game object's first effect; null when the first
// effect is a built-in one or there is none.
AudioCustomFilter* FirstFilterOf(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        // A built-in filter that yields a DSP ahead of any script filter ends the search with
        // null, so only a script filter in first place among the effects counts.
        if (component->Is<AudioFilter>() && static_cast<AudioFilter*>(component)->GetOrCreateDSP() != nullptr)
            return nullptr;
        // GetOrCreateAudioScriptFilter may build the script DSP as a side effect of this lookup.
        if (component->Is<MonoBehaviour>() && static_cast<MonoBehaviour*>(component)->GetOrCreateAudioScriptFilter() != nullptr)
            return static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter();
    }
    return nullptr;
}

AudioEffectState* EffectStateOf(DSP* dsp)
{
    void* state = nullptr;
    // The DSP's user data is read as the effect's state record; null comes back when there is no
    // DSP or the read fails.
    if (dsp == nullptr || dsp->getUserData(&state) != kResultOK)
        return nullptr;
    return static_cast<AudioEffectState*>(state);
}

typedef int (*DistanceAttenuationCallback)(AudioEffectState* state, float distance, float attenuation, float* out);

// The plug-in's own attenuation when its record asks for one, else `attenuation`.
float PluginAttenuation(DSP* dsp, const AudioSpatializerData& record, float distance, float attenuation)
{
    // Example: with no callback the rolloff value passes through; a callback that returns nonzero
    // also leaves it unchanged, and only a zero return replaces it with what the callback wrote to
    // out.
    if (record.distanceAttenuationCallback == nullptr)
        return attenuation;
    AudioEffectState* state = EffectStateOf(dsp);
    if (state == nullptr)
        return attenuation;
    float out = attenuation;
    DistanceAttenuationCallback callback = reinterpret_cast<DistanceAttenuationCallback>(record.distanceAttenuationCallback);
    return callback(state, distance, attenuation, &out) == 0 ? out : attenuation;
}

void SetIdentity(float* matrix)
{
    std::memset(matrix, 0, sizeof(float) * 16);
    // Elements 0, 5, 10 and 15 form the diagonal of a 4x4 matrix stored as 16 floats.
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}
}

AudioAmbisonicData::AudioAmbisonicData()
    : outputChannelCount(0)
    , parameters(kMemAudio)
{
    // The whole spatial record is zeroed, callbacks and blend values included, and both matrices
    // then get identity, so anything reading them before the first UpdateSpatial copy sees a
    // neutral transform.
    std::memset(&spatial, 0, sizeof(spatial));
    SetIdentity(spatial.listenerMatrix);
    SetIdentity(spatial.sourceMatrix);
}

Type AudioSource::s_TypeRecord;

// Defaults match Reset: full volume, unit pitch, priority 128, distances 1 to 500 and logarithmic
// rolloff; m_Pause starts true and is only cleared by Play, PlayOneShot or UnPause.
AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_ScheduledTime(0.0)
    , m_PlayOnAwake(true)
    , m_Volume(1.0f)
    , m_Pitch(1.0f)
    , m_Loop(false)
    , m_Mute(false)
    , m_Spatialize(false)
    , m_SpatializePostEffects(false)
    , m_Priority(128)
    , m_DopplerLevel(1.0f)
    , m_MinDistance(1.0f)
    , m_MaxDistance(500.0f)
    , m_Pan2D(0.0f)
    , m_RolloffMode(kRolloffLogarithmic)
    , m_BypassEffects(false)
    , m_BypassListenerEffects(false)
    , m_BypassReverbZones(false)
    , m_ManagerLink(this)
    , m_ScheduleLink(this)
    , m_DryGroup(nullptr)
    , m_WetGroup(nullptr)
    , m_DryGroupAudibility(1.0f)
    , m_PlayOnAwakePending(false)
    , m_HasScheduledStart(false)
    , m_HasScheduledEnd(false)
    , m_VelocityUpdateMode(0)
    , m_PauseDSPClock(0)
    , m_ScheduledStartClock(0)
    , m_PlayPosition(0)
    , m_Pause(true)
    , m_EffectsVirtualized(false)
    , m_SpatializerDSP(nullptr)
    , m_PlayingDSP(nullptr)
    , m_SpatializerData(nullptr)
    , m_AmbisonicData(nullptr)
    , m_LoadedFromOlderVersion(false)
{
    // The cache is zeroed bytewise, so distance, spatialGeneration, the stored position and the
    // matrices all read zero until UpdateParameterCache fills them.
    std::memset(static_cast<void*>(&m_Cache), 0, sizeof(m_Cache));
    // One key of value 1; EvaluateByDistance reads a single-key curve as a constant.
    m_PanLevelCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
}

AudioSource::~AudioSource()
{
    // The records belong to the video player from here on.
    m_MovieAudio.Clear();
    // Both list links are cut before any voice is released, so neither manager list still holds
    // this source during teardown.
    m_ScheduleLink.Unlink();
    m_ManagerLink.Unlink();
    m_Channel.Release();
    // FreeOneShot unlinks the first node on each pass, so the list shrinks and the loop ends when
    // it is empty.
    while (!m_OneShots.IsEmpty())
        FreeOneShot(m_OneShots.First()->GetOwner());
    m_ChannelScratch.clear();
    if (m_AmbisonicData != nullptr)
        MIRUX_DELETE(m_AmbisonicData, kMemAudio);
}

namespace
{
// A component added to the source's game object may bring a filter: the
// chain is attached again.
void InitializeAudioSourceClass()
{
    MessageHandler* handler = MessageHandler::GetPtr();
    // Registration is skipped when there is no message handler or the add-component message has no
    // valid index.
    if (handler != nullptr && kOnDidAddComponent.GetIndex() >= 0)
        handler->RegisterMessageCallback(TypeOf<AudioSource>(), kOnDidAddComponent,
            [](Mirux::Component& receiver, int32_t, MessageData&) { static_cast<AudioSource&>(receiver).AttachFilterDSPs(); }, nullptr);
}
}

void AudioSource::RegisterClass(TypeRegistry& registry)
{
    // InitializeAudioSourceClass is passed as the class-init hook, which installs the
    // add-component callback.
    registry.RegisterType(MakeTypeDescriptor<AudioSource>("AudioSource", "", kClassID, kTypeNoFlags, &InitializeAudioSourceClass));
}

// --- Serialized form --------------------------------------------------------

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 4 is written; when reading, the stored version selects one of the branches below.
    transfer.SetVersion(4);
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Versions 0 and 1 stored volume bounds and a rolloff factor instead of distances and
        // curves; these are read into locals, turned into a custom rolloff curve, and the function
        // returns, leaving every other field at its current value.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            // Align follows each run of booleans so the next field starts aligned; the order of
            // Transfer and Align calls is the stored layout and must match existing data.
            transfer.Align();
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            transfer.Align();
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            m_LoadedFromOlderVersion = true;
            return;
        }
    }
    // Current layout; field names such as m_audioClip and Loop are the stored keys, so renaming
    // them breaks reading data already written.
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // Version 2 kept these curves over world distance, later versions
        // over distance / MaxDistance.
        if (transfer.IsVersionSmallerOrEqual(2) && m_MaxDistance > 0.0f)
        {
            // Example: with MaxDistance 500, a key at world distance 250 moves to normalized time
            // 0.5.
            const float factor = 1.0f / m_MaxDistance;
            m_RolloffCustomCurve.ScaleTime(factor);
            m_PanLevelCustomCurve.ScaleTime(factor);
            m_SpreadCustomCurve.ScaleTime(factor);
        }
        // Versions up to 3 also set m_LoadedFromOlderVersion, which lets CheckConsistency flatten
        // the pan level and reverb mix of old two-dimensional clips.
        if (transfer.IsVersionSmallerOrEqual(3))
            m_LoadedFromOlderVersion = true;
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    // gain(x) is volume / (1 + (x - 1) * rolloffFactor), then limited to maxVolume and raised to
    // minVolume; a nonpositive denominator keeps the plain volume. Example: volume 1, factor 0.1,
    // x 11 gives 1 / 2 = 0.5.
    auto gain = [&](float x) {
        const float q = (x - 1.0f) * rolloffFactor + 1.0f;
        return std::max(std::min(volume * (q > 0.0f ? 1.0f / q : 1.0f), maxVolume), minVolume);
    };
    // Assign with null bounds empties the curve before the converted keys are added.
    m_RolloffCustomCurve.Assign(nullptr, nullptr);
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, gain(0.0f)));
    // MaxDistance is finite here (CheckConsistency or the default); the
    // doubling ends within about 32 keys for any float.
    for (float t = 0.1f; t < m_MaxDistance && std::isfinite(t); t *= 2.0f)
    {
        // Keys sit at 0.1, 0.2, 0.4, ... below MaxDistance, each tangent a one-sided difference
        // over a tenth of t. Example: MaxDistance 500 gives 13 keys from 0.1 to 409.6, then the
        // closing key at 500.
        const float step = t / 10.0f;
        const float value = gain(t);
        m_RolloffCustomCurve.AddKey(Keyframe(t, value, (value - gain(t - step)) / step, (gain(t + step) - value) / step));
    }
    // These keys are over world distance, not normalized time; the version check that rescales
    // curves by MaxDistance is not reached for these versions because of the early return.
    m_RolloffCustomCurve.AddKey(Keyframe(m_MaxDistance, gain(m_MaxDistance)));
}

// --- Life cycle -------------------------------------------------------------

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN volume and pitch fall to their lower bounds through ClampFloat, giving 0 and -3.
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_Priority = Clamp(m_Priority, 0, 256);
    m_Pitch = ClampFloat(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampFloat(m_DopplerLevel, 0.0f, 5.0f);
    // A negative or NaN minimum distance becomes 0.
    m_MinDistance = m_MinDistance >= 0.0f ? m_MinDistance : 0.0f;
    // The negated test also catches a NaN maximum; a maximum below the minimum plus 0.000001 is
    // raised to that sum. Example: min 5, max 3 gives max 5.000001.
    if (!(m_MaxDistance >= m_MinDistance + 0.000001f))
        m_MaxDistance = m_MinDistance + 0.000001f;
    // An empty rolloff curve gets a fall from 1 at normalized distance 0 to 0 at MaxDistance.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        m_PanLevelCustomCurve.AddKey(Keyframe(0.0f, 0.0f));
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        m_SpreadCustomCurve.AddKey(Keyframe(0.0f, 0.0f));
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        m_ReverbZoneMixCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
    struct Single
    {
        AnimationCurve* curve;
        float high;
    };
    // Only single-key curves, which act as constants, are clamped here; the reverb zone mix may
    // reach 1.1, the same bound UpdateParameterCache uses, where values above 1 raise the reverb
    // send above 0.
    const Single singles[] = {{&m_RolloffCustomCurve, 1.0f}, {&m_PanLevelCustomCurve, 1.0f}, {&m_SpreadCustomCurve, 1.0f}, {&m_ReverbZoneMixCustomCurve, 1.1f}};
    for (const Single& single : singles)
        if (single.curve->GetKeyCount() == 1)
        {
            single.curve->GetKey(0).value = ClampFloat(single.curve->GetKey(0).value, 0.0f, single.high);
            // The key is changed in place, so the curve's cached evaluation must be invalidated.
            single.curve->InvalidateCache();
        }
    AudioClip* clip = m_AudioClip;
    // Applies only to data flagged as older, with a single-key pan curve and a clip whose
    // m_Legacy3D is false; both the pan level and the reverb zone mix become 0.
    if (m_LoadedFromOlderVersion && clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        // An old two-dimensional clip stays two-dimensional.
        m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
        m_PanLevelCustomCurve.InvalidateCache();
        m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
        m_ReverbZoneMixCustomCurve.InvalidateCache();
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_PlayOnAwake = true;
    // The curves are emptied so CheckConsistency refills them with defaults: rolloff 1 to 0, pan
    // level 0, spread 0 and reverb mix 1.
    AnimationCurve* curves[] = {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve};
    for (AnimationCurve* curve : curves)
        curve->Assign(nullptr, nullptr);
    // Zeroing the cache also resets spatialGeneration and the stored position from which velocity
    // is derived.
    std::memset(static_cast<void*>(&m_Cache), 0, sizeof(m_Cache));
    m_ExtensionProperties.FreeAll();
    CheckConsistency();
}

void AudioSource::MainThreadCleanup()
{
    // A source destroyed while enabled never went through RemoveFromManager:
    // its voices would play on and its groups outlive it.
    ReleaseMovieAudio();
    // ReleaseGroupsAndEffects stops every voice as well, so it only runs when a voice, a one-shot
    // or a group is still present.
    if (m_Channel.IsValid() || !m_OneShots.IsEmpty() || m_DryGroup != nullptr || m_WetGroup != nullptr)
        ReleaseGroupsAndEffects();
    // With force false, remaining video records would keep the source listed; ReleaseMovieAudio
    // has unlinked them all just before.
    RemoveFromManagerIfIdle(false);
    Super::MainThreadCleanup();
}

bool AudioSource::IsEnabledAndActive() const
{
    // Answers by whether the source is linked into the manager, not by reading the enabled flag or
    // the game object's active state.
    return IsAddedToManager();
}

Vector3f AudioSource::GetWorldPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // Without a game object or a transform the origin is returned.
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const bool active = GetEnabled() && gameObject != nullptr && gameObject->IsActive();
    if (active)
    {
        // For the load modes in this mask the cached position is reset to the current one, so the
        // next velocity estimate does not span the jump from an old position.
        if ((mode & (1 | 4 | 8)) != 0)
            m_Cache.position = GetWorldPosition();
        ApplySettings();
    }
    else if (gameObject != nullptr && gameObject->QueryComponent<Transform>() != nullptr)
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && manager->GetActiveListener() != nullptr)
            UpdateParameterCache();
    }
    Super::AwakeFromLoad(mode);
}

void AudioSource::ApplySettings()
{
    // Reroutes first, clamps settings in place, pushes pitch, loop and spatialize to the voices
    // and ends with a cache refresh; applying that cache to voices is left to callers through
    // ApplyCacheToChannel.
    UpdateOutputRouting();
    m_DopplerLevel = ClampFloat(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = Clamp(m_Priority, 0, 256);
    m_MinDistance = m_MinDistance >= 0.0f ? m_MinDistance : 0.0f;
    // Unlike CheckConsistency, MaxDistance may equal MinDistance here; the linear rolloff then
    // sees a zero range and returns 1.
    m_MaxDistance = m_MaxDistance >= m_MinDistance ? m_MaxDistance : m_MinDistance;
    m_Pan2D = ClampFloat(m_Pan2D, -1.0f, 1.0f);
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    UpdateParameterCache();
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The global ::IsPlaying is meant here, not this class's IsPlaying.
    if (m_PlayOnAwake && ::IsPlaying())
    {
        if (manager != nullptr && manager->GetActiveListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play(0.0);
        }
        else
        {
            // No one hears it yet: the first update plays it.
            m_PlayOnAwakePending = true;
            // The clip starts loading now; Update later sees the pending flag, plays, and removes
            // the source from the manager again if nothing started.
            if (AudioClip* clip = m_AudioClip)
                clip->LoadAudioData();
            if (manager != nullptr)
                manager->AddSource(this);
        }
    }
    // Video voices that outlived a disable are put back under the recreated dry group and given
    // the current cache and mute state.
    if (!m_MovieAudio.IsEmpty())
    {
        SetupGroups();
        for (AudioListNode<MovieAudioRecord>* node = m_MovieAudio.First(); node != m_MovieAudio.End(); node = node->Next())
        {
            SoundChannel& channel = node->GetOwner()->channel;
            if (!channel.IsValid())
                continue;
            channel->setChannelGroup(m_DryGroup);
            ApplyCacheToChannel(channel);
            channel->setMute(m_Mute);
        }
        AttachFilterDSPs();
        ApplySettings();
    }
}

void AudioSource::RemoveFromManager()
{
    // Stop also drops one-shots; ReleaseGroupsAndEffects frees the groups, so video voices are
    // only muted, and force true delists the source even though video records remain.
    Stop(true);
    ReleaseGroupsAndEffects();
    for (AudioListNode<MovieAudioRecord>* node = m_MovieAudio.First(); node != m_MovieAudio.End(); node = node->Next())
        if (node->GetOwner()->channel.IsValid())
            node->GetOwner()->channel->setMute(true);
    RemoveFromManagerIfIdle(true);
}

MovieAudioRecord* AudioSource::CreateMovieAudio(int channels, int sampleRate)
{
    // Returns null when audio is off, when the record cannot be made, or when its DSP fails, in
    // which case the record is destroyed again.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    // The dry group must exist before the record's voice is parented to it below.
    SetupGroups();
    MovieAudioRecord* record = CreateMovieAudioRecord(channels, sampleRate);
    if (record == nullptr)
        return nullptr;
    if (!CreateMovieAudioDSP(*record))
    {
        DestroyMovieAudioRecord(record);
        return nullptr;
    }
    m_MovieAudio.PushBack(record->link);
    record->channel->setChannelGroup(m_DryGroup);
    AttachFilterDSPs();
    ApplySettings();
    ApplyCacheToChannel(record->channel);
    manager->AddSource(this);
    return record;
}

void AudioSource::ReleaseMovieAudio()
{
    // Each pass unlinks the first record, so the loop ends; records are flagged as released rather
    // than freed here.
    while (!m_MovieAudio.IsEmpty())
    {
        MovieAudioRecord* record = m_MovieAudio.First()->GetOwner();
        ReleaseMovieAudioDSP(*record);
        record->link.Unlink();
        record->released = true;
    }
    RemoveFromManagerIfIdle(false);
}

void AudioSource::RemoveFromManagerIfIdle(bool force)
{
    // Idle means no main voice and no one-shots; video records also keep the source listed unless
    // force is set. Example: a stopped source with one video record stays listed with force false
    // and is removed with force true.
    if (m_Channel.IsValid() || !m_OneShots.IsEmpty() || (!force && !m_MovieAudio.IsEmpty()))
        return;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
    else
    {
        // Without a manager the links are cut directly, so no list keeps pointing at this source.
        m_ScheduleLink.Unlink();
        m_ManagerLink.Unlink();
    }
}

// --- Playback ---------------------------------------------------------------

void AudioSource::InvokeOnAudioSourcePlay()
{
    const AudioManagedCalls* calls = GetAudioManagedCalls();
    // The script hook is optional: nothing happens when the managed call table or its entry is
    // absent.
    if (calls != nullptr && calls->invokeOnAudioSourcePlay != nullptr)
        calls->invokeOnAudioSourcePlay(*this);
}

void AudioSource::PlayFromScript(uint64_t samples)
{
    if (samples != 0)
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", GetInstanceID());
    // The delay in samples is turned into a negative time at a fixed 44100 Hz; example: 22050
    // samples become -0.5, passed through Play to ScheduleSource.
    Play(-static_cast<double>(samples) / 44100.0);
}

void AudioSource::Play(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (!IsEnabledAndActive())
    {
        WarningStringObject(kDisabledSourceMessage, GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work as expected.", GetInstanceID());
    if (clip == nullptr)
    {
        // Checked before the groups are set up, which hand the filter to this source.
        AudioCustomFilter* first = FirstFilterOf(GetGameObjectPtr());
        // When the first script filter is already playing for a listener on the same object, a
        // clip-less play returns here and no play hook fires.
        if (first != nullptr && first->GetPlayingListener() != nullptr)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to this.", GetInstanceID());
            return;
        }
    }
    // Groups exist before any voice is created or reparented, and the clip load starts only if it
    // has not started yet.
    SetupGroups();
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadAudioData();

    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_DryGroup);
        // A paused main voice is resumed in place with fresh settings instead of being replaced,
        // so its position is kept.
        if (m_Channel->m_Paused)
        {
            ApplySettings();
            ApplyCacheToChannel(m_Channel);
            m_Pause = false;
            UpdatePauseState();
            return;
        }
        // Stop(false) ends the main voice and any scheduling but leaves one-shots running.
        Stop(false);
    }

    if (clip == nullptr)
    {
        // Without a clip the first script filter becomes the voice; on failure the hook fires only
        // if PlayFilterAsVoice returned before clearing invokeHook.
        bool invokeHook = true;
        if (!PlayFilterAsVoice(invokeHook))
        {
            if (invokeHook)
                InvokeOnAudioSourcePlay();
            return;
        }
    }
    else
        m_Channel = clip->CreateChannel(true, 0);
    // A voice that could not be created still runs the play hook.
    if (!m_Channel.IsValid())
    {
        InvokeOnAudioSourcePlay();
        return;
    }
    m_Channel->setChannelGroup(m_DryGroup);
    // The decoder is set up on the voice before filters are attached and the cache applied, since
    // ApplyCacheToChannel reads the voice's decoder DSP.
    if (clip != nullptr && clip->m_Ambisonic)
        SetupAmbisonicDecoder(m_Channel);
    AttachFilterDSPs();
    ApplySettings();
    ApplyCacheToChannel(m_Channel);
    m_Pause = false;
    // The position stored by SetTime or SetTimeSamples is where the new voice starts.
    m_Channel->SetPositionPCM(m_PlayPosition);
    manager->ScheduleSource(this, time);
    InvokeOnAudioSourcePlay();
}

bool AudioSource::PlayFilterAsVoice(bool& invokeHook)
{
    std::vector<DSP*> dsps;
    // With create true, missing filter DSPs are built; when none is collected there is nothing to
    // play and invokeHook stays true.
    if (!CollectFilterDSPs(dsps, true))
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    AudioCustomFilter* first = FirstFilterOf(gameObject);
    if (first == nullptr)
    {
        WarningStringObject(FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
            gameObject != nullptr ? gameObject->GetName() : "").c_str(), GetInstanceID());
        return false;
    }
    // From here on a failure returns false without the caller firing the play hook.
    invokeHook = false;
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    DSP* dsp = first->GetDSP();
    if (system == nullptr || dsp == nullptr)
        return false;
    first->SetPlayingSource(this);
    m_PlayingDSP = dsp;
    // The filter DSP is detached from wherever it was connected before it is played as a voice;
    // AttachFilterDSPs skips it while it is m_PlayingDSP.
    CheckAudioKitResult(m_PlayingDSP->remove(), __FILE__, __LINE__, "m_PlayingDSP->remove()");
    Channel* voice = nullptr;
    const Result result = system->playDSP(kChannelFree, m_PlayingDSP, true, &voice);
    if (result != kResultOK || voice == nullptr)
    {
        if (result == kResultChannelAlloc)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        else
            ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", ResultString(result)).c_str(), GetInstanceID());
        // Back in the source's chain, as any other filter.
        first->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
        AttachFilterDSPs();
        return false;
    }
    // The voice runs in software 3D mode and loops.
    CheckAudioKitResult(voice->setMode(static_cast<Mode>(kModeSoftware | kMode3D | kModeLoopNormal)), __FILE__, __LINE__, "fmodChannel->setMode(mode)");
    int rate = 0;
    MIRUX_AUDIO_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The voice's frequency follows the mixer's software rate when that rate is known.
    if (rate > 0)
        MIRUX_AUDIO_CHECK(voice->setFrequency(static_cast<float>(rate)));
    // A handle with an empty sound wraps the kit voice, so the rest of the class treats it like a
    // clip voice.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(voice);
    return true;
}

void AudioSource::FreeOneShot(OneShot* oneShot)
{
    // Unlinks before releasing so no list walk reaches a freed record; the caller must not use
    // oneShot afterwards.
    oneShot->link.Unlink();
    oneShot->channel.Release();
    MIRUX_DELETE(oneShot, kMemAudio);
}

void AudioSource::Stop(bool stopOneShots)
{
    // Play-on-awake and both schedule flags are cleared, so UpdatePauseState no longer shifts any
    // delay for this source.
    m_PlayOnAwakePending = false;
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (m_Channel.IsValid())
        // Stop destroys the channel, so every handle to it reads empty at once.
        m_Channel->Stop();
    m_Channel.Release();
    // A filter played as the voice is detached and told it no longer plays for this source, so the
    // next AttachFilterDSPs puts it back into the wet group.
    if (m_PlayingDSP != nullptr)
    {
        CheckAudioKitResult(m_PlayingDSP->remove(), __FILE__, __LINE__, "m_PlayingDSP->remove()");
        void* filter = nullptr;
        CheckAudioKitResult(m_PlayingDSP->getUserData(&filter), __FILE__, __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
        if (filter != nullptr)
            static_cast<AudioCustomFilter*>(filter)->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
    }
    if (stopOneShots)
    {
        while (!m_OneShots.IsEmpty())
        {
            OneShot* oneShot = m_OneShots.First()->GetOwner();
            if (oneShot->channel.IsValid())
                oneShot->channel->Stop();
            FreeOneShot(oneShot);
        }
    }
    // May delist the source when neither a voice nor a video record is left.
    RemoveFromManagerIfIdle(false);
}

void AudioSource::Pause()
{
    m_Pause = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Pause = false;
    UpdatePauseState();
}

// Pushes the scheduled start and end later by the ticks spent paused, so both keep their distance
// from the resumed clock.
void AudioSource::ShiftScheduledDelays(uint64_t pausedTicks)
{
    if (!m_Channel.IsValid())
        return;
    const DelayType types[] = {kDelayDSPClockStart, kDelayDSPClockEnd};
    const bool flags[] = {m_HasScheduledStart, m_HasScheduledEnd};
    for (int i = 0; i < 2; ++i)
    {
        if (!flags[i])
            continue;
        unsigned int high = 0, low = 0;
        MIRUX_AUDIO_CHECK(m_Channel->getDelay(types[i], &high, &low));
        // Each delay is held as two 32-bit words; example: high 1, low 0 plus 10 ticks gives
        // 4294967306, written back as high 1, low 10.
        const uint64_t shifted = (static_cast<uint64_t>(high) << 32 | low) + pausedTicks;
        MIRUX_AUDIO_CHECK(m_Channel->setDelay(types[i], static_cast<unsigned int>(shifted >> 32), static_cast<unsigned int>(shifted)));
    }
    if (m_HasScheduledStart)
        m_ScheduledStartClock += pausedTicks;
}

template <typename Apply>
void AudioSource::ForEachChannel(const Apply& apply)
{
    // Visits the main voice and every one-shot with a valid handle; video voices are not visited.
    if (m_Channel.IsValid())
        apply(m_Channel);
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->Next())
        if (node->GetOwner()->channel.IsValid())
            apply(node->GetOwner()->channel);
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    // 0 in m_PauseDSPClock means no manager pause is tracked; the clock is recorded once on pause,
    // and on resume the span shifts any schedule. Example: paused at clock 1000 and resumed at
    // 1600 shifts delays by 600.
    const bool managerPaused = manager != nullptr && manager->IsPaused(false);
    if (manager != nullptr)
    {
        if (managerPaused && m_PauseDSPClock == 0)
            m_PauseDSPClock = manager->GetDSPClock();
        else if (!managerPaused && m_PauseDSPClock != 0)
        {
            if (m_HasScheduledStart || m_HasScheduledEnd)
                ShiftScheduledDelays(manager->GetDSPClock() - m_PauseDSPClock);
            m_PauseDSPClock = 0;
        }
    }
    // A voice is paused when either the manager or this source is paused.
    const bool paused = managerPaused || m_Pause;
    ForEachChannel([paused](SoundChannel& channel) {
        channel->m_Paused = paused;
        channel->UpdatePauseState();
    });
}

void AudioSource::SetScheduledStartClock(uint64_t dspClock)
{
    // The clock is kept even without a voice; a voice gets the 64-bit value split into high and
    // low words as its start delay.
    m_ScheduledStartClock = dspClock;
    m_HasScheduledStart = true;
    if (m_Channel.IsValid())
        MIRUX_AUDIO_CHECK(m_Channel->setDelay(kDelayDSPClockStart, static_cast<unsigned int>(dspClock >> 32), static_cast<unsigned int>(dspClock)));
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    // A null clip returns silently, while a disabled source warns.
    if (manager == nullptr || manager->IsAudioDisabled() || clip == nullptr)
        return;
    if (!IsEnabledAndActive())
    {
        WarningStringObject(kDisabledSourceMessage, GetInstanceID());
        return;
    }
    if (clip->m_Ambisonic && m_Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and SetSpatializerFloat script calls will not work as expected.", GetInstanceID());
    SetupGroups();
    if (clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadAudioData();
    // The record owns its voice and is freed at once if no voice could be made.
    OneShot* oneShot = MIRUX_NEW(OneShot, kMemAudio)(this);
    oneShot->channel = clip->CreateChannel(true, 0);
    if (!oneShot->channel.IsValid())
    {
        MIRUX_DELETE(oneShot, kMemAudio);
        return;
    }
    SoundChannelInstance& voice = *oneShot->channel.GetInstance();
    // The scale goes through the voice's own volume, and looping is forced off whatever m_Loop
    // says.
    voice.m_OneShotVolumeScale = volumeScale;
    voice.m_UseOneShotVolumeScale = true;
    voice.UpdateVolume();
    voice.SetLoop(false);
    if (clip->m_Ambisonic)
        SetupAmbisonicDecoder(oneShot->channel);
    AttachFilterDSPs();
    voice.setChannelGroup(m_DryGroup);
    // The one-shot starts at the source's current position with zero velocity; later updates give
    // it the cached values.
    const Vector position = ToKitVector(GetWorldPosition());
    const Vector still = {0.0f, 0.0f, 0.0f};
    voice.set3DAttributes(&position, &still);
    // Linked before ApplySettings so pitch and loop reach it through the one-shot list.
    m_OneShots.PushBack(oneShot->link);
    ApplySettings();
    ApplyCacheToChannel(oneShot->channel);
    manager->AddSource(this);
    // Clearing m_Pause here unpauses the main voice as well, since UpdatePauseState applies to
    // every voice.
    m_Pause = false;
    UpdatePauseState();
    InvokeOnAudioSourcePlay();
}

bool AudioSource::IsPlaying() const
{
    // A scheduled source or one with one-shots counts as playing unless this source is paused,
    // even before its voice has started.
    if (m_ScheduleLink.IsLinked() && !m_Pause)
        return true;
    if (!m_OneShots.IsEmpty() && !m_Pause)
        return true;
    SoundChannelInstance* voice = m_Channel.GetInstance();
    if (voice == nullptr || voice->m_Paused)
        return false;
    bool playing = false;
    if (voice->isPlaying(&playing) == kResultOK && playing)
        return true;
    // A voice that reports not playing still counts while it waits on its pending list.
    return voice->m_PendingLink.IsLinked();
}

// --- Position and setters ---------------------------------------------------

float AudioSource::GetTime() const
{
    const AudioClip* clip = m_AudioClip;
    // Gives 0 without a clip, a voice or a known frequency, and falls back to the stored position
    // when reading it fails. Example: sample 22050 at 44100 Hz gives 0.5 seconds.
    if (clip == nullptr || !m_Channel.IsValid())
        return 0.0f;
    const unsigned int frequency = clip->GetFrequency();
    if (frequency == 0)
        return 0.0f;
    unsigned int position = 0;
    if (m_Channel->GetPositionPCM(&position) != kResultOK)
        position = m_PlayPosition;
    return static_cast<float>(static_cast<double>(position) / frequency);
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_PlayPosition = 0;
        return;
    }
    // Example: 0.5 seconds at 48000 Hz gives 24000 samples; negative or NaN seconds give 0 through
    // ToSamples.
    const unsigned int samples = ToSamples(static_cast<double>(clip->GetFrequency()) * seconds);
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(samples);
    // Stored as well, so Play starts the next new voice from here.
    m_PlayPosition = samples;
}

unsigned int AudioSource::GetTimeSamples() const
{
    unsigned int position = m_PlayPosition;
    if (m_Channel.IsValid())
    {
        unsigned int current = 0;
        if (m_Channel->GetPositionPCM(&current) == kResultOK)
            position = current;
    }
    return position;
}

void AudioSource::SetTimeSamples(unsigned int samples)
{
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(samples);
    m_PlayPosition = samples;
}

void AudioSource::SetVolume(float volume)
{
    // Only stored; voices get it through m_Cache.volume on the next cache refresh and apply.
    m_Volume = ClampFloat(volume, 0.0f, 1.0f);
}

void AudioSource::SetPan(float pan)
{
    // Only stored; it reaches voices as the cached stereo pan.
    m_Pan2D = ClampFloat(pan, -1.0f, 1.0f);
}

void AudioSource::SetPitch(float pitch)
{
    const AudioClip* clip = m_AudioClip;
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    // A negative pitch is refused for compressed clips unless they are decompressed on load.
    if (clip != nullptr && clip->GetCompressionFormat() != 0 && clip->m_LoadType != SampleClip::kDecompressOnLoad && pitch < 0.0f)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are stored in an uncompressed format or will be decompressed at load time.", GetInstanceID());
        return;
    }
    // Clips with movie playback are limited to 0..3.
    if (clip != nullptr && clip->GetMoviePlayback() != nullptr)
        pitch = Clamp(pitch, 0.0f, 3.0f);
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannel& channel) {
        channel->m_Pitch = pitch;
        channel->UpdatePitch();
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
    // One-shots never loop, whatever m_Loop is.
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->Next())
        if (node->GetOwner()->channel.IsValid())
            node->GetOwner()->channel->SetLoop(false);
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Compares instance IDs, null counting as 0, so setting the same clip keeps playback; a
    // different clip stops every voice first.
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(true);
    m_AudioClip = clip;
}

void AudioSource::SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group)
{
    if (m_OutputAudioMixerGroup != group)
        m_OutputAudioMixerGroup = group;
    // Routing is rebuilt even when the group is unchanged.
    UpdateOutputRouting();
}

// --- Spatial cache ----------------------------------------------------------

float AudioSource::EvaluateByDistance(const AnimationCurve& curve) const
{
    // An empty curve gives 0 and a single key is a constant; otherwise the curve is sampled at the
    // cached distance over MaxDistance. Example: distance 100 with MaxDistance 500 samples time
    // 0.2.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(m_Cache.distance / m_MaxDistance);
    return curve.GetKey(0).value;
}

float AudioSource::CalculateRolloff(float distance) const
{
    float result = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            const AudioManager* manager = GetAudioManagerPtr();
            const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
            // The manager's rolloff scale stretches only the part beyond MinDistance. Example: min
            // 1, distance 11, scale 2 gives 21, so the gain is 1 / 21.
            if (scale != 1.0f && distance > m_MinDistance)
                distance = m_MinDistance + scale * (distance - m_MinDistance);
            // Inside MinDistance this ratio exceeds 1 and the final clamp makes it 1; the floor
            // keeps a zero distance from dividing by zero.
            result = m_MinDistance / std::max(distance, 0.000001f);
            break;
        }
        case kRolloffLinear:
        {
            const float range = m_MaxDistance - m_MinDistance;
            // Example: min 1, max 11, distance 6 gives 0.5; beyond MaxDistance the value goes
            // negative and clamps to 0.
            result = range > 0.0f ? (m_MaxDistance - distance) / range : 1.0f;
            break;
        }
        case kRolloffCustom:
            // Custom curves are sampled at normalized distance, matching the rescaling of old data
            // in Transfer.
            result = m_MaxDistance > 0.0f ? m_RolloffCustomCurve.Evaluate(distance / m_MaxDistance) : 1.0f;
            break;
        // An unknown mode keeps full gain.
        default:
            break;
    }
    return ClampFloat(result, 0.0f, 1.0f);
}

void AudioSource::UpdateParameterCache()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;

    // 1. Geometry.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    Vector3f velocity;
    const Type* rigidbodyType = TypeRegistry::Get().FindTypeByPersistentID(kSourceRigidbodyClassID);
    Mirux::Component* body = rigidbodyType != nullptr && gameObject != nullptr ? gameObject->QueryComponentByType(rigidbodyType) : nullptr;
    IPhysics* physics = GetIPhysics();
    // Velocity comes from the physics interface only when both the component and the interface
    // exist.
    if (body != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(*body);
    else
    {
        const TimeManager* time = GetTimeManager();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // Otherwise velocity is the position change since the last cache refresh over the frame
        // time; a delta at or below 0.00001 divides by 1, giving the raw change. Example: moving
        // 0.5 in 0.02 seconds gives 25 per second.
        velocity = (position - m_Cache.position) * (delta > 0.00001f ? 1.0f / delta : 1.0f);
    }
    const AudioListener* listener = manager != nullptr ? manager->GetActiveListener() : nullptr;
    if (listener != nullptr)
    {
        m_Cache.listenerToSource = position - listener->GetPosition();
        m_Cache.distance = Magnitude(m_Cache.listenerToSource);
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
    }
    else
    {
        // Without a listener the source sits one unit ahead at zero distance, so the distance
        // curves are sampled at time 0.
        m_Cache.listenerToSource = Vector3f(0.0f, 0.0f, 1.0f);
        m_Cache.distance = 0.0f;
        m_Cache.relativeVelocity = Vector3f::zero;
    }
    m_Cache.position = position;
    m_Cache.velocity = velocity;

    // 2. Curves by distance.
    m_Cache.spatialBlendLevel = ClampFloat(EvaluateByDistance(m_PanLevelCustomCurve), 0.0f, 1.0f);
    // Spread is a 0..1 curve value turned into degrees: 0.5 gives 180.
    m_Cache.spread = ClampFloat(EvaluateByDistance(m_SpreadCustomCurve), 0.0f, 1.0f) * 360.0f;
    m_Cache.stereoPan = ClampFloat(m_Pan2D, -1.0f, 1.0f);

    // 3.
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;

    // 4. Reverb zone mix and the send level in millibels.
    const float mix = m_BypassReverbZones ? 0.0f : ClampFloat(EvaluateByDistance(m_ReverbZoneMixCustomCurve), 0.0f, 1.1f);
    m_Cache.reverbZoneMix = mix;
    // Example: mix 1.0 gives 0, mix 0.1 gives -2000, mix 1.1 gives +1000, and 0 or a bypass gives
    // -10000.
    if (mix > 1.0f)
        m_Cache.reverbRoom = static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    else if (mix > 0.0f)
        m_Cache.reverbRoom = static_cast<int32_t>(2000.0f * std::log10(mix));
    else
        m_Cache.reverbRoom = -10000;

    // 5. Doppler, with the level of the previous update.
    if (m_DopplerLevel <= 0.0f || m_Cache.spatialBlendLevel <= 0.0f)
        m_Cache.dopplerPitch = 1.0f;
    else
    {
        const float factor = (manager != nullptr ? manager->GetDopplerFactor() : 1.0f) * m_Cache.dopplerLevel;
        const float length = Magnitude(m_Cache.listenerToSource);
        // speed is the relative velocity projected onto the listener-to-source direction, positive
        // when the source recedes; above 340 / factor the shift would be negative and is floored
        // at 0.000001.
        const float speed = length > 0.0f ? Dot(m_Cache.relativeVelocity, m_Cache.listenerToSource) / length : 0.0f;
        const float shift = std::max((kDopplerSpeedOfSound - factor * speed) / kDopplerSpeedOfSound, 0.000001f);
        // Blends between 1 and the shift by spatial blend. Example: blend 0.5 with shift 0.9 gives
        // 0.95.
        m_Cache.dopplerPitch = (1.0f - m_Cache.spatialBlendLevel) + m_Cache.spatialBlendLevel * shift;
    }
    m_Cache.dopplerLevel = m_DopplerLevel;

    // 6.
    if (transform != nullptr)
        m_Cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    else
        m_Cache.sourceMatrix.SetIdentity();
    // Without a listener the listener matrix copies the source matrix.
    m_Cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : m_Cache.sourceMatrix;

    // 7.
    m_Cache.outputChannelCount = manager != nullptr ? manager->GetSpeakerChannelCount() : 2;

    // 8. Distance attenuation, which a spatializer may answer itself.
    m_Cache.distanceAttenuation = CalculateRolloff(m_Cache.distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
        m_Cache.distanceAttenuation = PluginAttenuation(m_SpatializerDSP, *m_SpatializerData, m_Cache.distance, m_Cache.distanceAttenuation);

    // 9. Volume and audibility.
    m_Cache.volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The attenuation is weighted by the spatializer's spatial blend: blend 0.5 and
        // attenuation 0.2 give 0.6. Depending on the plug-in definition's flag and the effect
        // placement, this value scales the dry group's audibility, the source volume, or the
        // spatializer's input mix together with audibility.
        const float attenuated = (m_Cache.distanceAttenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        const AudioEffectState* state = EffectStateOf(m_SpatializerDSP);
        const uint64_t flags = state != nullptr && state->wrapper != nullptr ? state->wrapper->GetDefinition().flags : 0;
        float inputMix = 1.0f;
        if ((flags & 8) != 0)
            audibility = attenuated;
        else if (!m_SpatializePostEffects || m_BypassEffects)
            m_Cache.volume = m_Volume * attenuated;
        else
        {
            inputMix = attenuated;
            audibility = attenuated;
        }
        DSP* dsp = m_SpatializerDSP;
        DSPConnection* dspCon = nullptr;
        // The spatializer's first input connection takes the input mix, which stays 1 unless the
        // post-effects branch chose the attenuated value.
        if (MIRUX_AUDIO_CHECK(dsp->getInput(0, NULL, &dspCon)) == kResultOK && dspCon != nullptr)
        {
            const float gain = inputMix;
            MIRUX_AUDIO_CHECK(dspCon->setMix(gain));
        }
    }
    // The factor is only set on a change and remembered only after the call succeeds, so a failed
    // call is retried on the next refresh.
    if (m_DryGroup != nullptr && audibility != m_DryGroupAudibility)
    {
        const float audibilityFactor = audibility;
        if (MIRUX_AUDIO_CHECK(m_DryGroup->setAudibilityFactor(audibilityFactor)) == kResultOK)
            m_DryGroupAudibility = audibilityFactor;
    }

    // 10.
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
}

bool AudioSource::ApplyCacheToChannel(SoundChannel& handle)
{
    // Returns whether the voice is virtual; a missing voice or a failed query also counts as
    // virtual in UpdateSpatial's check.
    SoundChannelInstance* voice = handle.GetInstance();
    if (voice == nullptr)
        return true;
    const ParameterCache& cache = m_Cache;
    const bool spatializer = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool ambisonic = voice->m_AmbisonicDecoderDSP != nullptr && m_AmbisonicData != nullptr;

    // 1-2. The factor the kit's rolloff callback reads.
    voice->m_DistanceAttenuation = spatializer || ambisonic ? 1.0f : cache.distanceAttenuation;
    if (ambisonic)
    {
        const float x = PluginAttenuation(voice->m_AmbisonicDecoderDSP, m_AmbisonicData->spatial, cache.distance, cache.distanceAttenuation);
        // Example: x 0.4 with spatial blend 0.5 gives 0.7, later multiplied into the voice volume.
        voice->m_AmbisonicAttenuation = (x - 1.0f) * m_AmbisonicData->spatial.spatialBlend + 1.0f;
    }

    // 3.
    const Vector position = ToKitVector(cache.position), velocity = ToKitVector(cache.velocity);
    MIRUX_AUDIO_CHECK(voice->set3DAttributes(&position, &velocity));

    // 4. Panning, which plug-ins take over.
    SoundChannelInstance& channel = *voice;
    // Kit panning is turned off when a spatializer exists or the voice has a decoder; spread is
    // left as it is then.
    if (m_SpatializerDSP != nullptr || voice->m_AmbisonicDecoderDSP != nullptr)
    {
        MIRUX_AUDIO_CHECK(channel.set3DPanLevel(0.0f));
        MIRUX_AUDIO_CHECK(channel.setPan(0.0f));
    }
    else
    {
        MIRUX_AUDIO_CHECK(channel.set3DPanLevel(cache.spatialBlendLevel));
        MIRUX_AUDIO_CHECK(channel.set3DSpread(cache.spread));
        MIRUX_AUDIO_CHECK(channel.setPan(cache.stereoPan));
    }
    // The same blend, spread and pan values are copied into the plug-in records for the plug-ins
    // to read.
    AudioSpatializerData* records[] = {m_SpatializerData, m_AmbisonicData != nullptr ? &m_AmbisonicData->spatial : nullptr};
    for (AudioSpatializerData* record : records)
        if (record != nullptr)
        {
            record->spatialBlend = cache.spatialBlendLevel;
            record->spread = cache.spread;
            record->stereoPan = cache.stereoPan;
        }

    // 5.
    MIRUX_AUDIO_CHECK(channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance));

    // 6. Reverb send: plug-ins mix their own.
    ReverbChannelProperties props;
    std::memset(&props, 0, sizeof(props));
    // The current reverb properties are read first so only the room level changes.
    MIRUX_AUDIO_CHECK(channel.getReverbProperties(&props));
    for (AudioSpatializerData* record : records)
        if (record != nullptr)
            record->reverbZoneMix = cache.reverbZoneMix;
    // With a spatializer or ambisonic record present, the kit's reverb send is set to -10000 and
    // the mix is left to the records.
    props.room = m_SpatializerData != nullptr || m_AmbisonicData != nullptr ? -10000 : cache.reverbRoom;
    MIRUX_AUDIO_CHECK(channel.setReverbProperties(&props));

    // 7-8.
    voice->m_DopplerPitch = cache.dopplerPitch;
    voice->UpdatePitch();
    voice->RefreshConeOrientation(cache.spatialGeneration);

    // 9-10.
    voice->m_OwnerVolume = cache.volume * (ambisonic ? voice->m_AmbisonicAttenuation : 1.0f);
    voice->UpdateVolume();
    MIRUX_AUDIO_CHECK(channel.setMute(cache.mute));
    MIRUX_AUDIO_CHECK(channel.setPriority(cache.priority));

    // 11.
    bool isVirtual = true;
    // A failed query counts as virtual.
    if (MIRUX_AUDIO_CHECK(handle->isVirtual(&isVirtual)) != kResultOK)
        return true;
    return isVirtual;
}

// --- Groups, routing and effects --------------------------------------------

void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_DryGroup == nullptr)
    {
        // If creation fails the group stays null and a later call tries again.
        if (MIRUX_AUDIO_CHECK(system->createChannelGroup("ASrcDryGroup", &m_DryGroup)) != kResultOK)
            m_DryGroup = nullptr;
        // A new group starts at the kit's factor of 1.
        m_DryGroupAudibility = 1.0f;
    }
    if (m_WetGroup == nullptr && MIRUX_AUDIO_CHECK(system->createChannelGroup("ASrcWetGroup", &m_WetGroup)) != kResultOK)
        m_WetGroup = nullptr;
    // Turning spatialization off drops the record and releases the plug-in DSP.
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            MIRUX_AUDIO_CHECK(m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPluginName())
    {
        // A spatializer is only created when one is named in the settings and none exists yet; a
        // failed creation warns and leaves both pointers null, so the next call retries.
        AudioEffectDefinitionHolder* plugin = manager->GetSpatializerPlugin();
        if (plugin == nullptr)
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, but the associated plugin was not found or initialized properly. Please make sure that the selected spatializer is compatible with the target.", GetInstanceID());
        else
        {
            m_SpatializerDSP = plugin->CreateDSP(system, nullptr, nullptr, 0, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP == nullptr)
            {
                m_SpatializerData = nullptr;
                WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that the selected spatializer is compatible with the target.", GetInstanceID());
            }
            else
                AttachFilterDSPs();
        }
    }
    UpdateOutputRouting();
    // A suspended mixer (and every mixer after it) must run before the source plays into it.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeOutputChain();
}

void AudioSource::UpdateOutputRouting()
{
    // Both groups and a manager are required; the parent is the mixer group's channel group when
    // one is set, else one of the manager's two groups chosen by m_BypassListenerEffects.
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    ChannelGroup* newParentGroup = nullptr;
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->GetAudioMixer())
            newParentGroup = mixer->GetGroupChannelGroup(group->GetGroupID());
    if (newParentGroup == nullptr)
        newParentGroup = m_BypassListenerEffects ? manager->GetChannelGroup_NoFX_UseVolume() : manager->GetChannelGroup_FX_UseVolume();
    if (newParentGroup == nullptr)
        return;
    ChannelGroup* parentGroup = nullptr;
    MIRUX_AUDIO_CHECK(m_DryGroup->getParentGroup(&parentGroup));
    // With effects bypassed the dry group goes straight to the parent, skipping the wet group and
    // its filters; otherwise dry feeds wet. Groups are only moved when their parent differs.
    if (m_BypassEffects)
    {
        if (parentGroup != newParentGroup)
            MIRUX_AUDIO_CHECK(newParentGroup->addGroup(m_DryGroup));
    }
    else if (parentGroup != m_WetGroup)
        MIRUX_AUDIO_CHECK(m_WetGroup->addGroup(m_DryGroup));
    parentGroup = nullptr;
    MIRUX_AUDIO_CHECK(m_WetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        MIRUX_AUDIO_CHECK(newParentGroup->addGroup(m_WetGroup));
    // Reattached after every routing change so filters and the spatializer follow the current
    // bypass settings.
    AttachFilterDSPs();
}

bool AudioSource::CollectFilterDSPs(std::vector<DSP*>& dsps, bool create)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    // Returns true only when this call appended at least one DSP; entries already in dsps do not
    // count.
    const size_t before = dsps.size();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->Is<AudioFilter>())
        {
            if (DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
                dsps.push_back(dsp);
            continue;
        }
        if (!component->Is<MonoBehaviour>())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        // create chooses between building the script DSP and only reading an existing one.
        DSP* dsp = create ? behaviour->GetOrCreateAudioScriptFilter() : behaviour->GetAudioScriptFilterDSP();
        if (dsp == nullptr)
            continue;
        dsps.push_back(dsp);
        // The source's chain takes the effect over from the listener's.
        if (AudioCustomFilter* filter = behaviour->GetAudioCustomFilter())
        {
            filter->SetPlayingSource(this);
            filter->SetPlayingListener(nullptr);
        }
    }
    return dsps.size() != before;
}

void AudioSource::AttachFilterDSPs()
{
    if (m_WetGroup == nullptr)
        return;
    std::vector<DSP*> dsps;
    CollectFilterDSPs(dsps, true);
    // Each DSP is detached and re-added at index 0 of the wet group, in component order.
    for (DSP* dsp : dsps)
    {
        // The effect played as the voice is its source, not a link of its chain.
        if (dsp == m_PlayingDSP)
            continue;
        MIRUX_AUDIO_CHECK(dsp->remove());
        MIRUX_AUDIO_CHECK(m_WetGroup->addDSP(dsp, 0));
    }
    if (m_SpatializerDSP != nullptr)
    {
        MIRUX_AUDIO_CHECK(m_SpatializerDSP->remove());
        // Post-effects spatialization goes into the wet group; otherwise, or with effects
        // bypassed, into the dry group.
        if (m_SpatializePostEffects && !m_BypassEffects)
            MIRUX_AUDIO_CHECK(m_WetGroup->addDSP(m_SpatializerDSP, NULL));
        else if (m_DryGroup != nullptr)
            MIRUX_AUDIO_CHECK(m_DryGroup->addDSP(m_SpatializerDSP, NULL));
    }
    // Reapplies the active state to the freshly attached DSPs to match whether the voices are
    // virtualized.
    SetEffectsActive(!m_EffectsVirtualized);
}

void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        MIRUX_AUDIO_CHECK(m_SpatializerDSP->setActive(active));
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Script filters keep the state their behaviour gives them.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<AudioFilter>())
            continue;
        if (DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
            MIRUX_AUDIO_CHECK(dsp->setActive(active && !m_BypassEffects));
    }
}

void AudioSource::SetSpatialize(bool spatialize)
{
    // When the flag and the DSP disagree, SetupGroups creates or releases the plug-in and
    // spatialGeneration rises; this also happens on a retry where the flag is unchanged but the
    // DSP is missing.
    const bool changed = m_Spatialize != spatialize;
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroups();
        ++m_Cache.spatialGeneration;
    }
    else if (changed)
        ++m_Cache.spatialGeneration;
}

void AudioSource::SetupAmbisonicDecoder(SoundChannel& channel)
{
    // One ambisonic record serves every voice of this source and is created on first use.
    if (m_AmbisonicData == nullptr)
        m_AmbisonicData = MIRUX_NEW(AudioAmbisonicData, kMemAudio)();
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectDefinitionHolder* plugin = manager != nullptr ? manager->GetAmbisonicDecoderPlugin(4) : nullptr;
    if (plugin != nullptr && plugin->GetDefinition() != nullptr)
    {
        const size_t count = plugin->GetDefinition()->numParameters;
        // The parameter list is rebuilt to the plug-in's count when it differs, each entry
        // INFINITY to mark it as not yet known.
        if (m_AmbisonicData->parameters.size() != count)
        {
            m_AmbisonicData->parameters.clear();
            m_AmbisonicData->parameters.resize_initialized(count, INFINITY);
        }
    }
    SoundChannelInstance* voice = channel.GetInstance();
    // A voice that already has a decoder is left alone.
    if (voice == nullptr || voice->m_AmbisonicDecoderDSP != nullptr)
        return;
    voice->CreateAmbisonicDecoder(m_AmbisonicData);
    if (voice->m_AmbisonicDecoderDSP == nullptr)
    {
        WarningStringObject("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure an ambisonic decoder is selected in the audio settings.", GetInstanceID());
        return;
    }
    // Known values are pushed into the new decoder; unknown ones take the decoder's current
    // values, so later voices receive the same settings.
    for (size_t i = 0; i < m_AmbisonicData->parameters.size(); ++i)
    {
        float& value = m_AmbisonicData->parameters[i];
        if (std::isfinite(value))
            MIRUX_AUDIO_CHECK(voice->m_AmbisonicDecoderDSP->setParameter(static_cast<int>(i), value));
        else
        {
            float current = 0.0f;
            if (voice->m_AmbisonicDecoderDSP->getParameter(static_cast<int>(i), &current, nullptr, 0) == kResultOK)
                value = current;
        }
    }
}

void AudioSource::ReleaseGroupsAndEffects()
{
    // Voices stop first, then every filter DSP on the object, the spatializer, the ambisonic
    // record and both groups are released; pointers are nulled so SetupGroups can rebuild them.
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Mirux::Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr)
                continue;
            if (component->Is<AudioFilter>())
                static_cast<AudioFilter*>(component)->ReleaseDSP();
            else if (component->Is<MonoBehaviour>())
            {
                if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
                    filter->ReleaseDSP();
            }
        }
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        MIRUX_AUDIO_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    if (m_AmbisonicData != nullptr)
        MIRUX_DELETE(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
    if (m_DryGroup != nullptr)
        MIRUX_AUDIO_CHECK(m_DryGroup->release());
    if (m_WetGroup != nullptr)
        MIRUX_AUDIO_CHECK(m_WetGroup->release());
    m_DryGroup = m_WetGroup = nullptr;
    m_ChannelScratch.clear();
}

void AudioSource::AddChannelToUpdate(const SoundChannel& channel)
{
    // Invalid handles are not queued; queued ones get the cache on the next UpdateSpatial pass,
    // which empties the list.
    if (channel.IsValid())
        m_ChannelScratch.push_back(channel);
}

// --- Updates ----------------------------------------------------------------

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        // Cleared before Play so a failed play is not retried every frame; if nothing plays, the
        // source leaves the manager.
        m_PlayOnAwakePending = false;
        // The cache is refreshed first so the new voice starts with current position and listener
        // data.
        UpdateParameterCache();
        Play(0.0);
        if (!IsPlaying())
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->RemoveSource(this);
            return;
        }
    }
    // Mode 0 means not yet determined and is fetched once from the game object; mode 2 updates
    // here and mode 1 in FixedUpdate.
    if (m_VelocityUpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = ::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 2)
        UpdateSpatial();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = ::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 1)
        UpdateSpatial();
}

void AudioSource::UpdateSpatial()
{
    if (!IsEnabledAndActive())
        return;
    UpdateParameterCache();
    if (m_Channel.IsValid())
        m_ChannelScratch.push_back(m_Channel);
    else
    {
        // Without a main voice, any schedule is dropped and the source leaves the schedule list.
        m_HasScheduledStart = m_HasScheduledEnd = false;
        m_ScheduleLink.Unlink();
    }
    for (AudioListNode<OneShot>*node = m_OneShots.First(), *next; node != m_OneShots.End(); node = next)
    {
        // next is read before a dead one-shot is freed, since freeing unlinks the node.
        next = node->Next();
        OneShot* oneShot = node->GetOwner();
        if (oneShot->channel.IsValid())
            m_ChannelScratch.push_back(oneShot->channel);
        else
            FreeOneShot(oneShot);
    }
    for (AudioListNode<MovieAudioRecord>* node = m_MovieAudio.First(); node != m_MovieAudio.End(); node = node->Next())
        if (node->GetOwner()->channel.IsValid())
            m_ChannelScratch.push_back(node->GetOwner()->channel);
    bool allVirtual = true;
    for (SoundChannel& channel : m_ChannelScratch)
        allVirtual = ApplyCacheToChannel(channel) && allVirtual;
    m_ChannelScratch.clear();
    AudioManager* manager = GetAudioManagerPtr();
    // Effects are never virtualized without a manager that allows it.
    if (manager == nullptr || !manager->GetVirtualizeEffects())
        allVirtual = false;
    // Effects are toggled only when the state changes.
    if (allVirtual != m_EffectsVirtualized)
    {
        SetEffectsActive(!allVirtual);
        m_EffectsVirtualized = allVirtual;
    }
    if (m_SpatializerData != nullptr)
    {
        // The plug-in records get this update's matrices, and the decoder record also the speaker
        // channel count.
        CopyMatrix(m_SpatializerData->sourceMatrix, m_Cache.sourceMatrix);
        CopyMatrix(m_SpatializerData->listenerMatrix, m_Cache.listenerMatrix);
    }
    if (m_AmbisonicData != nullptr)
    {
        CopyMatrix(m_AmbisonicData->spatial.sourceMatrix, m_Cache.sourceMatrix);
        CopyMatrix(m_AmbisonicData->spatial.listenerMatrix, m_Cache.listenerMatrix);
        m_AmbisonicData->outputChannelCount = m_Cache.outputChannelCount;
    }
    AudioLowPassFilter* lowPass = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<AudioLowPassFilter>() : nullptr;
    if (lowPass != nullptr)
        lowPass->ApplyCutoff(LowPassCutoffFromLevel(EvaluateByDistance(lowPass->GetCurve())));
}
