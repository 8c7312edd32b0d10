#include "Runtime/Jobs/JobQueue.h"

#include <new>
#include <sched.h>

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
struct JobNodeMagazine;

struct JobQueuePools
{
    AtomicStack* groups;
    // Free job nodes, in magazines: full ones here, empty ones below.
    AtomicStack* nodes;
    AtomicStack* emptyMagazines;
    std::atomic<JobGroup*> allocatedGroups;
    std::atomic<JobInfo*> allocatedNodes;
    std::atomic<JobNodeMagazine*> allocatedMagazines;
    // The start-queue dummies of queues already destroyed, linked through
    // their first word: a dummy was some group's pool node before, which a
    // consumer of another queue's start queue may still read. Touched by the
    // thread that makes and destroys queues.
    AtomicNode* retiredDummies;
    int32_t liveQueues;
    // Moves on whenever the pools are made or freed, so that a thread's own
    // cache of nodes from freed pools is dropped, never used.
    std::atomic<uint32_t> generation;
};

JobQueuePools s_JobQueuePools = {nullptr, nullptr, nullptr, {nullptr}, {nullptr}, {nullptr}, nullptr, 0, {0}};

// Spinning before a thread sleeps or yields: a pause is some tens of
// nanoseconds, so this waits a few tens of microseconds, about what a sleep
// and wake-up through the system costs.
const int kJobQueueSpinCount = 2000;
// How long a spinning worker leaves a group that was just queued to the
// thread that queued it, which usually waits for it at once and then starts
// it itself (pauses: about a microsecond).
const int kJobQueueStartHold = 32;
// Ready jobs a worker takes at once, and the share of the pending jobs it
// may take: with few jobs pending each worker takes one, so that long jobs
// spread over all of them.
const int kJobQueueMaxBatch = 32;
const int kJobQueueBatchShare = 4;

void JobQueueRecordAllocation(std::atomic<JobGroup*>& list, JobGroup* group)
{
    JobGroup* head = list.load(std::memory_order_relaxed);
    do
        group->nextAllocated = head;
    while (!list.compare_exchange_weak(head, group, std::memory_order_release, std::memory_order_relaxed));
}

void JobQueueRecordAllocation(std::atomic<JobInfo*>& list, JobInfo* job)
{
    JobInfo* head = list.load(std::memory_order_relaxed);
    do
        job->SetNextAllocated(head);
    while (!list.compare_exchange_weak(head, job, std::memory_order_release, std::memory_order_relaxed));
}

// Free job nodes move between threads in magazines: arrays of node
// pointers, so that the thread that schedules a large group can reach ahead
// to the nodes it is about to fill (they were last written by the workers
// that ran them) instead of following a list node by node.
const int kJobNodeMagazineSize = 252;

struct JobNodeMagazine : AtomicNode
{
    JobNodeMagazine* nextAllocated;
    int count;
    JobInfo* nodes[kJobNodeMagazineSize];
};

