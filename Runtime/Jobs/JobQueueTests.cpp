#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// A private queue with one worker, which the tests can keep busy.
class JobQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue = CreateJobQueue("Test Queue", "Test Worker", 1); }
    void TearDown() override { DestroyJobQueue(m_Queue); }

    static bool IsIdle(const JobFence& fence) { return fence.group->list.GetVersion() + 2 == fence.version; }
    static bool IsRunning(const JobFence& fence) { return fence.group->list.GetVersion() + 1 == fence.version; }

    JobQueue* m_Queue = nullptr;
};

struct JobQueueTestThreadRecord
{
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnMainThread{false};

    static void Run(void* data)
    {
        JobQueueTestThreadRecord* record = static_cast<JobQueueTestThreadRecord*>(data);
        record->ranOnMainThread.store(CurrentThread::IsMainThread());
        record->ran.store(true);
    }
};

// Plain (non-atomic) data: only the dependency orders the two jobs.
struct JobQueueTestOrder
{
    int value = 0;
    int seenByB = -1;
    std::vector<int> log;

    static void A(void* data)
    {
        JobQueueTestOrder* order = static_cast<JobQueueTestOrder*>(data);
        order->value = 42;
        order->log.push_back(1);
    }
    static void B(void* data)
    {
        JobQueueTestOrder* order = static_cast<JobQueueTestOrder*>(data);
        order->seenByB = order->value;
        order->log.push_back(2);
    }
};
}

TEST_F(JobQueueTest, WorkerCountIsClampedAndAlwaysStartsOneThread)
{
    JobQueue* none = CreateJobQueue("No Workers", "Test Worker", 0);
    EXPECT_EQ(none->GetWorkerCount(), 1);
    DestroyJobQueue(none);

    LogCapture log;
    JobQueue* many = CreateJobQueue("Many Workers", "Test Worker", 200);
    EXPECT_EQ(many->GetWorkerCount(), 128);
    DestroyJobQueue(many);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("128"), std::string::npos);
}

TEST_F(JobQueueTest, GroupWithoutFlagOneRunsWhenNoWorkerIsFree)
{
    JobTestBlocker blocker;
    blocker.Occupy(*m_Queue);

    JobQueueTestThreadRecord record;
    JobFence fence;
    m_Queue->ScheduleJob(fence, &JobQueueTestThreadRecord::Run, &record);
    EXPECT_TRUE(IsIdle(fence));
    SyncFence(fence);

    EXPECT_TRUE(record.ran.load());
    EXPECT_TRUE(record.ranOnMainThread.load());
    EXPECT_EQ(fence.group, nullptr);
    blocker.Release();
}

TEST_F(JobQueueTest, ReleasingThreadStartsADependencyNotYetStarted)
{
    JobTestBlocker blocker;
    blocker.Occupy(*m_Queue);

    JobQueueTestOrder order;
    JobFence a;
    JobFence b;
    m_Queue->ScheduleJob(a, &JobQueueTestOrder::A, &order);
    const JobFence aCopy = a;
    ASSERT_TRUE(IsIdle(aCopy));
    m_Queue->ScheduleJobDepends(b, &JobQueueTestOrder::B, &order, a, kJobScheduleKickImmediately);

    // Starting B started A; neither has run, the only worker being busy.
    EXPECT_TRUE(IsRunning(aCopy));
    EXPECT_TRUE(IsRunning(b));
    EXPECT_TRUE(order.log.empty());

    SyncFence(b);
    EXPECT_EQ(order.log, (std::vector<int>{1, 2}));
    EXPECT_EQ(order.seenByB, 42);
    EXPECT_TRUE(IsFenceDone(aCopy));
    blocker.Release();
}

TEST_F(JobQueueTest, FenceOfAReusedGroupReadsAsDone)
{
    JobTestBlocker blocker;
    blocker.Occupy(*m_Queue);

    // Run by this thread, so the group is back in its pool when Sync returns.
    JobTestCounter counter;
    JobFence first;
    m_Queue->ScheduleJob(first, &JobTestCounter::Count, &counter, kJobScheduleKickImmediately);
    const JobFence old = first;
    SyncFence(first);

    JobFence second;
    m_Queue->ScheduleJob(second, &JobTestCounter::Count, &counter);
    ASSERT_EQ(second.group, old.group);
    ASSERT_EQ(second.version, old.version + 2);
    // The group now waits to start at the very version the old fence named as finished.
    EXPECT_TRUE(IsIdle(second));
    EXPECT_TRUE(IsFenceDone(old));
    EXPECT_FALSE(IsFenceDone(second));

    JobFence stale = old;
    SyncFence(stale);
    EXPECT_TRUE(IsIdle(second));
    EXPECT_EQ(counter.calls.load(), 1);

    SyncFence(second);
    EXPECT_EQ(counter.calls.load(), 2);
    blocker.Release();
}

