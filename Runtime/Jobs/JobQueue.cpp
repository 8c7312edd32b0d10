#include "Runtime/Jobs/JobQueue.h"

#include <new>

#include "Platform/Device/ProcessorCount.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The pools every queue shares, created with the first queue and freed with
// the last: a node must never be freed while another thread may still pop it.
// The allocation lists only ever grow until then; they also reach groups and
// nodes that a queue stopped at once left behind.
struct JobQueuePools
{
    AtomicStack* groups;
    AtomicStack* nodes;
    std::atomic<JobGroup*> allocatedGroups;
    std::atomic<JobInfo*> allocatedNodes;
    int32_t liveQueues;
};

JobQueuePools s_JobQueuePools = {nullptr, nullptr, {nullptr}, {nullptr}, 0};

template<class T>
void JobQueueRecordAllocation(std::atomic<T*>& list, T* item)
{
    T* head = list.load(std::memory_order_relaxed);
    do
        item->nextAllocated = head;
    while (!list.compare_exchange_weak(head, item, std::memory_order_release, std::memory_order_relaxed));
}

JobInfo* JobQueueAllocateJobInfo()
{
    if (AtomicNode* node = s_JobQueuePools.nodes->Pop())
        return static_cast<JobInfo*>(node);
    void* memory = MallocWithLabel(sizeof(JobInfo), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    JobInfo* job = new (memory) JobInfo();
    JobQueueRecordAllocation(s_JobQueuePools.allocatedNodes, job);
    return job;
}

void JobQueueReturnJobInfo(JobInfo* job)
{
    s_JobQueuePools.nodes->Push(job);
}

JobGroup* JobQueueAllocateGroup()
{
    if (AtomicNode* node = s_JobQueuePools.groups->Pop())
    {
        JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
        group->poolNode = node;
        return group;
    }
    JobGroup* group = MIRUX_NEW(JobGroup, kMemThread)();
    // Label Thread like the start queue: pool nodes end up as its dummy.
    void* nodeMemory = MallocWithLabel(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    group->poolNode = new (nodeMemory) AtomicNode();
    JobQueueRecordAllocation(s_JobQueuePools.allocatedGroups, group);
    return group;
}

void JobQueueReturnGroup(JobGroup* group)
{
    AtomicNode* node = group->poolNode;
    node->SetData(0, group);
    s_JobQueuePools.groups->Push(node);
}

// Every queue is gone: each group owns exactly one pool node again.
void JobQueueFreePools()
{
    for (JobGroup* group = s_JobQueuePools.allocatedGroups.exchange(nullptr, std::memory_order_acquire); group != nullptr;)
    {
        JobGroup* next = group->nextAllocated;
        FreeWithLabel(group->poolNode, kMemThread);
        MIRUX_DELETE(group, kMemThread);
        group = next;
    }
    for (JobInfo* job = s_JobQueuePools.allocatedNodes.exchange(nullptr, std::memory_order_acquire); job != nullptr;)
    {
        JobInfo* next = job->nextAllocated;
        FreeWithLabel(job, kMemThread);
        job = next;
    }
    FreeWithThreadLabel(s_JobQueuePools.groups);
    FreeWithThreadLabel(s_JobQueuePools.nodes);
    s_JobQueuePools.groups = nullptr;
    s_JobQueuePools.nodes = nullptr;
}

int JobQueueJobCountOf(const JobGroup* group)
{
    const int remaining = int(group->count.load(std::memory_order_acquire) & JobGroup::kRemainingMask);
    return group->combineFunction != nullptr ? remaining - 1 : remaining;
}

JobQueue* JobQueueOwnerOf(const JobGroup* group)
{
    return group->queue.load(std::memory_order_relaxed);
}

// The main thread's own semaphore for sleeping on a group, made on its first wait.
struct JobQueueWaitSemaphore
{
    PlatformSemaphore* semaphore = nullptr;

    ~JobQueueWaitSemaphore() { MIRUX_DELETE(semaphore, kMemThread); }
};

thread_local JobQueueWaitSemaphore t_JobQueueWaitSemaphore;

PlatformSemaphore* JobQueueGetWaitSemaphore()
{
    if (t_JobQueueWaitSemaphore.semaphore == nullptr)
    {
        t_JobQueueWaitSemaphore.semaphore = MIRUX_NEW(PlatformSemaphore, kMemThread)();
        t_JobQueueWaitSemaphore.semaphore->Create();
    }
    return t_JobQueueWaitSemaphore.semaphore;
}

void JobQueueSignalWaitingThread(void* semaphore)
{
    static_cast<PlatformSemaphore*>(semaphore)->Signal();
}
}

void JobQueue::WakeUpSemaphore::Signal(int32_t wakeCount)
{
    int32_t current = count.load(std::memory_order_relaxed);
    for (;;)
    {
        const int32_t room = cap - current;
        if (wakeCount <= 0 || room <= 0)
            return;
        const int32_t added = wakeCount < room ? wakeCount : room;
        if (count.compare_exchange_weak(current, current + added, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            const int32_t sleepers = current < 0 ? -current : 0;
            const int32_t released = added < sleepers ? added : sleepers;
            for (int32_t i = 0; i < released; i++)
                semaphore.Signal();
            return;
        }
    }
}

void JobQueue::WakeUpSemaphore::Wait()
{
    if (count.fetch_sub(1, std::memory_order_acq_rel) <= 0)
        semaphore.WaitForSignal();
}

JobQueue::JobQueue(const char* queueName, const char* threadName, int workerCount, uint64_t tempBlockSize)
    : m_ReadyStack(nullptr)
    , m_StartQueue(nullptr)
    , m_WorkerCount(0)
    , m_WorkerThreads(nullptr)
    , m_PendingJobs(0)
    , m_ActiveWorkers(0)
    , m_QuitMode(kQuitModeRunning)
    , m_QueueName(queueName != nullptr ? queueName : "", kMemThread)
    , m_ThreadName(threadName != nullptr ? threadName : "", kMemThread)
{
    if (s_JobQueuePools.liveQueues++ == 0)
    {
        s_JobQueuePools.groups = CreateAtomicStack();
        s_JobQueuePools.nodes = CreateAtomicStack();
    }
    m_ReadyStack = CreateAtomicStack();
    m_StartQueue = CreateAtomicQueue(kMemThread);

    int count = workerCount == -1 ? GetProcessorCount() - 1 : workerCount;
    if (count > kMaxWorkerCount)
    {
        WarningString(FormatString("Job queue \"%s\" asked for %d worker threads; it starts the limit of %d.", m_QueueName.c_str(), count, int(kMaxWorkerCount)).c_str());
        count = kMaxWorkerCount;
    }
    // A queue without threads would leave every job to its waiters.
    if (count < 1)
        count = 1;
    m_WorkerCount = count;

    JobGroup* defaultGroup = CreateJobGroup(JobGroupDesc(), JobFence(), kJobScheduleNoDefaultDependency);
    m_DefaultDependency = JobFence(defaultGroup, defaultGroup->list.GetVersion() + 2);

    m_WakeUp.count.store(0, std::memory_order_relaxed);
    m_WakeUp.cap = count;
    m_WakeUp.semaphore.Create();

    void* threads = MallocWithLabel(sizeof(Thread) * size_t(count), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    m_WorkerThreads = static_cast<Thread*>(threads);
    for (int i = 0; i < count; i++)
    {
        Thread* thread = new (&m_WorkerThreads[i]) Thread();
        thread->SetName(m_ThreadName.c_str());
        thread->SetTempBlockSize(tempBlockSize);
    }
    for (int i = 0; i < count; i++)
        m_WorkerThreads[i].Run(&JobQueue::WorkerMain, this);
}

JobQueue::~JobQueue()
{
    if (GetQuitMode() == kQuitModeRunning)
        Shutdown(kQuitModeImmediately);
    // Kept until now rather than freed at Shutdown, so that fences waited on
    // between the engine's stop and its destruction still find their groups.
    // Groups still queued take back the node the queue hands out, leaving
    // the queue only its dummy to free.
    while (AtomicNode* node = m_StartQueue->Dequeue())
        static_cast<JobGroup*>(node->GetData(0))->poolNode = node;
    DestroyAtomicQueue(m_StartQueue, kMemThread);
    FreeWithThreadLabel(m_ReadyStack);
    m_WakeUp.semaphore.Destroy();
    if (--s_JobQueuePools.liveQueues == 0)
        JobQueueFreePools();
}

void JobQueue::Shutdown(int quitMode)
{
    if (quitMode != kQuitModeImmediately && quitMode != kQuitModeFinishQueuedWork)
    {
        ErrorString(FormatString("Job queue \"%s\" cannot shut down with quit mode %d; the modes are 1 and 2.", m_QueueName.c_str(), quitMode).c_str());
        return;
    }
    int32_t running = kQuitModeRunning;
    if (!m_QuitMode.compare_exchange_strong(running, quitMode, std::memory_order_acq_rel))
        return;

    m_WakeUp.Signal(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; i++)
    {
        m_WorkerThreads[i].WaitForExit(true);
        m_WorkerThreads[i].~Thread();
    }
    FreeWithLabel(m_WorkerThreads, kMemThread);
    m_WorkerThreads = nullptr;

    // Its one use ends here: moving the version on makes its fence read as
    // finished once the group serves new work. The pointer stays, so that
    // groups still queued here keep recognising it as "no dependency".
    JobGroup* defaultGroup = m_DefaultDependency.group;
    defaultGroup->list.Store(nullptr, m_DefaultDependency.version);
    JobQueueReturnGroup(defaultGroup);
}

void* JobQueue::WorkerMain(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
    while (GetQuitMode() != kQuitModeImmediately)
    {
        if (ExecuteOneJob())
            continue;
        if (GetQuitMode() == kQuitModeFinishQueuedWork)
            break;
        if (m_PendingJobs.load(std::memory_order_relaxed) < m_ActiveWorkers.load(std::memory_order_relaxed))
        {
            m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
            m_WakeUp.Wait();
            m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
        }
        else
        {
            // Enough work is pending that it will show up soon: stay awake.
            Thread::Sleep(0.0);
        }
    }
    m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
}

void JobQueue::WakeWorkers(int jobCount)
{
    m_WakeUp.Signal(jobCount < m_WorkerCount ? jobCount : m_WorkerCount);
}

JobGroupDesc JobGroupDesc::Single(JobFunc* function, void* userData)
{
    JobGroupDesc desc;
    desc.function = function;
    desc.userData = userData;
    desc.count = 1;
    return desc;
}

JobGroupDesc JobGroupDesc::ForEach(JobForEachFunc* function, void* userData, int count, JobFunc* combine)
{
    JobGroupDesc desc;
    desc.forEachFunction = function;
    desc.userData = userData;
    desc.count = count;
    desc.combine = combine;
    return desc;
}

JobGroupDesc JobGroupDesc::List(const JobEntry* entries, int count)
{
    JobGroupDesc desc;
    desc.entries = entries;
    desc.count = count;
    return desc;
}

void JobQueue::ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags)
{
    Schedule(this, fence, JobGroupDesc::Single(function, userData), JobFence(), flags);
}

void JobQueue::ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int flags)
{
    Schedule(this, fence, JobGroupDesc::Single(function, userData), dependsOn, flags);
}

void JobQueue::ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, int flags)
{
    Schedule(this, fence, JobGroupDesc::ForEach(function, userData, count, combine), JobFence(), flags);
}

