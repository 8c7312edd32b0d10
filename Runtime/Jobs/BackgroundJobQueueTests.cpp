/*
 * Exercises the background queue through the global GetBackgroundJobQueue. Main-thread tasks
 * queued from a worker run in order, and only when ExecuteMainThreadJobs is called. A task that
 * queues itself again advances once per call. A background job waits on a fence from the main job
 * queue, and a null function is refused with one logged error.
 */
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Written only by main-thread tasks, so plain data.
struct BackgroundJobQueueTestLog
{
    std::vector<int> order;
    bool allOnMainThread = true;
    int requeues = 0;
};

struct BackgroundJobQueueTestTask
{
    BackgroundJobQueueTestLog* log;
    int value;

    static void Run(void* data)
    {
        BackgroundJobQueueTestTask* task = static_cast<BackgroundJobQueueTestTask*>(data);
        task->log->order.push_back(task->value);
        // ANDed in, so a single run off the main thread leaves it false.
        task->log->allOnMainThread = task->log->allOnMainThread && CurrentThread::IsMainThread();
    }
};

struct BackgroundJobQueueTestProducer
{
    BackgroundJobQueueTestTask tasks[5];
    std::atomic<bool> ranOffMainThread{false};

    static void Run(void* data)
    {
        BackgroundJobQueueTestProducer* producer = static_cast<BackgroundJobQueueTestProducer*>(data);
        // Records where the producer itself ran; the test checks it after the job finishes.
        producer->ranOffMainThread.store(!CurrentThread::IsMainThread());
        for (BackgroundJobQueueTestTask& task : producer->tasks)
            GetBackgroundJobQueue()->ScheduleMainThreadJob(&BackgroundJobQueueTestTask::Run, &task);
    }
};

// Queues itself again until it has run three times.
void BackgroundJobQueueTestRequeue(void* data)
{
    BackgroundJobQueueTestLog* log = static_cast<BackgroundJobQueueTestLog*>(data);
    // requeues goes 1, 2, 3; only the first two runs queue the task again, so it runs three times
    // in all.
    if (++log->requeues < 3)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&BackgroundJobQueueTestRequeue, log);
}
}

TEST(BackgroundJobQueue, MainThreadTasksQueuedFromABackgroundJobRunInOrderAtTheNextStep)
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    ASSERT_NE(background, nullptr);
    BackgroundJobQueueTestLog log;
    BackgroundJobQueueTestProducer producer;
    for (int i = 0; i < 5; i++)
        producer.tasks[i] = BackgroundJobQueueTestTask{&log, i};

    // Waited for without SyncFence, which would start the job on this thread.
    JobFence fence = background->ScheduleBackgroundJob(&BackgroundJobQueueTestProducer::Run, &producer);
    while (!IsFenceDone(fence))
        Thread::Sleep(0.0);
    EXPECT_TRUE(producer.ranOffMainThread.load());
    // The producer's tasks have not run yet, since nothing has drained the main-thread list.
    EXPECT_TRUE(log.order.empty());

    background->ExecuteMainThreadJobs();
    // FIFO order: the single producer queued 0 to 4 in that order.
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(log.allOnMainThread);
    // The first call drained every task, so this one runs none.
    background->ExecuteMainThreadJobs();
    EXPECT_EQ(log.order.size(), 5u);
}

TEST(BackgroundJobQueue, TaskThatQueuesItselfRunsOncePerStep)
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    BackgroundJobQueueTestLog log;
    background->ScheduleMainThreadJob(&BackgroundJobQueueTestRequeue, &log);
    for (int step = 1; step <= 4; step++)
    {
        background->ExecuteMainThreadJobs();
        // Steps 1 to 3 each run the task once (requeues 1, 2, 3); step 4 finds nothing queued
        // because the third run did not requeue, so the count stays 3.
        EXPECT_EQ(log.requeues, step < 3 ? step : 3);
    }
}

namespace
{
struct BackgroundJobQueueTestDependency
{
    int value = 0;
    int seen = -1;

    static void Write(void* data) { static_cast<BackgroundJobQueueTestDependency*>(data)->value = 7; }
    static void Read(void* data)
    {
        BackgroundJobQueueTestDependency* dependency = static_cast<BackgroundJobQueueTestDependency*>(data);
        dependency->seen = dependency->value;
    }
};
}

TEST(BackgroundJobQueue, BackgroundJobWaitsForItsDependencyOnTheMainQueue)
{
    BackgroundJobQueueTestDependency data;
    JobFence write;
    ScheduleJob(write, &BackgroundJobQueueTestDependency::Write, &data);
    // Read runs on a background worker but depends on Write's fence from the main job queue; seen
    // equal to 7 shows Read ran after Write.
    JobFence read = GetBackgroundJobQueue()->ScheduleBackgroundJob(&BackgroundJobQueueTestDependency::Read, &data, write);
    SyncFence(read);
    EXPECT_EQ(data.seen, 7);
}

TEST(BackgroundJobQueue, TaskWithoutFunctionIsRefused)
{
    LogCapture log;
    GetBackgroundJobQueue()->ScheduleMainThreadJob(nullptr, nullptr);
    // Exactly one log entry: the error for the missing function.
    EXPECT_EQ(log.Entries().size(), 1u);
    // Drains the list, so a node queued despite the null function would be called here.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
}
