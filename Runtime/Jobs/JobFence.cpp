/*
 * Free scheduling functions that route every request to the main job queue through
 * JobQueue::Schedule, plus the fence operations. IsFenceDone compares a fence's version with its
 * group's current version, and SyncFence waits through the group's queue and then clears the
 * fence. ScheduleFenceCombiner folds many fences into one by scheduling a job that depends on the
 * first fence and waits on the rest. It copies the fences into one allocation, which the job frees
 * when done.
 */
#include "Runtime/Jobs/JobFence.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// One allocation: this header, then the fences.
struct JobFenceCombinerData
{
    int count;
    JobFence* fences;
};

// Runs after the first fence is done, waits on each remaining fence in turn, then frees the block
// holding the header and the copies.
void JobFenceCombinerJob(void* userData)
{
    JobFenceCombinerData* data = static_cast<JobFenceCombinerData*>(userData);
    // The first fence is this job's dependency and is done already.
    for (int i = 1; i < data->count; i++)
        SyncFence(data->fences[i]);
    FreeWithLabel(data, kMemTempJobAlloc);
}
}

void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags)
{
    // Without a dependsOn argument, an empty fence is passed as the dependency.
    JobQueue::Schedule(GetJobQueue(), fence, JobGroupDesc::Single(function, userData), JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int flags)
{
    JobQueue::Schedule(GetJobQueue(), fence, JobGroupDesc::Single(function, userData), dependsOn, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, int flags)
{
    JobQueue::Schedule(GetJobQueue(), fence, JobGroupDesc::ForEach(function, userData, count, combine), JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn, int flags)
{
    JobQueue::Schedule(GetJobQueue(), fence, JobGroupDesc::ForEach(function, userData, count, combine), dependsOn, flags);
}

void ScheduleMultipleJobs(JobFence& fence, const JobEntry* jobs, int count, const JobFence& dependsOn, int flags)
{
    JobQueue::Schedule(GetJobQueue(), fence, JobGroupDesc::List(jobs, count), dependsOn, flags);
}

void SyncFence(JobFence& fence)
{
    if (!IsFenceDone(fence))
    {
        // A group whose queue reads as null is not waited on; the fence is cleared either way.
        if (JobQueue* queue = fence.group->queue.load(std::memory_order_acquire))
            queue->WaitForJobGroup(fence.group, fence.version);
    }
    ClearFence(fence);
}

void ClearFence(JobFence& fence)
{
    // A default fence has no group, which IsFenceDone reports as done.
    fence = JobFence();
}

bool IsFenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    const uint64_t version = fence.group->list.GetVersion();
    // A fence is pending only while its version is one or two above the group's: with the group at
    // 10, fences 11 and 12 are pending and any other value counts as done.
    if (version + 2 == fence.version || version + 1 == fence.version)
        return false;
    AcquireJobGroupCompletion(fence.group);
    return true;
}

void ScheduleFenceCombiner(JobFence& combined, const JobFence* fences, int count, int flags)
{
    if (count < 0)
    {
        ErrorString(FormatString("Cannot combine a negative number of fences (%d).", count).c_str());
        return;
    }
    if (count > 0 && fences == nullptr)
    {
        ErrorString("Cannot combine fences without their array.");
        return;
    }
    // No fences: combined is synced and cleared, and nothing is scheduled.
    if (count == 0)
    {
        SyncFence(combined);
        return;
    }
    // The header is rounded up to the fence alignment so the array after it is aligned: a 12-byte
    // header with alignment 8 becomes (12 + 7) / 8 * 8 = 16.
    const size_t headerSize = (sizeof(JobFenceCombinerData) + alignof(JobFence) - 1) / alignof(JobFence) * alignof(JobFence);
    char* memory = static_cast<char*>(MallocWithLabel(headerSize + sizeof(JobFence) * size_t(count), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    JobFenceCombinerData* data = new (memory) JobFenceCombinerData();
    data->count = count;
    data->fences = reinterpret_cast<JobFence*>(memory + headerSize);
    // Copies, so the caller's array need not outlive this call.
    for (int i = 0; i < count; i++)
        new (&data->fences[i]) JobFence(fences[i]);
    // combined completes only after the job, and so only after every input fence.
    ScheduleJobDepends(combined, &JobFenceCombinerJob, data, data->fences[0], flags);
}
