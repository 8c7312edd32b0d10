// The job system's own records: a job node and the group it belongs to. Only
// the job system's files read them; callers hold fences.
//
// Version protocol: a group's version is even while it is idle or waiting to
// start, odd while its jobs run, and grows by 2 per use. Scheduling at
// version v yields the fence version v + 2, which also means finished. While
// idle the list holds the group's jobs; while running it holds what waits for
// the group (jobs of dependent groups and wait nodes of threads).
//
// Both records are recycled through lock-free pools and freed only when the
// last job queue is destroyed, so a stale fence can still read its group
// while any queue exists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/AtomicNode.h"

class JobQueue;

// One cache line: the thread that schedules writes it and the one that runs
// it reads it, so that is the least that moves between them.
struct alignas(64) JobInfo : AtomicNode
{
    static constexpr uint32_t kOneOfSeveral = 1u << 31;
    static constexpr uint32_t kTakesIndex = 1u << 30;
    static constexpr uint32_t kIndexMask = (1u << 30) - 1;

    union
    {
        JobFunc* function;
        JobForEachFunc* forEachFunction;
    };
    void* userData;
    // kOneOfSeveral, kTakesIndex and the index.
    uint32_t flags;
    // Null for a wait node, whose function wakes a waiting thread.
    JobGroup* group;

    // The node's payload words, which no container of jobs uses, hold the
    // rest. Every node ever made, so that the last queue frees even
    // abandoned ones:
    JobInfo* GetNextAllocated() const { return static_cast<JobInfo*>(GetData(0)); }
    void SetNextAllocated(JobInfo* next) { SetData(0, next); }
    // A run of jobs of one group, linked from this node to `last`, that a
    // worker may take from the ready stack in one step while this node is on
    // top. Set only where the run is known to lie unbroken below the node.
    JobInfo* GetSegmentLast(int& count) const
    {
        count = int(reinterpret_cast<uintptr_t>(GetData(2)));
        return static_cast<JobInfo*>(GetData(1));
    }
    void SetSegment(JobInfo* last, int count)
    {
        SetData(1, last);
        SetData(2, reinterpret_cast<void*>(uintptr_t(count)));
    }
    void ClearSegment() { SetData(1, nullptr); }
};

static_assert(sizeof(JobInfo) == 64, "a job node is one cache line");

struct alignas(64) JobGroup
{
    // Set in count while the start queue still holds the group.
    static constexpr uint32_t kStartQueueReference = 1u << 31;
    static constexpr uint32_t kRemainingMask = kStartQueueReference - 1;

    // The first cache line is what every job of the group reads; the count,
    // which the threads running them change, lies on the second.
    AtomicList list;
    JobGroup* dependency;
    uint64_t dependencyVersion;
    // The queue whose workers run the group's jobs. Atomic because a holder
    // of a stale fence may read it while the group is being reused.
    std::atomic<JobQueue*> queue;
    JobFunc* combineFunction;
    void* combineUserData;
    JobInfo* last;

    // Jobs still to finish (the combine job included) and kStartQueueReference.
    std::atomic<uint32_t> count;
    int32_t flags;
    // The node that carries the group through the start queue and the pool.
    AtomicNode* poolNode;
    // Every group ever made, so that the last queue frees even abandoned ones.
    JobGroup* nextAllocated;
};

static_assert(offsetof(JobGroup, count) == 64, "the count has a cache line of its own");

// Makes the writes of the thread that finished a group's use visible to a
// thread that saw the version move on. The version word alone is read with
// an 8-byte load, which ThreadSanitizer does not pair with the 16-byte swap
// that moved it; one full read of the pair does pair with it.
inline void AcquireJobGroupCompletion(JobGroup* group)
{
    AtomicNode* first;
    uint64_t version;
    group->list.Load(first, version);
}
