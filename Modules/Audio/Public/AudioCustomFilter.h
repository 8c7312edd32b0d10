// A script component's "OnAudioFilterRead" as a kit effect. The effect's
// read callback runs on the kit's mixer thread: it attaches the thread to
// the script domain, takes the filter lock of the audio manager's script
// callback buffers, hands the script the block (frames × input channels
// interleaved floats) with the channel count, and writes the script's
// samples back. A disabled behaviour, or a script that throws, leaves the
// block as the kit passed it.
//
// The effect serves one chain: an audio source's or the listener's, never
// both (the source keeps it). The audio module makes and frees the filter
// for the script component (IAudio operations 14-18).
//
// Threading: made, bypassed and released on the main thread; the read
// callback on the mixer thread (release waits for a running callback).
//
//   AudioCustomFilter* filter = GetIAudio()->CreateAudioCustomFilter(behaviour);
//   SoundSystem::DSP* dsp = GetIAudio()->GetOrCreateFilterDSP(filter);   // created bypassed
#pragma once

#include <atomic>

#include "Platform/SoundSystem/SoundTypes.h"
#include "Runtime/BaseClasses/PPtr.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    SoundSystem::DSP* GetOrCreateDSP();
    SoundSystem::DSP* GetDSP() const { return m_DSP; }
    // Stops the source whose chain uses the effect, then releases it.
    void ReleaseDSP();
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_relaxed); }

    // The chain the effect serves; kept by identifier, so a destroyed
    // source or listener reads as none.
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetPlayingListener() const { return m_PlayingListener; }
    void SetPlayingListener(AudioListener* listener) { m_PlayingListener = listener; }

    // The kit's read callback of the effect.
    static SoundSystem::Result ReadCallback(SoundSystem::DSPState* state, float* inBuffer, float* outBuffer, unsigned int length, int inChannels, int outChannels);

    // Saved by the audio manager around a rebuild of the kit system.
    bool m_SavedBypassState;

private:
    void CreateDSP();

    void* m_ScriptingDomain;
    SoundSystem::DSP* m_DSP;
    MonoBehaviour* m_Behaviour;
    std::atomic<bool> m_InCallback;
    PPtr<AudioSource> m_PlayingSource;
    PPtr<AudioListener> m_PlayingListener;
};