void JobQueue::ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn, int flags)
{
    Schedule(this, fence, JobGroupDesc::ForEach(function, userData, count, combine), dependsOn, flags);
}

void JobQueue::ScheduleMultipleJobs(JobFence& fence, const JobEntry* jobs, int count, const JobFence& dependsOn, int flags)
{
    Schedule(this, fence, JobGroupDesc::List(jobs, count), dependsOn, flags);
}

bool JobQueue::CheckDesc(const JobGroupDesc& desc)
{
    if (desc.count < 0 || desc.count > kMaxJobsPerGroup)
    {
        ErrorString(FormatString("A job group holds 0 to %d jobs; %d were asked for.", int(kMaxJobsPerGroup), desc.count).c_str());
        return false;
    }
    if (desc.count == 0)
        return true;
    if (desc.entries != nullptr)
    {
        for (int i = 0; i < desc.count; i++)
        {
            if (desc.entries[i].function == nullptr)
            {
                ErrorString(FormatString("Job %d of the job list has no function; nothing was scheduled.", i).c_str());
                return false;
            }
        }
        return true;
    }
    if (desc.function == nullptr && desc.forEachFunction == nullptr)
    {
        ErrorString("Cannot schedule a job without a function.");
        return false;
    }
    return true;
}

void JobQueue::Schedule(JobQueue* queue, JobFence& fence, const JobGroupDesc& request, const JobFence& dependsOn, int flags)
{
    if (!CheckDesc(request))
        return;
    JobGroupDesc desc = request;
    if (desc.count == 0)
    {
        if (desc.combine == nullptr)
            return;
        // No jobs, but the combine function still runs once after "all" of them.
        desc.function = desc.combine;
        desc.forEachFunction = nullptr;
        desc.combine = nullptr;
        desc.count = 1;
    }

    // Copied first: the caller may pass the fence itself as the dependency.
    JobFence dependency = dependsOn;
    SyncFence(fence);

    if (queue == nullptr || queue->GetQuitMode() != kQuitModeRunning)
    {
        SyncFence(dependency);
        RunInline(desc);
        return;
    }
    JobGroup* group = queue->CreateJobGroup(desc, dependency, flags);
    fence = queue->KickGroup(group, flags);
}

