/*
 * Builds a mixer's runtime on the sound kit and keeps it in step with the mixer's constant data.
 * CreateAudioMixerRuntime allocates the per-group, per-effect and per-value arrays.
 * CreateRuntimeGraph then builds the channel-group tree, hands out side-chain slices, creates
 * effect and fader units and wires dry/wet paths. UpdateAudioMixerRuntime interpolates values
 * towards the current snapshot, applies exposed overrides, marks changed values and pushes only
 * those to groups, wet levels and parameters, then decides suspension. The snapshot and override
 * setters only change fields, which the next update applies.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Modules/Animation/motion/MotionAllocator.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SimdFloat4.h"
#include "Runtime/Utilities/Format.h"

using namespace SoundSystem;

namespace
{
// Marks both an unset override and an applied value not yet pushed. Minus infinity compares
// unequal to any finite value, so such an applied value always counts as changed.
const float kNoValue = -std::numeric_limits<float>::infinity();

// The mixer prints kit failures instead of logging them: they come in bursts
// while a graph is built and never stop the work.
Result PrintMixerKitResult(Result result, int line)
{
    // Returns the result unchanged so the macro can wrap a kit call inside a condition.
    if (result != kResultOK)
        ConsolePrint("FMOD error in %s line %d: code=%s (%d)\n", "Modules/Audio/Public/mixer/audiomixerruntime", line, ResultString(result), int(result));
    return result;
}

#define MIXER_KIT_CHECK(expression) PrintMixerKitResult((expression), __LINE__)

template<class T>
T* AllocateArray(motion::memory::Allocator& allocator, uint64_t count)
{
    // A count of 0 gives null, which the caller's checks accept for empty counts. Alignment is at
    // least 16. Each element is value-initialised: floats and pointers become 0, and the records
    // take their member initialisers.
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (uint64_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template<class T>
void FreeArray(motion::memory::Allocator& allocator, T*& elements, uint64_t count)
{
    // Destroys the elements, then frees them with the same count used at allocation. The pointer
    // is nulled so a second call does nothing.
    if (elements == nullptr)
        return;
    for (uint64_t i = 0; i < count; ++i)
        elements[i].~T();
    allocator.Deallocate(elements);
    elements = nullptr;
}

void FreeRuntimeArrays(AudioMixerRuntime& runtime, const AudioMixerConstant& constant, motion::memory::Allocator& allocator)
{
    // The counts come from the same constant and valueCount used at creation. A partly built
    // runtime is handled, because FreeArray skips null arrays.
    const uint32_t groups = constant.groupCount;
    FreeArray(allocator, runtime.groupChannelGroups, groups);
    FreeArray(allocator, runtime.groupVUUnits, groups);
    FreeArray(allocator, runtime.embeddedFaders, groups);
    FreeArray(allocator, runtime.vuFaders, groups);
    FreeArray(allocator, runtime.effects, constant.effectCount);
    FreeArray(allocator, runtime.fromValues, runtime.valueCount);
    FreeArray(allocator, runtime.currentValues, runtime.valueCount);
    FreeArray(allocator, runtime.appliedValues, runtime.valueCount);
    FreeArray(allocator, runtime.changed, runtime.valueCount);
    FreeArray(allocator, runtime.overrides, constant.exposedCount);
    FreeArray(allocator, runtime.groupSilenced, groups);
    if (runtime.sideChainBuffers != nullptr)
        allocator.Deallocate(runtime.sideChainBuffers);
    runtime.sideChainBuffers = nullptr;
}

// The registered plug-in whose definition carries the effect's plug-in name.
AudioEffectDefinitionHolder* FindPluginEffectDefinition(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    // Plug-in types are numbered from kMixerEffectPlugInBase. The first registered definition
    // whose name matches, compared within the name field's size, wins.
    const char* name = constant.GetPluginEffectName(uint32_t(effect.type - kMixerEffectPlugInBase));
    AudioManager* manager = GetAudioManagerPtr();
    if (name == nullptr || manager == nullptr)
        return nullptr;
    int count = 0;
    AudioEffectDefinitionHolder** holders = manager->GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = holders[i]->GetDefinition();
        if (definition != nullptr && std::strncmp(definition->name, name, sizeof(definition->name)) == 0)
            return holders[i];
    }
    return nullptr;
}

DSP* CreateEngineUnit(System* system, const AudioEffectDefinition& definition, void* userState, float* sideChain, uint32_t sideChainLength)
{
    // The unit's state keeps the definition's wrapper; the holder can go.
    AudioEffectDefinitionHolder holder(definition);
    return holder.CreateDSP(system, userState, sideChain, sideChainLength, nullptr, nullptr);
}

void AddToGroup(AudioMixerRuntime& runtime, uint32_t group, DSP* unit)
{
    ChannelGroup* channelGroup = runtime.groupChannelGroups[group];
    if (channelGroup != nullptr && unit != nullptr)
        MIXER_KIT_CHECK(channelGroup->addDSP(unit, nullptr));
}

void SetBypassed(DSP* unit)
{
    if (unit != nullptr)
        MIXER_KIT_CHECK(unit->setBypass(true));
}

bool IsKitOrPlugInEffect(int32_t type)
{
    return type >= 0;
}

void ApplyBypassRule(const AudioMixerConstant& constant, const EffectConstant& effect, MixerEffectRuntime& record)
{
    const float wet = record.wetLevel.load(std::memory_order_relaxed);
    // A unit is bypassed only if it has a non-negative type, or is a send whose wet level is 0.
    // Such a unit is bypassed when its wet level is 0 or when the group or the effect asks for it.
    // A send with a non-zero wet level therefore always runs.
    const bool wanted = (IsKitOrPlugInEffect(effect.type) || (effect.type == kMixerEffectSend && wet == 0.0f)) &&
                        (wet == 0.0f || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass);
    bool bypassed = false;
    // The current bypass is read first so an unchanged state makes no kit call; if the read fails,
    // the state is set anyway.
    if (MIXER_KIT_CHECK(record.unit->getBypass(&bypassed)) == kResultOK && bypassed == wanted)
        return;
    MIXER_KIT_CHECK(record.unit->setBypass(wanted));
}

// Per four lanes: the changed flag bytes of a "lane differs" mask.
const uint8_t kChangedBytes[16][4] = {
    {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0},
    {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
};

void NoteChanged(MixerValueSpan& span, uint64_t base, int mask)
{
    if (mask == 0)
        return;
    // The lowest and highest set bits of the lane mask give the first and last changed lanes. For
    // example, mask 0b0110 at base 8 widens the span to cover 9 and 10.
    span.first = std::min<uint64_t>(span.first, base + uint64_t(__builtin_ctz(unsigned(mask))));
    span.last = std::max<uint64_t>(span.last, base + uint64_t(31 - __builtin_clz(unsigned(mask))));
}

MixerValueSpan EmptySpan()
{
    // A first index above the last means empty, and Overlaps treats an empty span as overlapping
    // nothing.
    return MixerValueSpan{std::numeric_limits<uint64_t>::max(), 0};
}

bool Overlaps(const MixerValueSpan& a, const MixerValueSpan& b)
{
    return a.first <= a.last && b.first <= b.last && a.first <= b.last && b.first <= a.last;
}

void Widen(MixerValueSpan& span, uint32_t index)
{
    span.first = std::min<uint64_t>(span.first, index);
    span.last = std::max<uint64_t>(span.last, index);
}

float InterpolateOne(float a, float b, float t)
{
    // Equal ends return the target exactly. This also keeps two minus-infinity ends from producing
    // NaN through b - a.
    return a == b ? b : a + t * (b - a);
}

// The base interpolation of four values. Both sides are computed and equal
// lanes pick the target, so there is no branch to mispredict while values
// move; the result is bit for bit InterpolateOne's.
SimdFloat4 InterpolateFour(const float* from, const float* target, SimdFloat4 t)
{
    const SimdFloat4 a = SimdLoad(from);
    const SimdFloat4 b = SimdLoad(target);
    return SimdSelectEqual(a, b, b, SimdAdd(a, SimdMul(t, SimdSub(b, a))));
}

void InterpolateLinear(const float* from, const float* target, float* current, uint64_t count, float t)
{
    const SimdFloat4 progress = SimdSplat(t);
    uint64_t i = 0;
    // Four lanes at a time, then the last count % 4 values one by one.
    for (; i + 4 <= count; i += 4)
        SimdStore(current + i, InterpolateFour(from + i, target + i, progress));
    for (; i < count; ++i)
        current[i] = InterpolateOne(from[i], target[i], t);
}

// Flags the values that differ from the applied ones and, since nothing
// after this reads the applied values, makes them this update's. Answers
// the span of the changed values.
MixerValueSpan MarkChangedValues(const float* current, float* applied, uint8_t* changed, uint64_t count)
{
    MixerValueSpan span = EmptySpan();
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const SimdFloat4 value = SimdLoad(current + i);
        // SimdNotEqualMask gives one bit per lane, so the mask runs from 0 to 15 and indexes
        // kChangedBytes directly.
        const int mask = SimdNotEqualMask(value, SimdLoad(applied + i));
        SimdStore(applied + i, value);
        std::memcpy(changed + i, kChangedBytes[mask], 4);
        NoteChanged(span, i, mask);
    }
    for (; i < count; ++i)
    {
        const int mask = current[i] != applied[i];
        changed[i] = uint8_t(mask);
        applied[i] = current[i];
        NoteChanged(span, i, mask);
    }
    return span;
}

// Both passes in one, for snapshots without a transition list when no
// override is set: the common case of a moving mixer.
MixerValueSpan InterpolateAndMarkChanged(const float* from, const float* target, float* current, float* applied, uint8_t* changed, uint64_t count, float t)
{
    const SimdFloat4 progress = SimdSplat(t);
    MixerValueSpan span = EmptySpan();
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // current and applied both take the interpolated value, just as the two separate passes
        // would leave them.
        const SimdFloat4 value = InterpolateFour(from + i, target + i, progress);
        const int mask = SimdNotEqualMask(value, SimdLoad(applied + i));
        SimdStore(current + i, value);
        SimdStore(applied + i, value);
        std::memcpy(changed + i, kChangedBytes[mask], 4);
        NoteChanged(span, i, mask);
    }
    for (; i < count; ++i)
    {
        const float value = InterpolateOne(from[i], target[i], t);
        const int mask = value != applied[i];
        current[i] = value;
        changed[i] = uint8_t(mask);
        applied[i] = value;
        NoteChanged(span, i, mask);
    }
    return span;
}

float Interpolate(uint32_t type, float a, float b, float t, float u)
{
    // Equal ends return the target for every type. t is the transition progress, and u is a
    // clamped copy used by smoothstep, where u = 0.5 gives 3·0.25 - 2·0.125 = 0.5. JumpAtStart
    // switches once t passes 1e-9, and JumpAtEnd only when t reaches 1.
    if (a == b)
        return b;
    switch (type)
    {
    case kMixerTransitionLinear: return a + t * (b - a);
    case kMixerTransitionSmoothstep: return a + (3.0f * u * u - 2.0f * u * u * u) * (b - a);
    case kMixerTransitionSquared: return a + t * t * (b - a);
    case kMixerTransitionSquareRoot: return a + std::sqrt(t) * (b - a);
    case kMixerTransitionJumpAtStart: return t > 1e-9f ? b : a;
    case kMixerTransitionJumpAtEnd: return t < 1.0f ? a : b;
    default: return 0.0f;
    }
}

// Creates, configures and attaches the unit for one effect, and reports a unit that failed. The
// mixer's own unit types are created bypassed and added to their group; the bypass is lifted only
// once the whole graph exists. The ducker and receive get their side-chain slice and the effect's
// record as state.
void CreateEffectUnit(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, System* system, int rate, uint32_t index, AudioEffectDefinitionHolder* plugin)
{
    const EffectConstant& effect = constant.effects[index];
    MixerEffectRuntime& record = runtime.effects[index];
    const uint32_t group = effect.groupConstantIndex;
    // The kit type a failure names: the number itself, 1 for the plain unit, 0 for plug-ins.
    int reportedType = 0;
    bool expectsUnit = true;
    switch (effect.type)
    {
    case kMixerEffectDuckVolume:
    case kMixerEffectReceive:
    {
        const AudioEffectDefinition& definition = effect.type == kMixerEffectDuckVolume ? GetDuckVolumeDefinition() : GetReceiveDefinition();
        record.unit = CreateEngineUnit(system, definition, &record, record.sideChainBuffer, record.sideChainLength);
        SetBypassed(record.unit);
        AddToGroup(runtime, group, record.unit);
        reportedType = 1;
        break;
    }
    case kMixerEffectSend:
    {
        const uint32_t target = effect.sendTargetEffectIndex;
        // A send needs its target's slice, which CreateRuntimeGraph assigns before any unit is
        // made. Without a slice no unit is created and no failure is reported.
        if (target == kMixerNoIndex || runtime.effects[target].sideChainBuffer == nullptr)
            return;
        record.sideChainBuffer = runtime.effects[target].sideChainBuffer;
        record.sideChainLength = runtime.effects[target].sideChainLength;
        record.unit = CreateEngineUnit(system, GetSendDefinition(), &record, nullptr, 0);
        SetBypassed(record.unit);
        AddToGroup(runtime, group, record.unit);
        // With expectsUnit false, a send whose creation fails reports nothing here.
        expectsUnit = false;
        break;
    }
    case kMixerEffectEmbeddedFader:
    {
        // The embedded fader gets the group's MixerFaderRecord and takes over the gain. Clearing
        // kApplyGain on the VU fader means CreateRuntimeGraph later makes no VU unit for this
        // group, except for group 0, which is always present.
        MixerFaderRecord& fader = runtime.embeddedFaders[group];
        record.unit = CreateEngineUnit(system, GetEmbeddedFaderDefinition(), &fader, nullptr, 0);
        InitFaderMeter(fader, rate);
        // The group's gain now acts at this point of the chain, not at its output.
        fader.flags.fetch_or(MixerFaderRecord::kApplyGain);
        runtime.vuFaders[group].flags.fetch_and(~uint32_t(MixerFaderRecord::kApplyGain));
        SetBypassed(record.unit);
        AddToGroup(runtime, group, record.unit);
        reportedType = 1;
        break;
    }
    case 0:
        // Neither a kit type nor a plug-in name: no unit.
        break;
    default:
        if (effect.type < kMixerEffectPlugInBase)
        {
            // Types from 1 up to kMixerEffectPlugInBase are kit DSP types used as they are;
            // negative types not handled above become the plain mixer unit.
            const DSPType type = effect.type > 0 ? DSPType(effect.type) : kDSPTypeMixer;
            reportedType = int(type);
            DSP* unit = nullptr;
            if (MIXER_KIT_CHECK(system->createDSPByType(type, &unit)) != kResultOK || unit == nullptr)
                ErrorString("Could not initialise internal audio effect");
            else
            {
                record.unit = unit;
                AddToGroup(runtime, group, unit);
            }
        }
        else if (plugin == nullptr)
        {
            const char* name = constant.GetPluginEffectName(uint32_t(effect.type - kMixerEffectPlugInBase));
            ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.", name != nullptr ? name : "").c_str());
            // The error has already been printed, so the generic failure below is skipped.
            expectsUnit = false;
        }
        else
        {
            // Plug-ins get no user state, only the slice assigned when their definition is flagged
            // as a side-chain target.
            record.unit = plugin->CreateDSP(system, nullptr, record.sideChainBuffer, record.sideChainLength, nullptr, nullptr);
            if (record.unit == nullptr)
                ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.", plugin->GetDefinition()->name).c_str());
            else
                AddToGroup(runtime, group, record.unit);
        }
        break;
    }
    if (expectsUnit && record.unit == nullptr)
        ErrorString(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", reportedType).c_str());
}

// Builds the kit graph in a fixed order: channel groups and their tree, side-chain slices, effect
// units, VU units, then dry/wet connections. It returns false only when the slice size overflows
// 32 bits or the side-chain allocation fails. Kit failures along the way are printed and leave
// null handles.
bool CreateRuntimeGraph(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, System* system, motion::memory::Allocator& allocator)
{
    const uint32_t groups = constant.groupCount;
    if (MIXER_KIT_CHECK(system->createChannelGroup("MuteGroup", &runtime.muteGroup)) != kResultOK)
        runtime.muteGroup = nullptr;
    if (runtime.muteGroup != nullptr)
        MIXER_KIT_CHECK(runtime.muteGroup->setMute(true));
    int rate = 48000;
    int outputChannels = 8;
    // If the format query fails, 48000 Hz and 8 channels are used.
    if (MIXER_KIT_CHECK(system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr)) != kResultOK)
    {
        rate = 48000;
        outputChannels = 8;
    }
    unsigned int blockLength = 0;
    // A block length of 0 makes the slice size 0, so no side-chain buffers exist and side-chain
    // units get a null buffer.
    if (MIXER_KIT_CHECK(system->getDSPBufferSize(&blockLength, nullptr)) != kResultOK)
        blockLength = 0;

    for (uint32_t g = 0; g < groups; ++g)
    {
        if (g == 0)
        {
            // Only group 0's fader gets a meter and kAlwaysPresent, so its VU unit exists even
            // when an embedded fader takes its gain.
            InitFaderMeter(runtime.vuFaders[0], rate);
            runtime.vuFaders[0].flags.fetch_or(MixerFaderRecord::kAlwaysPresent);
        }
        runtime.vuFaders[g].flags.fetch_or(MixerFaderRecord::kApplyGain);
        ChannelGroup* channelGroup = nullptr;
        if (MIXER_KIT_CHECK(system->createChannelGroup(constant.GetGroupName(g), &channelGroup)) != kResultOK)
            channelGroup = nullptr;
        runtime.groupChannelGroups[g] = channelGroup;
    }
    // Silent until the manager routes the mixer.
    if (runtime.muteGroup != nullptr && runtime.groupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(runtime.muteGroup->addGroup(runtime.groupChannelGroups[0]));
    // Group 0 is the root; every other group is added under its parent's channel group.
    for (uint32_t g = 1; g < groups; ++g)
    {
        ChannelGroup* parent = runtime.groupChannelGroups[constant.groups[g].parentConstantIndex];
        if (parent != nullptr && runtime.groupChannelGroups[g] != nullptr)
            MIXER_KIT_CHECK(parent->addGroup(runtime.groupChannelGroups[g]));
    }

    // Side-chain slices: the kit's block at the output width, which is what
    // the group units run at.
    const uint64_t slice = uint64_t(blockLength) * uint64_t(outputChannels > 0 ? outputChannels : 0);
    const uint64_t floats = slice * constant.numSideChainBuffers;
    // Side-chain lengths are stored as 32-bit counts, so a larger slice cannot be represented.
    if (slice > 0xFFFFFFFFu)
        return false;
    runtime.sideChainSliceLength = uint32_t(slice);
    if (floats > 0)
    {
        runtime.sideChainBuffers = static_cast<float*>(allocator.Allocate(floats * sizeof(float), 16));
        if (runtime.sideChainBuffers == nullptr)
            return false;
        std::memset(runtime.sideChainBuffers, 0, size_t(floats) * sizeof(float));
    }
    // Plug-ins are looked up once here, both for the side-chain flag and for CreateEffectUnit.
    dynamic_array<AudioEffectDefinitionHolder*> plugins(kMemTempAlloc);
    plugins.resize_initialized(constant.effectCount, nullptr);
    uint32_t nextSlice = 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        bool target = effect.type == kMixerEffectDuckVolume || effect.type == kMixerEffectReceive;
        if (effect.type >= kMixerEffectPlugInBase)
        {
            plugins[e] = FindPluginEffectDefinition(constant, effect);
            target = plugins[e] != nullptr && (plugins[e]->GetDefinition()->flags & AudioEffectDefinition::kFlagSideChainTarget) != 0;
        }
        // Slices go to side-chain targets in effect order until numSideChainBuffers runs out.
        // Later targets get none, and their units run with a null buffer.
        if (target && nextSlice < constant.numSideChainBuffers && runtime.sideChainBuffers != nullptr)
        {
            runtime.effects[e].sideChainBuffer = runtime.sideChainBuffers + uint64_t(nextSlice) * slice;
            runtime.effects[e].sideChainLength = uint32_t(slice);
            ++nextSlice;
        }
    }
    // This is a separate pass that runs after every slice is assigned. A send therefore finds its
    // target's buffer even when the target comes later in the effect list.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        CreateEffectUnit(constant, runtime, system, rate, e, plugins[e]);

    // Runs after the effect units because an embedded fader clears its group's kApplyGain, which
    // decides here whether a VU unit is made.
    for (uint32_t g = 0; g < groups; ++g)
    {
        MixerFaderRecord& fader = runtime.vuFaders[g];
        if ((fader.flags.load() & (MixerFaderRecord::kApplyGain | MixerFaderRecord::kAlwaysPresent)) == 0)
            continue;
        DSP* unit = CreateEngineUnit(system, GetVUFaderDefinition(), &fader, nullptr, 0);
        runtime.groupVUUnits[g] = unit;
        SetBypassed(unit);
        AddToGroup(runtime, g, unit);
    }

    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRuntime& record = runtime.effects[e];
        // Effects without a unit hold a wet level of 0, which the bypass rule reads.
        record.wetLevel.store(record.unit != nullptr ? 1.0f : 0.0f);
        if (record.unit == nullptr || effect.wetMixLevelIndex == kMixerNoIndex || effect.type == kMixerEffectDuckVolume ||
            effect.type == kMixerEffectReceive || effect.type == kMixerEffectSend)
            continue;
        DSP* input = nullptr;
        DSP* output = nullptr;
        // For the remaining effects with a wet-level value, the unit's first output connection
        // becomes the wet path. A new connection from its first input straight to that output
        // becomes the dry path, so update can crossfade the two.
        if (MIXER_KIT_CHECK(record.unit->getInput(0, &input, nullptr)) != kResultOK ||
            MIXER_KIT_CHECK(record.unit->getOutput(0, &output, &record.wetConnection)) != kResultOK)
            continue;
        // The dry path: the effect's input summed straight into its output.
        if (MIXER_KIT_CHECK(output->addInput(input, &record.dryConnection)) != kResultOK)
            record.dryConnection = nullptr;
    }
    return true;
}
}

AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, System* system, motion::memory::Allocator& allocator, int startSnapshot, bool suspendEnabled)
{
    if (system == nullptr || constant.groupCount == 0)
        return nullptr;
    // startSnapshot is clamped into range: with 5 snapshots, 9 becomes 4, and with none it ends at
    // 0.
    const int snapshots = int(constant.snapshotCount);
    if (startSnapshot >= snapshots)
        startSnapshot = snapshots - 1;
    if (startSnapshot < 0)
        startSnapshot = 0;

    void* memory = allocator.Allocate(sizeof(AudioMixerRuntime), 16);
    if (memory == nullptr)
        return nullptr;
    AudioMixerRuntime* runtime = static_cast<AudioMixerRuntime*>(memory);
    // The runtime is zeroed before any array is allocated, so DestroyAudioMixerRuntime can run on
    // a partly built runtime and skip the null arrays.
    std::memset(runtime, 0, sizeof(*runtime));
    runtime->constant = &constant;
    const uint32_t groups = constant.groupCount;
    const uint64_t values = constant.GetValueCount();
    runtime->valueCount = values;
    runtime->groupChannelGroups = AllocateArray<ChannelGroup*>(allocator, groups);
    runtime->groupVUUnits = AllocateArray<DSP*>(allocator, groups);
    runtime->embeddedFaders = AllocateArray<MixerFaderRecord>(allocator, groups);
    runtime->vuFaders = AllocateArray<MixerFaderRecord>(allocator, groups);
    runtime->effects = AllocateArray<MixerEffectRuntime>(allocator, constant.effectCount);
    runtime->fromValues = AllocateArray<float>(allocator, values);
    runtime->currentValues = AllocateArray<float>(allocator, values);
    runtime->appliedValues = AllocateArray<float>(allocator, values);
    runtime->changed = AllocateArray<uint8_t>(allocator, values);
    runtime->overrides = AllocateArray<float>(allocator, constant.exposedCount);
    runtime->groupSilenced = AllocateArray<uint8_t>(allocator, groups);
    const bool allocated = runtime->groupChannelGroups != nullptr && runtime->groupVUUnits != nullptr && runtime->embeddedFaders != nullptr &&
                           runtime->vuFaders != nullptr && runtime->groupSilenced != nullptr &&
                           (constant.effectCount == 0 || runtime->effects != nullptr) &&
                           (values == 0 || (runtime->fromValues != nullptr && runtime->currentValues != nullptr && runtime->appliedValues != nullptr && runtime->changed != nullptr)) &&
                           (constant.exposedCount == 0 || runtime->overrides != nullptr);
    for (uint32_t g = 0; allocated && g < groups; ++g)
    {
        // Faders start silent and ramp to their first target.
        runtime->vuFaders[g].targetGain.store(0.0f);
        runtime->embeddedFaders[g].targetGain.store(0.0f);
    }
    if (!allocated || !CreateRuntimeGraph(constant, *runtime, system, allocator))
    {
        DestroyAudioMixerRuntime(runtime, constant, system, allocator);
        return nullptr;
    }

    if (values > 0)
    {
        // Snapshot 0 supplies the from values. With progress 1 and duration 0, the first update's
        // t is 1, so current values land on the start snapshot's values, up to rounding in the
        // interpolation.
        std::memcpy(runtime->fromValues, constant.snapshots[0].values.Get(), size_t(values) * sizeof(float));
        for (uint64_t i = 0; i < values; ++i)
            runtime->appliedValues[i] = kNoValue;
    }
    for (uint32_t x = 0; x < constant.exposedCount; ++x)
        runtime->overrides[x] = kNoValue;
    runtime->transitionProgress = 1.0f;
    runtime->transitionDuration = 0.0f;
    runtime->currentSnapshot = startSnapshot;
    // These are the spans of value indices each update pass reads, so a pass can be skipped when
    // no changed value falls inside its span.
    runtime->groupValueSpan = runtime->wetValueSpan = runtime->parameterValueSpan = EmptySpan();
    for (uint32_t g = 0; g < groups; ++g)
    {
        Widen(runtime->groupValueSpan, constant.groups[g].volumeIndex);
        Widen(runtime->groupValueSpan, constant.groups[g].pitchIndex);
    }
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        if (effect.wetMixLevelIndex != kMixerNoIndex)
            Widen(runtime->wetValueSpan, effect.wetMixLevelIndex);
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
            Widen(runtime->parameterValueSpan, effect.parameterIndices[k]);
    }

    // The units were created bypassed; the bypass comes off only now that the graph is complete.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (runtime->effects[e].unit != nullptr)
            MIXER_KIT_CHECK(runtime->effects[e].unit->setBypass(false));
    for (uint32_t g = 0; g < groups; ++g)
        if (runtime->groupVUUnits[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groupVUUnits[g]->setBypass(false));
    // Only group 0's fader meters, and only when suspension is enabled. Without kMeasureLevel, the
    // idle-suspend branch in update never fires.
    if (suspendEnabled)
        runtime->vuFaders[0].flags.fetch_or(MixerFaderRecord::kMeasureLevel);

    // Every value counts as changed, so the start snapshot reaches the kit now.
    UpdateAudioMixerRuntime(constant, *runtime, system, 0.0f, 10000.0f);
    return runtime;
}

void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, System*, float deltaSeconds, float suspendThreshold)
{
    // Progress advances by elapsed time over duration and stops at 1; a duration of 0 jumps
    // straight to 1. For example, progress 0.25 with 0.5 s elapsed and a 2 s duration gives 0.5.
    float t = runtime.transitionDuration > 0.0f ? runtime.transitionProgress + deltaSeconds / runtime.transitionDuration : 1.0f;
    t = std::min(t, 1.0f);
    runtime.transitionProgress = t;
    const float u = std::max(0.0f, std::min(t, 1.0f));

    const uint64_t values = runtime.valueCount;
    const SnapshotConstant* snapshot = values > 0 && constant.snapshotCount > 0 ? &constant.snapshots[runtime.currentSnapshot] : nullptr;
    MixerValueSpan changedSpan;
    // This fast path applies when there are no per-value transition types and no overrides, so one
    // pass both interpolates and marks changes.
    if (snapshot != nullptr && snapshot->transitionCount == 0 && runtime.overrideCount == 0)
        changedSpan = InterpolateAndMarkChanged(runtime.fromValues, snapshot->values.Get(), runtime.currentValues, runtime.appliedValues, runtime.changed, values, t);
    else
    {
        if (snapshot != nullptr)
        {
            const float* target = snapshot->values.Get();
            const float* from = runtime.fromValues;
            float* current = runtime.currentValues;
            InterpolateLinear(from, target, current, values, t);
            for (uint32_t k = 0; k < snapshot->transitionCount; ++k)
            {
                const uint32_t i = snapshot->transitionIndices[k];
                // Listed values replace their linear result with their own curve.
                current[i] = Interpolate(snapshot->transitionTypes[k], from[i], target[i], t, u);
            }
        }
        // In exposed order, stopping after the last override set: most
        // mixers have few, and a later entry on the same value wins.
        for (uint32_t k = 0, left = runtime.overrideCount; left > 0 && k < constant.exposedCount; ++k)
            if (runtime.overrides[k] != kNoValue)
            {
                runtime.currentValues[constant.exposedParameterIndices[k]] = runtime.overrides[k];
                --left;
            }
        changedSpan = MarkChangedValues(runtime.currentValues, runtime.appliedValues, runtime.changed, values);
    }

    // The kit calls below could, for all the compiler knows, change the
    // runtime or the constant data: read their arrays once.
    const uint8_t* changed = runtime.changed;
    const float* current = runtime.currentValues;
    const GroupConstant* groups = constant.groups.Get();
    // A pass none of whose values changed would push nothing.
    const uint32_t groupCount = Overlaps(changedSpan, runtime.groupValueSpan) ? constant.groupCount : 0;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        const GroupConstant& group = groups[g];
        ChannelGroup* channelGroup = runtime.groupChannelGroups[g];
        // Volume in decibels becomes a linear gain (0 at or below -80 dB) for each fader still
        // holding kApplyGain. The faders ramp to that gain on the mixer thread.
        if (changed[group.volumeIndex])
        {
            const float gain = DecibelsToGain(current[group.volumeIndex]);
            MixerFaderRecord* faders[2] = {&runtime.vuFaders[g], &runtime.embeddedFaders[g]};
            for (MixerFaderRecord* fader : faders)
            {
                if ((fader->flags.load(std::memory_order_relaxed) & MixerFaderRecord::kApplyGain) == 0)
                    continue;
                fader->targetGain.store(gain, std::memory_order_relaxed);
                if (channelGroup != nullptr)
                    MIXER_KIT_CHECK(channelGroup->setAudibilityFactor(gain));
            }
        }
        // Pitch goes to the kit as it is, with no conversion.
        if (changed[group.pitchIndex] && channelGroup != nullptr)
            channelGroup->setPitch(current[group.pitchIndex]);
    }

    const EffectConstant* effects = constant.effects.Get();
    MixerEffectRuntime* records = runtime.effects;
    const uint32_t wetCount = Overlaps(changedSpan, runtime.wetValueSpan) ? constant.effectCount : 0;
    for (uint32_t e = 0; e < wetCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        MixerEffectRuntime& record = records[e];
        if (record.unit == nullptr || effect.wetMixLevelIndex == kMixerNoIndex || !changed[effect.wetMixLevelIndex])
            continue;
        // The wet level in decibels becomes a linear gain, and the dry path takes 1 - wet, so -6
        // dB gives about 0.5 on each.
        const float wet = DecibelsToGain(current[effect.wetMixLevelIndex]);
        record.wetLevel.store(wet, std::memory_order_relaxed);
        if (record.wetConnection != nullptr)
        {
            record.wetConnection->setMix(wet);
            // The dry factor is 1: the previous effect's linear wet level is
            // no decibel value to convert, and no boost is wanted.
            if (record.dryConnection != nullptr)
                record.dryConnection->setMix(1.0f - wet);
        }
        // Runs after the wet level is stored, since the bypass rule reads it.
        ApplyBypassRule(constant, effect, record);
    }

    const uint32_t parameterEffectCount = Overlaps(changedSpan, runtime.parameterValueSpan) ? constant.effectCount : 0;
    for (uint32_t e = 0; e < parameterEffectCount; ++e)
    {
        DSP* unit = records[e].unit;
        if (unit == nullptr)
            continue;
        const uint32_t* parameters = effects[e].parameterIndices.Get();
        const uint32_t parameterCount = effects[e].parameterCount;
        for (uint32_t k = 0; k < parameterCount; ++k)
        {
            const uint32_t i = parameters[k];
            if (!changed[i])
                continue;
            // The parameter number is the position k in the effect's list. kResultInvalidFloat
            // results are dropped without printing.
            const Result result = unit->setParameter(int(k), current[i]);
            if (result != kResultInvalidFloat)
                MIXER_KIT_CHECK(result);
        }
    }

    ChannelGroup* master = runtime.groupChannelGroups[0];
    // Any playing voice under group 0 calls SetMixerSuspended(false). Otherwise the mixer suspends
    // once the metered level is below suspendThreshold and the mixer thread has counted down to 0.
    // The -1 stored then marks it suspended, and FaderProcess leaves that value alone.
    if (master != nullptr && IsAnyChannelPlaying(master))
        SetMixerSuspended(runtime, false);
    else
    {
        MixerFaderRecord& fader = runtime.vuFaders[0];
        if ((fader.flags.load(std::memory_order_relaxed) & MixerFaderRecord::kMeasureLevel) != 0 &&
            fader.level.load(std::memory_order_relaxed) < suspendThreshold && fader.countdown.load() == 0)
        {
            fader.countdown.store(-1);
            SetMixerSuspended(runtime, true);
        }
    }
}

// Handles a partly built runtime, since each array and handle is checked for null. Units are
// released before groups, and the kit's update runs before the records handed to units as state
// are freed.
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, System* system, motion::memory::Allocator& allocator)
{
    if (runtime == nullptr)
        return;
    for (uint32_t e = 0; runtime->effects != nullptr && e < constant.effectCount; ++e)
        if (runtime->effects[e].unit != nullptr)
        {
            MIXER_KIT_CHECK(runtime->effects[e].unit->release());
            runtime->effects[e].unit = nullptr;
        }
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        if (runtime->groupVUUnits != nullptr && runtime->groupVUUnits[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groupVUUnits[g]->release());
        if (runtime->groupChannelGroups != nullptr && runtime->groupChannelGroups[g] != nullptr)
            MIXER_KIT_CHECK(runtime->groupChannelGroups[g]->release());
    }
    if (runtime->muteGroup != nullptr)
        MIXER_KIT_CHECK(runtime->muteGroup->release());
    if (system != nullptr)
        MIXER_KIT_CHECK(system->update());
    FreeRuntimeArrays(*runtime, constant, allocator);
    allocator.Deallocate(runtime);
}

void SetRuntimeSnapshot(AudioMixerRuntime& runtime, int snapshot, float duration)
{
    const AudioMixerConstant& constant = *runtime.constant;
    // Out-of-range snapshots are ignored.
    if (snapshot < 0 || uint32_t(snapshot) >= constant.snapshotCount)
        return;
    // Switching starts a new transition from wherever the values are now. Asking for the current
    // snapshot only changes the duration, so a running transition continues at the new speed. A
    // duration of 0 jumps on the next update.
    if (snapshot != runtime.currentSnapshot)
    {
        if (runtime.valueCount > 0)
            std::memcpy(runtime.fromValues, runtime.currentValues, size_t(runtime.valueCount) * sizeof(float));
        runtime.transitionProgress = 0.0f;
        runtime.currentSnapshot = snapshot;
    }
    runtime.transitionDuration = duration;
}

void SetExposedOverride(AudioMixerRuntime& runtime, uint32_t exposedIndex, float value)
{
    if (exposedIndex >= runtime.constant->exposedCount)
        return;
    float& slot = runtime.overrides[exposedIndex];
    // overrideCount tracks how many slots hold a value, and update's override loop relies on it to
    // stop early. Setting a value over another value, or clearing an empty slot, leaves the count
    // alone.
    if (slot == kNoValue && value != kNoValue)
        ++runtime.overrideCount;
    else if (slot != kNoValue && value == kNoValue)
        --runtime.overrideCount;
    slot = value;
}

void ClearExposedOverride(AudioMixerRuntime& runtime, uint32_t exposedIndex)
{
    SetExposedOverride(runtime, exposedIndex, kNoValue);
}

void ClearExposedOverrides(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    for (uint32_t x = 0; x < constant.exposedCount; ++x)
        runtime.overrides[x] = kNoValue;
    // The count is reset along with the slots.
    runtime.overrideCount = 0;
}

float GetExposedValue(const AudioMixerRuntime& runtime, uint32_t exposedIndex)
{
    const AudioMixerConstant& constant = *runtime.constant;
    if (exposedIndex >= constant.exposedCount)
        return kNoValue;
    const float value = runtime.overrides[exposedIndex];
    // Returns the override if one is set, otherwise the current value; an out-of-range index
    // returns kNoValue.
    return value != kNoValue ? value : runtime.currentValues[constant.exposedParameterIndices[exposedIndex]];
}

void SetMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t group, bool silenced)
{
    if (group >= constant.groupCount)
        return;
    runtime.groupSilenced[group] = silenced ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        // Only units with non-negative types and an effect state get the muted flag. groupSilenced
        // separately redirects routing to the mute group.
        if (effect.groupConstantIndex != group || effect.type < 0 || runtime.effects[e].unit == nullptr)
            continue;
        AudioEffectState* state = GetAudioEffectState(runtime.effects[e].unit);
        if (state == nullptr)
            continue;
        if (silenced)
            state->flags |= AudioEffectState::kFlagMuted;
        else
            state->flags &= ~uint32_t(AudioEffectState::kFlagMuted);
    }
}

void ApplyEffectBypassStates(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (runtime.effects[e].unit != nullptr)
            ApplyBypassRule(constant, constant.effects[e], runtime.effects[e]);
}

void AttachMixerOutput(const AudioMixerConstant&, AudioMixerRuntime& runtime, ChannelGroup* target)
{
    if (target != nullptr && runtime.groupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(target->addGroup(runtime.groupChannelGroups[0]));
}

ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const MiruxGUID& guid)
{
    const int group = FindGroupByGUID(constant, guid);
    if (group < 0)
        return nullptr;
    // A silenced group returns the muted group, so anything routed to it is silent.
    return runtime.groupSilenced[group] ? runtime.muteGroup : runtime.groupChannelGroups[group];
}

void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended)
{
    ChannelGroup* master = runtime.groupChannelGroups[0];
    DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != kResultOK || head == nullptr)
        return;
    bool active = false;
    // The countdown is re-armed only when the head is already active and the call unsuspends;
    // suspending only deactivates the head.
    if (head->getActive(&active) == kResultOK && active && !suspended)
    {
        // Re-arm: one second of frames before an idle mixer may suspend.
        System* system = nullptr;
        int rate = 0;
        if (head->getSystemObject(&system) == kResultOK && system != nullptr &&
            system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) == kResultOK)
            runtime.vuFaders[0].countdown.store(rate);
    }
    head->setActive(!suspended);
}

int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t index = constant.FindSnapshot(name);
    return index == kMixerNoIndex ? -1 : int(index);
}

int FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t index = constant.FindExposedParameter(name);
    return index == kMixerNoIndex ? -1 : int(index);
}

int FindGroupByGUID(const AudioMixerConstant& constant, const MiruxGUID& guid)
{
    // Compares the whole GUID; the first matching group wins.
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        if (std::memcmp(constant.groupGUIDs[g].data, guid.data, sizeof(guid.data)) == 0)
            return int(g);
    return -1;
}

void FindGroupsByPath(const AudioMixerConstant& constant, const char* text, dynamic_array<MiruxGUID>& out)
{
    if (text == nullptr)
        text = "";
    const uint32_t groups = constant.groupCount;
    // Children lists in index order, then a depth-first walk with an explicit
    // stack: a file may describe a tree as deep as it has groups.
    dynamic_array<uint32_t> firstChild(kMemTempAlloc);
    dynamic_array<uint32_t> nextSibling(kMemTempAlloc);
    firstChild.resize_initialized(groups, kMixerNoIndex);
    nextSibling.resize_initialized(groups, kMixerNoIndex);
    uint32_t roots = kMixerNoIndex;
    // Walking g downwards and pushing each group at the head of its parent's list leaves every
    // list, roots included, in ascending index order.
    for (uint32_t g = groups; g-- > 0;)
    {
        const int32_t parent = constant.groups[g].parentConstantIndex;
        uint32_t& head = parent < 0 ? roots : firstChild[uint32_t(parent)];
        nextSibling[g] = head;
        head = g;
    }
    struct Visit
    {
        uint32_t group;
        size_t parentPathLength;
    };
    dynamic_array<Visit> stack(kMemTempAlloc);
    core::string path;
    for (uint32_t g = roots; g != kMixerNoIndex; g = nextSibling[g])
        stack.push_back({g, 0});
    // The stack is reversed so the lowest root sits on top and is popped first.
    std::reverse(stack.begin(), stack.end());
    dynamic_array<Visit> children(kMemTempAlloc);
    while (!stack.empty())
    {
        const Visit visit = stack.back();
        stack.pop_back();
        const char* name = constant.GetGroupName(visit.group);
        // path is cut back to the parent's path before the name is added. A root "Master" gives
        // "/Master", and its child "SFX" gives "/Master/SFX". A group matches when text occurs
        // anywhere in its path, so empty text matches every group.
        path.resize(visit.parentPathLength);
        path += "/";
        path += name != nullptr ? name : "";
        if (std::strstr(path.c_str(), text) != nullptr)
            out.push_back(constant.groupGUIDs[visit.group]);
        children.clear();
        for (uint32_t c = firstChild[visit.group]; c != kMixerNoIndex; c = nextSibling[c])
            children.push_back({c, path.size()});
        // Children are pushed in reverse so the first child is popped first, giving a pre-order
        // walk in index order.
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back(children[i]);
    }
}

bool IsAnyChannelPlaying(ChannelGroup* group)
{
    // An empty tree answers at once; the kit counts ended voices until its
    // update retires them, so any other count still asks each voice.
    int inTree = 0;
    // If the count query fails, the full walk still runs.
    if (group->getNumChannelsInTree(&inTree) == kResultOK && inTree == 0)
        return false;
    dynamic_array<ChannelGroup*> pending(kMemTempAlloc);
    pending.push_back(group);
    // An iterative depth-first walk over groups; the first playing voice found ends it.
    while (!pending.empty())
    {
        ChannelGroup* at = pending.back();
        pending.pop_back();
        int channels = 0;
        if (at->getNumChannels(&channels) == kResultOK)
            for (int i = 0; i < channels; ++i)
            {
                Channel* channel = nullptr;
                bool playing = false;
                if (at->getChannel(i, &channel) == kResultOK && channel != nullptr && channel->isPlaying(&playing) == kResultOK && playing)
                    return true;
            }
        int groups = 0;
        if (at->getNumGroups(&groups) != kResultOK)
            continue;
        for (int i = 0; i < groups; ++i)
        {
            ChannelGroup* child = nullptr;
            if (at->getGroup(i, &child) == kResultOK && child != nullptr)
                pending.push_back(child);
        }
    }
    return false;
}
