// A job queue: a fixed set of worker threads running groups of jobs.
//
// Ready jobs sit on a lock-free stack, groups waiting to be started on a
// lock-free start queue, and each group's jobs or waiters on its versioned
// list. Job nodes and groups come from process-wide lock-free pools shared by
// every queue, so scheduling allocates nothing once they are warm; each
// thread keeps a few hundred free job nodes of its own in front of the pool.
// While many jobs are ready, a worker takes several at once onto a stack of
// its own, which the other threads steal from when the shared one is empty;
// idle workers spin briefly before they sleep, and new work wakes a sleeper
// only when too few of them spin.
//
// Threading: any thread may schedule and wait; no mutex is taken anywhere.
// Create, shut down and destroy queues on one thread (the engine does it on
// the main thread at start and stop). After Shutdown the scheduling calls run
// their jobs at once on the calling thread.
// Limits: 128 worker threads; at most 0x3FFFFFFF jobs in one group.
//
//   JobQueue* queue = CreateJobQueue("Tile Builder", "Worker Thread", 2);
//   JobFence fence;
//   queue->ScheduleJobForEach(fence, BuildTile, &tiles, tileCount, nullptr);
//   SyncFence(fence);
//   DestroyJobQueue(queue);
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

struct AtomicNode;
class AtomicQueue;
class AtomicStack;
struct JobInfo;

// What one scheduling call asks for: `count` calls of `function` (with the
// index when it is a for-each), or one call per entry, then `combine` once.
struct JobGroupDesc
{
    static JobGroupDesc Single(JobFunc* function, void* userData);
    static JobGroupDesc ForEach(JobForEachFunc* function, void* userData, int count, JobFunc* combine);
    static JobGroupDesc List(const JobEntry* entries, int count);

    JobFunc* function = nullptr;
    JobForEachFunc* forEachFunction = nullptr;
    const JobEntry* entries = nullptr;
    void* userData = nullptr;
    int count = 0;
    JobFunc* combine = nullptr;
};

class JobQueue
{
public:
    enum
    {
        kMaxWorkerCount = 128,
        kMaxJobsPerGroup = 0x3FFFFFFF,
        kWorkerTempBlockSize = 0x40000,
    };

    enum QuitMode
    {
        kQuitModeRunning = 0,
        kQuitModeImmediately = 1,
        kQuitModeFinishQueuedWork = 2,
    };

    // workerCount -1 means processor count − 1; the count is clamped to
    // 0 ... 128 and at least one worker thread starts. The queue keeps
    // copies of the names (null counts as empty).
    JobQueue(const char* queueName, const char* threadName, int workerCount, uint64_t tempBlockSize);
    // Shuts down with mode 1 when no shut-down ran before.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    int GetWorkerCount() const { return m_WorkerCount; }
    // Until Shutdown, which destroys the threads.
    Thread& GetWorkerThread(int index) { return m_WorkerThreads[index]; }
    int GetQuitMode() const { return m_QuitMode.load(std::memory_order_acquire); }
    const char* GetQueueName() const { return m_QueueName.c_str(); }

    void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags = kJobScheduleDefault);
    void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int flags = kJobScheduleDefault);
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, int flags = kJobScheduleDefault);
    void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn, int flags = kJobScheduleDefault);
    void ScheduleMultipleJobs(JobFence& fence, const JobEntry* jobs, int count, const JobFence& dependsOn, int flags = kJobScheduleDefault);

    // The common path of every scheduling call: waits for and clears the
    // fence, then schedules the group on `queue`, or runs it at once when
    // `queue` is null or shut down. Refuses malformed requests with an error.
    static void Schedule(JobQueue* queue, JobFence& fence, const JobGroupDesc& desc, const JobFence& dependsOn, int flags);
    // False, with an error logged, for a request no group can hold.
    static bool CheckDesc(const JobGroupDesc& desc);

    // A group that is not started yet. Flag kJobScheduleNoDefaultDependency
    // applies when `dependsOn` is clear. The request must be valid.
    JobGroup* CreateJobGroup(const JobGroupDesc& desc, const JobFence& dependsOn, int flags);
    // Starts a group made by CreateJobGroup: at once with flag 1, else
    // through the start queue. Returns the group's fence.
    JobFence KickGroup(JobGroup* group, int flags);
    // For groups the caller collects and starts later in one chain: marks
    // the group as held by the start queue and returns its fence.
    JobFence ReserveStartQueueReference(JobGroup* group);
    // Appends a chain of such groups (linked through their pool nodes) to
    // the start queue; `jobCount` is the number of jobs they hold.
    void KickGroupChain(AtomicNode* firstPoolNode, AtomicNode* lastPoolNode, int jobCount);

    // Returns when the group's use that `fenceVersion` names has finished.
    // The waiting thread runs ready jobs meanwhile; the main thread sleeps
    // when there are none, other threads yield.
    void WaitForJobGroup(JobGroup* group, uint64_t fenceVersion);
    // Runs one ready job, else starts one group from the start queue; true
    // when it did either.
    bool ExecuteOneJob();
    // Mode 1 stops at once, mode 2 lets the workers finish the queued work;
    // either joins the workers, and a second call does nothing. Work a mode-1
    // stop leaves queued stays until destruction: a thread that waits for
    // its fence runs it.
    void Shutdown(int quitMode);