void JobQueue::RunInline(const JobGroupDesc& desc)
{
    for (int i = 0; i < desc.count; i++)
    {
        if (desc.entries != nullptr)
            desc.entries[i].function(desc.entries[i].userData);
        else if (desc.forEachFunction != nullptr)
            desc.forEachFunction(desc.userData, unsigned(i));
        else
            desc.function(desc.userData);
    }
    if (desc.combine != nullptr)
        desc.combine(desc.userData);
}

JobGroup* JobQueue::CreateJobGroup(const JobGroupDesc& desc, const JobFence& dependsOn, int flags)
{
    JobGroup* group = JobQueueAllocateGroup();
    const uint64_t version = group->list.GetVersion();

    const uint32_t several = desc.count > 1 ? JobInfo::kOneOfSeveral : 0;
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < desc.count; i++)
    {
        JobInfo* job = JobQueueAllocateJobInfo();
        if (desc.entries != nullptr)
        {
            job->function = desc.entries[i].function;
            job->userData = desc.entries[i].userData;
            job->flags = several;
        }
        else if (desc.forEachFunction != nullptr)
        {
            job->forEachFunction = desc.forEachFunction;
            job->userData = desc.userData;
            job->flags = several | JobInfo::kTakesIndex | uint32_t(i);
        }
        else
        {
            job->function = desc.function;
            job->userData = desc.userData;
            job->flags = several;
        }
        job->group = group;
        job->Link(nullptr);
        if (last != nullptr)
            last->Link(job);
        else
            first = job;
        last = job;
    }

    group->count.store(uint32_t(desc.count) + (desc.combine != nullptr ? 1 : 0), std::memory_order_relaxed);
    group->last = last;
    group->combineFunction = desc.combine;
    group->combineUserData = desc.userData;
    if (dependsOn.group != nullptr)
    {
        group->dependency = dependsOn.group;
        group->dependencyVersion = dependsOn.version;
    }
    else if ((flags & kJobScheduleNoDefaultDependency) != 0 || m_DefaultDependency.group == nullptr)
    {
        group->dependency = nullptr;
        group->dependencyVersion = 0;
    }
    else
    {
        group->dependency = m_DefaultDependency.group;
        group->dependencyVersion = m_DefaultDependency.version;
    }
    group->flags = flags;
    group->queue.store(this, std::memory_order_relaxed);
    // Publishes the fields above to whoever later takes the jobs.
    group->list.Store(first, version);
    return group;
}

