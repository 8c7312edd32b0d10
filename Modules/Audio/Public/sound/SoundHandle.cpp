/*
 * Implements the handle side and the instance side of kit sounds. A handle holds a counted
 * reference to the instance's weak record; replacing or dropping it can dispose an instance that
 * only its own reference still counts once it is ready or failed. The instance polls the kit's
 * open state (container first, then a chosen sub-sound), keeps lists of playing and waiting
 * channels, and links stream instances of one resource in a sibling ring. CreateChannel either
 * starts a kit voice at once, parks the channel until the sound is ready or the kit stops
 * deferring, or opens another instance for a further voice on a stream. Every entry point checks
 * that it runs on the main thread.
 */
#include "Modules/Audio/Public/sound/SoundHandle.h"

#include <cstdlib>
#include <cstring>

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

using namespace SoundSystem;

namespace
{
// Hashed into the user-data tag and stored as the record's type text, so changing the text changes
// the tag.
const char kUserDataText[] = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

// Logs the calling signature and aborts the process off the main thread.
void AudioCheckMainThread(const char* signature)
{
    if (CurrentThread::IsMainThread())
        return;
    ErrorString(FormatString("Function %s may only be called from main thread!", signature).c_str());
    std::abort();
}

// An empty handle comes from a null instance; otherwise the handle takes one reference on the
// instance's record.
SoundHandle::SoundHandle(Instance* instance)
    : m_Record(instance != nullptr ? instance->m_WeakRecord : nullptr)
{
    if (m_Record != nullptr)
        m_Record->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other)
    : m_Record(other.m_Record)
{
    if (m_Record != nullptr)
        m_Record->AddRef();
}

SoundHandle::~SoundHandle()
{
    // Clips deleted on the batch-delete thread let their sounds go in their
    // main-thread clean-up; an empty handle touches nothing shared.
    if (m_Record == nullptr)
        return;
    AudioCheckMainThread("SoundHandle::~SoundHandle()");
    Assign(nullptr);
}

// Self-assignment reaches Assign's equality check and changes nothing.
SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    AudioCheckMainThread("void SoundHandle::operator=(const SoundHandle &)");
    Assign(other.m_Record);
    return *this;
}

// The new reference is taken before the old one goes, and the old target is read before Release so
// the record is not touched after this handle's reference is dropped. Example: the instance's own
// reference plus one handle make a count of 2; assigning the handle away leaves 1, and a ready or
// failed instance is then disposed.
void SoundHandle::Assign(Record* record)
{
    if (record == m_Record)
        return;
    Record* old = m_Record;
    Instance* oldTarget = old != nullptr ? old->GetTargetObject() : nullptr;
    m_Record = record;
    if (m_Record != nullptr)
        m_Record->AddRef();
    if (old != nullptr)
        old->Release();
    if (oldTarget != nullptr)
        oldTarget->ReleaseIfNotReferenced();
}

void SoundHandle::Release()
{
    AudioCheckMainThread("void SoundHandle::Release()");
    Assign(nullptr);
}

// Reads null once the record's target was cleared by Dispose or the destructor.
SoundHandle::Instance* SoundHandle::operator->() const
{
    AudioCheckMainThread("SoundHandleAPI *SoundHandle::operator->() const");
    return m_Record != nullptr ? m_Record->GetTargetObject() : nullptr;
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    AudioCheckMainThread("SoundHandle::LoadState SoundHandleAPI::GetLoadState() const");
    const Instance* instance = GetInstance();
    return instance != nullptr ? instance->m_LoadState : kLoadStateNone;
}

// Stays 0 until the sound is ready; a failed kit query is reported by the check macro.
unsigned int SoundHandle::GetLengthPCM() const
{
    AudioCheckMainThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    const Instance* instance = GetInstance();
    unsigned int length = 0;
    if (instance != nullptr && instance->m_LoadState == kLoadStateReady)
        MIRUX_AUDIO_CHECK(instance->m_Sound->getLength(&length, kTimeUnitPCM));
    return length;
}

// The kit gives whole milliseconds, returned as a float.
float SoundHandle::GetLengthMS() const
{
    AudioCheckMainThread("float SoundHandleAPI::GetLengthMS() const");
    const Instance* instance = GetInstance();
    unsigned int length = 0;
    if (instance != nullptr && instance->m_LoadState == kLoadStateReady)
        MIRUX_AUDIO_CHECK(instance->m_Sound->getLength(&length, kTimeUnitMS));
    return static_cast<float>(length);
}

// The range check comes before the cast because converting an out-of-range float to unsigned is
// undefined: 44100.0 gives 44100, while a negative or NaN value gives 0.
unsigned int SoundHandle::GetFrequency() const
{
    AudioCheckMainThread("unsigned int SoundHandleAPI::GetFrequency() const");
    const Instance* instance = GetInstance();
    float frequency = 0.0f;
    if (instance != nullptr && instance->m_LoadState == kLoadStateReady)
        MIRUX_AUDIO_CHECK(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL));
    return frequency > 0.0f && frequency < 4294967296.0f ? static_cast<unsigned int>(frequency) : 0u;
}

