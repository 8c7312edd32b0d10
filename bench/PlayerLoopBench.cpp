// The player loop: one frame with every slot empty, and one with only the
// core's steps (no managers, no device, no modules). Each frame is also
// counted for heap allocations made through the memory manager, which must
// stay at zero.
#include <benchmark/benchmark.h>

#include <vector>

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
    explicit PlayerLoopBenchCountingAllocator(BaseAllocator* inner) : BaseAllocator("PlayerLoopBenchCounting"), m_Inner(inner) {}

    void* Allocate(size_t size, size_t alignment) override { ++allocations; return m_Inner->Allocate(size, alignment); }
    void* Reallocate(void* p, size_t size, size_t alignment) override { ++allocations; return m_Inner->Reallocate(p, size, alignment); }
    void Deallocate(void* p) override { m_Inner->Deallocate(p); }
    bool TryDeallocate(void* p) override { return m_Inner->TryDeallocate(p); }
    bool Contains(const void* p) const override { return m_Inner->Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Inner->GetPtrSize(p); }
    bool IsAvailable() const override { return m_Inner->IsAvailable(); }

    BaseAllocator* GetInner() const { return m_Inner; }

    int64_t allocations = 0;

private:
    BaseAllocator* m_Inner;
};

// Routes every label through a counting allocator while it lives.
class PlayerLoopBenchAllocationCounter
{
public:
    PlayerLoopBenchAllocationCounter()
    {
        MemoryManager& memory = GetMemoryManager();
        m_Counters.reserve(MemoryManager::kMaxAllocators + 2);
        for (int label = 0; label < kMemLabelCount; ++label)
        {
            const MemLabelIdentifier id = static_cast<MemLabelIdentifier>(label);
            BaseAllocator* inner = memory.GetAllocator(id);
            m_Saved.push_back({inner, memory.RemapLabel(id)});
            if (inner == nullptr)
                continue;
            memory.SetLabelAllocator(id, CounterFor(inner), memory.RemapLabel(id));
        }
    }
    ~PlayerLoopBenchAllocationCounter()
    {
        MemoryManager& memory = GetMemoryManager();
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
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, nullptr);
}

void RunPlayerLoopBenchFrames(benchmark::State& state)
{
    SetShouldRenderFrame(true);
    int64_t allocations = 0;
    {
        PlayerLoopBenchAllocationCounter counter;
        counter.Reset();
        for (auto _ : state)
            PlayerLoop();
        allocations = counter.Count();
    }
    state.counters["allocations_per_frame"] = state.iterations() != 0 ? double(allocations) / double(state.iterations()) : 0.0;
    ClearPlayerLoopBenchTable();
}
}

static void BM_PlayerLoopEmptySlots(benchmark::State& state)
{
    ClearPlayerLoopBenchTable();
    RunPlayerLoopBenchFrames(state);
}
BENCHMARK(BM_PlayerLoopEmptySlots);

static void BM_PlayerLoopCoreStepsOnly(benchmark::State& state)
{
    // The update steps run the behaviour lists, which the Behaviour class creates.
    CreateBehaviourManagers();
    ClearPlayerLoopBenchTable();
    RegisterPlayerLoopCallbacks();
    RunPlayerLoopBenchFrames(state);
}
BENCHMARK(BM_PlayerLoopCoreStepsOnly);
