// Counted, weak references to the kit sounds the engine plays. Every kit
// sound is owned by one SoundHandle::Instance; handles reach it through the
// instance's weak record, so after the instance is disposed every handle
// reads empty instead of dangling. The sound manager (SoundManager.h) owns
// the instances and frees them once the kit has finished loading them.
//
// Threading: main thread only; every operation checks and stops the
// process when called from another thread.
//
//   SoundHandle handle = GetSoundManager()->GetHandle(resource, -1, mode, 0, clip, false);
//   if (handle.GetLoadState() == SoundHandle::kLoadStateReady) ... handle.GetLengthPCM();
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

// Stops the process with "Function %s may only be called from main thread!"
// when not on the main thread.
void AudioCheckMainThread(const char* signature);

class SoundHandle
{
public:
    class Instance;
    typedef WeakPtr<Instance>::SharedData Record;

    enum LoadState
    {
        kLoadStateNone = 0,
        // The container (or plain) sound opens without blocking.
        kLoadStateLoadingContainer = 1,
        // The chosen sound opens.
        kLoadStateLoadingSound = 2,
        kLoadStateReady = 3,
        kLoadStateFailed = 4,
    };

    enum Flags : uint32_t
    {
        // Never shared; a further voice gets an instance of its own.
        kFlagStream = 1u << 0,
    };

    SoundHandle() : m_Record(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    ~SoundHandle();
    SoundHandle& operator=(const SoundHandle& other);
    void Release();

    // The target instance, or null when empty or disposed.
    Instance* operator->() const;
    Instance* GetInstance() const { return operator->(); }
    bool IsValid() const { return GetInstance() != nullptr; }

    LoadState GetLoadState() const;
    // 0 until the sound is ready.
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    // The sound's default frequency, truncated; 0 until the sound is ready.
    unsigned int GetFrequency() const;
    // Empty when the handle is empty or its sound failed; may move this
    // handle to a new instance (a second voice on a stream).
    SoundChannel CreateChannel(bool paused);

private:
    // Takes a reference to the record, drops the old one, then lets the old
    // target go when nothing else refers to it.
    void Assign(Record* record);

    Record* m_Record;
};

class SoundHandle::Instance
{
public:
    // The record given to the kit as the sound's user data.
    struct UserData
    {
        uint32_t tag;
        Instance* owner;
        const char* typeText;
    };

    Instance(SoundSystem::Mode mode, LoadState state, const WeakPtr<SampleClip>& clip);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void UpdateLoadState();
    // A voice of this sound, or an empty channel. Paused channels are for
    // owners that configure them first. A channel of a loading sound waits
    // without a kit voice and starts when the sound is ready; a second voice
    // on a stream opens a new instance and `handle` follows it.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    // Starts the waiting channels of a ready sound; a channel the kit refuses
    // keeps waiting.
    void StartPendingChannels();
    // Every handle reads empty afterwards; the manager frees the instance
    // once the kit has finished with it.
    void Dispose();
    // Disposes a ready or failed instance only its own record refers to.
    void ReleaseIfNotReferenced();
    // Picks the sub-sound of an opened container: a sub-sound becomes the
    // sound (the container is kept), else the container is the sound.
    // True when a sub-sound was picked.
    bool PickSubSound();
    // Puts `other` into this instance's sibling ring, right before this one.
    void LinkSibling(Instance* other);
    void UnlinkSibling();

    static uint32_t GetUserDataTag();

    AudioListNode<Instance> m_ManagerLink;
    // The channels playing this sound, and those waiting for it to be ready.
    AudioList<SoundChannelInstance> m_Channels;
    AudioList<SoundChannelInstance> m_PendingChannels;
    UserData m_UserData;
    int m_SubSoundIndex;
    SoundSystem::Sound* m_FSB;
    SoundSystem::Sound* m_Sound;
    LoadState m_LoadState;
    SoundSystem::Mode m_Mode;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    Instance* m_NextSibling;
    Instance* m_PrevSibling;
    int m_UpdateCount;
    bool m_Disposed;
    // Null once dropped: the instance drops its own reference exactly once.
    Record* m_WeakRecord;
};
