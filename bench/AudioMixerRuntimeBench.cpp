// The mixer runtime's frame update for a mixer of 32 groups, 64 effects and
// 512 values: at rest (nothing changes, so nothing reaches the kit), in a
// transition that moves the 32 group volumes (the common case: a snapshot
// that ducks or raises groups), and in one that moves every value (each
// fader, wet level and effect parameter is pushed to the kit every update).
// Its anchor is a plain loop that interpolates 512 floats towards a target
// and compares them with the previous result, the least any such update does;
// the idle check is also measured alone.
// Output: the kit's non-real-time no-sound output, never mixed here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerTestSupport.h"
#include "Platform/SoundSystem/SoundSystem.h"

namespace
{
const uint32_t kGroups = 32;
const uint32_t kEffects = 64;
const uint32_t kValues = 512;

// Groups: a master and 31 children in a tree four deep; values 0-31 the
// group volumes, 32 the shared pitch. Effects: two low-passes per group, each
// with a wet level (33-96) and cutoff and resonance (97-224). The rest of
// the values are exposed parameters without a unit, as mixers carry them.
MixerTest::Description MakeDescription(bool moveEverything)
{
    MixerTest::Description d;
    for (uint32_t g = 0; g < kGroups; ++g)
        d.groups.push_back({"Group" + std::to_string(g), g == 0 ? -1 : int32_t((g - 1) / 4), g, 32});
    for (uint32_t e = 0; e < kEffects; ++e)
        d.effects.push_back({SoundSystem::kDSPTypeLowPass, e / 2, 33 + e, kMixerNoIndex, e % 2 == 1 ? e - 1 : kMixerNoIndex, false, {97 + 2 * e, 98 + 2 * e}});
    std::vector<float> a(kValues), b(kValues);
    for (uint32_t v = 0; v < kValues; ++v)
    {
        const bool cutoff = v >= 97 && v < 225 && (v - 97) % 2 == 0;
        const bool resonance = v >= 97 && v < 225 && (v - 97) % 2 == 1;
        a[v] = cutoff ? 5000.0f : resonance ? 1.0f : v == 32 ? 1.0f : -3.0f;
        b[v] = a[v];
        if (v < kGroups || moveEverything)
            b[v] = cutoff ? 800.0f : resonance ? 4.0f : v == 32 ? 1.2f : -30.0f;
    }
    d.snapshots = {{"A", a, {}}, {"B", b, {}}};
    for (uint32_t v = 225; v < kValues; ++v)
        d.exposed.push_back({"Exposed" + std::to_string(v), v});
    return d;
}

struct MixerBench
{
    explicit MixerBench(bool moveEverything)
    {
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
        SoundSystem::System_Create(&system);
        system->init(64, 0, nullptr);
        constant = MixerTest::Build(MakeDescription(moveEverything), allocator);
        runtime = CreateAudioMixerRuntime(*constant, system, allocator, 0, true);
        SoundSystem::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        AttachMixerOutput(*constant, *runtime, master);
    }
    ~MixerBench()
    {
        DestroyAudioMixerRuntime(runtime, *constant, system, allocator);
        DestroyAudioMixerConstant(constant, allocator);
        system->release();
    }
    SoundSystem::System* system = nullptr;
    motion::memory::MotionAllocator allocator{kMemAudio};
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime* runtime = nullptr;
};

const float kThreshold = PowerFromDecibels(-80.0f);

void BM_UpdateAudioMixerRuntimeAtRest(benchmark::State& state)
{
    MixerBench bench(true);
    for (auto _ : state)
        UpdateAudioMixerRuntime(*bench.constant, *bench.runtime, bench.system, 1.0f / 60.0f, kThreshold);
}
BENCHMARK(BM_UpdateAudioMixerRuntimeAtRest);

// A transition so long that every update lands mid-way.
void RunTransition(benchmark::State& state, bool moveEverything)
{
    MixerBench bench(moveEverything);
    SetRuntimeSnapshot(*bench.runtime, 1, 1e7f);
    for (auto _ : state)
        UpdateAudioMixerRuntime(*bench.constant, *bench.runtime, bench.system, 1.0f / 60.0f, kThreshold);
}

void BM_UpdateAudioMixerRuntimeMidTransitionGroupVolumes(benchmark::State& state)
{
    RunTransition(state, false);
}
BENCHMARK(BM_UpdateAudioMixerRuntimeMidTransitionGroupVolumes);

void BM_UpdateAudioMixerRuntimeMidTransitionEveryValue(benchmark::State& state)
{
    RunTransition(state, true);
}
BENCHMARK(BM_UpdateAudioMixerRuntimeMidTransitionEveryValue);

// The idle check alone when nothing plays: the kit's count of the voices in
// the mixer's whole tree.
void BM_MixerIdleCheck(benchmark::State& state)
{
    MixerBench bench(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(IsAnyChannelPlaying(bench.runtime->groupChannelGroups[0]));
}
BENCHMARK(BM_MixerIdleCheck);

// Anchor: interpolate and compare 512 floats.
void BM_PlainInterpolateAndCompare512(benchmark::State& state)
{
    std::vector<float> from(kValues, -3.0f), to(kValues, -30.0f), current(kValues), applied(kValues, 0.0f);
    std::vector<uint8_t> changed(kValues);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1e-6f;
        for (uint32_t i = 0; i < kValues; ++i)
        {
            current[i] = from[i] + t * (to[i] - from[i]);
            changed[i] = current[i] != applied[i];
            applied[i] = current[i];
        }
        benchmark::DoNotOptimize(changed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainInterpolateAndCompare512);
}
