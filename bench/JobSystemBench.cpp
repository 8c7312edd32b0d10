// The job system's scheduling cost: one empty job scheduled and waited for
// (ns per pair), a for-each of a million trivial jobs on queues of 1, 2
// and all workers (processor count − 1; the waiting main thread helps too),
// and a parallel loop in the engine's own style (one for-each job per
// thread, each walking its block range of a million trivial items) beside
// oneTBB's parallel_for over the same items at the same thread count. The
// items are called through a function pointer the compiler cannot see
// through, on both sides.
#include <benchmark/benchmark.h>

#include <atomic>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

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

const int kItems = 1000000;

void EmptyJob(void*)
{
}

void TrivialItem(void* data, unsigned index)
{
    if (index == 0)
        static_cast<std::atomic<unsigned>*>(data)->fetch_add(1, std::memory_order_relaxed);
}

// Read through a volatile so that neither side can inline the item.
JobForEachFunc* volatile s_Item = &TrivialItem;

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
    // Once untimed: the steady state, where the node pools are warm and
    // scheduling allocates nothing.
    JobFence warmUp;
    queue->ScheduleJobForEach(warmUp, s_Item, &firsts, kItems, nullptr);
    SyncFence(warmUp);
    for (auto _ : state)
    {
        JobFence fence;
        queue->ScheduleJobForEach(fence, s_Item, &firsts, kItems, nullptr);
        SyncFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["workers"] = workers;
    DestroyJobQueue(queue);
}
BENCHMARK(BM_ForEachMillionTrivialJobs)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

struct RangeLoop
{
    BlockRange ranges[kMaxBlockRangeJobs];
    std::atomic<unsigned> firsts{0};

    static void Walk(void* data, unsigned job)
    {
        RangeLoop* loop = static_cast<RangeLoop*>(data);
        JobForEachFunc* item = s_Item;
        const BlockRange& range = loop->ranges[job];
        for (size_t i = range.startIndex, end = range.startIndex + range.rangeSize; i < end; i++)
            item(&loop->firsts, unsigned(i));
    }
};

// Arg: threads in all, the waiting main thread included: a private queue
// of threads − 1 workers (one at least) and one range job per thread.
void BM_ParallelLoopMillionTrivialItems(benchmark::State& state)
{
    const int threads = int(state.range(0));
    JobQueue* queue = CreateJobQueue("Bench Queue", "Bench Worker", threads > 1 ? threads - 1 : 1);
    RangeLoop loop;
    const int jobs = SplitBlockRanges(loop.ranges, kItems, threads);
    JobFence warmUp;
    queue->ScheduleJobForEach(warmUp, &RangeLoop::Walk, &loop, jobs, nullptr);
    SyncFence(warmUp);
    for (auto _ : state)
    {
        JobFence fence;
        queue->ScheduleJobForEach(fence, &RangeLoop::Walk, &loop, jobs, nullptr);
        SyncFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    DestroyJobQueue(queue);
}
BENCHMARK(BM_ParallelLoopMillionTrivialItems)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: oneTBB's parallel_for over the same items in an arena of as many threads.
void BM_TbbParallelForMillionTrivialItems(benchmark::State& state)
{
    tbb::task_arena arena(int(state.range(0)));
    std::atomic<unsigned> firsts{0};
    auto run = [&] {
        tbb::parallel_for(tbb::blocked_range<unsigned>(0, unsigned(kItems)), [&](const tbb::blocked_range<unsigned>& range) {
            JobForEachFunc* item = s_Item;
            for (unsigned i = range.begin(); i != range.end(); i++)
                item(&firsts, i);
        });
    };
    arena.execute(run);
    for (auto _ : state)
        arena.execute(run);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TbbParallelForMillionTrivialItems)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
