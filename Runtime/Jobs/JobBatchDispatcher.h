// Collects jobs on the main job queue and starts them in batches, so that a
// loop scheduling many small groups wakes the workers once per batch rather
// than once per group.
//
// Groups are made at once (their fences are valid, and a waiter starts one
// itself) but reach the start queue only together: when the jobs collected
// reach the batch maximum, on KickJobs, or when the dispatcher is destroyed.
//
// Threading: one dispatcher belongs to the thread that made it; the jobs run
// anywhere.
//
//   JobBatchDispatcher batch(0, 100);
//   for (ParticleSystem* system : systems)
//       batch.ScheduleJob(system->updateFence, UpdateParticles, system, system->dependency);
//   batch.KickJobs();
#pragma once

#include "Runtime/Jobs/JobFence.h"

struct AtomicNode;
class JobQueue;
struct JobGroupDesc;

class JobBatchDispatcher
{
public:
    enum
    {
        // maximumJobsPerBatch: the worker count (at least 1) ...
        kBatchWorkerCount = -2,
        // ... or no limit.
        kBatchUnlimited = -1,
    };

    // Uses the main job queue; without one the jobs run at once.
    explicit JobBatchDispatcher(int flags = kJobScheduleDefault, int maximumJobsPerBatch = kBatchWorkerCount);
    JobBatchDispatcher(JobQueue& queue, int flags, int maximumJobsPerBatch);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // As the free functions of the same names, except for when the group starts.
    void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn = JobFence());
    void KickJobs();

private:
    void Initialize(JobQueue* queue, int flags, int maximumJobsPerBatch);
    void Add(JobFence& fence, const JobGroupDesc& desc, const JobFence& dependsOn);

    JobQueue* m_Queue;
    int m_Flags;
    int m_MaximumJobs;
    int m_JobCount;
    AtomicNode* m_First;
    AtomicNode* m_Last;
};
