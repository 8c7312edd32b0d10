/*
 * Owns a dedicated JobQueue of background workers and a lock-free FIFO of main-thread tasks, whose
 * nodes are recycled through a free stack. ScheduleBackgroundJob hands work straight to the worker
 * queue. ScheduleMainThreadJob packs a function and its user data into a node, which
 * ExecuteMainThreadJobs later drains, runs and returns to the free stack for reuse. The destructor
 * deletes the worker queue first and only then frees every node.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

BackgroundJobQueue::BackgroundJobQueue()
    : m_Queue(MIRUX_NEW(JobQueue, kMemJobScheduler)("BackgroundWorker", "BackgroundWorker", kWorkerCount, kWorkerTempBlockSize))
    , m_Label(kMemThread)
    , m_MainThreadJobs(CreateAtomicQueue(kMemThread))
    , m_FreeNodes(CreateAtomicStack())
{
    // Applies kWorkerPriority to each worker after the JobQueue has created them.
    for (int i = 0; i < m_Queue->GetWorkerCount(); i++)
        m_Queue->GetWorkerThread(i).SetPriority(kWorkerPriority);
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    MIRUX_DELETE(m_Queue, kMemJobScheduler);

    // Tasks still queued are dropped without being called; moving their nodes onto the free stack
    // lets one loop free every node.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    for (AtomicNode* node = m_FreeNodes->PopAll(); node != nullptr;)
    {
        // Next is read before the node's memory is freed.
        AtomicNode* next = node->Next();
        FreeWithLabel(node, m_Label);
        node = next;
    }
    DestroyAtomicQueue(m_MainThreadJobs, m_Label);
    FreeWithThreadLabel(m_FreeNodes);
}

JobFence BackgroundJobQueue::ScheduleBackgroundJob(JobFunc* function, void* userData, const JobFence& dependsOn)
{
    JobFence fence;
    m_Queue->ScheduleJobDepends(fence, function, userData, dependsOn, kJobScheduleDefault);
    return fence;
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc* function, void* userData)
{
    if (function == nullptr)
    {
        ErrorString("Cannot queue a main-thread task without a function.");
        return;
    }
    // Reuses a node left by an earlier run when one is available; otherwise allocates a new one,
    // 16-byte aligned.
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
    {
        // The queue's label: the queue may keep any node as its dummy.
        void* memory = MallocWithLabel(sizeof(AtomicNode), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        node = new (memory) AtomicNode();
    }
    node->SetData(0, reinterpret_cast<void*>(function));
    node->SetData(1, userData);
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    // Detaches everything queued so far into a private chain ending in nullptr, so tasks queued
    // while the chain runs stay in m_MainThreadJobs for the next call.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        node->Link(nullptr);
        if (last != nullptr)
            last->Link(node);
        else
            first = node;
        last = node;
    }
    for (AtomicNode* node = first; node != nullptr;)
    {
        AtomicNode* next = node->Next();
        JobFunc* function = reinterpret_cast<JobFunc*>(node->GetData(0));
        void* userData = node->GetData(1);
        // The node goes back to the free stack only after its data and next link are read, and
        // before the call, so a task that queues another task can reuse it.
        m_FreeNodes->Push(node);
        function(userData);
        node = next;
    }
}

BackgroundJobQueue* CreateBackgroundJobQueue()
{
    return MIRUX_NEW(BackgroundJobQueue, kMemThread)();
}

void DestroyBackgroundJobQueue(BackgroundJobQueue* queue)
{
    MIRUX_DELETE(queue, kMemThread);
}
