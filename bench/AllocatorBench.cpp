// Small-block allocate/free pairs through a labelled allocator against bare
// malloc/free. Each iteration is one pair; the time per iteration is ns per pair.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const size_t kSizes[] = {16, 24, 48, 64, 100, 128, 200, 256};

// A few live blocks per thread so each pair does not just reuse one slot.
template<class Alloc, class Free>
void RunPairs(benchmark::State& state, Alloc alloc, Free release)
{
    void* live[8] = {};
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t slot = i & 7;
        release(live[slot]);
        live[slot] = alloc(kSizes[i & 7]);
        benchmark::DoNotOptimize(live[slot]);
        i++;
    }
    for (void* p : live)
        release(p);
}

void BM_LabelledDefault(benchmark::State& state)
{
    RunPairs(state,
        [](size_t size) { return MallocWithLabel(size, 16, kMemDefault, 0, __FILE__, __LINE__); },
        [](void* p) { FreeWithLabel(p, kMemDefault); });
}

void BM_LabelledNewDelete(benchmark::State& state)
{
    RunPairs(state,
        [](size_t size) { return MallocWithLabel(size, 16, kMemNewDelete, 0, __FILE__, __LINE__); },
        [](void* p) { FreeWithLabel(p, kMemNewDelete); });
}

void BM_Malloc(benchmark::State& state)
{
    RunPairs(state, [](size_t size) { return malloc(size); }, [](void* p) { free(p); });
}
}

BENCHMARK(BM_LabelledDefault)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_LabelledNewDelete)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
