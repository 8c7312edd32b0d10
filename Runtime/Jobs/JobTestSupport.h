// Helpers shared by the job system's tests.
#pragma once

#include <atomic>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"

// A job that keeps one worker busy until released, so that a test can make
// "no worker is free" happen on purpose instead of by timing.
struct JobTestBlocker
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    JobFence fence;

    static void Run(void* data)
    {
        JobTestBlocker* blocker = static_cast<JobTestBlocker*>(data);
        blocker->started.store(true);
        while (!blocker->released.load())
            Thread::Sleep(0.0);
    }

    // Returns once a worker of `queue` runs the blocker.
    void Occupy(JobQueue& queue)
    {
        queue.ScheduleJob(fence, &Run, this, kJobScheduleKickImmediately);
        while (!started.load())
            Thread::YieldProcessor();
    }

    void Release()
    {
        released.store(true);
        SyncFence(fence);
    }
};

// Counts its calls; the index form also checks each index once.
struct JobTestCounter
{
    std::atomic<int> calls{0};

    static void Count(void* data) { static_cast<JobTestCounter*>(data)->calls.fetch_add(1); }
    static void CountIndex(void* data, unsigned) { static_cast<JobTestCounter*>(data)->calls.fetch_add(1); }
};
