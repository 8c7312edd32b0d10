// The loading layer's own overhead: the integration queues' push and pop, and
// the round trip of trivial operations through the loading thread and the
// frame integration.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Preload/IntegrationQueue.h"
#include "Runtime/Preload/PreloadManager.h"

namespace
{
void BM_IntegrationQueuePushThenPop(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    for (auto _ : state)
    {
        IntegrationQueue queue(sizeof(int32_t), 4096);
        for (int32_t i = 0; i < count; ++i)
            queue.Push(&i);
        int32_t value = 0;
        while (queue.Peek(&value))
        {
            benchmark::DoNotOptimize(value);
            queue.Pop();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IntegrationQueuePushThenPop)->Arg(1024)->Arg(65536);

class BenchNoopOperation : public PreloadManagerOperation
{
public:
    BenchNoopOperation() : PreloadManagerOperation(kMemDefault) {}
    void Perform() override {}
    bool IntegrateSlice(int) override { return true; }
    void IntegrateOnMainThread() override {}
};

void BM_PreloadOperationsThroughFrames(benchmark::State& state)
{
    const int count = int(state.range(0));
    PreloadManager manager;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            BenchNoopOperation* operation = MIRUX_NEW(BenchNoopOperation, kMemDefault)();
            manager.Enqueue(operation);
            operation->Release();
        }
        // Frames until everything is integrated; FinishAll would add its sleeps.
        while (manager.GetPendingCount() != 0 || manager.GetIntegrationCount() != 0)
            manager.IntegrateFrame();
    }
    manager.Shutdown();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PreloadOperationsThroughFrames)->Arg(64)->UseRealTime();
}
