/*
 * Checks dispatcher behaviour on a private one-worker queue whose worker is held busy. Groups
 * reach the queue only when the batch fills, on KickJobs, or on destruction. A limit equal to the
 * worker count starts each job at once. Waiting on a group before its kick runs it, and the late
 * kick does not run it again.
 */
#include <gtest/gtest.h>

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestSupport.h"

namespace
{
// One busy worker: only ExecuteOneJob on this thread runs what reaches the queue.
class JobBatchDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Queue = CreateJobQueue("Test Queue", "Test Worker", 1);
        m_Blocker.Occupy(*m_Queue);
    }
    void TearDown() override
    {
        m_Blocker.Release();
        DestroyJobQueue(m_Queue);
    }

    // Runs queued work on this thread and counts the steps, which can exceed the number of jobs.
    int RunEverythingQueued()
    {
        int runs = 0;
        while (m_Queue->ExecuteOneJob())
            runs++;
        return runs;
    }

    JobQueue* m_Queue = nullptr;
    JobTestBlocker m_Blocker;
};
}

TEST_F(JobBatchDispatcherTest, GroupsReachTheQueueWhenTheBatchIsFull)
{
    JobTestCounter counter;
    JobFence fences[4];
    {
        JobBatchDispatcher batch(*m_Queue, 0, 3);
        batch.ScheduleJob(fences[0], &JobTestCounter::Count, &counter);
        batch.ScheduleJob(fences[1], &JobTestCounter::Count, &counter);
        // Two jobs against a limit of 3, so nothing has reached the queue.
        EXPECT_FALSE(m_Queue->ExecuteOneJob());
        EXPECT_FALSE(IsFenceDone(fences[0]));

        batch.ScheduleJob(fences[2], &JobTestCounter::Count, &counter, fences[1]);
        // The third group's start only releases its job, which runs in one more step.
        EXPECT_EQ(RunEverythingQueued(), 4);
        EXPECT_EQ(counter.calls.load(), 3);

        // The kick reset the count, so this ForEach's two jobs stay below 3 and are held.
        batch.ScheduleJobForEach(fences[3], &JobTestCounter::CountIndex, &counter, 2, &JobTestCounter::Count);
        EXPECT_FALSE(m_Queue->ExecuteOneJob());
    }
    // Destruction kicked the rest.
    EXPECT_GT(RunEverythingQueued(), 0);
    // Three single jobs, plus the ForEach's two index calls and its combine.
    EXPECT_EQ(counter.calls.load(), 6);
    for (JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
}

TEST_F(JobBatchDispatcherTest, UnlimitedBatchWaitsForKickJobs)
{
    JobTestCounter counter;
    JobFence fences[20];
    JobBatchDispatcher batch(*m_Queue, 0, JobBatchDispatcher::kBatchUnlimited);
    for (JobFence& fence : fences)
        batch.ScheduleJob(fence, &JobTestCounter::Count, &counter);
    // Twenty groups with no limit: all are held until the explicit kick.
    EXPECT_FALSE(m_Queue->ExecuteOneJob());
    batch.KickJobs();
    EXPECT_EQ(RunEverythingQueued(), 20);
    EXPECT_EQ(counter.calls.load(), 20);
}

TEST_F(JobBatchDispatcherTest, WaitingBeforeTheKickRunsTheGroupAndTheLateKickIsHarmless)
{
    JobTestCounter counter;
    JobFence fence;
    JobBatchDispatcher batch(*m_Queue, 0, JobBatchDispatcher::kBatchUnlimited);
    batch.ScheduleJob(fence, &JobTestCounter::Count, &counter);
    const JobFence early = fence;
    // Waiting runs the unkicked group on this thread.
    SyncFence(fence);
    EXPECT_EQ(counter.calls.load(), 1);

    batch.KickJobs();
    // The queue hands the group over once more; it is finished and goes back to its pool.
    EXPECT_EQ(RunEverythingQueued(), 1);
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_TRUE(IsFenceDone(early));

    JobFence next;
    m_Queue->ScheduleJob(next, &JobTestCounter::Count, &counter);
    // The next group reuses the same group object, showing the finished group went back to its
    // pool.
    EXPECT_EQ(next.group, early.group);
    SyncFence(next);
    EXPECT_EQ(counter.calls.load(), 2);
}

TEST_F(JobBatchDispatcherTest, DefaultBatchSizeIsTheWorkerCount)
{
    JobTestCounter counter;
    JobFence fence;
    JobBatchDispatcher batch(*m_Queue, 0, JobBatchDispatcher::kBatchWorkerCount);
    batch.ScheduleJob(fence, &JobTestCounter::Count, &counter);
    // One worker makes the limit 1, so each ScheduleJob kicks at once.
    EXPECT_TRUE(m_Queue->ExecuteOneJob());
    EXPECT_EQ(counter.calls.load(), 1);
}
