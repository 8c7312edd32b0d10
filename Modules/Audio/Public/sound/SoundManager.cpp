/*
 * Owns every sound instance opened through the kit system and moves each one through three lists:
 * m_Loading while a non-blocking open is polled, m_Loaded once ready, and m_Disposed until the kit
 * has stopped loading it and the memory can be freed. CreateFMODSoundInstance allocates an
 * instance and opens its kit sound, and IntegrateFMODSound settles the state and list of each new
 * instance. Update drives the lists once per frame: it updates channels first, then polls loading
 * instances, then frees finished disposed ones and records counts in m_Statistics. A list of clips
 * modified by script is restored when play mode exits, through a callback that stays registered
 * for the manager's lifetime. Most methods check that they run on the main thread.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <cstring>
#include <new>
#include <unistd.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/Format.h"

using namespace SoundSystem;

namespace
{
// This mirrors the placement-new in CreateFMODSoundInstance. The destructor is run by hand because
// the memory came from MallocWithLabel, and the block is then returned under the same kMemAudio
// label.
void DestroyInstance(SoundHandle::Instance* instance)
{
    instance->~Instance();
    FreeWithLabel(instance, kMemAudio);
}
}

SoundManager::SoundManager(System* system)
    : m_System(system)
    , m_Statistics{0, 0, 0, 0}
{
    AudioCheckMainThread("SoundManager::SoundManager()");
    // The callback is a static function with no instance pointer and finds the manager again
    // through GetSoundManager, so the destructor unregisters it first.
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    AudioCheckMainThread("SoundManager::~SoundManager()");
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    // Teardown order: channels stop first. Still-opening sounds are then polled until each becomes
    // ready or fails, because disposed instances are freed only when no load is running. Only
    // after that are ready sounds disposed and the disposed list flushed.
    StopAllChannels();
    while (!m_Loading.IsEmpty())
    {
        Update();
        m_System->update();
    }
    while (!m_Loaded.IsEmpty())
        DisposeSound(m_Loaded.First()->GetOwner());
    FlushDisposedSounds();
    m_ModifiedClips.Clear();
}

Result SoundManager::CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, Mode mode, const WeakPtr<SampleClip>& clip, unsigned int length, unsigned int fileOffset, CreateSoundExInfo* exInfo)
{
    if (out == nullptr)
        return kResultInvalidParam;
    CreateSoundExInfo own;
    const bool ownInfo = exInfo == nullptr;
    if (ownInfo)
    {
        // With no caller info, a zeroed block is built with its size field and the resource's byte
        // range. Blocking opens are hinted as a resource type, and the retry below drops that hint
        // if the kit rejects the format.
        std::memset(&own, 0, sizeof(own));
        own.size = sizeof(own);
        own.length = length;
        own.fileOffset = fileOffset;
        if ((mode & kModeNonBlocking) == 0)
            own.suggestedSoundType = kSoundTypeResource;
        exInfo = &own;
    }
    // Non-blocking opens start by waiting for the container, while blocking ones are marked as
    // loading the sound itself.
    const SoundHandle::LoadState state = (mode & kModeNonBlocking) != 0 ? SoundHandle::kLoadStateLoadingContainer : SoundHandle::kLoadStateLoadingSound;
    void* memory = MallocWithLabel(sizeof(SoundHandle::Instance), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    SoundHandle::Instance* instance = new (memory) SoundHandle::Instance(mode, state, clip);
    // The kit is given the address of the instance's own user-data field. When the caller supplied
    // exInfo, this also writes into the caller's struct.
    exInfo->userData = &instance->m_UserData;
    Sound* sound = nullptr;
    Result result = m_System->createSound(name, mode, exInfo, &sound);
    // Only the self-built info is retried, with the type hint cleared so the kit can detect the
    // format itself. A caller's exInfo gets one attempt.
    if (result == kResultFormat && ownInfo)
    {
        own.suggestedSoundType = kSoundTypeUnknown;
        result = m_System->createSound(name, mode, exInfo, &sound);
    }
    if (result != kResultOK)
    {
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name != nullptr ? name : "", ResultString(result)).c_str());
        // On failure the half-built instance is destroyed and *out is cleared, so callers get
        // either a complete instance or null.
        DestroyInstance(instance);
        *out = nullptr;
        return result;
    }
    // The opened sound is parked in m_FSB with m_Sound empty. Each caller then decides whether it
    // is a container to pick a sub-sound from (GetHandle) or the playable sound itself
    // (CreateSoundInternal).
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    *out = instance;
    return kResultOK;
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, Mode mode, uint32_t flags, const WeakPtr<SampleClip>& clip, bool forceNew)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
    // Only m_Loaded is searched, linearly, so an instance that is still opening is never handed
    // out twice. A stream-flagged instance is never matched, whatever flags the request carries.
    // forceNew skips the search entirely.
    if (!forceNew)
    {
        for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != m_Loaded.End(); node = node->Next())
        {
            SoundHandle::Instance* instance = node->GetOwner();
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode && (instance->m_Flags & SoundHandle::kFlagStream) == 0)
                return SoundHandle(instance);
        }
    }
    // The kit reads 32-bit offsets and lengths; a range it cannot express is refused.
    if (resource.m_Offset > 0xFFFFFFFFull || resource.m_Size > 0xFFFFFFFFull)
    {
        // Example: an offset of 0x100000000 is refused here with an error log and an empty handle,
        // instead of being cut to 0 by the casts below.
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", resource.m_Source.c_str(), ResultString(kResultInvalidParam)).c_str());
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    // A null exInfo selects the built-in info and its format retry, with the byte range passed as
    // the open's length and file offset.
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, static_cast<unsigned int>(resource.m_Size), static_cast<unsigned int>(resource.m_Offset), nullptr) != kResultOK)
        return SoundHandle();
    // The instance is integrated as a container. For a blocking open, IntegrateFMODSound picks the
    // sub-sound at once and marks it ready.
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadStateLoadingContainer);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex, SoundHandle::LoadState state)
{
    AudioCheckMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const StreamedResource &, UInt32, int, SoundHandle::LoadState)");
    instance->m_SubSoundIndex = subSoundIndex;
    // Only a blocking open already has its container, so only it can pick a sub-sound here.
    // Non-blocking ones stay loading, and UpdateLoadState finishes them during Update.
    if (state == SoundHandle::kLoadStateLoadingContainer && (instance->m_Mode & kModeNonBlocking) == 0)
    {
        instance->PickSubSound();
        state = SoundHandle::kLoadStateReady;
    }
    instance->m_Flags = flags;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    // m_Sound is still null for a loading container, so the user-data link is set only where a
    // sound object exists.
    if (instance->m_Sound != nullptr)
        MIRUX_AUDIO_CHECK(instance->m_Sound->setUserData(&instance->m_UserData));
    // The list chosen here decides what Update does with the instance: loaded ones only get their
    // pending channels retried, while loading ones are polled each frame.
    if (state == SoundHandle::kLoadStateReady)
        m_Loaded.PushBack(instance->m_ManagerLink);
    else
        m_Loading.PushBack(instance->m_ManagerLink);
    SampleClip* owner = instance->m_Clip.Get();
    if (owner != nullptr && owner->Is<AudioClip>() && static_cast<AudioClip*>(owner)->GetCompressionFormat() == 7)
    {
        // The encoder's priming frames come before the clip's first sample.
        AudioClip* clip = static_cast<AudioClip*>(owner);
        // The container in m_FSB is used when there is one, otherwise the sound itself.
        Sound* looped = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
        // Example: a 0.5 s clip at 44100 Hz gives end = 22050 + 2112 = 24162, so the loop runs
        // from PCM frame 2112 to 24162. end must be above 2112 (the clip has length) and below
        // 2^32, so that the cast to unsigned keeps its value.
        const float end = clip->m_Length * static_cast<float>(clip->m_Frequency) + 2112.0f;
        if (looped != nullptr && end > 2112.0f && end < 4294967296.0f)
            MIRUX_AUDIO_CHECK(looped->setLoopPoints(2112, kTimeUnitPCM, static_cast<unsigned int>(end), kTimeUnitPCM));
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, const WeakPtr<SampleClip>& clip)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, SampleClip *)");
    (void)clip;
    // An opened sound is required in m_Sound; without one an empty handle is returned.
    if (instance == nullptr || instance->m_Sound == nullptr)
        return SoundHandle();
    // If a ready instance already wraps the same kit sound, that instance is reused, so one sound
    // object maps to one managed instance.
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != m_Loaded.End(); node = node->Next())
    {
        SoundHandle::Instance* loaded = node->GetOwner();
        if (loaded->m_LoadState == SoundHandle::kLoadStateReady && loaded->m_Sound == instance->m_Sound)
            return SoundHandle(loaded);
    }
    // The sound moves to m_FSB and is integrated as a container, with no resource and sub-sound
    // index -1. A blocking mode picks its sub-sound now, and a non-blocking one waits in
    // m_Loading.
    instance->m_FSB = instance->m_Sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateLoadingContainer);
}

Result SoundManager::CreateSoundInternal(const char* name, Mode mode, CreateSoundExInfo* exInfo, SoundHandle& out, uint32_t flags, const WeakPtr<SampleClip>& clip)
{
    AudioCheckMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    const Result result = CreateFMODSoundInstance(&instance, name, mode, clip, 0, 0, exInfo);
    if (result != kResultOK)
    {
        // out is released on failure so that it does not keep a previous instance.
        out.Release();
        return result;
    }
    // Here the opened sound is the playable sound itself. It moves from m_FSB to m_Sound, and the
    // instance goes straight to m_Loaded as ready, with no sub-sound pick.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateReady);
    return kResultOK;
}

void SoundManager::Update()
{
    AudioCheckMainThread("void SoundManager::Update()");
    // Order matters. Channels update first, then deferred channels on ready sounds are retried,
    // and only then are loading sounds polled. An instance that becomes ready in this call starts
    // its channels once, inside the loading loop.
    UpdateChannels();
    // Channels the kit deferred on a ready sound get another try each update
    // instead of waiting forever in silence.
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != m_Loaded.End(); node = node->Next())
        node->GetOwner()->StartPendingChannels();
    // Counts are gathered fresh and replace m_Statistics at the end, so they describe this call
    // only.
    Statistics statistics = {0, 0, 0, 0};
    for (AudioListNode<SoundHandle::Instance>*node = m_Loading.First(), *next; node != m_Loading.End(); node = next)
    {
        // next is read first because the body can push this node's link onto m_Loaded or
        // m_Disposed.
        next = node->Next();
        SoundHandle::Instance* instance = node->GetOwner();
        ++statistics.loadingPolled;
        ++instance->m_UpdateCount;
        instance->UpdateLoadState();
        // A failed instance is disposed here. Because its state is failed, the disposed loop below
        // frees it in this same call.
        if (instance->m_LoadState == SoundHandle::kLoadStateReady)
        {
            instance->StartPendingChannels();
            m_Loaded.PushBack(instance->m_ManagerLink);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
    }
    for (AudioListNode<SoundHandle::Instance>*node = m_Disposed.First(), *next; node != m_Disposed.End(); node = next)
    {
        // next is read before the body because DestroyInstance frees the node.
        next = node->Next();
        SoundHandle::Instance* instance = node->GetOwner();
        ++statistics.disposedVisited;
        // An instance is freed only once the kit has stopped loading it. Ready or failed ones are
        // freed now; the rest are polled again and counted as waiting. Example: a sound disposed
        // while its non-blocking open runs stays here across updates until UpdateLoadState reports
        // ready or failed.
        if (instance->m_LoadState == SoundHandle::kLoadStateReady || instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DestroyInstance(instance);
        else
        {
            instance->UpdateLoadState();
            ++statistics.disposedWaiting;
        }
    }
    // This count includes instances moved to m_Loaded earlier in this call.
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.First(); node != m_Loaded.End(); node = node->Next())
        ++statistics.loaded;
    m_Statistics = statistics;
}

void SoundManager::UpdateChannels()
{
    AudioCheckMainThread("void SoundManager::UpdateChannels()");
    // next is cached so the walk can continue even if a channel's Update removes its own node.
    for (AudioListNode<SoundChannelInstance>*node = m_Channels.First(), *next; node != m_Channels.End(); node = next)
    {
        next = node->Next();
        node->GetOwner()->Update();
    }
}

void SoundManager::StopAllChannels()
{
    AudioCheckMainThread("void SoundManager::StopAllChannels()");
    SoundChannelInstance::StopAll(m_Channels);
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AudioCheckMainThread("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    // A second dispose is a no-op, because the flag stops the link being pushed again and so the
    // instance is freed once.
    if (instance->m_Disposed)
        return;
    m_Disposed.PushBack(instance->m_ManagerLink);
    instance->m_Disposed = true;
}

void SoundManager::FlushDisposedSounds()
{
    AudioCheckMainThread("void SoundManager::FlushDisposedSounds()");
    // Each round runs Update, which frees ready or failed disposed instances, and the kit's
    // update, which advances loads. It sleeps 10 ms between rounds while any remain, blocking the
    // main thread until the list is empty.
    while (!m_Disposed.IsEmpty())
    {
        Update();
        m_System->update();
        if (!m_Disposed.IsEmpty())
            usleep(10000);
    }
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::UnloadClip(SampleClip *)");
    if (clip == nullptr)
        return;
    // AudioClips match on their resolved resource, other clips on m_Resource.
    const StreamedResource resource = clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip)->GetResolvedResource() : clip->m_Resource;
    // Disposing stops channels, which may dispose further instances: the
    // walk starts again after each disposal rather than trusting its links.
    AudioList<SoundHandle::Instance>* lists[] = {&m_Loading, &m_Loaded};
    // Loading instances are disposed before loaded ones.
    for (AudioList<SoundHandle::Instance>* list : lists)
    {
        for (bool disposed = true; disposed;)
        {
            disposed = false;
            for (AudioListNode<SoundHandle::Instance>* node = list->First(); node != list->End(); node = node->Next())
            {
                SoundHandle::Instance* instance = node->GetOwner();
                SampleClip* owner = instance->m_Clip.Get();
                // An instance belongs to the clip if it points at the clip, or if its weak clip
                // pointer reads null and it was opened from the same bytes.
                if (owner == clip || (owner == nullptr && instance->m_Resource == resource))
                {
                    instance->Dispose();
                    disposed = true;
                    break;
                }
            }
        }
    }
    // The flush waits until every disposed instance has been freed, including any whose load was
    // still running.
    FlushDisposedSounds();
    // Taking the clip off the modified list keeps OnExitPlayMode from visiting it later.
    clip->GetModifiedClipsLink().Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::RegisterModifiedClip(SampleClip *)");
    // A null clip is ignored.
    if (clip != nullptr)
        m_ModifiedClips.PushBack(clip->GetModifiedClipsLink());
}

void SoundManager::OnExitPlayMode()
{
    AudioCheckMainThread("void SoundManager::OnExitPlayMode()");
    while (!m_ModifiedClips.IsEmpty())
    {
        // The head is unlinked before anything else, so the loop always advances, even for clips
        // that are skipped because they are not AudioClips.
        SampleClip* clip = m_ModifiedClips.First()->GetOwner();
        clip->GetModifiedClipsLink().Unlink();
        if (!clip->Is<AudioClip>())
            continue;
        AudioClip* audioClip = static_cast<AudioClip*>(clip);
        // Clips that preload their data are read back from disk; the others drop their data.
        if (audioClip->m_PreloadAudioData)
            audioClip->ReloadFromDisk();
        else
            audioClip->UnloadAudioData();
    }
}

void SoundManager::OnExitPlayModeStatic()
{
    AudioCheckMainThread("static void SoundManager::OnExitPlayModeStatic()");
    // Nothing happens when there is no sound manager to restore.
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

SoundManager* GetSoundManager()
{
    AudioCheckMainThread("SoundManager *GetSoundManager()");
    AudioManager* audio = GetAudioManagerPtr();
    // The result is null when the audio manager is absent; otherwise it is whatever that manager
    // holds.
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}
