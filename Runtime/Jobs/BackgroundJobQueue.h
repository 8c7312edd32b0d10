// The background queue: 16 low-priority "BackgroundWorker" threads for long
// work off the main thread, and the list of small tasks that must run on the
// main thread, drained once per frame by the player loop.
//
// Threading: any thread may schedule either kind of work;
// ExecuteMainThreadJobs belongs to the main thread.
//
//   GetBackgroundJobQueue()->ScheduleBackgroundJob(DecodeFile, request);
//   ... in DecodeFile, when done:
//   GetBackgroundJobQueue()->ScheduleMainThreadJob(PublishResult, request);
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Jobs/JobFence.h"

class AtomicQueue;
class AtomicStack;
class JobQueue;

class BackgroundJobQueue
{
public:
    enum
    {
        kWorkerCount = 16,
        kWorkerTempBlockSize = 0x8000,
        kWorkerPriority = 0,
    };

    BackgroundJobQueue();
    // Stops the workers (mode 1) unless they were stopped, and drops the
    // main-thread tasks still queued.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobQueue& GetQueue() { return *m_Queue; }

    // A job on a background worker, started through the queue's start queue.
    JobFence ScheduleBackgroundJob(JobFunc* function, void* userData, const JobFence& dependsOn = JobFence());
    // Queues function(userData) for the next ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc* function, void* userData);
    // Runs, in order, every task queued before the call; a task queued by one
    // of them waits for the next call, so a task that queues itself again
    // runs once per frame.
    void ExecuteMainThreadJobs();

private:
    JobQueue* m_Queue;
    MemLabelIdentifier m_Label;
    // Nodes carry {function, user data}.
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeNodes;
};

// The record uses the label Thread, its queue the label JobScheduler.
BackgroundJobQueue* CreateBackgroundJobQueue();
void DestroyBackgroundJobQueue(BackgroundJobQueue* queue);