// Only a missing or failed instance gives an empty channel here; loading states go on to the
// instance.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AudioCheckMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// Computed once on the first call and reused for every instance.
uint32_t SoundHandle::Instance::GetUserDataTag()
{
    static const uint32_t s_Tag = CRC32End(CRC32Update(CRC32Begin(), kUserDataText, sizeof(kUserDataText) - 1));
    return s_Tag;
}

// The sibling pointers start at the instance itself, a ring of one, and the weak record starts as
// the instance's own reference, which Dispose or the destructor drops once.
SoundHandle::Instance::Instance(Mode mode, LoadState state, const WeakPtr<SampleClip>& clip)
    : m_ManagerLink(this)
    , m_UserData{GetUserDataTag(), this, kUserDataText}
    , m_SubSoundIndex(-1)
    , m_FSB(nullptr)
    , m_Sound(nullptr)
    , m_LoadState(state)
    , m_Mode(mode)
    , m_Clip(clip)
    , m_Flags(0)
    , m_NextSibling(this)
    , m_PrevSibling(this)
    , m_UpdateCount(0)
    , m_Disposed(false)
    , m_WeakRecord(MIRUX_NEW(Record, kMemAudio)(kMemAudio, this))
{
}

// The target is cleared before the reference is released, so handles still holding the record read
// empty instead of a freed instance. With a container kept, only the container is released;
// otherwise the plain sound is.
SoundHandle::Instance::~Instance()
{
    // An instance whose sound was never created (a failed open on the
    // loading thread) owns nothing the main thread guards.
    if (m_FSB != nullptr || m_Sound != nullptr || m_ManagerLink.IsLinked())
        AudioCheckMainThread("SoundHandle::Instance::~Instance()");
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    UnlinkSibling();
    if (m_FSB != nullptr)
        MIRUX_AUDIO_CHECK(m_FSB->release());
    else if (m_Sound != nullptr)
        MIRUX_AUDIO_CHECK(m_Sound->release());
    m_ManagerLink.Unlink();
}

// Example: a container with sub-sounds and a valid index makes that sub-sound the sound and keeps
// the container; with no sub-sounds or a failed lookup the container becomes the sound and m_FSB
// is cleared, so the destructor releases it through m_Sound.
bool SoundHandle::Instance::PickSubSound()
{
    int numSubSounds = 0;
    Sound* sound = m_FSB;
    if (MIRUX_AUDIO_CHECK(sound->getNumSubSounds(&numSubSounds)) == kResultOK && numSubSounds > 0)
    {
        Sound* subSound = nullptr;
        if (MIRUX_AUDIO_CHECK(sound->getSubSound(m_SubSoundIndex, &subSound)) == kResultOK && subSound != nullptr)
        {
            m_Sound = subSound;
            return true;
        }
    }
    m_Sound = m_FSB;
    m_FSB = nullptr;
    return false;
}

// Polls the container while it opens and the chosen sound afterwards; a failed query leaves the
// state unchanged for the next poll, and an open error makes the sound failed.
void SoundHandle::Instance::UpdateLoadState()
{
    AudioCheckMainThread("void SoundHandle::Instance::UpdateLoadState()");
    if (m_LoadState != kLoadStateLoadingContainer && m_LoadState != kLoadStateLoadingSound)
        return;
    Sound* polled = m_LoadState == kLoadStateLoadingSound ? m_Sound : m_FSB;
    if (polled == nullptr)
        return;
    OpenState open = kOpenStateLoading;
    if (polled->getOpenState(&open, nullptr, nullptr) != kResultOK)
        return;
    if (open == kOpenStateError)
    {
        m_LoadState = kLoadStateFailed;
        return;
    }
    if (open != kOpenStateReady)
        return;
    if (m_LoadState == kLoadStateLoadingSound)
    {
        MIRUX_AUDIO_CHECK(m_Sound->setUserData(&m_UserData));
        m_LoadState = kLoadStateReady;
        return;
    }
    // A sub-sound opens on its own; a plain sound is ready with the container.
    m_LoadState = PickSubSound() ? kLoadStateLoadingSound : kLoadStateReady;
}

