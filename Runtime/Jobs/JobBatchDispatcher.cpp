/*
 * Builds job groups at once but holds them in a local chain of their pool nodes, then hands the
 * whole chain to the queue in one KickGroupChain call. Add creates each group and counts its jobs.
 * When the count reaches the batch maximum, or on KickJobs or destruction, the chain is started
 * and reset. Work that cannot be batched goes straight to JobQueue::Schedule.
 */
#include "Runtime/Jobs/JobBatchDispatcher.h"

#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int maximumJobsPerBatch)
{
    Initialize(GetJobQueue(), flags, maximumJobsPerBatch);
}

JobBatchDispatcher::JobBatchDispatcher(JobQueue& queue, int flags, int maximumJobsPerBatch)
{
    Initialize(&queue, flags, maximumJobsPerBatch);
}

void JobBatchDispatcher::Initialize(JobQueue* queue, int flags, int maximumJobsPerBatch)
{
    m_Queue = queue;
    // The batch itself decides when the groups start.
    m_Flags = flags & ~kJobScheduleKickImmediately;
    m_MaximumJobs = maximumJobsPerBatch;
    // Resolved here, so Add only ever sees a positive limit or a negative one; with no queue or
    // one worker the limit becomes 1.
    if (maximumJobsPerBatch == kBatchWorkerCount)
    {
        const int workers = queue != nullptr ? queue->GetWorkerCount() : 0;
        m_MaximumJobs = workers > 1 ? workers : 1;
    }
    m_JobCount = 0;
    m_First = nullptr;
    m_Last = nullptr;
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    // Starts any groups still held, so none is left off the start queue.
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn)
{
    Add(fence, JobGroupDesc::Single(function, userData), dependsOn);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn)
{
    Add(fence, JobGroupDesc::ForEach(function, userData, count, combine), dependsOn);
}

void JobBatchDispatcher::Add(JobFence& fence, const JobGroupDesc& desc, const JobFence& dependsOn)
{
    if (!JobQueue::CheckDesc(desc))
        return;
    if (m_Queue == nullptr || m_Queue->GetQuitMode() != JobQueue::kQuitModeRunning || desc.count == 0)
    {
        // Nothing to batch: the jobs run at once, or only the combine function is left.
        JobQueue::Schedule(m_Queue, fence, desc, dependsOn, m_Flags);
        return;
    }

    // Copied before SyncFence clears fence, since dependsOn may be the same object as fence.
    const JobFence dependency = dependsOn;
    // A fence still in use is waited on and cleared before it is overwritten.
    SyncFence(fence);
    JobGroup* group = m_Queue->CreateJobGroup(desc, dependency, m_Flags);
    fence = m_Queue->ReserveStartQueueReference(group);

    AtomicNode* node = group->poolNode;
    node->SetData(0, group);
    if (m_Last != nullptr)
        m_Last->Link(node);
    else
        m_First = node;
    m_Last = node;
    // Counts jobs, not groups: a ForEach over 2 adds 2.
    m_JobCount += desc.count;

    // A negative maximum never kicks here. Example: with a maximum of 3, two single jobs wait and
    // the third kicks all three.
    if (m_MaximumJobs >= 0 && m_JobCount >= m_MaximumJobs)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    // Also covers a dispatcher whose Add never reached the batching path, where m_Queue may be
    // null.
    if (m_First == nullptr)
        return;
    m_Queue->KickGroupChain(m_First, m_Last, m_JobCount);
    m_First = nullptr;
    m_Last = nullptr;
    m_JobCount = 0;
}
