/*
 * Tests the fence and scheduling entry points against the running process job system. For-each
 * groups must visit each index once and run their combine once, after every visit, even with zero
 * jobs. Dependent groups must see their dependency's writes, and chains must run in order.
 * Malformed requests must log one error and leave the fence clear. Typed thunks must reach the
 * typed functions, and four threads must be able to schedule and sync small dependent groups at
 * once. Each test keeps its data on the stack and syncs before leaving scope, because jobs write
 * through the raw userData pointer.
 */
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/JobTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

// These run on the process job system (started for this executable in JobsTests.cpp).

namespace
{
// Per-index visit counters: a skipped or repeated index shows up as a slot whose count is not 1.
struct JobFenceTestVisits
{
    explicit JobFenceTestVisits(int count) : slots(new std::atomic<uint8_t>[count]), size(count)
    {
        for (int i = 0; i < count; i++)
            slots[i].store(0);
    }

    std::unique_ptr<std::atomic<uint8_t>[]> slots;
    int size;
    std::atomic<int> visits{0};
    std::atomic<int> combines{0};
    // -1 means combine never ran; otherwise it holds the visit total that combine saw.
    std::atomic<int> visitsAtCombine{-1};

    static void Visit(void* data, unsigned index)
    {
        JobFenceTestVisits* visits = static_cast<JobFenceTestVisits*>(data);
        // Atomic because the indices of one group run on different threads at once.
        visits->slots[index].fetch_add(1);
        visits->visits.fetch_add(1);
    }
    static void Combine(void* data)
    {
        JobFenceTestVisits* visits = static_cast<JobFenceTestVisits*>(data);
        // Read before combines is counted, so a combine that ran before the last visit would store
        // less than the job count.
        visits->visitsAtCombine.store(visits->visits.load());
        visits->combines.fetch_add(1);
    }

    // Counts the slots holding exactly 1, so the result equals size only if no index ran twice or
    // not at all.
    int CountSlotsVisitedOnce() const
    {
        int once = 0;
        for (int i = 0; i < size; i++)
            once += slots[i].load() == 1 ? 1 : 0;
        return once;
    }
};
}

TEST(JobFence, ForEachOfAMillionItemsVisitsEachOnceAndCombinesOnceAfterAll)
{
    const int kCount = 1000000;
    JobFenceTestVisits visits(kCount);
    JobFence fence;
    // The combine runs after all visits, so visitsAtCombine must end at kCount.
    ScheduleJobForEach(fence, &JobFenceTestVisits::Visit, &visits, kCount, &JobFenceTestVisits::Combine);
    SyncFence(fence);

    // SyncFence clears the fence after its wait.
    EXPECT_EQ(fence.group, nullptr);
    EXPECT_EQ(visits.CountSlotsVisitedOnce(), kCount);
    EXPECT_EQ(visits.combines.load(), 1);
    EXPECT_EQ(visits.visitsAtCombine.load(), kCount);
}

TEST(JobFence, CombineRunsOnceForEveryGroupSize)
{
    // Count 0 takes the path where Schedule turns a combine-only request into a single job. Larger
    // counts may be cut into ready-stack segments, depending on the worker count.
    for (int count : {0, 1, 2, 3, 7, 64})
    {
        for (int flags : {0, int(kJobScheduleKickImmediately)})
        {
            JobFenceTestVisits visits(count > 0 ? count : 1);
            JobFence fence;
            ScheduleJobForEach(fence, &JobFenceTestVisits::Visit, &visits, count, &JobFenceTestVisits::Combine, flags);
            SyncFence(fence);
            // With count 0 no Visit runs, yet combines must be 1 and visitsAtCombine 0, because
            // the combine becomes the group's only job.
            EXPECT_EQ(visits.visits.load(), count) << count;
            EXPECT_EQ(visits.combines.load(), 1) << count;
            EXPECT_EQ(visits.visitsAtCombine.load(), count) << count;
        }
    }
}