JobFence JobQueue::KickGroup(JobGroup* group, int flags)
{
    AtomicNode* first;
    uint64_t version;
    group->list.Load(first, version);
    const int jobCount = JobQueueJobCountOf(group);
    const JobFence fence(group, version + 2);
    group->flags = flags;
    m_PendingJobs.fetch_add(jobCount, std::memory_order_relaxed);

    // Nothing below reads the group once its jobs are out: they may finish
    // and the group may be reused before this returns.
    if ((flags & kJobScheduleKickImmediately) != 0)
    {
        JobInfo* last = group->last;
        const bool hasDependency = HasDependency(group);
        JobInfo* jobs = static_cast<JobInfo*>(group->list.TakeIfMatch(first, version));
        if (jobs == nullptr)
            return fence;
        if (hasDependency)
            ReleaseJobs(group, jobs, last, jobCount);
        else
            PushReady(jobs, last, jobCount);
        return fence;
    }

    group->count.fetch_or(JobGroup::kStartQueueReference, std::memory_order_acq_rel);
    AtomicNode* node = group->poolNode;
    node->SetData(0, group);
    m_StartQueue->Enqueue(node);
    WakeWorkers(jobCount);
    return fence;
}

JobFence JobQueue::ReserveStartQueueReference(JobGroup* group)
{
    group->count.fetch_or(JobGroup::kStartQueueReference, std::memory_order_acq_rel);
    return JobFence(group, group->list.GetVersion() + 2);
}

