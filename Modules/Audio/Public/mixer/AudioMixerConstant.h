// The whole numeric description of one mixer: its group tree, the effects of
// every group's chain, the snapshots (one value for every mixer parameter
// each), the names the runtime needs and the exposed parameters. Read with its
// mixer, owned through the mixer's allocator, and only read by the runtime;
// what changes while the game runs lives in the runtime instead.
//
// Names stay out of the hot path: snapshots and exposed parameters are found
// by the CRC-32 of their names (case-sensitive), groups by GUID, and every
// group, effect and parameter names its values by index into one flat value
// array that every snapshot supplies whole.
//
// Every array is its own allocation from the mixer's allocator, held by a
// self-relative OffsetPtr, so records are built in place and never copied.
// Arrays that run parallel share one count; each also keeps the length it
// really has, because a file may disagree (the later array's count is kept).
// Data read from a file is trusted only after CheckAudioMixerConstant.
//
// Threading: read on the loading thread under a TransferAllocatorScope of the
// mixer's allocator; afterwards read-only from any thread.
//
//   motion::memory::MotionAllocator allocator(kMemAudio);
//   AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
//   { motion::memory::TransferAllocatorScope scope(allocator); constant->Transfer(reader); }
//   core::string error;
//   if (!CheckAudioMixerConstant(*constant, error)) ErrorString(error.c_str());
//   DestroyAudioMixerConstant(constant, allocator);
#pragma once

#include <cstdint>

#include "Modules/Animation/motion/OffsetPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/Guid.h"

// "GUID": "data[0]" to "data[3]".
template<>
struct SerializeTraits<MiruxGUID>
{
    typedef MiruxGUID value_type;
    static const char* GetTypeString(const MiruxGUID* = nullptr) { return "GUID"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(MiruxGUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

enum : uint32_t { kMixerNoIndex = 0xFFFFFFFFu };

// Effect types with a meaning of their own; 1 to 999 are kit built-in units,
// 1000 + k the k-th plug-in name, anything else a plain pass-through unit.
enum MixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectPlugInBase = 1000,
};

// Interpolation of a value moving to a snapshot.
enum MixerTransitionType : uint32_t
{
    kMixerTransitionLinear = 0,
    kMixerTransitionSmoothstep = 1,
    kMixerTransitionSquared = 2,
    kMixerTransitionSquareRoot = 3,
    kMixerTransitionJumpAtStart = 4,
    kMixerTransitionJumpAtEnd = 5,
};

struct GroupConstant
{
    MIRUX_DECLARE_SERIALIZE(GroupConstant)

    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct EffectConstant
{
    MIRUX_DECLARE_SERIALIZE(EffectConstant)

    EffectConstant() = default;
    EffectConstant(const EffectConstant&) = delete;
    EffectConstant& operator=(const EffectConstant&) = delete;

    // Replaces the parameter indices with `count` zeros.
    bool ResizeParameters(uint32_t count, motion::memory::Allocator& allocator);

    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    OffsetPtr<uint32_t> parameterIndices;
};

struct SnapshotConstant
{
    MIRUX_DECLARE_SERIALIZE(SnapshotConstant)

    SnapshotConstant() = default;
    SnapshotConstant(const SnapshotConstant&) = delete;
    SnapshotConstant& operator=(const SnapshotConstant&) = delete;

    bool ResizeValues(uint32_t count, motion::memory::Allocator& allocator);
    bool ResizeTransitions(uint32_t count, motion::memory::Allocator& allocator);

    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    // Not serialized: every value without an entry below moves linearly.
    int32_t baseTransitionType = kMixerTransitionLinear;
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
    // The lengths the two transition arrays really have.
    uint32_t transitionTypesLength = 0;
    uint32_t transitionIndicesLength = 0;
};

struct AudioMixerConstant
{
    MIRUX_DECLARE_SERIALIZE(AudioMixerConstant)

    AudioMixerConstant() = default;
    AudioMixerConstant(const AudioMixerConstant&) = delete;
    AudioMixerConstant& operator=(const AudioMixerConstant&) = delete;

    // Builders for tools and tests: each replaces the arrays concerned with
    // `count` default elements and sets their count (false when out of memory).
    bool ResizeGroups(uint32_t count, motion::memory::Allocator& allocator);
    bool ResizeEffects(uint32_t count, motion::memory::Allocator& allocator);
    bool ResizeSnapshots(uint32_t count, motion::memory::Allocator& allocator);
    bool ResizeExposedParameters(uint32_t count, motion::memory::Allocator& allocator);
    // Copies `length` bytes (zero-terminated names) into a name buffer.
    bool SetGroupNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator);
    bool SetSnapshotNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator);
    bool SetPluginEffectNames(const char* bytes, uint32_t length, motion::memory::Allocator& allocator);

    // The values every snapshot has (snapshot 0's count; 0 without snapshots).
    uint32_t GetValueCount() const { return snapshotCount > 0 && !snapshots.IsNull() ? snapshots[0].valueCount : 0; }
    // Name number `index` of a name buffer, or null when the buffer has fewer.
    const char* GetGroupName(uint32_t index) const;
    const char* GetPluginEffectName(uint32_t index) const;
    // First snapshot / exposed parameter whose hash equals the name's, or kMixerNoIndex.
    uint32_t FindSnapshot(const char* name) const;
    uint32_t FindExposedParameter(const char* name) const;

    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<MiruxGUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<MiruxGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<MiruxGUID> snapshotGUIDs;
    uint32_t groupNameLength = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameLength = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameLength = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    // The lengths the parallel arrays really have (not serialized).
    uint32_t groupsLength = 0;
    uint32_t groupGUIDsLength = 0;
    uint32_t effectsLength = 0;
    uint32_t effectGUIDsLength = 0;
    uint32_t snapshotsLength = 0;
    uint32_t snapshotGUIDsLength = 0;
    uint32_t exposedNamesLength = 0;
    uint32_t exposedIndicesLength = 0;
};

void ReleaseOffsetPtrElement(EffectConstant& effect, motion::memory::Allocator& allocator);
void ReleaseOffsetPtrElement(SnapshotConstant& snapshot, motion::memory::Allocator& allocator);

// The CRC-32 of a name's bytes (zlib's crc32): "abc" gives 0x352441C2.
uint32_t MixerNameHash(const char* name);

// A new empty record from `allocator`, or null.
AudioMixerConstant* CreateAudioMixerConstant(motion::memory::Allocator& allocator);
// Frees every array (those inside effects and snapshots first), then the record.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, motion::memory::Allocator& allocator);

// True when the runtime may trust the record: a master group 0 and a parent
// tree without loops, every index below the count it indexes (or none where
// allowed), one value count in every snapshot, arrays at least as long as
// their counts, a name for every group and every plug-in effect. Otherwise
// `error` names the field and the record must not get a runtime.
bool CheckAudioMixerConstant(const AudioMixerConstant& constant, core::string& error);
