// fuzz-audiomixerconstant: arbitrary bytes as a mixer's constant data in the
// stream layout. Whatever is read is checked; a record the check accepts is
// walked through every index the runtime follows (which must stay inside its
// arrays) and written back, and the written bytes must read to the same
// record. Every record is freed through its allocator.
//
// Seeds: an empty record and a small two-group mixer written by the engine's
// own stream writer, in "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <string>

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// The walk's sum is stored here, and it is volatile, so the indexed reads are not optimised away.
volatile uint32_t g_MixerFuzzSink;

// The cached writer is opened on the byte array before Transfer and finished after it, so the
// written bytes are complete when they are returned.
dynamic_array<uint8_t> WriteMixerConstant(AudioMixerConstant& constant)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    constant.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

AudioMixerConstant* ReadMixerConstant(dynamic_array<uint8_t>& bytes, motion::memory::Allocator& allocator)
{
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    // The allocator scope is opened before Transfer and lasts until the function returns, so every
    // allocation made while reading happens under it.
    motion::memory::TransferAllocatorScope scope(allocator);
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemAudio);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    constant->Transfer(reader);
    reader.GetCachedReader().Close();
    return constant;
}

// Follows every index the runtime uses.
void WalkMixerConstant(const AudioMixerConstant& c)
{
    uint32_t sum = 0;
    // The walk uses snapshot 0's values for every group, effect and exposed parameter, so it is
    // run only on a record that passed CheckAudioMixerConstant.
    const uint32_t values = c.GetValueCount();
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        sum += c.groupGUIDs[g].data[0] + c.snapshots[0].values[group.volumeIndex] + c.snapshots[0].values[group.pitchIndex];
        // Group 0 is skipped when following parents; in the seed, group 1's parent is 0.
        if (g > 0)
            sum += uint32_t(c.groups[group.parentConstantIndex].mute);
        sum += uint32_t(c.GetGroupName(g)[0]);
    }
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        sum += uint32_t(c.groups[effect.groupConstantIndex].solo);
        // kMixerNoIndex marks a missing send target, previous effect or wet-mix level, and that
        // link is not followed.
        if (effect.sendTargetEffectIndex != kMixerNoIndex)
            sum += uint32_t(c.effects[effect.sendTargetEffectIndex].type);
        if (effect.prevEffectIndex != kMixerNoIndex)
            sum += uint32_t(c.effects[effect.prevEffectIndex].type);
        if (effect.wetMixLevelIndex != kMixerNoIndex)
            sum += uint32_t(c.snapshots[0].values[effect.wetMixLevelIndex]);
        for (uint32_t p = 0; p < effect.parameterCount; ++p)
            sum += uint32_t(c.snapshots[0].values[effect.parameterIndices[p]]);
        // Plug-in effect types are numbered from kMixerEffectPlugInBase, so a type of base + 2
        // looks up plug-in name 2.
        if (effect.type >= kMixerEffectPlugInBase)
            sum += uint32_t(c.GetPluginEffectName(uint32_t(effect.type - kMixerEffectPlugInBase))[0]);
    }
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
        for (uint32_t t = 0; t < c.snapshots[s].transitionCount; ++t)
            sum += uint32_t(c.snapshots[s].values[c.snapshots[s].transitionIndices[t]]) + c.snapshots[s].transitionTypes[t];
    for (uint32_t x = 0; x < c.exposedCount; ++x)
        sum += c.exposedParameterNames[x] + uint32_t(c.snapshots[0].values[c.exposedParameterIndices[x]]);
    g_MixerFuzzSink = sum + values;
}

void WriteMixerSeeds(const std::string& folder)
{
    motion::memory::MotionAllocator allocator(kMemAudio);
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    // The empty seed is written before any resizing, from the freshly created record.
    dynamic_array<uint8_t> empty = WriteMixerConstant(*constant);
    constant->ResizeGroups(2, allocator);
    constant->groups[1].parentConstantIndex = 0;
    constant->groups[1].volumeIndex = 1;
    constant->ResizeEffects(1, allocator);
    constant->effects[0].type = kMixerEffectDuckVolume;
    constant->effects[0].groupConstantIndex = 1;
    constant->effects[0].ResizeParameters(1, allocator);
    constant->numSideChainBuffers = 1;
    constant->ResizeSnapshots(1, allocator);
    constant->snapshots[0].ResizeValues(2, allocator);
    constant->snapshots[0].ResizeTransitions(1, allocator);
    // The 13 bytes are "Master", a zero byte, "Music" and the closing zero: 6 + 1 + 5 + 1.
    constant->SetGroupNames("Master\0Music", 13, allocator);
    constant->ResizeExposedParameters(1, allocator);
    dynamic_array<uint8_t> small = WriteMixerConstant(*constant);
    DestroyAudioMixerConstant(constant, allocator);
    const dynamic_array<uint8_t>* seeds[2] = {&empty, &small};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = folder + "/seed-" + std::to_string(i);
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(seeds[i]->data(), 1, seeds[i]->size(), file);
            std::fclose(file);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, WriteMixerSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input gets its own allocator, and every record read from it is destroyed through it
    // before returning.
    motion::memory::MotionAllocator allocator(kMemAudio);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.insert(bytes.end(), data, data + size);
    AudioMixerConstant* constant = ReadMixerConstant(bytes, allocator);
    core::string error;
    // Only a record the check accepts is walked and written back; a refused one is simply freed.
    if (CheckAudioMixerConstant(*constant, error))
    {
        WalkMixerConstant(*constant);
        dynamic_array<uint8_t> written = WriteMixerConstant(*constant);
        // The record's own written bytes are compared with what its re-read copy writes, not with
        // the input, since the input may hold bytes the writer never produces. Any difference
        // traps.
        AudioMixerConstant* again = ReadMixerConstant(written, allocator);
        dynamic_array<uint8_t> rewritten = WriteMixerConstant(*again);
        if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
            __builtin_trap();
        DestroyAudioMixerConstant(again, allocator);
    }
    DestroyAudioMixerConstant(constant, allocator);
    return 0;
}
