// The sound manager: one per running kit system, owning every sound
// instance in lists by load state. Ready sounds on the same bytes with the
// same sub-sound index and mode are shared (never streams); non-blocking
// sounds are polled each update; disposed instances wait until the kit has
// finished loading them and are freed then.
//
// Threading: main thread only (checked). Limits: sharing searches the
// loaded list linearly.
//
//   SoundManager* sounds = GetSoundManager();
//   SoundHandle handle = sounds->GetHandle(resource, -1, mode, 0, clip, false);
//   sounds->Update();               // each frame, after the audio manager
#pragma once

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

class SampleClip;
class SoundChannelInstance;

class SoundManager
{
public:
    struct Statistics
    {
        int loadingPolled;
        int loaded;
        int disposedVisited;
        int disposedWaiting;
    };

    explicit SoundManager(SoundSystem::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, SoundSystem::Mode mode, uint32_t flags, const WeakPtr<SampleClip>& clip, bool forceNew);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex, SoundHandle::LoadState state);
    // For an instance whose sound was created elsewhere (a loading thread).
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, const WeakPtr<SampleClip>& clip);
    SoundSystem::Result CreateSoundInternal(const char* name, SoundSystem::Mode mode, SoundSystem::CreateSoundExInfo* exInfo, SoundHandle& out, uint32_t flags, const WeakPtr<SampleClip>& clip);
    SoundSystem::Result CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, SoundSystem::Mode mode, const WeakPtr<SampleClip>& clip, unsigned int length, unsigned int fileOffset, SoundSystem::CreateSoundExInfo* exInfo);

    void Update();
    // Each frame: every channel retries its deferred settings.
    void UpdateChannels();
    // Stops every channel; each destroys itself.
    void StopAllChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    // Blocks until the kit has finished every disposed instance's load.
    void FlushDisposedSounds();
    // Disposes every instance of the clip (or, once the clip is gone, on its
    // resource), waits for the kit, and takes the clip off the modified list.
    void UnloadClip(SampleClip* clip);
    // (Re-)appends the clip to the list of clips loaded or unloaded by script.
    void RegisterModifiedClip(SampleClip* clip);
    // Restores every modified clip: preloading ones are re-read, others unloaded.
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    const AudioList<SampleClip>& GetModifiedClips() const { return m_ModifiedClips; }

    const Statistics& GetStatistics() const { return m_Statistics; }
    const AudioList<SoundHandle::Instance>& GetLoadingList() const { return m_Loading; }
    const AudioList<SoundHandle::Instance>& GetLoadedList() const { return m_Loaded; }
    const AudioList<SoundHandle::Instance>& GetDisposedList() const { return m_Disposed; }
    SoundSystem::System* GetSystem() const { return m_System; }

    // Every live channel, oldest first.
    AudioList<SoundChannelInstance> m_Channels;

private:
    SoundSystem::System* m_System;
    AudioList<SoundHandle::Instance> m_Loading;
    AudioList<SoundHandle::Instance> m_Loaded;
    AudioList<SoundHandle::Instance> m_Disposed;
    Statistics m_Statistics;
    AudioList<SampleClip> m_ModifiedClips;
};

// The audio manager's sound manager, or null without a kit system.
SoundManager* GetSoundManager();