namespace
{
// Plain data: only the dependencies order the writes.
struct JobFenceTestChain
{
    int values[1000] = {};
    long long sum = 0;
    std::vector<int> log;
    int nextLink = 0;

    // Writes index + 1, so the 1000 values sum to 1000 * 1001 / 2 = 500500.
    static void Fill(void* data, unsigned index) { static_cast<JobFenceTestChain*>(data)->values[index] = int(index) + 1; }
    static void Sum(void* data)
    {
        JobFenceTestChain* chain = static_cast<JobFenceTestChain*>(data);
        for (int value : chain->values)
            chain->sum += value;
    }
    static void Link(void* data)
    {
        JobFenceTestChain* chain = static_cast<JobFenceTestChain*>(data);
        // log and nextLink are not synchronised; the log reads 0, 1, 2 ... only if each Link runs
        // after the previous one has finished.
        chain->log.push_back(chain->nextLink++);
    }
};
}

TEST(JobFence, DependentJobObservesTheWritesOfItsDependency)
{
    for (int flags : {0, int(kJobScheduleKickImmediately)})
    {
        JobFenceTestChain chain;
        JobFence fill;
        JobFence sum;
        ScheduleJobForEach(fill, &JobFenceTestChain::Fill, &chain, 1000, nullptr, flags);
        // sum depends on fill, so Sum may start only after all 1000 Fill jobs.
        ScheduleJobDepends(sum, &JobFenceTestChain::Sum, &chain, fill, flags);
        SyncFence(sum);
        EXPECT_EQ(chain.sum, 1000LL * 1001 / 2);
        // fill was never synced itself; it must still read as done, because sum depended on it.
        EXPECT_TRUE(IsFenceDone(fill));
    }
}

TEST(JobFence, ChainOfDependenciesRunsInOrder)
{
    JobFenceTestChain chain;
    JobFence previous;
    for (int i = 0; i < 200; i++)
    {
        JobFence next;
        // Alternating flags mixes groups released at once with groups passed through the start
        // queue; both paths must honour the dependency.
        ScheduleJobDepends(next, &JobFenceTestChain::Link, &chain, previous, i % 2 == 0 ? kJobScheduleKickImmediately : 0);
        previous = next;
    }
    // Syncing only the last fence is enough, since each link waits for its predecessor.
    SyncFence(previous);
    ASSERT_EQ(chain.log.size(), 200u);
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(chain.log[i], i);
}

TEST(JobFence, FenceMayBeItsOwnDependency)
{
    JobFenceTestChain chain;
    JobFence fence;
    for (int i = 0; i < 10; i++)
        ScheduleJobDepends(fence, &JobFenceTestChain::Link, &chain, fence);
    SyncFence(fence);
    EXPECT_EQ(chain.log.size(), 10u);
}

namespace
{
struct JobFenceTestList
{
    std::atomic<int> mask{0};

    // Each job sets its own bit, so the mask shows which entries ran, whatever their order.
    static void One(void* data) { static_cast<JobFenceTestList*>(data)->mask.fetch_or(1); }
    static void Two(void* data) { static_cast<JobFenceTestList*>(data)->mask.fetch_or(2); }
    static void Four(void* data) { static_cast<JobFenceTestList*>(data)->mask.fetch_or(4); }
};
}

TEST(JobFence, MultipleJobsRunEachEntryAndIgnoreAnEmptyList)
{
    JobFenceTestList first;
    JobFenceTestList second;
    // Two entries share first's data and one uses second's, so masks 3 and 4 show that each entry
    // got its own userData.
    const JobEntry entries[] = {{&JobFenceTestList::One, &first}, {&JobFenceTestList::Two, &first}, {&JobFenceTestList::Four, &second}};
    JobFence fence;
    ScheduleMultipleJobs(fence, entries, 3, JobFence());
    const JobFence scheduled = fence;
    // A count of 0 without a combine returns before the fence is synced or replaced, so the
    // earlier fence must stay as it was.
    ScheduleMultipleJobs(fence, entries, 0, JobFence());
    EXPECT_EQ(fence.group, scheduled.group);
    EXPECT_EQ(fence.version, scheduled.version);
    SyncFence(fence);
    EXPECT_EQ(first.mask.load(), 3);
    EXPECT_EQ(second.mask.load(), 4);
}

