/*
 * Plays one sound on a kit voice behind a counted handle: SoundChannel holds a reference on a
 * Record that points at a SoundChannelInstance, and Create places that instance in audio memory.
 * While no voice is attached, each setter stores its value in m_Buffer and marks it pending.
 * SetFMODChannel then replays the pending values, along with the derived volume, pitch and pause
 * state. m_KnownToKit holds one bit for each setting that the current voice is known to hold, so
 * repeated identical values are not sent again. The kit's end callback finds the instance through
 * user data tagged with a CRC and destroys it. Every call is checked to be on the main thread.
 */
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/CRC32.h"

using namespace SoundSystem;

namespace
{
// GetUserDataTag hashes this text, and m_UserData stores it beside the tag, so changing the text
// changes the tag that FromVoice and the end callback accept.
const char kChannelUserDataText[] = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

// Takes a reference on a non-null record; Release drops it again.
SoundChannel::SoundChannel(Record* record)
    : m_Record(record)
{
    if (m_Record != nullptr)
        m_Record->AddRef();
}

// The incoming record gains its reference before the held one is released, so assigning a handle
// to itself never drops the count to zero in between.
SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (other.m_Record != nullptr)
        other.m_Record->AddRef();
    Release();
    m_Record = other.m_Record;
    return *this;
}

// Leaves the handle empty, so a second call does nothing.
void SoundChannel::Release()
{
    if (m_Record != nullptr)
        m_Record->Release();
    m_Record = nullptr;
}

