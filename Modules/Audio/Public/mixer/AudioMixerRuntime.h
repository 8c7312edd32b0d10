// What a mixer becomes when it plays: one kit channel group per mixer group
// (under a muted "MuteGroup" until the mixer is routed), each group's effect
// units inserted in array order (each nearer the group's output) with its
// "VUFader" last, the side-chain buffers, and the evaluated parameter values.
// Once per frame the update advances the snapshot transition, lays the script
// overrides over it and pushes only the values that changed into the kit; an
// idle mixer deactivates its master head so the kit skips its whole tree.
//
// The constant data must have passed CheckAudioMixerConstant: every index the
// runtime follows is then in range and the group tree has no loops.
//
// Threading: every call on the main thread. The kit's mixer thread runs the
// fader, duck, send and receive callbacks on the fader and effect records
// held here; shared fields are single 32-bit atomics, no locks.
// Kit failures are printed on the console and never stop the work.
//
//   AudioMixerRuntime* runtime = CreateAudioMixerRuntime(constant, system, allocator, 0, true);
//   AttachMixerOutput(constant, *runtime, outputGroup);
//   SetRuntimeSnapshot(*runtime, 1, 0.5f);
//   UpdateAudioMixerRuntime(constant, *runtime, system, deltaSeconds, PowerFromDecibels(-80.0f));
//   DestroyAudioMixerRuntime(runtime, constant, system, allocator);
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"
#include "Platform/SoundSystem/SoundTypes.h"
#include "Runtime/Containers/DynamicArray.h"

namespace motion
{
namespace memory
{
class Allocator;
}
}

// The lowest and highest of a set of value indices; empty when first > last.
struct MixerValueSpan
{
    uint64_t first;
    uint64_t last;
};

struct AudioMixerRuntime
{
    // Per group (G of the constant data).
    SoundSystem::ChannelGroup** groupChannelGroups;
    SoundSystem::DSP** groupVUUnits;
    MixerFaderRecord* embeddedFaders;
    MixerFaderRecord* vuFaders;
    // Per effect.
    MixerEffectRuntime* effects;

    // Snapshot 0's value count: the length of the four value arrays.
    uint64_t valueCount;
    float* fromValues;
    float* currentValues;
    // Minus infinity until a value first reaches the kit.
    float* appliedValues;
    uint8_t* changed;
    // Per exposed parameter; minus infinity means no override.
    float* overrides;
    // How many of them are set.
    uint32_t overrideCount;
    // The values each push pass reads (group volumes and pitches, effect wet
    // levels, effect parameters): an update skips a pass none of them moved.
    MixerValueSpan groupValueSpan;
    MixerValueSpan wetValueSpan;
    MixerValueSpan parameterValueSpan;

    float transitionProgress;
    float transitionDuration;
    int32_t currentSnapshot;

    // Per group: silenced by mute or solo.
    uint8_t* groupSilenced;
    SoundSystem::ChannelGroup* muteGroup;

    // numSideChainBuffers slices of sideChainSliceLength floats.
    float* sideChainBuffers;
    uint32_t sideChainSliceLength;

    const AudioMixerConstant* constant;
};

// The runtime of a checked constant, or null when the record cannot be
// allocated. `startSnapshot` is clamped into the snapshots; with
// `suspendEnabled` an idle mixer suspends (at once when nothing plays).
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, SoundSystem::System* system, motion::memory::Allocator& allocator, int startSnapshot, bool suspendEnabled);
// `suspendThreshold` is a power ratio; 0 never suspends.
void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, SoundSystem::System* system, float deltaSeconds, float suspendThreshold);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, SoundSystem::System* system, motion::memory::Allocator& allocator);

// Starts a transition to `snapshot` over `duration` seconds; asking again for
// the current snapshot only changes the speed of the transition in progress.
void SetRuntimeSnapshot(AudioMixerRuntime& runtime, int snapshot, float duration);

void SetExposedOverride(AudioMixerRuntime& runtime, uint32_t exposedIndex, float value);
void ClearExposedOverride(AudioMixerRuntime& runtime, uint32_t exposedIndex);
void ClearExposedOverrides(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
// The override, or without one the value of the last update.
float GetExposedValue(const AudioMixerRuntime& runtime, uint32_t exposedIndex);

// Marks the group silenced and sets the muted flag of its kit and plug-in
// effects' states.
void SetMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t group, bool silenced);
void ApplyEffectBypassStates(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
// Moves the master group's channel group under `target`.
void AttachMixerOutput(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, SoundSystem::ChannelGroup* target);
// The group's channel group, the mute group while the group is silenced, or
// null for an unknown GUID.
SoundSystem::ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const MiruxGUID& guid);
void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended);

// Array positions, or -1.
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const MiruxGUID& guid);
// Appends the GUIDs of the groups whose path ("/Master/Music/...") contains
// `text` (case-sensitive), depth first, parents before children.
void FindGroupsByPath(const AudioMixerConstant& constant, const char* text, dynamic_array<MiruxGUID>& out);

// Whether a channel plays in the group or any group below it.
bool IsAnyChannelPlaying(SoundSystem::ChannelGroup* group);