void JobQueue::KickGroupChain(AtomicNode* firstPoolNode, AtomicNode* lastPoolNode, int jobCount)
{
    m_PendingJobs.fetch_add(jobCount, std::memory_order_relaxed);
    m_StartQueue->EnqueueAll(firstPoolNode, lastPoolNode);
    WakeWorkers(jobCount);
}

bool JobQueue::HasDependency(const JobGroup* group)
{
    const JobGroup* dependency = group->dependency;
    if (dependency == nullptr)
        return false;
    const JobQueue* owner = JobQueueOwnerOf(group);
    return owner == nullptr || dependency != owner->m_DefaultDependency.group;
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last, int jobCount)
{
    m_ReadyStack->PushAll(first, last);
    WakeWorkers(jobCount);
}

void JobQueue::ReleaseJobs(JobGroup* group, JobInfo* first, JobInfo* last, int jobCount)
{
    for (;;)
    {
        JobQueue* owner = JobQueueOwnerOf(group);
        if (!HasDependency(group))
        {
            owner->PushReady(first, last, jobCount);
            return;
        }
        JobGroup* dependency = group->dependency;
        const uint64_t fenceVersion = group->dependencyVersion;
        AtomicNode* dependencyJobs;
        uint64_t version;
        dependency->list.Load(dependencyJobs, version);

        if (version + 1 == fenceVersion)
        {
            if (dependency->list.PushIfVersion(first, last, version))
                return;
            // It finished meanwhile; look again.
            continue;
        }
        if (version + 2 == fenceVersion && dependencyJobs != nullptr)
        {
            // Not started yet: start it here, wait on it, and release its
            // jobs the same way.
            if (dependency->list.TakeIfMatch(dependencyJobs, version) == nullptr)
                continue;
            // It cannot finish before its jobs, which this thread now holds.
            if (!dependency->list.PushIfVersion(first, last, version + 1))
                owner->PushReady(first, last, jobCount);
            first = static_cast<JobInfo*>(dependencyJobs);
            last = dependency->last;
            jobCount = JobQueueJobCountOf(dependency);
            group = dependency;
            continue;
        }
        // Finished, or an empty group that never starts.
        owner->PushReady(first, last, jobCount);
        return;
    }
}