// The instance is built with placement new in 16-aligned audio memory, which is why Destroy runs
// the destructor and FreeWithLabel by hand; the handle returned refers to the weak record, and
// Destroy is reached from Stop and the end callback, not from this handle.
SoundChannel SoundChannel::Create(SoundHandle sound, bool paused)
{
    AudioCheckMainThread("static SoundChannel SoundChannel::Create(SoundHandle, bool)");
    void* memory = MallocWithLabel(sizeof(SoundChannelInstance), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    SoundChannelInstance* instance = new (memory) SoundChannelInstance(sound, paused);
    return SoundChannel(instance->GetWeakRecord());
}

SoundChannelInstance* SoundChannel::operator->() const
{
    AudioCheckMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return GetInstance();
}

// Computed once as a function-local static: the CRC32 of the text without its terminating NUL
// (sizeof minus one).
uint32_t SoundChannelInstance::GetUserDataTag()
{
    static const uint32_t s_Tag = CRC32End(CRC32Update(CRC32Begin(), kChannelUserDataText, sizeof(kChannelUserDataText) - 1));
    return s_Tag;
}

// Volume and pitch factors start at 1 so they leave the product unchanged, and m_KnownToKit starts
// at 0, so the first value of each setting always reaches a voice.
SoundChannelInstance::SoundChannelInstance(SoundHandle sound, bool paused)
    : m_UserData{GetUserDataTag(), this, kChannelUserDataText}
    , m_FMODChannel(nullptr)
    , m_SoundHandle(sound)
    , m_SoundLink(this)
    , m_PendingLink(this)
    , m_ManagerLink(this)
    , m_OwnerVolume(1.0f)
    , m_OneShotVolumeScale(1.0f)
    , m_UseOneShotVolumeScale(false)
    , m_Pitch(1.0f)
    , m_DopplerPitch(1.0f)
    , m_BaseFrequency(1.0f)
    , m_DistanceAttenuation(1.0f)
    , m_SpatialGeneration(0)
    , m_Paused(paused)
    , m_AmbisonicDecoderDSP(nullptr)
    , m_AmbisonicAttenuation(1.0f)
    , m_WeakData(MIRUX_NEW(SoundChannel::Record, kMemAudio)(kMemAudio, this))
    , m_KnownToKit(0)
    , m_KitVolume(0.0f)
    , m_KitFrequency(0.0f)
{
    AudioCheckMainThread("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)");
    // Zeroing the buffer makes every pending flag, including anyPending, start false.
    std::memset(&m_Buffer, 0, sizeof(m_Buffer));
    AudioCheckMainThread("SoundManager *GetSoundManager()");
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.PushBack(m_ManagerLink);
}

// Order matters: the sound handle is read by the stream check below before it is released last,
// and the record's target is cleared before the instance's own reference on it is released.
SoundChannelInstance::~SoundChannelInstance()
{
    AudioCheckMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    ReleaseAmbisonicDecoder();
    m_SoundLink.Unlink();
    m_PendingLink.Unlink();
    m_ManagerLink.Unlink();
    // A stream read from a resource is never shared: once its voice ends, the
    // clip that holds it lets it go, and the next voice opens it afresh.
    if (SoundHandle::Instance* sound = m_SoundHandle.GetInstance())
    {
        SampleClip* owner = sound->m_Clip.Get();
        // Applies only to a stream created from a resource of nonzero size whose clip still exists
        // and is an AudioClip.
        if ((sound->m_Mode & kModeCreateStream) != 0 && sound->m_Resource.m_Size != 0 && owner != nullptr && owner->Is<AudioClip>())
            static_cast<AudioClip*>(owner)->ReleaseSoundIfMatches(m_SoundHandle);
    }
    m_WeakData->ClearTarget();
    m_WeakData->Release();
    m_WeakData = nullptr;
    m_SoundHandle.Release();
}

// Counterpart of Create: explicit destructor call, then free from the same label; the pointer is
// invalid afterwards.
void SoundChannelInstance::Destroy(SoundChannelInstance* instance)
{
    instance->~SoundChannelInstance();
    FreeWithLabel(instance, kMemAudio);
}

// Safe to call repeatedly; the pointer is nulled after release.
void SoundChannelInstance::ReleaseAmbisonicDecoder()
{
    if (m_AmbisonicDecoderDSP == nullptr)
        return;
    MIRUX_AUDIO_CHECK(m_AmbisonicDecoderDSP->release());
    m_AmbisonicDecoderDSP = nullptr;
}

// A new voice holds none of the cached values, so all known bits are cleared. The base frequency
// is read before ApplyBufferedParameters because UpdatePitch multiplies by it. Passing null
// detaches the voice without calling into the old one.
void SoundChannelInstance::SetFMODChannel(Channel* fmodchannel)
{
    AudioCheckMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = fmodchannel;
    m_KnownToKit = 0;
    if (fmodchannel == nullptr)
        return;
    if (m_AmbisonicDecoderDSP != nullptr)
        MIRUX_AUDIO_CHECK(fmodchannel->addDSP(m_AmbisonicDecoderDSP, nullptr));
    MIRUX_AUDIO_CHECK(fmodchannel->setUserData(&m_UserData));
    MIRUX_AUDIO_CHECK(fmodchannel->setCallback(FMODChannelCallback));
    MIRUX_AUDIO_CHECK(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Buffered settings are replayed first; volume, pitch and pause come from their own fields, and
// each is pushed after that.
void SoundChannelInstance::ApplyBufferedParameters()
{
    AudioCheckMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

// anyPending gives a quick exit when nothing is waiting, and every pending flag is cleared once
// its value is sent. Paired values (the delay high and low parts, position and velocity, min and
// max distance) go out together when either half is pending.
void SoundChannelInstance::ParameterBuffer::Apply(Channel* channel)
{
    if (!anyPending)
        return;
    anyPending = false;
    if (mutePending)
    {
        MIRUX_AUDIO_CHECK(channel->setMute(mute));
        mutePending = false;
    }
    if (loopPending)
    {
        channel->setMode(loop ? kModeLoopNormal : kModeLoopOff);
        loopPending = false;
    }
    if (positionPending)
    {
        MIRUX_AUDIO_CHECK(channel->setPosition(position_pcm, kTimeUnitPCM));
        positionPending = false;
    }
    if (groupPending)
    {
        MIRUX_AUDIO_CHECK(channel->setChannelGroup(group));
        groupPending = false;
    }
    if (priorityPending)
    {
        MIRUX_AUDIO_CHECK(channel->setPriority(priority));
        priorityPending = false;
    }
    if (reverbPending)
    {
        MIRUX_AUDIO_CHECK(channel->setReverbProperties(&reverbproperties));
        reverbPending = false;
    }
    if (delayhiPending[kDelayDSPClockStart] || delayloPending[kDelayDSPClockStart])
    {
        MIRUX_AUDIO_CHECK(channel->setDelay(kDelayDSPClockStart, delayhi[kDelayDSPClockStart], delaylo[kDelayDSPClockStart]));
        delayhiPending[kDelayDSPClockStart] = delayloPending[kDelayDSPClockStart] = false;
    }
    if (delayhiPending[kDelayDSPClockEnd] || delayloPending[kDelayDSPClockEnd])
    {
        MIRUX_AUDIO_CHECK(channel->setDelay(kDelayDSPClockEnd, delayhi[kDelayDSPClockEnd], delaylo[kDelayDSPClockEnd]));
        delayhiPending[kDelayDSPClockEnd] = delayloPending[kDelayDSPClockEnd] = false;
    }
    if (delayhiPending[kDelayDSPClockPause] || delayloPending[kDelayDSPClockPause])
    {
        MIRUX_AUDIO_CHECK(channel->setDelay(kDelayDSPClockPause, delayhi[kDelayDSPClockPause], delaylo[kDelayDSPClockPause]));
        delayhiPending[kDelayDSPClockPause] = delayloPending[kDelayDSPClockPause] = false;
    }
    if (panPending)
    {
        MIRUX_AUDIO_CHECK(channel->setPan(pan));
        panPending = false;
    }
    if (posPending || velPending)
    {
        MIRUX_AUDIO_CHECK(channel->set3DAttributes(&pos, &vel));
        posPending = velPending = false;
    }
    if (minDistPending || maxDistPending)
    {
        MIRUX_AUDIO_CHECK(channel->set3DMinMaxDistance(minDist, maxDist));
        minDistPending = maxDistPending = false;
    }
    if (panlevelPending)
    {
        MIRUX_AUDIO_CHECK(channel->set3DPanLevel(panlevel));
        panlevelPending = false;
    }
    if (spreadPending)
    {
        MIRUX_AUDIO_CHECK(channel->set3DSpread(spread));
        spreadPending = false;
    }
}

// Every setter keeps its value; without a voice it stays pending, with one
// the kit gets it at once.
// The same for settings the kit keeps as given: a value the voice already
// holds is not sent again (sources push every setting every update).
#define MIRUX_CHANNEL_KNOWN(bit, same, assign, flag, call) \
    do                                                     \
    {                                                      \
        if (m_FMODChannel != nullptr && (m_KnownToKit & (bit)) != 0 && (same)) \
            return kResultOK;                              \
        assign;                                            \
        if (m_FMODChannel == nullptr)                      \
        {                                                  \
            m_Buffer.flag = true;                          \
            m_Buffer.anyPending = true;                    \
            m_KnownToKit &= ~(bit);                        \
            return kResultOK;                              \
        }                                                  \
        m_Buffer.flag = false;                             \
        const Result known = MIRUX_AUDIO_CHECK(call);      \
        m_KnownToKit = known == kResultOK ? (m_KnownToKit | (bit)) : (m_KnownToKit & ~(bit)); \
        return known;                                      \
    } while (false)

// Has no known-bit check, so every call with a voice reaches the kit; the caller stores the value
// before using it.
#define MIRUX_CHANNEL_BUFFERED(flag, call)      \
    do                                          \
    {                                           \
        if (m_FMODChannel == nullptr)           \
        {                                       \
            m_Buffer.flag = true;               \
            m_Buffer.anyPending = true;         \
            return kResultOK;                   \
        }                                       \
        m_Buffer.flag = false;                  \
        return MIRUX_AUDIO_CHECK(call);         \
    } while (false)

// A null pointer leaves that vector's stored value and pending flag untouched; with a voice both
// pointers pass through unchanged, and both pending flags are cleared.
Result SoundChannelInstance::set3DAttributes(const Vector* position, const Vector* velocity)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, const FMOD_VECTOR *)");
    if (position != nullptr)
        m_Buffer.pos = *position;
    if (velocity != nullptr)
        m_Buffer.vel = *velocity;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.posPending |= position != nullptr;
        m_Buffer.velPending |= velocity != nullptr;
        m_Buffer.anyPending = true;
        return kResultOK;
    }
    m_Buffer.posPending = m_Buffer.velPending = false;
    return MIRUX_AUDIO_CHECK(m_FMODChannel->set3DAttributes(position, velocity));
}

// The comparison and the buffer use the raw values, while the kit gets clamped ones: low =
// max(min, 0) and high = max(max, low), so (-2, -5) sends (0, 0) and (3, 1) sends (3, 3).
Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    if (m_FMODChannel != nullptr && (m_KnownToKit & kKnownMinMax) != 0 && m_Buffer.minDist == minDistance && m_Buffer.maxDist == maxDistance)
        return kResultOK;
    m_Buffer.minDist = minDistance;
    m_Buffer.maxDist = maxDistance;
    const float low = std::max(minDistance, 0.0f);
    const float high = std::max(maxDistance, low);
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.minDistPending = m_Buffer.maxDistPending = true;
        m_Buffer.anyPending = true;
        m_KnownToKit &= ~kKnownMinMax;
        return kResultOK;
    }
    m_Buffer.minDistPending = m_Buffer.maxDistPending = false;
    const Result result = MIRUX_AUDIO_CHECK(m_FMODChannel->set3DMinMaxDistance(low, high));
    m_KnownToKit = result == kResultOK ? (m_KnownToKit | kKnownMinMax) : (m_KnownToKit & ~kKnownMinMax);
    return result;
}