JobNodeMagazine* JobQueueNewMagazine()
{
    void* memory = MallocWithLabel(sizeof(JobNodeMagazine), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    JobNodeMagazine* magazine = new (memory) JobNodeMagazine();
    magazine->count = 0;
    JobNodeMagazine* head = s_JobQueuePools.allocatedMagazines.load(std::memory_order_relaxed);
    do
        magazine->nextAllocated = head;
    while (!s_JobQueuePools.allocatedMagazines.compare_exchange_weak(head, magazine, std::memory_order_release, std::memory_order_relaxed));
    return magazine;
}

// Each thread's magazine in front of the shared ones.
struct JobNodeCache
{
    JobNodeMagazine* current = nullptr;
    uint32_t generation = 0;

    // Thread exit: the magazine goes back while the pools still exist.
    ~JobNodeCache()
    {
        if (current == nullptr || generation != s_JobQueuePools.generation.load(std::memory_order_acquire) || s_JobQueuePools.nodes == nullptr)
            return;
        (current->count > 0 ? s_JobQueuePools.nodes : s_JobQueuePools.emptyMagazines)->Push(current);
        current = nullptr;
    }

    void Validate()
    {
        const uint32_t now = s_JobQueuePools.generation.load(std::memory_order_acquire);
        if (generation == now)
            return;
        current = nullptr; // freed with the pools it came from
        generation = now;
    }
};

thread_local JobNodeCache t_JobNodeCache;

JobInfo* JobQueueAllocateJobInfo()
{
    JobNodeCache& cache = t_JobNodeCache;
    cache.Validate();
    JobNodeMagazine* magazine = cache.current;
    if (magazine == nullptr || magazine->count == 0)
    {
        if (JobNodeMagazine* full = static_cast<JobNodeMagazine*>(s_JobQueuePools.nodes->Pop()))
        {
            if (magazine != nullptr)
                s_JobQueuePools.emptyMagazines->Push(magazine);
            cache.current = magazine = full;
            // The pointers were written on the thread that freed the nodes.
            for (int i = 0; i < full->count; i += 8)
                __builtin_prefetch(&full->nodes[i]);
        }
    }
    if (magazine != nullptr && magazine->count > 0)
    {
        JobInfo* job = magazine->nodes[--magazine->count];
        if (magazine->count >= 16)
            __builtin_prefetch(magazine->nodes[magazine->count - 16], 1);
        return job;
    }
    void* memory = MallocWithLabel(sizeof(JobInfo), alignof(JobInfo), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    JobInfo* job = new (memory) JobInfo();
    JobQueueRecordAllocation(s_JobQueuePools.allocatedNodes, job);
    return job;
}

void JobQueueReturnJobInfo(JobInfo* job)
{
    JobNodeCache& cache = t_JobNodeCache;
    cache.Validate();
    JobNodeMagazine* magazine = cache.current;
    if (magazine == nullptr || magazine->count == kJobNodeMagazineSize)
    {
        JobNodeMagazine* empty = static_cast<JobNodeMagazine*>(s_JobQueuePools.emptyMagazines->Pop());
        if (empty == nullptr)
            empty = JobQueueNewMagazine();
        if (empty == nullptr)
            return; // out of memory: the node waits in the allocation list for the pools' end
        if (magazine != nullptr)
            s_JobQueuePools.nodes->Push(magazine);
        cache.current = magazine = empty;
    }
    magazine->nodes[magazine->count++] = job;
}

// The run a node heads on the ready stack: itself alone unless it heads a segment.
AtomicNode* JobQueueSegmentEnd(const AtomicNode* head, int& count)
{
    const JobInfo* job = static_cast<const JobInfo*>(head);
    int segmentCount;
    if (JobInfo* last = job->GetSegmentLast(segmentCount))
    {
        count = segmentCount;
        return last;
    }
    count = 1;
    return const_cast<AtomicNode*>(head);
}

// Orders a thread's publishing of work, or its leaving the spinning workers,
// before its look at the other side. ThreadSanitizer does not model fences
// (GCC says so for each one); none of the data handed over relies on this.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
inline void JobQueueFullBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A pause loop, then a yield of the processor to the system.
void JobQueueBackOff()
{
    for (int i = 0; i < 64; i++)
        Thread::YieldProcessor();
    sched_yield();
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
        JobInfo* next = job->GetNextAllocated();
        FreeWithLabel(job, kMemThread);
        job = next;
    }
    for (JobNodeMagazine* magazine = s_JobQueuePools.allocatedMagazines.exchange(nullptr, std::memory_order_acquire); magazine != nullptr;)
    {
        JobNodeMagazine* next = magazine->nextAllocated;
        FreeWithLabel(magazine, kMemThread);
        magazine = next;
    }
    for (AtomicNode* node = s_JobQueuePools.retiredDummies; node != nullptr;)
    {
        AtomicNode* next = node->Next();
        FreeWithLabel(node, kMemThread);
        node = next;
    }
    s_JobQueuePools.retiredDummies = nullptr;
    FreeWithThreadLabel(s_JobQueuePools.groups);
    FreeWithThreadLabel(s_JobQueuePools.nodes);
    FreeWithThreadLabel(s_JobQueuePools.emptyMagazines);
    s_JobQueuePools.groups = nullptr;
    s_JobQueuePools.nodes = nullptr;
    s_JobQueuePools.emptyMagazines = nullptr;
    s_JobQueuePools.generation.fetch_add(1, std::memory_order_acq_rel);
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
    , m_Workers(nullptr)
    , m_PendingJobs(0)
    , m_ActiveWorkers(0)
    , m_SpinningWorkers(0)
    , m_QuitMode(kQuitModeRunning)
    , m_QueueName(queueName != nullptr ? queueName : "", kMemThread)
    , m_ThreadName(threadName != nullptr ? threadName : "", kMemThread)
{
    if (s_JobQueuePools.liveQueues++ == 0)
    {
        s_JobQueuePools.groups = CreateAtomicStack();
        s_JobQueuePools.nodes = CreateAtomicStack();
        s_JobQueuePools.emptyMagazines = CreateAtomicStack();
        s_JobQueuePools.generation.fetch_add(1, std::memory_order_acq_rel);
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

    void* workers = MallocWithLabel(sizeof(Worker) * size_t(count), alignof(Worker), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    m_Workers = static_cast<Worker*>(workers);
    for (int i = 0; i < count; i++)
    {
        Worker* worker = new (&m_Workers[i]) Worker();
        worker->jobs = CreateAtomicStack();
        worker->queue = this;
        worker->index = i;
    }

    void* threads = MallocWithLabel(sizeof(Thread) * size_t(count), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    m_WorkerThreads = static_cast<Thread*>(threads);
    for (int i = 0; i < count; i++)
    {
        Thread* thread = new (&m_WorkerThreads[i]) Thread();
        thread->SetName(m_ThreadName.c_str());
        thread->SetTempBlockSize(tempBlockSize);
    }
    for (int i = 0; i < count; i++)
        m_WorkerThreads[i].Run(&JobQueue::WorkerMain, &m_Workers[i]);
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
    AtomicNode* dummy = DestroyAtomicQueueKeepingDummy(m_StartQueue, kMemThread);
    dummy->Link(s_JobQueuePools.retiredDummies);
    s_JobQueuePools.retiredDummies = dummy;
    FreeWithThreadLabel(m_ReadyStack);
    // Kept past Shutdown for the same reason: waiters still look into them.
    for (int i = 0; i < m_WorkerCount; i++)
        FreeWithThreadLabel(m_Workers[i].jobs);
    FreeWithLabel(m_Workers, kMemThread);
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

void* JobQueue::WorkerMain(void* worker)
{
    Worker* self = static_cast<Worker*>(worker);
    self->queue->WorkerLoop(*self);
    return nullptr;
}

void JobQueue::WorkerLoop(Worker& self)
{
    PendingCompletions pending;
    bool spinning = false;
    m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
    while (GetQuitMode() != kQuitModeImmediately)
    {
        if (AtomicNode* node = self.jobs->Pop())
        {
            StopSpinning(spinning);
            RunWorkerJob(static_cast<JobInfo*>(node), pending);
            continue;
        }
        // Nothing of this worker's own is left: the group may complete.
        FlushCompletions(pending);
        if (JobInfo* job = TakeReadyJobs(self))
        {
            StopSpinning(spinning);
            RunWorkerJob(job, pending);
            continue;
        }
        if (JobInfo* job = StealJob(self.index))
        {
            StopSpinning(spinning);
            RunWorkerJob(job, pending);
            continue;
        }
        if (AtomicNode* node = m_StartQueue->Dequeue())
        {
            StopSpinning(spinning);
            StartGroupFromStartQueue(node);
            continue;
        }
        if (GetQuitMode() == kQuitModeFinishQueuedWork)
            break;
        if (m_PendingJobs.load(std::memory_order_relaxed) < m_ActiveWorkers.load(std::memory_order_relaxed))
        {
            // A short spin first: work that comes within microseconds is
            // taken without the cost of a sleep and a wake-up. While it
            // spins, whoever makes work ready leaves this worker unwoken.
            if (!spinning)
            {
                spinning = true;
                m_SpinningWorkers.fetch_add(1, std::memory_order_seq_cst);
            }
            if (SpinForWork())
                continue;
            m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
            // Work published before a scheduler saw this worker stop
            // spinning is seen here; later work wakes it.
            JobQueueFullBarrier();
            if (!HasReadyWork() && m_StartQueue->IsEmpty())
            {
                m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
                m_WakeUp.Wait();
                m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
            }
            // Woken, or work came late: this worker looks for it as a
            // spinner, so that work it leaves behind wakes another.
            m_SpinningWorkers.fetch_add(1, std::memory_order_seq_cst);
        }
        else
        {
            // Enough work is pending that it will show up soon: stay awake.
            JobQueueBackOff();
        }
    }
    StopSpinning(spinning);
    FlushCompletions(pending);
    // A stop at once may leave jobs taken but not run: whoever waits for
    // them finds them on the ready stack.
    if (AtomicNode* left = self.jobs->PopAll())
    {
        AtomicNode* last = left;
        while (last->Next() != nullptr)
            last = last->Next();
        m_ReadyStack->PushAll(left, last);
    }
    m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
}

void JobQueue::StopSpinning(bool& spinning)
{
    if (!spinning)
        return;
    spinning = false;
    if (m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The last spinner turns to work: what others published while counting
    // on it to take their work would otherwise wait for it.
    JobQueueFullBarrier();
    if (HasReadyWork() || !m_StartQueue->IsEmpty())
        m_WakeUp.Signal(1);
}

bool JobQueue::SpinForWork()
{
    for (int spin = 0; spin < kJobQueueSpinCount; spin++)
    {
        Thread::YieldProcessor();
        if (HasReadyWork() || GetQuitMode() != kQuitModeRunning)
            return true;
        // Read before the emptiness: while the tag stays, so does the group.
        const uint64_t startTag = m_StartQueue->GetHeadTag();
        if (m_StartQueue->IsEmpty())
            continue;
        // A group just queued is usually about to be started by its
        // scheduler, which waits for it at once; every worker racing that
        // thread for the queue's lines would only slow it down. Jobs it
        // makes ready end the hold, and a group nobody took is taken.
        for (int hold = 0; hold < kJobQueueStartHold && m_ReadyStack->IsEmpty(); hold++)
            Thread::YieldProcessor();
        if (!m_ReadyStack->IsEmpty() || m_StartQueue->GetHeadTag() == startTag)
            return true;
        // Work is coming at a high rate: stay awake for it.
        spin = 0;
    }
    return GetQuitMode() != kQuitModeRunning;
}

bool JobQueue::HasReadyWork() const
{
    if (!m_ReadyStack->IsEmpty())
        return true;
    for (int i = 0; i < m_WorkerCount; i++)
    {
        if (!m_Workers[i].jobs->IsEmpty())
            return true;
    }
    return false;
}

JobInfo* JobQueue::TakeReadyJobs(Worker& self)
{
    int count = 0;
    AtomicNode* last = nullptr;
    AtomicNode* first = m_ReadyStack->PopChain(&JobQueueSegmentEnd, count, last);
    if (first == nullptr)
        return nullptr;
    m_PendingJobs.fetch_sub(count, std::memory_order_relaxed);
    // The rest stays where other threads can steal it.
    if (count > 1)
        self.jobs->PushAll(first->Next(), last);
    return static_cast<JobInfo*>(first);
}

JobInfo* JobQueue::TakeOneReadyJob()
{
    int count = 0;
    AtomicNode* last = nullptr;
    AtomicNode* first = m_ReadyStack->PopChain(&JobQueueSegmentEnd, count, last);
    if (first == nullptr)
        return nullptr;
    m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);
    if (count > 1)
    {
        // A thread that is not a worker has no stack of its own: the rest
        // of the segment goes back whole.
        JobInfo* second = static_cast<JobInfo*>(first->Next());
        second->SetSegment(static_cast<JobInfo*>(last), count - 1);
        m_ReadyStack->PushAll(second, last);
    }
    return static_cast<JobInfo*>(first);
}

JobInfo* JobQueue::StealJob(int thiefIndex)
{
    for (int i = 1; i <= m_WorkerCount; i++)
    {
        const int victim = (thiefIndex + i) % m_WorkerCount;
        if (victim == thiefIndex)
            continue;
        if (AtomicNode* node = m_Workers[victim].jobs->Pop())
            return static_cast<JobInfo*>(node);
    }
    return nullptr;
}

void JobQueue::RunWorkerJob(JobInfo* job, PendingCompletions& pending)
{
    JobGroup* group = job->group;
    if (group != pending.group)
    {
        FlushCompletions(pending);
        pending.group = group;
    }
    RunJob(job);
    pending.count++;
}

void JobQueue::FlushCompletions(PendingCompletions& pending)
{
    if (pending.count != 0)
        FinishJobs(pending.group, pending.count, false);
    pending.group = nullptr;
    pending.count = 0;
}

void JobQueue::WakeWorkers(int jobCount)
{
    // Spinning workers take the work without a wake-up. Whichever of them
    // stops spinning sees the work published before this fence, or is
    // seen to have stopped here (StopSpinning, WorkerLoop).
    JobQueueFullBarrier();
    const int32_t wanted = jobCount < m_WorkerCount ? jobCount : m_WorkerCount;
    const int32_t wake = wanted - m_SpinningWorkers.load(std::memory_order_relaxed);
    if (wake > 0)
        m_WakeUp.Signal(wake);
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
    // Jobs 1, 2 ... form segments that a worker takes from the ready stack at
    // once, sized so that every thread still gets several; job 0 stands
    // alone, since the thread that starts the group runs it and pushes the rest.
    int segmentSize = desc.count / (kJobQueueBatchShare * (m_WorkerCount + 1));
    if (segmentSize > kJobQueueMaxBatch)
        segmentSize = kJobQueueMaxBatch;
    JobInfo* segmentHead = nullptr;
    int segmentLength = 0;
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < desc.count; i++)
    {
        JobInfo* job = JobQueueAllocateJobInfo();
        job->ClearSegment();
        if (segmentSize > 1 && i > 0)
        {
            if (segmentLength == 0)
                segmentHead = job;
            if (++segmentLength == segmentSize || i + 1 == desc.count)
            {
                segmentHead->SetSegment(job, segmentLength);
                segmentLength = 0;
            }
        }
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
    if (JobInfo* job = TakeOneReadyJob())
    {
        ExecuteJob(job, false, false);
        return true;
    }
    if (JobInfo* job = StealJob(-1))
    {
        ExecuteJob(job, false, false);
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

void JobQueue::ExecuteJob(JobInfo* job, bool dropsStartQueueReference, bool countsPending)
{
    JobGroup* group = job->group;
    if (countsPending)
        m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);
    RunJob(job);
    FinishJobs(group, 1, dropsStartQueueReference);
}

void JobQueue::RunJob(JobInfo* job)
{
    JobGroup* group = job->group;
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
}

void JobQueue::FinishJobs(JobGroup* group, uint32_t jobCount, bool dropsStartQueueReference)
{
    // Read while these jobs still keep the group alive.
    JobFunc* combine = group->combineFunction;
    void* combineUserData = group->combineUserData;

    const uint32_t release = jobCount + (dropsStartQueueReference ? JobGroup::kStartQueueReference : 0);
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
        // The chains below may cut a segment apart.
        job->ClearSegment();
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
    {
        // A group waited on right after it was kicked usually heads the
        // start queue: started from there it completes on this thread, and
        // no worker has to come and drop the queue's hold on it later.
        if (AtomicNode* node = m_StartQueue->DequeueIfFirstIs(group))
            StartGroupFromStartQueue(node);
        if (group->list.GetVersion() + 2 == fenceVersion)
            TryStartGroup(group, fenceVersion - 2, false);
    }

    int idle = 0;
    while (group->list.GetVersion() + 1 == fenceVersion)
    {
        if (JobInfo* job = TakeOneReadyJob())
        {
            ExecuteJob(job, false, false);
            idle = 0;
            continue;
        }
        if (JobInfo* job = StealJob(-1))
        {
            ExecuteJob(job, false, false);
            idle = 0;
            continue;
        }
        // The last jobs are usually about to finish on other threads: a
        // short spin comes before the sleep or the yield.
        if (idle++ < kJobQueueSpinCount)
            Thread::YieldProcessor();
        else if (mayBlock && CurrentThread::IsMainThread())
            SleepWhileGroupRuns(group, fenceVersion - 1);
        else
            JobQueueBackOff();
    }
    AcquireJobGroupCompletion(group);
}

void JobQueue::SleepWhileGroupRuns(JobGroup* group, uint64_t runningVersion)
{
    PlatformSemaphore* semaphore = JobQueueGetWaitSemaphore();
    JobInfo* node = JobQueueAllocateJobInfo();
    node->ClearSegment();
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