TEST(JobFence, MalformedRequestsAreRefusedWithAnError)
{
    JobTestCounter counter;
    // The second entry has no function, so the whole list is refused and entry 0 must not run
    // either.
    const JobEntry entries[] = {{&JobTestCounter::Count, &counter}, {nullptr, &counter}};
    struct Case
    {
        const char* name;
        void (*schedule)(JobFence& fence, JobTestCounter& counter, const JobEntry* entries);
    };
    const Case cases[] = {
        {"negative count", [](JobFence& f, JobTestCounter& c, const JobEntry*) { ScheduleJobForEach(f, &JobTestCounter::CountIndex, &c, -1, nullptr); }},
        {"count beyond the index bits", [](JobFence& f, JobTestCounter& c, const JobEntry*) { ScheduleJobForEach(f, &JobTestCounter::CountIndex, &c, 0x40000000, nullptr); }},
        {"no function", [](JobFence& f, JobTestCounter& c, const JobEntry*) { ScheduleJob(f, nullptr, &c); }},
        {"no for-each function", [](JobFence& f, JobTestCounter& c, const JobEntry*) { ScheduleJobForEach(f, nullptr, &c, 3, &JobTestCounter::Count); }},
        {"entry without function", [](JobFence& f, JobTestCounter&, const JobEntry* e) { ScheduleMultipleJobs(f, e, 2, JobFence()); }},
        {"no entries", [](JobFence& f, JobTestCounter&, const JobEntry*) { ScheduleMultipleJobs(f, nullptr, 2, JobFence()); }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        JobFence fence;
        c.schedule(fence, counter, entries);
        EXPECT_EQ(fence.group, nullptr) << c.name;
        // Exactly one message per case: CheckDesc returns at its first failure.
        ASSERT_EQ(log.Entries().size(), 1u) << c.name;
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError) << c.name;
    }
    // No case may have run a job, including the valid first entry of the list.
    EXPECT_EQ(counter.calls.load(), 0);
}

TEST(JobFence, ClearAndDoneOnClearFences)
{
    JobFence fence;
    // A default fence counts as done, and syncing it must not block.
    EXPECT_TRUE(IsFenceDone(fence));
    SyncFence(fence);
    JobTestCounter counter;
    ScheduleJob(fence, &JobTestCounter::Count, &counter);
    JobFence copy = fence;
    // ClearFence only makes this fence forget its group; the job still runs, and the copy still
    // waits for it.
    ClearFence(fence);
    EXPECT_EQ(fence.group, nullptr);
    SyncFence(copy);
    EXPECT_EQ(counter.calls.load(), 1);
}

namespace
{
struct JobFenceTestSlow
{
    std::atomic<int> done{0};

    static void Work(void* data, unsigned)
    {
        // Zero-second sleeps stretch each job, so the groups are likely still running when the
        // combiner is scheduled.
        for (int i = 0; i < 100; i++)
            Thread::Sleep(0.0);
        static_cast<JobFenceTestSlow*>(data)->done.fetch_add(1);
    }
};
}

TEST(JobFence, FenceCombinerStandsForAllItsFences)
{
    JobFenceTestSlow work[3];
    JobFence fences[3];
    for (int i = 0; i < 3; i++)
        ScheduleJobForEach(fences[i], &JobFenceTestSlow::Work, &work[i], 8, nullptr);
    JobFence combined;
    // The combined fence stands for all three groups, so after its sync every group must report 8
    // items done.
    ScheduleFenceCombiner(combined, fences, 3);
    SyncFence(combined);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(work[i].done.load(), 8);
        EXPECT_TRUE(IsFenceDone(fences[i]));
    }

    // An empty fence list leaves the combined fence clear.
    ScheduleFenceCombiner(combined, fences, 0);
    EXPECT_EQ(combined.group, nullptr);
    LogCapture log;
    ScheduleFenceCombiner(combined, nullptr, 2);
    ScheduleFenceCombiner(combined, fences, -1);
    // A null list with count 2 and a negative count must each log one message.
    EXPECT_EQ(log.Entries().size(), 2u);
}