bool JobQueue::ExecuteOneJob()
{
    if (AtomicNode* node = m_ReadyStack->Pop())
    {
        ExecuteJob(static_cast<JobInfo*>(node), false);
        return true;
    }
    if (AtomicNode* node = m_StartQueue->Dequeue())
    {
        StartGroupFromStartQueue(node);
        return true;
    }
    return false;
}

void JobQueue::StartGroupFromStartQueue(AtomicNode* poolNode)
{
    JobGroup* group = static_cast<JobGroup*>(poolNode->GetData(0));
    // The queue hands out a different node than the one queued.
    group->poolNode = poolNode;
    TryStartGroup(group, group->list.GetVersion(), true);
}

bool JobQueue::TryStartGroup(JobGroup* group, uint64_t idleVersion, bool holdsStartQueueReference)
{
    AtomicNode* first;
    uint64_t version;
    group->list.Load(first, version);
    AtomicNode* jobs = nullptr;
    if (version == idleVersion && (version & 1) == 0 && first != nullptr)
        jobs = group->list.TakeIfMatch(first, version);
    if (jobs == nullptr)
    {
        if (holdsStartQueueReference)
            DropStartQueueReference(group);
        return false;
    }

    JobInfo* head = static_cast<JobInfo*>(jobs);
    JobInfo* last = group->last;
    const int jobCount = JobQueueJobCountOf(group);
    if (HasDependency(group))
    {
        ReleaseJobs(group, head, last, jobCount);
        if (holdsStartQueueReference)
            DropStartQueueReference(group);
        return true;
    }
    if ((head->flags & JobInfo::kOneOfSeveral) != 0)
        PushReady(static_cast<JobInfo*>(head->Next()), last, jobCount - 1);
    ExecuteJob(head, holdsStartQueueReference);
    return true;
}

void JobQueue::ExecuteJob(JobInfo* job, bool dropsStartQueueReference)
{
    JobGroup* group = job->group;
    m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);

    if (HasDependency(group))
    {
        JobGroup* dependency = group->dependency;
        if (JobQueue* dependencyQueue = JobQueueOwnerOf(dependency))
            dependencyQueue->WaitForGroup(dependency, group->dependencyVersion, false);
    }

    if ((job->flags & JobInfo::kTakesIndex) != 0)
        job->forEachFunction(job->userData, job->flags & JobInfo::kIndexMask);
    else
        job->function(job->userData);

    JobQueueReturnJobInfo(job);
    FinishJob(group, dropsStartQueueReference);
}

