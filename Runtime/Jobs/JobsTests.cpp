/*
 * Tests the job system against one process-wide instance: a gtest global environment starts it
 * before the first test and stops and frees it after the last, so every test shares the same
 * queues. The thread-name test first forces every worker of a queue to be inside a job at the same
 * moment. It then counts the process's threads by the names Linux lists under /proc/self/task. The
 * main-thread tests queue tasks through the background queue and drain them with FinishJobQueues
 * or MainThreadJobQueue::RunPending. They check that each task runs once, in order, and that a
 * task queued by a task waits for the next drain.
 */
#include <dirent.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Device/ProcessorCount.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Jobs/MainThreadJobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The process job system for every test of this executable: the engine's
// start-up does not start it.
class JobSystemEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InitializeJobSystem(); }
    void TearDown() override
    {
        ShutdownJobSystem();
        DestroyJobSystem();
    }
};

// AddGlobalTestEnvironment takes ownership of the environment; storing its result in a
// namespace-scope constant makes the registration happen during static initialisation, before
// gtest runs any test.
const ::testing::Environment* const s_JobSystemEnvironment = ::testing::AddGlobalTestEnvironment(new JobSystemEnvironment);

// Threads name themselves once started: returns when each worker of the
// queue has run one of a set of jobs that wait for each other, so that every
// worker must be inside one at the same time.
struct JobsTestRendezvous
{
    // Counts the jobs that have entered Meet; every running worker writes and reads it at once.
    std::atomic<int> arrived{0};
    int expected;

    static void Meet(void* data, unsigned)
    {
        JobsTestRendezvous* rendezvous = static_cast<JobsTestRendezvous*>(data);
        rendezvous->arrived.fetch_add(1);
        // No job can finish until all expected jobs have arrived, so no thread gets free to take a
        // second one: N jobs on N workers end up one per worker.
        while (rendezvous->arrived.load() < rendezvous->expected)
            Thread::Sleep(0.0);
    }
};

void WaitUntilEveryWorkerRuns(JobQueue& queue)
{
    JobsTestRendezvous rendezvous;
    // Exactly one job per worker, so the fence completes only after every worker of the queue has
    // been inside a job.
    rendezvous.expected = queue.GetWorkerCount();
    JobFence fence;
    queue.ScheduleJobForEach(fence, &JobsTestRendezvous::Meet, &rendezvous, rendezvous.expected, nullptr, kJobScheduleKickImmediately);
    // Not SyncFence: this thread must not take one of the jobs.
    while (!IsFenceDone(fence))
        Thread::Sleep(0.0);
}

std::map<std::string, int> CountThreadsByName()
{
    std::map<std::string, int> counts;
    DIR* tasks = opendir("/proc/self/task");
    // With no /proc the map stays empty and the test's name counts come out as zero.
    if (tasks == nullptr)
        return counts;
    while (dirent* entry = readdir(tasks))
    {
        // Skips the "." and ".." entries; each other entry is one thread id of this process.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // getline drops the trailing newline of the comm file, leaving the bare thread name as the
        // key.
        if (std::getline(comm, name))
            counts[name]++;
    }
    closedir(tasks);
    return counts;
}
}

TEST(JobSystem, StartsTheWorkersAndBackgroundThreadsUnderTheirNames)
{
    int expectedWorkers = GetProcessorCount() - 1;
    // Clamps processor count − 1 to 1..128: 8 processors give 7, a single processor gives 0 and so
    // 1, 200 processors give 128.
    expectedWorkers = expectedWorkers < 1 ? 1 : (expectedWorkers > 128 ? 128 : expectedWorkers);

    ASSERT_NE(GetJobQueue(), nullptr);
    ASSERT_NE(GetBackgroundJobQueue(), nullptr);
    EXPECT_EQ(GetJobQueue()->GetWorkerCount(), expectedWorkers);
    EXPECT_STREQ(GetJobQueue()->GetQueueName(), "Mirux Job System");
    EXPECT_EQ(GetBackgroundJobQueue()->GetQueue().GetWorkerCount(), 16);

    // Both queues go through a rendezvous before /proc is read, so every worker has started and
    // named itself.
    WaitUntilEveryWorkerRuns(*GetJobQueue());
    WaitUntilEveryWorkerRuns(GetBackgroundJobQueue()->GetQueue());
    const std::map<std::string, int> threads = CountThreadsByName();
    EXPECT_EQ(threads.count("Worker Thread") ? threads.at("Worker Thread") : 0, expectedWorkers);
    // The system keeps 15 characters of "BackgroundWorker".
    EXPECT_EQ(threads.count("BackgroundWorke") ? threads.at("BackgroundWorke") : 0, 16);
}

