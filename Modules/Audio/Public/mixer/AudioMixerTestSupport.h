// Mixer constant data for tests and benchmarks, described as plain lists
// (groups, effects, snapshots, exposed parameters) and built into a checked
// record through the mixer's allocator.
//
// Threading: main thread. Only tests and benchmarks include this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Modules/Animation/motion/MotionAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

namespace MixerTest
{
// One mixer group, copied by Build into GroupConstant in field order; the name goes into the
// joined group names, and the GUID comes from the group's position rather than from this struct.
struct Group
{
    std::string name;
    int32_t parent;
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

// One effect; the three index fields default to kMixerNoIndex, and parameters are copied in order
// into the effect's parameterIndices.
struct Effect
{
    int32_t type;
    uint32_t group;
    uint32_t wetIndex = kMixerNoIndex;
    uint32_t sendTarget = kMixerNoIndex;
    uint32_t prevEffect = kMixerNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameters = {};
};

// Build stores the name twice, hashed with MixerNameHash into nameHash and appended to the joined
// snapshot names; values and transitions are copied element by element.
struct Snapshot
{
    std::string name;
    std::vector<float> values;
    // (value index, transition type)
    std::vector<std::pair<uint32_t, uint32_t>> transitions = {};
};

// The GUID of group g in every built record.
inline MiruxGUID GroupGUID(uint32_t g)
{
    // Word 0 adds g to a fixed base, word 1 is g, word 2 is its bitwise complement and word 3 is a
    // constant, so g = 2 gives {base + 2, 2, 0xFFFFFFFD, constant} and distinct indices give
    // distinct GUIDs.
    return MiruxGUID{{0x6D697800u + g, g, ~g, 0x12345678u}};
}

// Each exposed entry pairs a parameter name, kept only as its MixerNameHash, with the index stored
// beside it; plugin names are joined in the same way as group and snapshot names.
struct Description
{
    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<std::pair<std::string, uint32_t>> exposed;
    std::vector<std::string> pluginNames;
    uint32_t sideChainBuffers = 0;
};

// Ends every name with a NUL byte, so {"a", "bc"} gives "a\0bc\0" of size 5 and an empty list
// gives an empty string of size 0; the size passed on includes each terminator.
inline std::string JoinNames(const std::vector<std::string>& names)
{
    std::string bytes;
    for (const std::string& name : names)
    {
        bytes += name;
        bytes.push_back('\0');
    }
    return bytes;
}

// Null when the description does not pass CheckAudioMixerConstant (the
// reason in `error`).
inline AudioMixerConstant* Build(const Description& d, motion::memory::Allocator& allocator, core::string* error = nullptr)
{
    // Each array is sized by its Resize call before its entries are written, and the record is
    // returned only after CheckAudioMixerConstant accepts it as a whole.
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    AudioMixerConstant& c = *constant;
    c.ResizeGroups(uint32_t(d.groups.size()), allocator);
    std::vector<std::string> groupNames;
    for (size_t g = 0; g < d.groups.size(); ++g)
    {
        const Group& in = d.groups[g];
        c.groups[g] = GroupConstant{in.parent, in.volumeIndex, in.pitchIndex, in.mute, in.solo, in.bypassEffects};
        c.groupGUIDs[g] = GroupGUID(uint32_t(g));
        groupNames.push_back(in.name);
    }
    const std::string groupBytes = JoinNames(groupNames);
    c.SetGroupNames(groupBytes.data(), uint32_t(groupBytes.size()), allocator);
    c.ResizeEffects(uint32_t(d.effects.size()), allocator);
    for (size_t e = 0; e < d.effects.size(); ++e)
    {
        const Effect& in = d.effects[e];
        EffectConstant& out = c.effects[e];
        out.type = in.type;
        out.groupConstantIndex = in.group;
        out.wetMixLevelIndex = in.wetIndex;
        out.sendTargetEffectIndex = in.sendTarget;
        out.prevEffectIndex = in.prevEffect;
        out.bypass = in.bypass;
        out.ResizeParameters(uint32_t(in.parameters.size()), allocator);
        for (size_t k = 0; k < in.parameters.size(); ++k)
            out.parameterIndices[k] = in.parameters[k];
    }
    c.numSideChainBuffers = d.sideChainBuffers;
    c.ResizeSnapshots(uint32_t(d.snapshots.size()), allocator);
    std::vector<std::string> snapshotNames;
    for (size_t s = 0; s < d.snapshots.size(); ++s)
    {
        const Snapshot& in = d.snapshots[s];
        SnapshotConstant& out = c.snapshots[s];
        out.nameHash = MixerNameHash(in.name.c_str());
        out.ResizeValues(uint32_t(in.values.size()), allocator);
        for (size_t v = 0; v < in.values.size(); ++v)
            out.values[v] = in.values[v];
        out.ResizeTransitions(uint32_t(in.transitions.size()), allocator);
        for (size_t t = 0; t < in.transitions.size(); ++t)
        {
            out.transitionIndices[t] = in.transitions[t].first;
            out.transitionTypes[t] = in.transitions[t].second;
        }
        snapshotNames.push_back(in.name);
    }
    const std::string snapshotBytes = JoinNames(snapshotNames);
    c.SetSnapshotNames(snapshotBytes.data(), uint32_t(snapshotBytes.size()), allocator);
    const std::string pluginBytes = JoinNames(d.pluginNames);
    c.SetPluginEffectNames(pluginBytes.data(), uint32_t(pluginBytes.size()), allocator);
    c.ResizeExposedParameters(uint32_t(d.exposed.size()), allocator);
    for (size_t x = 0; x < d.exposed.size(); ++x)
    {
        c.exposedParameterNames[x] = MixerNameHash(d.exposed[x].first.c_str());
        c.exposedParameterIndices[x] = d.exposed[x].second;
    }
    core::string reason;
    // On rejection the half-built record is destroyed through the same allocator, and the reason
    // is copied out only when the caller passed an error string.
    if (!CheckAudioMixerConstant(c, reason))
    {
        if (error != nullptr)
            *error = reason;
        DestroyAudioMixerConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}
}
