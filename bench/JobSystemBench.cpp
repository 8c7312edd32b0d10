// The job system's scheduling cost: one empty job scheduled and waited for
// (ns per pair), and a for-each of a million trivial jobs on queues of 1, 2
// and all workers (processor count − 1; the waiting main thread helps too).
#include <benchmark/benchmark.h>

#include <atomic>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
void StopJobSystem(void*)
{
    ShutdownJobSystem();
    DestroyJobSystem();
}

// Started by the first benchmark that needs it (listing the benchmarks
// starts no threads), stopped by the engine's clean-up pass.
RegisterRuntimeInitializeAndCleanup s_JobSystemCleanup(nullptr, &StopJobSystem);

JobQueue& MainQueue()
{
    InitializeJobSystem();
    return *GetJobQueue();
}

void EmptyJob(void*)
{
}

void TrivialItem(void* data, unsigned index)
{
    if (index == 0)
        static_cast<std::atomic<unsigned>*>(data)->fetch_add(1, std::memory_order_relaxed);
}

// Arg 0: through the start queue (the waiter may start it); 1: released at once to the workers.
void BM_ScheduleAndSyncEmptyJob(benchmark::State& state)
{
    MainQueue();
    const int flags = int(state.range(0));
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJob(fence, &EmptyJob, nullptr, flags);
        SyncFence(fence);
    }
}
BENCHMARK(BM_ScheduleAndSyncEmptyJob)->Arg(0)->Arg(1);

// Arg: worker threads of a private queue; 0 means the main queue's count.
void BM_ForEachMillionTrivialJobs(benchmark::State& state)
{
    const int workers = state.range(0) != 0 ? int(state.range(0)) : MainQueue().GetWorkerCount();
    JobQueue* queue = CreateJobQueue("Bench Queue", "Bench Worker", workers);
    std::atomic<unsigned> firsts{0};
    const int kItems = 1000000;
    // Once untimed: the steady state, where the node pools are warm and
    // scheduling allocates nothing.
    JobFence warmUp;
    queue->ScheduleJobForEach(warmUp, &TrivialItem, &firsts, kItems, nullptr);
    SyncFence(warmUp);
    for (auto _ : state)
    {
        JobFence fence;
        queue->ScheduleJobForEach(fence, &TrivialItem, &firsts, kItems, nullptr);
        SyncFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["workers"] = workers;
    DestroyJobQueue(queue);
}
BENCHMARK(BM_ForEachMillionTrivialJobs)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}