private:
    // What each worker thread owns: the jobs it took from the ready stack
    // in one batch, which any other thread may steal.
    struct alignas(64) Worker
    {
        AtomicStack* jobs;
        JobQueue* queue;
        int index;
    };

    // Jobs of one group run back to back on a worker: their completions are
    // counted into the group at once, before the worker turns to anything else.
    struct PendingCompletions
    {
        JobGroup* group = nullptr;
        uint32_t count = 0;
    };

    // A counting semaphore whose banked count never exceeds the worker count:
    // a negative count is the number of sleepers.
    struct WakeUpSemaphore
    {
        std::atomic<int32_t> count;
        int32_t cap;
        PlatformSemaphore semaphore;

        void Signal(int32_t wakeCount);
        void Wait();
    };

    static void* WorkerMain(void* worker);
    static void RunInline(const JobGroupDesc& desc);
    void WorkerLoop(Worker& self);
    // Takes ready jobs for a worker: several onto its own stack while many
    // are pending, else one. Null when the ready stack is empty.
    JobInfo* TakeReadyJobs(Worker& self);
    // One ready job for a thread without a stack of its own, or null.
    JobInfo* TakeOneReadyJob();
    // A job from another worker's own stack, or null.
    JobInfo* StealJob(int thiefIndex);
    // Jobs a worker could take now: ready or stealable.
    bool HasReadyWork() const;
    // An idle worker's wait before it sleeps; true when there is something to
    // take, or the queue stops.
    bool SpinForWork();
    // A worker that was spinning found work; the last one to do so makes
    // sure what is still waiting wakes a worker.
    void StopSpinning(bool& spinning);
    void RunWorkerJob(JobInfo* job, PendingCompletions& pending);
    void FlushCompletions(PendingCompletions& pending);
    void WakeWorkers(int jobCount);

    // False for no dependency and for the queue's default one.
    static bool HasDependency(const JobGroup* group);
    bool TryStartGroup(JobGroup* group, uint64_t idleVersion, bool holdsStartQueueReference);
    void StartGroupFromStartQueue(AtomicNode* poolNode);
    void ReleaseJobs(JobGroup* group, JobInfo* first, JobInfo* last, int jobCount);
    void PushReady(JobInfo* first, JobInfo* last, int jobCount);
    // countsPending: the job still counts as pending (it did not come
    // through a batch, which counted all of its jobs out at once).
    void ExecuteJob(JobInfo* job, bool dropsStartQueueReference, bool countsPending = true);
    // Steps 2 and 3 of running a job: helping its dependency, the call; the
    // node goes back to the pool.
    void RunJob(JobInfo* job);
    void FinishJobs(JobGroup* group, uint32_t jobCount, bool dropsStartQueueReference);
    void CompleteGroup(JobGroup* group, bool returnToPool);
    void DropStartQueueReference(JobGroup* group);
    void WaitForGroup(JobGroup* group, uint64_t fenceVersion, bool mayBlock);
    void SleepWhileGroupRuns(JobGroup* group, uint64_t runningVersion);

    AtomicStack* m_ReadyStack;
    AtomicQueue* m_StartQueue;
    // An empty group that never starts: depending on it is depending on nothing.
    JobFence m_DefaultDependency;
    int32_t m_WorkerCount;
    Thread* m_WorkerThreads;
    Worker* m_Workers;
    // The counters every thread changes lie apart from the fields above,
    // which every job reads.
    alignas(64) WakeUpSemaphore m_WakeUp;
    alignas(64) std::atomic<int32_t> m_PendingJobs;
    std::atomic<int32_t> m_ActiveWorkers;
    // Idle workers in their spin before sleeping: read by every wake-up,
    // so it lies apart from the counters every job changes.
    alignas(64) std::atomic<int32_t> m_SpinningWorkers;
    alignas(64) std::atomic<int32_t> m_QuitMode;
    core::string m_QueueName;
    core::string m_ThreadName;
};

// A queue with 256 KB temporary blocks per worker (label JobScheduler).
JobQueue* CreateJobQueue(const char* queueName, const char* threadName, int workerCount);
// Shuts the queue down (mode 1) unless it already was, and frees it.
void DestroyJobQueue(JobQueue* queue);