Result SoundChannelInstance::set3DPanLevel(float level)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    // The raw level is stored and compared, and the value sent is clamped to 0 through 1, so 1.5
    // is sent as 1.
    MIRUX_CHANNEL_KNOWN(kKnownPanLevel, m_Buffer.panlevel == level, m_Buffer.panlevel = level, panlevelPending, m_FMODChannel->set3DPanLevel(std::min(std::max(level, 0.0f), 1.0f)));
}

Result SoundChannelInstance::set3DSpread(float angle)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    // The raw angle is stored and compared, and the value sent is clamped to 0 through 360
    // degrees.
    MIRUX_CHANNEL_KNOWN(kKnownSpread, m_Buffer.spread == angle, m_Buffer.spread = angle, spreadPending, m_FMODChannel->set3DSpread(std::min(std::max(angle, 0.0f), 360.0f)));
}

// The group is stored before the macro so that it is replayed if no voice exists yet.
Result SoundChannelInstance::setChannelGroup(ChannelGroup* group)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)");
    m_Buffer.group = group;
    MIRUX_CHANNEL_BUFFERED(groupPending, m_FMODChannel->setChannelGroup(group));
}

// Out-of-range types bypass the buffer: they are forwarded to a voice, or rejected with
// kResultInvalidParam when there is none. The high and low pending flags are always set together.
Result SoundChannelInstance::setDelay(DelayType type, unsigned int high, unsigned int low)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    if (type < 0 || type >= kDelayTypeCount)
        return m_FMODChannel != nullptr ? MIRUX_AUDIO_CHECK(m_FMODChannel->setDelay(type, high, low)) : kResultInvalidParam;
    m_Buffer.delayhi[type] = high;
    m_Buffer.delaylo[type] = low;
    const bool pending = m_FMODChannel == nullptr;
    m_Buffer.delayhiPending[type] = m_Buffer.delayloPending[type] = pending;
    if (pending)
    {
        m_Buffer.anyPending = true;
        return kResultOK;
    }
    return MIRUX_AUDIO_CHECK(m_FMODChannel->setDelay(type, high, low));
}