// The local handle adds a reference so the record outlives the instance dropping its own below;
// channels stop first, while the handle still resolves. Because the target is cleared, the local
// handle's destructor finds no target and does not dispose again.
void SoundHandle::Instance::Dispose()
{
    AudioCheckMainThread("void SoundHandle::Instance::Dispose()");
    SoundHandle self(this);
    SoundChannelInstance::StopAll(m_Channels);
    // The instance's own reference goes once, here; the destructor sees a
    // null record and leaves it to the last handle.
    if (m_WeakRecord != nullptr)
    {
        Record* record = m_WeakRecord;
        m_WeakRecord = nullptr;
        record->ClearTarget();
        record->Release();
    }
    UnlinkSibling();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// A count of 1 means only the instance's own reference remains; loading instances are kept until
// they are ready or failed.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    AudioCheckMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    if (m_WeakRecord == nullptr || m_WeakRecord->GetRefCount() != 1)
        return;
    if (m_LoadState != kLoadStateReady && m_LoadState != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// `other` leaves any ring it was in first, then sits between this instance and its previous one.
void SoundHandle::Instance::LinkSibling(Instance* other)
{
    other->UnlinkSibling();
    other->m_NextSibling = this;
    other->m_PrevSibling = m_PrevSibling;
    m_PrevSibling->m_NextSibling = other;
    m_PrevSibling = other;
}

// Closes the gap and leaves this instance as a ring of one, so a second call is harmless.
void SoundHandle::Instance::UnlinkSibling()
{
    m_PrevSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PrevSibling = m_PrevSibling;
    m_NextSibling = m_PrevSibling = this;
}

namespace
{
// True when the kit gave a voice; logs the refusal otherwise. `deferred` is
// set when the kit asked to try again later.
bool StartVoice(SoundHandle::Instance* instance, Channel** voice, bool* deferred)
{
    *voice = nullptr;
    *deferred = false;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return false;
    // The voice starts paused so that buffered settings can be applied before it is heard.
    const Result result = manager->GetSystem()->playSound(kChannelFree, instance->m_Sound, true, voice);
    if (result == kResultOK && *voice != nullptr)
        return true;
    if (result == kResultChannelAlloc)
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", 0);
    else if (result == kResultNotReady)
    {
        // Only this result marks the start as deferred; the caller keeps the channel waiting
        // instead of dropping it.
        WarningStringObject(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", ResultString(result)).c_str(), 0);
        *deferred = true;
    }
    else
        ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", ResultString(result)).c_str(), 0);
    *voice = nullptr;
    return false;
}
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AudioCheckMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    // A stream with a channel already on it cannot take another voice, so the manager opens a new
    // instance of the same resource.
    if ((m_Flags & kFlagStream) != 0 && !m_Channels.IsEmpty())
    {
        SoundManager* manager = GetSoundManager();
        if (manager == nullptr)
            return SoundChannel();
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_Clip, true);
        Instance* other = fresh.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // The new instance joins the ring before its state is checked, so Dispose of a failed one
        // also unlinks it.
        LinkSibling(other);
        if (other->m_LoadState == kLoadStateFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // The caller's handle follows the new instance; a channel still waiting for it is queued
        // there, not here.
        handle = fresh;
        if (other->m_LoadState == kLoadStateReady)
            return other->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        other->m_PendingChannels.PushBack(channel.GetInstance()->m_PendingLink);
        other->m_Channels.PushBack(channel.GetInstance()->m_SoundLink);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    // Started voices join the playing list and attach at once; a refused start that was not
    // deferred is stopped, which destroys the voiceless channel at once.
    if (m_LoadState == kLoadStateReady)
    {
        Channel* voice = nullptr;
        bool deferred = false;
        if (StartVoice(this, &voice, &deferred))
        {
            m_Channels.PushBack(instance->m_SoundLink);
            instance->SetFMODChannel(voice);
            return channel;
        }
        if (!deferred)
        {
            // Nothing refers to it yet but the channel returned here.
            instance->Stop();
            return SoundChannel();
        }
    }
    // Reached while the sound loads or after a deferred start; StartPendingChannels later retries
    // the channel.
    m_PendingChannels.PushBack(instance->m_PendingLink);
    m_Channels.PushBack(instance->m_SoundLink);
    return channel;
}

// Runs only for a ready sound. The next node is saved first because Unlink removes the current
// node from the list.
void SoundHandle::Instance::StartPendingChannels()
{
    AudioCheckMainThread("void SoundHandle::Instance::StartPendingChannels()");
    if (m_LoadState != kLoadStateReady)
        return;
    for (AudioListNode<SoundChannelInstance>*node = m_PendingChannels.First(), *next; node != m_PendingChannels.End(); node = next)
    {
        next = node->Next();
        SoundChannelInstance* channel = node->GetOwner();
        Channel* voice = nullptr;
        bool deferred = false;
        // Any refusal, deferred or not, leaves the channel waiting for the next call.
        if (!StartVoice(this, &voice, &deferred))
            continue;
        // The order matters: attach the voice, push the buffered settings, then volume, and
        // unpause last so nothing is heard before it is configured.
        channel->SetFMODChannel(voice);
        channel->ApplyBufferedParameters();
        channel->UpdateVolume();
        channel->UpdatePauseState();
        node->Unlink();
    }
}