void JobQueue::FinishJob(JobGroup* group, bool dropsStartQueueReference)
{
    // Read while this job still keeps the group alive.
    JobFunc* combine = group->combineFunction;
    void* combineUserData = group->combineUserData;

    const uint32_t release = 1 + (dropsStartQueueReference ? JobGroup::kStartQueueReference : 0);
    uint32_t count = group->count.fetch_sub(release, std::memory_order_acq_rel) - release;
    if (combine != nullptr && (count & JobGroup::kRemainingMask) == 1)
    {
        // Only the combine job is left, and only this thread can see that.
        combine(combineUserData);
        count = group->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    if ((count & JobGroup::kRemainingMask) == 0)
        CompleteGroup(group, count == 0);
}

void JobQueue::CompleteGroup(JobGroup* group, bool returnToPool)
{
    const uint64_t runningVersion = group->list.GetVersion();
    AtomicNode* waiting = group->list.ExchangeFirst(runningVersion + 1);
    if (returnToPool)
        JobQueueReturnGroup(group);

    // Jobs of dependent groups go back to their own queues, each queue's
    // share in one push.
    struct ReadyChain
    {
        JobQueue* queue;
        JobInfo* first;
        JobInfo* last;
        int count;
    };
    const int kChainCount = 4;
    ReadyChain chains[kChainCount];
    int chainCount = 0;

    for (AtomicNode* node = waiting; node != nullptr;)
    {
        AtomicNode* next = node->Next();
        JobInfo* job = static_cast<JobInfo*>(node);
        if (job->group == nullptr)
        {
            job->function(job->userData);
            JobQueueReturnJobInfo(job);
            node = next;
            continue;
        }
        JobQueue* queue = JobQueueOwnerOf(job->group);
        int index = 0;
        while (index < chainCount && chains[index].queue != queue)
            index++;
        if (index == kChainCount)
        {
            for (int i = 0; i < chainCount; i++)
                chains[i].queue->PushReady(chains[i].first, chains[i].last, chains[i].count);
            chainCount = 0;
            index = 0;
        }
        if (index == chainCount)
        {
            chains[index] = ReadyChain{queue, job, job, 1};
            chainCount++;
        }
        else
        {
            chains[index].last->Link(job);
            chains[index].last = job;
            chains[index].count++;
        }
        node = next;
    }
    for (int i = 0; i < chainCount; i++)
        chains[i].queue->PushReady(chains[i].first, chains[i].last, chains[i].count);
}

void JobQueue::DropStartQueueReference(JobGroup* group)
{
    const uint32_t count = group->count.fetch_sub(JobGroup::kStartQueueReference, std::memory_order_acq_rel) - JobGroup::kStartQueueReference;
    if (count != 0)
        return;
    // The last job is done; its thread may still be handing over the waiters.
    while ((group->list.GetVersion() & 1) != 0)
        Thread::YieldProcessor();
    JobQueueReturnGroup(group);
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint64_t fenceVersion)
{
    if (group == nullptr)
        return;
    WaitForGroup(group, fenceVersion, true);
}

void JobQueue::WaitForGroup(JobGroup* group, uint64_t fenceVersion, bool mayBlock)
{
    if (group->list.GetVersion() + 2 == fenceVersion)
        TryStartGroup(group, fenceVersion - 2, false);

    while (group->list.GetVersion() + 1 == fenceVersion)
    {
        if (AtomicNode* node = m_ReadyStack->Pop())
        {
            ExecuteJob(static_cast<JobInfo*>(node), false);
            continue;
        }
        if (mayBlock && CurrentThread::IsMainThread())
            SleepWhileGroupRuns(group, fenceVersion - 1);
        else
            Thread::Sleep(0.0);
    }
    AcquireJobGroupCompletion(group);
}

void JobQueue::SleepWhileGroupRuns(JobGroup* group, uint64_t runningVersion)
{
    PlatformSemaphore* semaphore = JobQueueGetWaitSemaphore();
    JobInfo* node = JobQueueAllocateJobInfo();
    node->function = &JobQueueSignalWaitingThread;
    node->userData = semaphore;
    node->flags = 0;
    node->group = nullptr;
    if (group->list.PushIfVersion(node, node, runningVersion))
        semaphore->WaitForSignal();
    else
        JobQueueReturnJobInfo(node);
}

JobQueue* CreateJobQueue(const char* queueName, const char* threadName, int workerCount)
{
    return MIRUX_NEW(JobQueue, kMemJobScheduler)(queueName, threadName, workerCount, JobQueue::kWorkerTempBlockSize);
}

void DestroyJobQueue(JobQueue* queue)
{
    MIRUX_DELETE(queue, kMemJobScheduler);
}