// Reads only the buffer, never the voice; an unknown type yields 0 for both parts, and the result
// is always OK.
Result SoundChannelInstance::getDelay(DelayType type, unsigned int* high, unsigned int* low)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, unsigned int *)");
    const bool known = type >= 0 && type < kDelayTypeCount;
    if (high != nullptr)
        *high = known ? m_Buffer.delayhi[type] : 0;
    if (low != nullptr)
        *low = known ? m_Buffer.delaylo[type] : 0;
    return kResultOK;
}

Result SoundChannelInstance::setMute(bool mute)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    MIRUX_CHANNEL_KNOWN(kKnownMute, m_Buffer.mute == mute, m_Buffer.mute = mute, mutePending, m_FMODChannel->setMute(mute));
}

Result SoundChannelInstance::setPan(float pan)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    MIRUX_CHANNEL_KNOWN(kKnownPan, m_Buffer.pan == pan, m_Buffer.pan = pan, panPending, m_FMODChannel->setPan(pan));
}

Result SoundChannelInstance::setPriority(int priority)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    MIRUX_CHANNEL_KNOWN(kKnownPriority, m_Buffer.priority == priority, m_Buffer.priority = priority, priorityPending, m_FMODChannel->setPriority(priority));
}

// A null pointer is never buffered; it reaches a voice if one exists, and otherwise it succeeds
// doing nothing. Only direct, room, flags and connectionPoint decide whether a value counts as the
// same.
Result SoundChannelInstance::setReverbProperties(ReverbChannelProperties* properties)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
    if (properties == nullptr)
        return m_FMODChannel != nullptr ? MIRUX_AUDIO_CHECK(m_FMODChannel->setReverbProperties(nullptr)) : kResultOK;
    const ReverbChannelProperties& held = m_Buffer.reverbproperties;
    MIRUX_CHANNEL_KNOWN(kKnownReverb, held.direct == properties->direct && held.room == properties->room && held.flags == properties->flags && held.connectionPoint == properties->connectionPoint,
        m_Buffer.reverbproperties = *properties, reverbPending, m_FMODChannel->setReverbProperties(properties));
}