namespace
{
struct JobFenceTestTyped
{
    std::atomic<int> items{0};
    std::atomic<int> combines{0};
    std::atomic<int> single{0};
};

void JobFenceTestTypedItem(JobFenceTestTyped* data, unsigned)
{
    data->items.fetch_add(1);
}

void JobFenceTestTypedCombine(JobFenceTestTyped* data)
{
    data->combines.fetch_add(1);
}

void JobFenceTestTypedSingle(JobFenceTestTyped* data)
{
    data->single.fetch_add(1);
}
}

TEST(JobFence, TypedFormsCallTheTypedFunctions)
{
    JobFenceTestTyped data;
    JobFence items;
    JobFence single;
    // single depends on items, so its sync covers all 5 items and the one combine.
    ScheduleJobForEach<JobFenceTestTyped, &JobFenceTestTypedItem, &JobFenceTestTypedCombine>(items, &data, 5);
    ScheduleJobDepends<JobFenceTestTyped, &JobFenceTestTypedSingle>(single, &data, items);
    SyncFence(single);
    EXPECT_EQ(data.items.load(), 5);
    EXPECT_EQ(data.combines.load(), 1);
    EXPECT_EQ(data.single.load(), 1);

    // Without a Combine argument the thunk hands over a null combine, so combines stays at 1 while
    // items reaches 8.
    ScheduleJobForEach<JobFenceTestTyped, &JobFenceTestTypedItem>(items, &data, 3);
    SyncFence(items);
    EXPECT_EQ(data.items.load(), 8);
    EXPECT_EQ(data.combines.load(), 1);
}

namespace
{
// Each stress thread schedules chains of small groups and waits for them.
struct JobFenceTestStress
{
    std::atomic<int> items{0};
    std::atomic<int> combines{0};

    static void Item(void* data, unsigned) { static_cast<JobFenceTestStress*>(data)->items.fetch_add(1); }
    static void Combine(void* data) { static_cast<JobFenceTestStress*>(data)->combines.fetch_add(1); }

    // Each thread has its own counters. A round schedules a 3-item group and a dependent 2-item
    // group, both with a combine: 5 items and 2 combines per round.
    static void* Run(void* data)
    {
        JobFenceTestStress* stress = static_cast<JobFenceTestStress*>(data);
        for (int round = 0; round < 1000; round++)
        {
            JobFence first;
            JobFence second;
            ScheduleJobForEach(first, &Item, stress, 3, &Combine, round % 3 == 0 ? kJobScheduleKickImmediately : 0);
            ScheduleJobForEachDepends(second, &Item, stress, 2, &Combine, first, round % 2 == 0 ? kJobScheduleKickImmediately : 0);
            // Syncing first only on some rounds means that second's dependency is sometimes
            // already finished and sometimes still pending.
            if (round % 5 == 0)
                SyncFence(first);
            // Syncing second also covers first, because second's jobs wait for first.
            SyncFence(second);
        }
        return nullptr;
    }
};
}

TEST(JobFence, ManySmallGroupsFromFourThreadsAtOnce)
{
    const int kThreads = 4;
    JobFenceTestStress stress[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; i++)
        threads[i].Run(&JobFenceTestStress::Run, &stress[i]);
    for (int i = 0; i < kThreads; i++)
        threads[i].WaitForExit(false);
    for (int i = 0; i < kThreads; i++)
    {
        // 1000 rounds times 3 + 2 items, and two combines per round.
        EXPECT_EQ(stress[i].items.load(), 1000 * 5);
        EXPECT_EQ(stress[i].combines.load(), 1000 * 2);
    }
}