TEST(JobSystem, SecondInitializationKeepsTheRunningQueues)
{
    JobQueue* queue = GetJobQueue();
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    // A second call while the system runs must leave both queue pointers as they were.
    InitializeJobSystem();
    EXPECT_EQ(GetJobQueue(), queue);
    EXPECT_EQ(GetBackgroundJobQueue(), background);
}

TEST(JobSystem, BackgroundWorkersRunAtPriorityZero)
{
    JobQueue& queue = GetBackgroundJobQueue()->GetQueue();
    for (int i = 0; i < queue.GetWorkerCount(); i++)
        EXPECT_EQ(queue.GetWorkerThread(i).GetPriority(), 0);
}

namespace
{
void JobsTestCountOnMainThread(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

void JobsTestQueueMainThreadCount(void* counter)
{
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobsTestCountOnMainThread, counter);
}
}

TEST(JobSystem, FinishingTheQueuesRunsTheMainThreadTasksTheirWorkLeft)
{
    std::atomic<int> ran{0};
    JobFence fence = GetBackgroundJobQueue()->ScheduleBackgroundJob(&JobsTestQueueMainThreadCount, &ran);
    // SyncFence returns once the background job has run, but the task it queued sits in the
    // main-thread list, so the counter is still 0.
    SyncFence(fence);
    EXPECT_EQ(0, ran.load()) << "queued for the main thread, not run";

    FinishJobQueues();
    EXPECT_EQ(1, ran.load());
    // The second finish finds the list empty: the task ran once, not twice.
    FinishJobQueues();
    EXPECT_EQ(1, ran.load());
    EXPECT_NE(nullptr, GetJobQueue()) << "the queues keep running";
}

namespace
{
struct JobsTestRunPendingLog
{
    std::vector<int> order;
    int requeues = 0;
};

void JobsTestRecordOne(void* log)
{
    static_cast<JobsTestRunPendingLog*>(log)->order.push_back(1);
}

void JobsTestRecordTwoAndRequeue(void* data)
{
    JobsTestRunPendingLog* log = static_cast<JobsTestRunPendingLog*>(data);
    log->order.push_back(2);
    // Requeues only on its first run (requeues goes 0 to 1, and 1 < 2); the second run makes it 2
    // and stops, so the log ends as 1, 2, 2.
    if (++log->requeues < 2)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobsTestRecordTwoAndRequeue, log);
}
}

TEST(JobSystem, RunPendingRunsTheQueuedMainThreadTasksInOrderAndLeavesWhatTheyQueueForTheNextCall)
{
    JobsTestRunPendingLog log;
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobsTestRecordOne, &log);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobsTestRecordTwoAndRequeue, &log);
    // The first drain runs both tasks in queue order; the copy that task 2 queues while running
    // waits for the next drain.
    MainThreadJobQueue::RunPending();
    EXPECT_EQ((std::vector<int>{ 1, 2 }), log.order);
    MainThreadJobQueue::RunPending();
    EXPECT_EQ((std::vector<int>{ 1, 2, 2 }), log.order) << "the task queued by a task ran at the next call";
    MainThreadJobQueue::RunPending();
    EXPECT_EQ(3u, log.order.size()) << "nothing left";
}