// Answers from the buffer, and asks the voice, overwriting the copy, only when a voice exists and
// the reverb bit is not known.
Result SoundChannelInstance::getReverbProperties(ReverbChannelProperties* properties)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
    if (properties != nullptr)
        *properties = m_Buffer.reverbproperties;
    if (m_FMODChannel == nullptr || (m_KnownToKit & kKnownReverb) != 0)
        return kResultOK;
    return MIRUX_AUDIO_CHECK(m_FMODChannel->getReverbProperties(properties));
}

// Without a voice the channel reports that it is not playing; playing must be non-null.
Result SoundChannelInstance::isPlaying(bool* playing)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool *)");
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return kResultOK;
    }
    return MIRUX_AUDIO_CHECK(m_FMODChannel->isPlaying(playing));
}

// Without a voice the channel reports itself as virtual.
Result SoundChannelInstance::isVirtual(bool* isVirtual)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool *)");
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return kResultOK;
    }
    return MIRUX_AUDIO_CHECK(m_FMODChannel->isVirtual(isVirtual));
}

// Without a voice the buffered position is returned, so a position that is set and then read
// matches before a voice is attached.
Result SoundChannelInstance::GetPositionPCM(unsigned int* position)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int *)");
    if (m_FMODChannel == nullptr)
    {
        *position = m_Buffer.position_pcm;
        return kResultOK;
    }
    return MIRUX_AUDIO_CHECK(m_FMODChannel->getPosition(position, kTimeUnitPCM));
}

