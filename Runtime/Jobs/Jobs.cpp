/*
 * Holds the process-wide main and background job queues in atomic pointers, made once by
 * InitializeJobSystem and read through the getters. Teardown takes two steps: ShutdownJobSystem
 * stops the queues, background first, and DestroyJobSystem then takes each pointer out.
 * FinishJobQueues drains both queues on the calling thread.
 */
#include "Runtime/Jobs/Jobs.h"

#include <atomic>

#include "Runtime/Jobs/MainThreadJobQueue.h"

namespace
{
std::atomic<JobQueue*> s_MainJobQueue{nullptr};
std::atomic<BackgroundJobQueue*> s_BackgroundJobQueue{nullptr};
}

void InitializeJobSystem()
{
    // A second call returns here and keeps the queues already made.
    if (s_MainJobQueue.load(std::memory_order_acquire) != nullptr)
        return;
    s_MainJobQueue.store(CreateJobQueue("Mirux Job System", "Worker Thread", -1), std::memory_order_release);
    s_BackgroundJobQueue.store(CreateBackgroundJobQueue(), std::memory_order_release);
}

void ShutdownJobSystem()
{
    // Background work may still schedule on, or wait for, the main queue.
    if (BackgroundJobQueue* background = s_BackgroundJobQueue.load(std::memory_order_acquire))
        background->GetQueue().Shutdown(JobQueue::kQuitModeFinishQueuedWork);
    if (JobQueue* queue = s_MainJobQueue.load(std::memory_order_acquire))
        queue->Shutdown(JobQueue::kQuitModeImmediately);
}

void DestroyJobSystem()
{
    // The exchange clears each pointer as it is destroyed, so later getters return null.
    DestroyBackgroundJobQueue(s_BackgroundJobQueue.exchange(nullptr, std::memory_order_acq_rel));
    DestroyJobQueue(s_MainJobQueue.exchange(nullptr, std::memory_order_acq_rel));
}

void FinishJobQueues()
{
    JobQueue* queue = GetJobQueue();
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    // A job of one queue may schedule on the other: go round until both are empty.
    bool ranAny = true;
    while (ranAny)
    {
        ranAny = false;
        while (background != nullptr && background->GetQueue().ExecuteOneJob())
            ranAny = true;
        while (queue != nullptr && queue->ExecuteOneJob())
            ranAny = true;
    }
    // Main-thread work runs only after both queues were found empty.
    MainThreadJobQueue::RunPending();
}

JobQueue* GetJobQueue()
{
    return s_MainJobQueue.load(std::memory_order_acquire);
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return s_BackgroundJobQueue.load(std::memory_order_acquire);
}
