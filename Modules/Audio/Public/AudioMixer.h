// An audio mixer asset (class 240): routes sound through a tree of groups,
// each with a fader, a pitch and a chain of effects; keeps snapshots (named
// sets of parameter values) it moves between; and lets scripts set exposed
// parameters by name. Its numbers are the constant data (read with the
// mixer, checked before any runtime is built); on first use it builds a
// runtime (the kit channel groups and effect units with the evaluated
// values), applies mute and solo and connects its output through the audio
// manager.
//
// Every operation that needs the runtime first returns false (or none) when
// audio is disabled, silently, and logs "Mixer is not initialized" when the
// runtime cannot be built (no constant data, or data that failed its check).
//
// Threading: main thread. The kit's mixer thread runs the runtime's units.
//
//   AudioMixer* mixer = ...;
//   mixer->SetFloat("MusicVolume", -6.0f);
//   mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(quiet), 0.5f);
#pragma once

#include <cstdint>

#include "Modules/Animation/motion/MotionAllocator.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

struct AudioMixerConstant;
struct AudioMixerRuntime;

namespace SoundSystem
{
class ChannelGroup;
class System;
}

class AudioMixer : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 240 };
    enum UpdateMode
    {
        kUpdateModeNormal = 0,
        kUpdateModeUnscaledTime = 1,
    };

    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // The mixer's own operations, in their fixed order.
    virtual void OnSnapshotChanged(const PPtr<AudioMixerSnapshot>& snapshot);
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanChangeValues() const;
    virtual void OnLiveChange();
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated();
    virtual void ResetToStartSnapshot();
    virtual void ClearAllFloats();
    // Constant data made from the mixer's own description; none here.
    virtual AudioMixerConstant* GenerateConstant();

    bool GetFloat(const char* name, float* value);
    // Instance identifiers of the group objects whose path contains `text`.
    void FindMatchingGroups(const char* text, dynamic_array<int32_t>& out);
    void TransitionToSnapshot(const PPtr<AudioMixerSnapshot>& snapshot, float seconds);
    void SetCurrentSnapshot(const PPtr<AudioMixerSnapshot>& snapshot);
    // 0 when the snapshot is not in the constant data (logged).
    int GetSnapshotIndex(const AudioMixerSnapshot* snapshot);

    // Builds the runtime on first use; false when it cannot be built.
    bool EnsureRuntime();
    // Where sound for the group goes: its channel group, the mute group
    // while the group is silenced, or none.
    SoundSystem::ChannelGroup* GetGroupChannelGroup(const MiruxGUID& groupID);
    // Lifts suspension of this mixer and of every mixer downstream.
    void WakeOutputChain();
    void ApplyEffectBypass();

    // For the audio manager: the runtime's master channel group, and the
    // release of runtime and constant data.
    SoundSystem::ChannelGroup* GetMasterChannelGroup() const;
    void ReleaseRuntime(SoundSystem::System* system);
    void ReleaseConstant();
    // The mixer that owns the output group, or null.
    AudioMixer* GetOutputMixer() const;
    // Whether the output group belongs to `mixer`; by identifier, so it also
    // answers while `mixer` is being destroyed.
    bool OutputsInto(const AudioMixer& mixer) const;

    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    // Replaces the constant data (tools and tests); the record must come
    // from GetAllocator() and is checked here. Releases any runtime.
    bool SetConstant(AudioMixerConstant* constant);
    motion::memory::MotionAllocator& GetAllocator() { return m_Allocator; }
    AudioListNode<AudioMixer>& GetMixerListLink() { return m_MixerListLink; }

    // Serialized fields, public for the data tools and tests.
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot> > m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    int32_t m_UpdateMode;

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    void ApplyMuteSoloAndConnect();
    void CheckConstant();
    // A running audio manager and the runtime built (logged when it cannot be).
    bool HasRuntimeToUse();
    // The exposed parameter's index, or -1 with a warning naming it.
    int FindExposedName(const char* name);

    motion::memory::MotionAllocator m_Allocator;
    AudioMixerConstant* m_Constant;
    // False when the constant data failed its check: no runtime is built on it.
    bool m_ConstantValid;
    AudioMixerRuntime* m_Runtime;
    AudioListNode<AudioMixer> m_MixerListLink;
};