// kResultNotReady keeps the position pending so that Update retries it; other results go through
// the check, and the call still returns OK.
Result SoundChannelInstance::SetPositionPCM(unsigned int position)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.position_pcm = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.positionPending = true;
        m_Buffer.anyPending = true;
        return kResultOK;
    }
    m_Buffer.positionPending = false;
    const Result result = m_FMODChannel->setPosition(position, kTimeUnitPCM);
    if (result == kResultNotReady)
    {
        m_Buffer.positionPending = true;
        m_Buffer.anyPending = true;
    }
    else
        MIRUX_AUDIO_CHECK(result);
    return kResultOK;
}

Result SoundChannelInstance::SetLoop(bool loop)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    MIRUX_CHANNEL_BUFFERED(loopPending, m_FMODChannel->setMode(loop ? kModeLoopNormal : kModeLoopOff));
}

#undef MIRUX_CHANNEL_BUFFERED
#undef MIRUX_CHANNEL_KNOWN

void SoundChannelInstance::UpdateVolume()
{
    AudioCheckMainThread("void SoundChannelInstance::UpdateVolume()");
    if (m_FMODChannel == nullptr)
        return;
    const float mixVolume = m_UseOneShotVolumeScale ? m_OwnerVolume * m_OneShotVolumeScale : m_OwnerVolume;
    if ((m_KnownToKit & kKnownVolume) != 0 && m_KitVolume == mixVolume)
        return;
    m_KitVolume = mixVolume;
    if (MIRUX_AUDIO_CHECK(m_FMODChannel->setVolume(mixVolume)) == kResultOK)
        m_KnownToKit |= kKnownVolume;
    else
        m_KnownToKit &= ~kKnownVolume;
}

// Frequency is pitch times Doppler pitch times the voice's base frequency: 1.5 × 1.0 × 44100 gives
// 66150.
void SoundChannelInstance::UpdatePitch()
{
    AudioCheckMainThread("void SoundChannelInstance::UpdatePitch()");
    if (m_FMODChannel == nullptr)
        return;
    const float frequency = m_Pitch * m_DopplerPitch * m_BaseFrequency;
    if ((m_KnownToKit & kKnownFrequency) != 0 && m_KitFrequency == frequency)
        return;
    m_KitFrequency = frequency;
    if (MIRUX_AUDIO_CHECK(m_FMODChannel->setFrequency(frequency)) == kResultOK)
        m_KnownToKit |= kKnownFrequency;
    else
        m_KnownToKit &= ~kKnownFrequency;
}

// Sent on every call with no cache check.
void SoundChannelInstance::UpdatePauseState()
{
    AudioCheckMainThread("void SoundChannelInstance::UpdatePauseState()");
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    MIRUX_AUDIO_CHECK(m_FMODChannel->setPaused(paused));
}

// With a voice, destruction comes from the end callback that stop triggers; without one, the
// instance destroys itself at once, and this pointer must not be used afterwards.
void SoundChannelInstance::Stop()
{
    AudioCheckMainThread("void SoundChannelInstance::Stop()");
    ReleaseAmbisonicDecoder();
    if (m_FMODChannel != nullptr)
        MIRUX_AUDIO_CHECK(m_FMODChannel->stop());
    else
        Destroy(this);
}

// The loop ends only because each pass removes the first node, either through the callback or
// through the forced second Stop.
void SoundChannelInstance::StopAll(AudioList<SoundChannelInstance>& channels)
{
    // Stop destroys the entry (the kit's end callback comes inside stop), so
    // always take the first one.
    while (!channels.IsEmpty())
    {
        AudioListNode<SoundChannelInstance>* node = channels.First();
        SoundChannelInstance* channel = node->GetOwner();
        channel->Stop();
        if (channels.First() == node)
        {
            // The kit no longer knew the voice, so no end callback came.
            channel->m_FMODChannel = nullptr;
            channel->Stop();
        }
    }
}

