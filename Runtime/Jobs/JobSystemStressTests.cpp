// Many threads at once for a few seconds: allocating under the labelled and
// temporary allocators, freeing blocks that other threads made, and
// scheduling chains of dependent jobs whose own jobs allocate too. Built to
// run under ThreadSanitizer (make tsan), where any unordered access between
// the threads is a failure; without it the checks still catch lost jobs,
// jobs run twice, dependencies run out of order and lost or doubled frees.
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kStressThreads = 6;
const int kStressWorkers = 4;
const int kStressItems = 64;
const double kStressSeconds = 2.0;

// Blocks handed from one thread to the next, which checks and frees them.
struct StressMailbox
{
    Mutex mutex;
    std::vector<std::pair<unsigned char*, MemLabelIdentifier> > blocks;
};

struct StressRound
{
    // Written by the for-each jobs, read by the job that depends on them.
    unsigned values[kStressItems];
    std::atomic<int> combines{0};
    bool orderedCorrectly = false;

    static void Fill(void* data, unsigned index)
    {
        StressRound* round = static_cast<StressRound*>(data);
        // Job memory is made and freed inside the job, as culling and
        // skinning jobs do.
        unsigned* scratch = static_cast<unsigned*>(MallocWithLabel(sizeof(unsigned) * (index + 1), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        for (unsigned i = 0; i <= index; i++)
            scratch[i] = i;
        round->values[index] = scratch[index] * 3 + 1;
        FreeWithLabel(scratch, kMemTempJobAlloc);
    }

    static void Combine(void* data)
    {
        static_cast<StressRound*>(data)->combines.fetch_add(1);
    }

    static void Check(void* data)
    {
        StressRound* round = static_cast<StressRound*>(data);
        bool ok = round->combines.load() == 1;
        for (unsigned i = 0; i < unsigned(kStressItems); i++)
            ok = ok && round->values[i] == i * 3 + 1;
        round->orderedCorrectly = ok;
    }
};

struct StressThread
{
    JobQueue* queue = nullptr;
    StressMailbox* inbox = nullptr;
    StressMailbox* outbox = nullptr;
    std::chrono::steady_clock::time_point deadline;
    unsigned seed = 1;
    int rounds = 0;
    int failures = 0;

    unsigned Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }

    static void* Main(void* data)
    {
        static_cast<StressThread*>(data)->Run();
        return nullptr;
    }

    void Run()
    {
        static const MemLabelIdentifier kLabels[] = {kMemDefault, kMemNewDelete, kMemString, kMemTempJobAlloc, kMemBaseObject, kMemTexture};
        while (std::chrono::steady_clock::now() < deadline || rounds < 20)
        {
            // A few blocks for the neighbour, each filled with a pattern it checks.
            for (int i = 0; i < 8; i++)
            {
                const MemLabelIdentifier label = kLabels[Next() % (sizeof(kLabels) / sizeof(kLabels[0]))];
                const size_t size = 1 + Next() % 300;
                unsigned char* block = static_cast<unsigned char*>(MallocWithLabel(size + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
                block[0] = static_cast<unsigned char>(size);
                memset(block + 1, 0x5A, size);
                Mutex::AutoLock lock(outbox->mutex);
                outbox->blocks.emplace_back(block, label);
            }
            // TempAlloc stays on this thread.
            void* temp = MallocWithLabel(64 + Next() % 2000, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            FreeWithLabel(temp, kMemTempAlloc);

            std::vector<std::pair<unsigned char*, MemLabelIdentifier> > received;
            {
                Mutex::AutoLock lock(inbox->mutex);
                received.swap(inbox->blocks);
            }
            for (const auto& entry : received)
            {
                const size_t size = entry.first[0];
                for (size_t b = 1; b <= size; b++)
                    failures += entry.first[b] == 0x5A ? 0 : 1;
                // Freed under the label it was made with, or found by ownership.
                if (Next() % 4 == 0)
                    GetMemoryManager().DeallocateUnknown(entry.first);
                else
                    FreeWithLabel(entry.first, entry.second);
            }

            // A for-each with a combine, and a job that depends on it.
            StressRound round;
            memset(round.values, 0, sizeof(round.values));
            JobFence fill;
            JobFence check;
            queue->ScheduleJobForEach(fill, &StressRound::Fill, &round, kStressItems, &StressRound::Combine, Next() % 2 == 0 ? kJobScheduleDefault : kJobScheduleKickImmediately);
            queue->ScheduleJobDepends(check, &StressRound::Check, &round, fill);
            SyncFence(check);
            SyncFence(fill);
            failures += round.orderedCorrectly ? 0 : 1;
            rounds++;
        }
    }
};

TEST(JobSystemStress, ThreadsAllocateFreeAcrossThreadsAndScheduleDependentJobs)
{
    // The job system keeps its pooled records under the default allocator
    // until its last queue goes; these two serve nothing but the test's blocks.
    BaseAllocator* checked[] = {GetMemoryManager().GetAllocator(kMemBaseObject), GetMemoryManager().GetAllocator(kMemTexture), GetMemoryManager().GetAllocator(kMemTempJobAlloc)};
    int countsBefore[3];
    size_t bytesBefore[3];
    for (int i = 0; i < 3; i++)
    {
        countsBefore[i] = checked[i]->GetAllocationCount();
        bytesBefore[i] = checked[i]->GetAllocatedMemorySize();
    }

    JobQueue* queue = CreateJobQueue("Stress Queue", "Stress Worker", kStressWorkers);
    StressMailbox mailboxes[kStressThreads];
    StressThread records[kStressThreads];
    Thread threads[kStressThreads];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kStressSeconds));
    for (int i = 0; i < kStressThreads; i++)
    {
        records[i].queue = queue;
        records[i].inbox = &mailboxes[i];
        records[i].outbox = &mailboxes[(i + 1) % kStressThreads];
        records[i].deadline = deadline;
        records[i].seed = unsigned(i * 7919 + 17);
        threads[i].Run(&StressThread::Main, &records[i]);
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    DestroyJobQueue(queue);

    // What is still in the mailboxes was never picked up: freed here.
    for (StressMailbox& mailbox : mailboxes)
    {
        for (const auto& entry : mailbox.blocks)
            FreeWithLabel(entry.first, entry.second);
    }
    for (const StressThread& record : records)
    {
        EXPECT_EQ(0, record.failures);
        EXPECT_GE(record.rounds, 20);
    }
    // Every block went back exactly once.
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(countsBefore[i], checked[i]->GetAllocationCount()) << checked[i]->GetName();
        EXPECT_EQ(bytesBefore[i], checked[i]->GetAllocatedMemorySize()) << checked[i]->GetName();
    }
}
}
