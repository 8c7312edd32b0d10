// Job functions, the fence a scheduled group hands back, and the scheduling
// entry points of the main job queue.
//
// A fence is a value: {group, version}. It stays valid after its group has
// finished and been reused for newer work, because the group's version has
// moved past it; a cleared fence has a null group.
//
//   JobFence fence;
//   ScheduleJobForEach(fence, CullChunk, &cullData, chunkCount, FinishCulling);
//   ...                       // the main thread does other work meanwhile
//   SyncFence(fence);         // runs queued jobs while it waits
#pragma once

#include <cstdint>

struct JobGroup;

typedef void JobFunc(void* userData);
typedef void JobForEachFunc(void* userData, unsigned index);

enum JobScheduleFlags
{
    kJobScheduleDefault = 0,
    // Release the jobs at once instead of through the queue's start queue.
    kJobScheduleKickImmediately = 1,
    // Without a given dependency, depend on nothing rather than on the queue's default dependency.
    kJobScheduleNoDefaultDependency = 2,
};

struct JobFence
{
    JobFence() : group(nullptr), version(0) {}
    JobFence(JobGroup* fenceGroup, uint64_t fenceVersion) : group(fenceGroup), version(fenceVersion) {}

    JobGroup* group;
    // The group's version once the scheduled use has finished.
    uint64_t version;
};

// One job of a group of different jobs (ScheduleMultipleJobs).
struct JobEntry
{
    JobFunc* function;
    void* userData;
};

// Without a running job system these run the jobs at once on the calling
// thread and leave the fence clear.
void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags = kJobScheduleDefault);
void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependsOn, int flags = kJobScheduleDefault);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, int flags = kJobScheduleDefault);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* combine, const JobFence& dependsOn, int flags = kJobScheduleDefault);
void ScheduleMultipleJobs(JobFence& fence, const JobEntry* jobs, int count, const JobFence& dependsOn, int flags = kJobScheduleDefault);

// Waits for the fence's group (running queued jobs meanwhile), then clears it.
void SyncFence(JobFence& fence);
void ClearFence(JobFence& fence);
bool IsFenceDone(const JobFence& fence);

// One job that depends on the first fence and waits for the others; the
// combined fence stands for all of them. The fences are copied (TempJobAlloc).
void ScheduleFenceCombiner(JobFence& combined, const JobFence* fences, int count, int flags = kJobScheduleDefault);

// Typed forms: the user data keeps its type, and a thunk per function adapts
// it, so no function pointer is ever called through a different type.
//   static void Blur(BlurData* data, unsigned row);
//   ScheduleJobForEach<BlurData, &Blur>(fence, &data, rowCount);
template<class T, void (*Function)(T*)>
void ScheduleJob(JobFence& fence, T* userData, int flags = kJobScheduleDefault)
{
    struct Thunk
    {
        static void Run(void* data) { Function(static_cast<T*>(data)); }
    };
    ScheduleJob(fence, &Thunk::Run, userData, flags);
}

template<class T, void (*Function)(T*)>
void ScheduleJobDepends(JobFence& fence, T* userData, const JobFence& dependsOn, int flags = kJobScheduleDefault)
{
    struct Thunk
    {
        static void Run(void* data) { Function(static_cast<T*>(data)); }
    };
    ScheduleJobDepends(fence, &Thunk::Run, userData, dependsOn, flags);
}

template<class T, void (*Function)(T*, unsigned), void (*Combine)(T*) = nullptr>
void ScheduleJobForEach(JobFence& fence, T* userData, int count, int flags = kJobScheduleDefault)
{
    struct Thunk
    {
        static void Run(void* data, unsigned index) { Function(static_cast<T*>(data), index); }
        static void RunCombine(void* data) { Combine(static_cast<T*>(data)); }
    };
    ScheduleJobForEach(fence, &Thunk::Run, userData, count, Combine != nullptr ? &Thunk::RunCombine : nullptr, flags);
}

template<class T, void (*Function)(T*, unsigned), void (*Combine)(T*) = nullptr>
void ScheduleJobForEachDepends(JobFence& fence, T* userData, int count, const JobFence& dependsOn, int flags = kJobScheduleDefault)
{
    struct Thunk
    {
        static void Run(void* data, unsigned index) { Function(static_cast<T*>(data), index); }
        static void RunCombine(void* data) { Combine(static_cast<T*>(data)); }
    };
    ScheduleJobForEachDepends(fence, &Thunk::Run, userData, count, Combine != nullptr ? &Thunk::RunCombine : nullptr, dependsOn, flags);
}
