// Temporary allocate/free pairs: TempAlloc (the thread's stack) and
// TempJobAlloc (the lock-free job allocator) against bare malloc/free. Each
// iteration is one pair, allocated and freed at once as temporary memory is
// used; the time per iteration is ns per pair.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const size_t kSizes[] = {16, 24, 48, 64, 100, 128, 200, 256};

// Benchmark threads are not engine threads: give each its own stack, as
// the engine's Thread does, so TempAlloc is measured and not its overflow.
class TempAllocBenchThread
{
public:
    TempAllocBenchThread() : m_Initialized(!GetMemoryManager().GetThreadTempAllocator()->IsAvailable())
    {
        if (m_Initialized)
            GetMemoryManager().ThreadInitialize(1024 * 1024);
    }
    ~TempAllocBenchThread()
    {
        if (m_Initialized)
            GetMemoryManager().ThreadCleanup();
    }

private:
    bool m_Initialized;
};

template<class Alloc, class Free>
void RunPairs(benchmark::State& state, Alloc alloc, Free release)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* p = alloc(kSizes[i & 7]);
        benchmark::DoNotOptimize(p);
        release(p);
        i++;
    }
}

void BM_TempAlloc(benchmark::State& state)
{
    TempAllocBenchThread thread;
    RunPairs(state,
        [](size_t size) { return MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__); },
        [](void* p) { FreeWithLabel(p, kMemTempAlloc); });
}

void BM_TempJobAlloc(benchmark::State& state)
{
    RunPairs(state,
        [](size_t size) { return MallocWithLabel(size, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__); },
        [](void* p) { FreeWithLabel(p, kMemTempJobAlloc); });
}

void BM_Malloc(benchmark::State& state)
{
    RunPairs(state, [](size_t size) { return malloc(size); }, [](void* p) { free(p); });
}
}

BENCHMARK(BM_TempAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_TempJobAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