namespace
{
struct JobQueueTestSlowJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> done{false};
    std::atomic<bool> doneSeenBySecond{false};

    static void First(void* data)
    {
        JobQueueTestSlowJob* job = static_cast<JobQueueTestSlowJob*>(data);
        job->started.store(true);
        while (!job->released.load())
            Thread::Sleep(0.0);
        job->done.store(true);
    }
    static void Second(void* data)
    {
        JobQueueTestSlowJob* job = static_cast<JobQueueTestSlowJob*>(data);
        job->doneSeenBySecond.store(job->done.load());
    }
};

// Releases the first job once the main thread has gone to sleep on its group.
struct JobQueueTestWatcher
{
    JobGroup* group;
    JobQueueTestSlowJob* job;

    static void* Run(void* data)
    {
        JobQueueTestWatcher* watcher = static_cast<JobQueueTestWatcher*>(data);
        while (watcher->group->list.GetFirst() == nullptr)
            Thread::Sleep(0.0);
        watcher->job->released.store(true);
        return nullptr;
    }
};
}

TEST_F(JobQueueTest, SchedulingIntoAFenceWithAnUnfinishedJobWaitsForIt)
{
    JobQueueTestSlowJob job;
    JobFence fence;
    m_Queue->ScheduleJob(fence, &JobQueueTestSlowJob::First, &job, kJobScheduleKickImmediately);
    while (!job.started.load())
        Thread::YieldProcessor();

    JobQueueTestWatcher watcher{fence.group, &job};
    Thread watcherThread;
    watcherThread.Run(&JobQueueTestWatcher::Run, &watcher);

    m_Queue->ScheduleJob(fence, &JobQueueTestSlowJob::Second, &job);
    EXPECT_TRUE(job.done.load());
    SyncFence(fence);
    EXPECT_TRUE(job.doneSeenBySecond.load());
    watcherThread.WaitForExit(false);
}

TEST_F(JobQueueTest, ExecuteOneJobRunsReadyJobsThenStartsQueuedGroups)
{
    JobTestBlocker blocker;
    blocker.Occupy(*m_Queue);

    JobTestCounter counter;
    JobFence ready;
    JobFence queued;
    m_Queue->ScheduleJob(ready, &JobTestCounter::Count, &counter, kJobScheduleKickImmediately);
    m_Queue->ScheduleJob(queued, &JobTestCounter::Count, &counter);

    EXPECT_TRUE(m_Queue->ExecuteOneJob());
    EXPECT_TRUE(IsFenceDone(ready));
    EXPECT_FALSE(IsFenceDone(queued));
    EXPECT_TRUE(m_Queue->ExecuteOneJob());
    EXPECT_TRUE(IsFenceDone(queued));
    EXPECT_FALSE(m_Queue->ExecuteOneJob());
    EXPECT_EQ(counter.calls.load(), 2);
    blocker.Release();
}

namespace
{
// Keeps the worker until the queue is told to quit, so that work queued
// behind it is still waiting when the quit mode is set.
struct JobQueueTestQuitBlocker
{
    JobQueue* queue;
    std::atomic<bool> started{false};

    static void Run(void* data)
    {
        JobQueueTestQuitBlocker* blocker = static_cast<JobQueueTestQuitBlocker*>(data);
        blocker->started.store(true);
        while (blocker->queue->GetQuitMode() == JobQueue::kQuitModeRunning)
            Thread::Sleep(0.0);
    }
};
}

TEST_F(JobQueueTest, ShutdownModeTwoFinishesQueuedWork)
{
    JobQueueTestQuitBlocker blocker{m_Queue};
    JobFence blockerFence;
    m_Queue->ScheduleJob(blockerFence, &JobQueueTestQuitBlocker::Run, &blocker, kJobScheduleKickImmediately);
    while (!blocker.started.load())
        Thread::YieldProcessor();

    JobTestCounter counter;
    JobFence fences[10];
    for (JobFence& fence : fences)
        m_Queue->ScheduleJob(fence, &JobTestCounter::Count, &counter);
    m_Queue->Shutdown(JobQueue::kQuitModeFinishQueuedWork);

    EXPECT_EQ(counter.calls.load(), 10);
    EXPECT_EQ(m_Queue->GetQuitMode(), int(JobQueue::kQuitModeFinishQueuedWork));
    m_Queue->Shutdown(JobQueue::kQuitModeImmediately);
    EXPECT_EQ(m_Queue->GetQuitMode(), int(JobQueue::kQuitModeFinishQueuedWork));
}

