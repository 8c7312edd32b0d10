// The player loop: one frame with every slot empty, one with only the
// core's steps (no managers, no device, no modules), and the empty frame
// beside the sound kit's update with a playing 3-D voice whose rolloff the
// kit asks about. Each frame is also counted for heap allocations made
// through the memory manager, which must stay at zero.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/SoundSystem/SoundSystem.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// Forwards to the allocator a label had and counts the requests.
class PlayerLoopBenchCountingAllocator : public BaseAllocator
{
public:
    // Counts each Allocate and Reallocate, but not frees; every other call is forwarded unchanged
    // to the allocator it wraps.
    explicit PlayerLoopBenchCountingAllocator(BaseAllocator* inner) : BaseAllocator("PlayerLoopBenchCounting"), m_Inner(inner) {}

    void* Allocate(size_t size, size_t alignment) override { ++allocations; return m_Inner->Allocate(size, alignment); }
    void* Reallocate(void* p, size_t size, size_t alignment) override { ++allocations; return m_Inner->Reallocate(p, size, alignment); }
    void Deallocate(void* p) override { m_Inner->Deallocate(p); }
    bool TryDeallocate(void* p) override { return m_Inner->TryDeallocate(p); }
    bool Contains(const void* p) const override { return m_Inner->Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Inner->GetPtrSize(p); }
    bool IsAvailable() const override { return m_Inner->IsAvailable(); }

    BaseAllocator* GetInner() const { return m_Inner; }

    // Public so the owning counter can zero and sum it.
    int64_t allocations = 0;

private:
    BaseAllocator* m_Inner;
};

// Routes every label through a counting allocator while it lives.
class PlayerLoopBenchAllocationCounter
{
public:
    // For every label, the current allocator and remapping are saved, then each label that has an
    // allocator is switched to a counting wrapper of it, keeping its remapping.
    PlayerLoopBenchAllocationCounter()
    {
        MemoryManager& memory = GetMemoryManager();
        m_Counters.reserve(MemoryManager::kMaxAllocators + 2);
        for (int label = 0; label < kMemLabelCount; ++label)
        {
            const MemLabelIdentifier id = static_cast<MemLabelIdentifier>(label);
            BaseAllocator* inner = memory.GetAllocator(id);
            // Saved even for labels without an allocator, so m_Saved stays indexed by label for
            // the restore.
            m_Saved.push_back({inner, memory.RemapLabel(id)});
            if (inner == nullptr)
                continue;
            // Labels that share an allocator share one wrapper through CounterFor, so each request
            // is counted once.
            memory.SetLabelAllocator(id, CounterFor(inner), memory.RemapLabel(id));
        }
    }
    ~PlayerLoopBenchAllocationCounter()
    {
        MemoryManager& memory = GetMemoryManager();
        // Every label is restored before any wrapper is deleted, so no label is left pointing at a
        // freed counter.
        for (int label = 0; label < kMemLabelCount; ++label)
            memory.SetLabelAllocator(static_cast<MemLabelIdentifier>(label), m_Saved[label].allocator, m_Saved[label].remapped);
        for (PlayerLoopBenchCountingAllocator* counter : m_Counters)
            delete counter;
    }

    // Drops what the set-up itself allocated.
    void Reset()
    {
        for (PlayerLoopBenchCountingAllocator* counter : m_Counters)
            counter->allocations = 0;
    }

    // Sums the requests across all the wrappers.
    int64_t Count() const
    {
        int64_t total = 0;
        for (const PlayerLoopBenchCountingAllocator* counter : m_Counters)
            total += counter->allocations;
        return total;
    }

private:
    struct SavedLabel
    {
        BaseAllocator* allocator;
        MemLabelIdentifier remapped;
    };

    // Linear search by wrapped allocator; m_Counters owns each wrapper it creates.
    PlayerLoopBenchCountingAllocator* CounterFor(BaseAllocator* inner)
    {
        for (PlayerLoopBenchCountingAllocator* counter : m_Counters)
        {
            if (counter->GetInner() == inner)
                return counter;
        }
        m_Counters.push_back(new PlayerLoopBenchCountingAllocator(inner));
        return m_Counters.back();
    }

    std::vector<SavedLabel> m_Saved;
    std::vector<PlayerLoopBenchCountingAllocator*> m_Counters;
};

void ClearPlayerLoopBenchTable()
{
    // Leaves every slot empty, so the player loop calls nothing from earlier set-ups.
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, nullptr);
}

void RunPlayerLoopBenchFrames(benchmark::State& state, SoundSystem::System* sounds = nullptr)
{
    SetShouldRenderFrame(true);
    int64_t allocations = 0;
    {
        PlayerLoopBenchAllocationCounter counter;
        // Counting starts just before the first frame.
        counter.Reset();
        for (auto _ : state)
        {
            PlayerLoop();
            if (sounds != nullptr)
                sounds->update();
        }
        // Read inside the scope, while the wrappers still exist.
        allocations = counter.Count();
    }
    // For example, 0 requests over 1,000,000 frames gives 0. The guard avoids dividing by zero
    // when no iteration ran.
    state.counters["allocations_per_frame"] = state.iterations() != 0 ? double(allocations) / double(state.iterations()) : 0.0;
    ClearPlayerLoopBenchTable();
}
}

static void BM_PlayerLoopEmptySlots(benchmark::State& state)
{
    // Clears any slots an earlier benchmark left filled.
    ClearPlayerLoopBenchTable();
    RunPlayerLoopBenchFrames(state);
}
BENCHMARK(BM_PlayerLoopEmptySlots);

static void BM_PlayerLoopCoreStepsOnly(benchmark::State& state)
{
    // The update steps run the behaviour lists, which the Behaviour class creates.
    CreateBehaviourManagers();
    // Cleared first, so after registration only the core callbacks fill slots.
    ClearPlayerLoopBenchTable();
    RegisterPlayerLoopCallbacks();
    RunPlayerLoopBenchFrames(state);
}
BENCHMARK(BM_PlayerLoopCoreStepsOnly);

static void BM_PlayerLoopEmptySlotsBesideA3DVoice(benchmark::State& state)
{
    using namespace SoundSystem;
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    System* system = nullptr;
    System_Create(&system);
    system->init(8, 0, nullptr);
    // The voice sits at (3, 0, 4), 5 from the origin, where this callback gives 1 / (1 + 5) ≈
    // 0.167.
    system->set3DRolloffCallback([](Channel*, float distance) { return 1.0f / (1.0f + distance); });
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    info.format = kSoundFormatPCMFloat;
    info.channelCount = 1;
    info.defaultFrequency = 48000;
    // Length in bytes: 4800 floats × 4 = 19,200.
    info.length = static_cast<unsigned int>(tone.size() * sizeof(float));
    Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(tone.data()), kModeOpenMemory | kModeOpenRaw | kModeCreateSample | kModeLoopNormal | kMode3D, &info, &sound);
    Channel* voice = nullptr;
    system->playSound(kChannelFree, sound, false, &voice);
    const Vector position = { 3.0f, 0.0f, 4.0f };
    const Vector velocity = { 0.0f, 0.0f, 0.0f };
    voice->set3DAttributes(&position, &velocity);
    // The first update sizes the kit's lists for the frames that follow.
    system->update();
    ClearPlayerLoopBenchTable();
    // The sound system's update runs after each PlayerLoop call, inside the counted window.
    RunPlayerLoopBenchFrames(state, system);
    // The sound is released before the system that created it.
    sound->release();
    system->release();
}
BENCHMARK(BM_PlayerLoopEmptySlotsBesideA3DVoice);