// Retries a position that was left pending by kResultNotReady on every update until the voice
// accepts it.
void SoundChannelInstance::Update()
{
    AudioCheckMainThread("void SoundChannelInstance::Update()");
    if (m_FMODChannel == nullptr || !m_Buffer.positionPending)
        return;
    const Result result = m_FMODChannel->setPosition(m_Buffer.position_pcm, kTimeUnitPCM);
    if (result == kResultNotReady)
        return;
    m_Buffer.positionPending = false;
    MIRUX_AUDIO_CHECK(result);
}

// When the generation changes, the voice's cone orientation is read and written back unchanged;
// the generation is stored either way, so calls with the same generation do nothing.
void SoundChannelInstance::RefreshConeOrientation(int generation)
{
    if (generation != m_SpatialGeneration && m_FMODChannel != nullptr)
    {
        Vector vec;
        if (MIRUX_AUDIO_CHECK(m_FMODChannel->get3DConeOrientation(&vec)) == kResultOK)
            MIRUX_AUDIO_CHECK(m_FMODChannel->set3DConeOrientation(&vec));
    }
    m_SpatialGeneration = generation;
}

// The decoder is created at most once and attached to the current voice, if any; SetFMODChannel
// attaches it to voices set later.
DSP* SoundChannelInstance::CreateAmbisonicDecoder(void* spatialData)
{
    // The plug-in kind that marks ambisonic decoders.
    const uint64_t kAmbisonicDecoderKind = 4;
    AudioManager* audio = GetAudioManagerPtr();
    AudioEffectDefinitionHolder* plugin = audio != nullptr ? audio->GetAmbisonicDecoderPlugin(kAmbisonicDecoderKind) : nullptr;
    if (plugin != nullptr && m_AmbisonicDecoderDSP == nullptr)
        m_AmbisonicDecoderDSP = plugin->CreateDSP(audio->GetFMODSystem(), nullptr, nullptr, 0, spatialData, nullptr);
    if (m_AmbisonicDecoderDSP != nullptr && m_FMODChannel != nullptr)
        MIRUX_AUDIO_CHECK(m_FMODChannel->addDSP(m_AmbisonicDecoderDSP, nullptr));
    return m_AmbisonicDecoderDSP;
}

// Returns null for a null voice, a failed lookup, missing user data or a tag that does not match,
// so user data set by other code is never cast to an owner.
SoundChannelInstance* SoundChannelInstance::FromVoice(Channel* channel)
{
    void* data = nullptr;
    if (channel == nullptr || channel->getUserData(&data) != kResultOK || data == nullptr)
        return nullptr;
    const UserData* userData = static_cast<const UserData*>(data);
    return userData->tag == GetUserDataTag() ? userData->owner : nullptr;
}

// Acts only on end callbacks whose user data carries this class's tag; clearing the user data
// first means a later callback on this voice finds none.
Result SoundChannelInstance::FMODChannelCallback(Channel* fmodchannel, ChannelCallbackType type, void*, void*)
{
    AudioCheckMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
    void* data = nullptr;
    MIRUX_AUDIO_CHECK(fmodchannel->getUserData(&data));
    const UserData* userData = static_cast<const UserData*>(data);
    if (userData == nullptr || userData->tag != GetUserDataTag() || type != kChannelCallbackEnd || userData->owner == nullptr)
        return kResultOK;
    SoundChannelInstance* owner = userData->owner;
    MIRUX_AUDIO_CHECK(fmodchannel->setUserData(nullptr));
    // The voice is gone; the destructor must not touch it.
    owner->m_FMODChannel = nullptr;
    Destroy(owner);
    return kResultOK;
}

// A voice with no tagged owner gets 1, leaving its level unchanged.
float SoundChannelInstance::GetDistanceAttenuationForVoice(Channel* channel)
{
    const SoundChannelInstance* owner = FromVoice(channel);
    return owner != nullptr ? owner->m_DistanceAttenuation : 1.0f;
}