TEST_F(JobQueueTest, ShutdownModeOneLeavesQueuedWorkToItsWaiters)
{
    JobQueueTestQuitBlocker blocker{m_Queue};
    JobFence blockerFence;
    m_Queue->ScheduleJob(blockerFence, &JobQueueTestQuitBlocker::Run, &blocker, kJobScheduleKickImmediately);
    while (!blocker.started.load())
        Thread::YieldProcessor();

    JobTestCounter counter;
    JobFence fences[3];
    for (JobFence& fence : fences)
        m_Queue->ScheduleJob(fence, &JobTestCounter::Count, &counter);
    m_Queue->Shutdown(JobQueue::kQuitModeImmediately);
    EXPECT_EQ(counter.calls.load(), 0);
    EXPECT_TRUE(IsFenceDone(blockerFence));

    // A waiter still finds the stopped queue's groups and runs one itself.
    SyncFence(fences[1]);
    EXPECT_EQ(counter.calls.load(), 1);
    // New work on a stopped queue runs at once on the caller.
    JobFence late;
    m_Queue->ScheduleJobForEach(late, &JobTestCounter::CountIndex, &counter, 4, nullptr);
    EXPECT_EQ(counter.calls.load(), 5);
    EXPECT_EQ(late.group, nullptr);
}

TEST_F(JobQueueTest, ShutdownRefusesAnUnknownQuitMode)
{
    LogCapture log;
    m_Queue->Shutdown(3);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(m_Queue->GetQuitMode(), int(JobQueue::kQuitModeRunning));

    JobTestCounter counter;
    JobFence fence;
    m_Queue->ScheduleJob(fence, &JobTestCounter::Count, &counter);
    SyncFence(fence);
    EXPECT_EQ(counter.calls.load(), 1);
}

TEST_F(JobQueueTest, WithoutAQueueJobsRunAtOnceOnTheCaller)
{
    JobTestCounter counter;
    JobFence fence;
    JobQueue::Schedule(nullptr, fence, JobGroupDesc::ForEach(&JobTestCounter::CountIndex, &counter, 3, &JobTestCounter::Count), JobFence(), 0);
    EXPECT_EQ(counter.calls.load(), 4);
    EXPECT_EQ(fence.group, nullptr);
}

namespace
{
// Two jobs of separate groups, the first of which holds its worker until
// the second has run: both finish only if two workers take them.
struct JobQueueTestPair
{
    std::atomic<bool> secondRan{false};
    std::atomic<bool> firstSawSecond{false};

    static bool WaitFor(const std::atomic<bool>& flag)
    {
        // Bounded, so that a lost wake-up fails the test instead of hanging it.
        for (int i = 0; i < 200000 && !flag.load(); i++)
            Thread::Sleep(0.00001);
        return flag.load();
    }
    static void First(void* data)
    {
        JobQueueTestPair* pair = static_cast<JobQueueTestPair*>(data);
        pair->firstSawSecond.store(WaitFor(pair->secondRan));
    }
    static void Second(void* data) { static_cast<JobQueueTestPair*>(data)->secondRan.store(true); }
};
}

// Nobody waits here until both jobs have run, so the workers alone must take
// them: whether they were spinning, about to sleep or asleep when the work
// came, which the pauses between the rounds vary. A job run just before the
// pair leaves one worker spinning and the other asleep.
TEST(JobQueueWakeUpTest, WorkersTakeWorkNobodyWaitsForFromAnyIdleState)
{
    JobQueue* queue = CreateJobQueue("Wake Queue", "Wake Worker", 2);
    const double pauses[] = {0.0, 0.00002, 0.0002, 0.003};
    for (int round = 0; round < 192; round++)
    {
        Thread::Sleep(pauses[round % 4]);
        if ((round / 4) % 2 == 0)
        {
            JobQueueTestPair single;
            JobFence fence;
            queue->ScheduleJob(fence, &JobQueueTestPair::Second, &single);
            ASSERT_TRUE(JobQueueTestPair::WaitFor(single.secondRan)) << "round " << round;
            SyncFence(fence);
        }
        const int flags = (round / 8) % 3 == 2 ? kJobScheduleKickImmediately : kJobScheduleDefault;
        JobQueueTestPair pair;
        JobFence first;
        JobFence second;
        queue->ScheduleJob(first, &JobQueueTestPair::First, &pair, flags);
        queue->ScheduleJob(second, &JobQueueTestPair::Second, &pair, flags);
        const bool secondRan = JobQueueTestPair::WaitFor(pair.secondRan);
        SyncFence(first);
        SyncFence(second);
        ASSERT_TRUE(secondRan) << "round " << round;
        ASSERT_TRUE(pair.firstSawSecond.load()) << "round " << round;
    }
    DestroyJobQueue(queue);
}
