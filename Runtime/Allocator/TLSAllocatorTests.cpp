/*
 * Exercises the thread temp allocator on its own and inside the memory manager. Stacks are built
 * the way the memory manager builds them, with the object under Manager, so that an instance's
 * ThreadCleanup can free them. The first test shows a second instance being reported and kept to
 * the stacks it installed itself. The second holds 129 workers at a gate to show that the
 * statistics count only the first 128. The last two check the stacks the memory manager gives the
 * main thread and an engine thread, and where their large requests overflow.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
typedef TLSAllocator<StackAllocator> ThreadTempAllocator;

// Made as the memory manager makes a thread's stack: its object under Manager.
StackAllocator* TLSTestNewStack(size_t blockSize)
{
    // Manager is the label ThreadCleanup frees the object under, so the stack must be made under
    // it.
    void* storage = MallocWithLabel(sizeof(StackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    // The stack's overflow goes to TempOverflow, and its block size is the one the caller passes.
    return new (storage) StackAllocator(blockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
}

ThreadTempAllocator& TLSTestProcessAllocator()
{
    // The memory manager's thread temp allocator is taken to be this instantiation.
    return *static_cast<ThreadTempAllocator*>(GetMemoryManager().GetThreadTempAllocator());
}

// Lets the test hold every worker at one point until it has looked.
class TLSTestGate
{
public:
    explicit TLSTestGate(int workers) : m_Waiting(workers) {}

    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The last worker to arrive wakes the test, which is waiting in WaitForAll.
        if (--m_Waiting == 0)
            m_Changed.notify_all();
        // Every worker, the last one included, then waits until the test calls Open.
        m_Changed.wait(lock, [this] { return m_Open; });
    }
    void WaitForAll()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Waiting == 0; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Waiting;
    bool m_Open = false;
};
}

TEST(TLSAllocator, SecondInstanceIsReportedAndKeepsToItsOwnThreads)
{
    // The captures keep the expected error off the console and let the test read the log entries.
    ConsoleCapture console;
    LogCapture log;
    ThreadTempAllocator second("ALLOC_TEMP_THREAD");
    // The process's own instance already exists, so this constructor finds the counter above zero
    // and logs exactly once.
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Only one instance of the TLS allocator is allowed because of TLS implementation", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);

    // The main thread's stack belongs to the process's instance: the second
    // neither serves from it nor destroys it.
    ThreadTempAllocator& process = TLSTestProcessAllocator();
    ASSERT_TRUE(process.IsAvailable());
    EXPECT_FALSE(second.IsAvailable());
    EXPECT_EQ(nullptr, second.Allocate(16, 16));
    // On the main thread the slot's owner is the process instance, so this returns without
    // touching the stack.
    second.ThreadCleanup();
    EXPECT_TRUE(process.IsAvailable());
    void* p = process.Allocate(16, 16);
    EXPECT_TRUE(process.GetThreadAllocator()->Contains(p));
    process.Deallocate(p);

    BaseAllocator* managerAllocator = GetMemoryManager().GetAllocator(kMemManager);
    // Recorded so that the worker's stack, made and freed under Manager, can be shown to leave the
    // count where it was.
    const int managerBlocks = managerAllocator->GetAllocationCount();
    std::thread worker([&] {
        EXPECT_FALSE(second.IsAvailable());
        // The instance's own address is simply a pointer no stack holds; with no thread allocator,
        // both calls give false.
        EXPECT_FALSE(second.TryDeallocate(&second));
        EXPECT_FALSE(second.Contains(&second));

        StackAllocator* stack = TLSTestNewStack(8192);
        second.ThreadInitialize(stack);
        EXPECT_TRUE(second.IsAvailable());
        EXPECT_EQ(stack, second.GetThreadAllocator());
        EXPECT_FALSE(process.IsAvailable()) << "the slot now holds the second instance's stack";

        char* a = static_cast<char*>(second.Allocate(100, 16));
        ASSERT_NE(nullptr, a);
        EXPECT_TRUE(stack->Contains(a));
        EXPECT_TRUE(second.Contains(a));
        // GetPtrSize reports the 100 bytes that were asked for.
        EXPECT_EQ(size_t(100), second.GetPtrSize(a));
        a = static_cast<char*>(second.Reallocate(a, 200, 16));
        // The second instance's table holds only this worker's stack, so the sums are that one
        // stack's: 200 bytes allocated, 16 bytes of overhead as the StackAllocator reports it, and
        // the 8192-byte block reserved.
        EXPECT_EQ(size_t(200), second.GetAllocatedMemorySize());
        EXPECT_EQ(size_t(16), second.GetOverheadMemorySize());
        EXPECT_EQ(size_t(8192), second.GetReservedMemorySize());
        EXPECT_TRUE(second.TryDeallocate(a));
        EXPECT_EQ(size_t(0), second.GetAllocatedMemorySize());

        second.ThreadCleanup();
        EXPECT_FALSE(second.IsAvailable());
        EXPECT_EQ(nullptr, second.Allocate(16, 16));
        EXPECT_EQ(nullptr, second.Reallocate(nullptr, 16, 16));
        // The table entry is gone, so the sum over the table is zero.
        EXPECT_EQ(size_t(0), second.GetReservedMemorySize());
    });
    worker.join();
    EXPECT_EQ(managerBlocks, managerAllocator->GetAllocationCount()) << "the stack's object is freed under Manager";
}

TEST(TLSAllocator, StatisticsCountTheFirst128Threads)
{
    ConsoleCapture console;
    LogCapture log;
    // This is a second instance as well, so its error log is captured; each worker is a new thread
    // with an empty slot.
    ThreadTempAllocator temp("ALLOC_TEMP_THREAD");
    // One thread more than the table holds, which makes 129.
    const int kThreads = ThreadTempAllocator::kMaxThreadAllocators + 1;
    const size_t kBlock = 1024;

    TLSTestGate gate(kThreads);
    std::vector<int> served(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
    {
        // Each worker keeps its stack and its 100-byte block alive at the gate, so all 129 stacks
        // exist while the test reads the statistics.
        threads.emplace_back([&, i] {
            temp.ThreadInitialize(TLSTestNewStack(kBlock));
            void* p = temp.Allocate(100, 16);
            served[size_t(i)] = temp.GetThreadAllocator()->Contains(p) ? 1 : 0;
            gate.ArriveAndWait();
            temp.Deallocate(p);
            temp.ThreadCleanup();
        });
    }
    // Returns once every worker has allocated and is waiting at the gate.
    gate.WaitForAll();
    // 128 * 1024 = 131072 reserved bytes; the thread whose ThreadInitialize found the table full
    // adds nothing.
    EXPECT_EQ(ThreadTempAllocator::kMaxThreadAllocators * kBlock, temp.GetReservedMemorySize());
    // 128 * 100 = 12800 allocated bytes, by the same count.
    EXPECT_EQ(ThreadTempAllocator::kMaxThreadAllocators * size_t(100), temp.GetAllocatedMemorySize());
    gate.Open();
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(1, served[size_t(i)]) << "thread " << i << " is served even when not counted";
    // After ThreadCleanup on every worker the table is empty again, so both sums are zero.
    EXPECT_EQ(size_t(0), temp.GetReservedMemorySize());
    EXPECT_EQ(size_t(0), temp.GetAllocatedMemorySize());
}

TEST(TLSAllocator, MainThreadStackOverflowsToTheJobAllocator)
{
    MemoryManager& manager = GetMemoryManager();
    ThreadTempAllocator& process = TLSTestProcessAllocator();
    // The process instance is the allocator that serves the label TempAlloc.
    EXPECT_EQ(static_cast<BaseAllocator*>(&process), manager.GetAllocator(kMemTempAlloc));
    EXPECT_STREQ("ALLOC_TEMP_THREAD", process.GetName());
    StackAllocator* mainStack = process.GetThreadAllocator();
    ASSERT_NE(nullptr, mainStack);
    EXPECT_EQ(kMemTempJobAlloc, mainStack->GetOverflowLabel());
    // The main thread's stack uses blocks of 1024 * 1024 bytes.
    EXPECT_EQ(size_t(1024 * 1024), mainStack->GetBlockSize());

    void* small = MallocWithLabel(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_TRUE(mainStack->Contains(small));
    EXPECT_EQ(static_cast<BaseAllocator*>(&process), manager.FindAllocatorContaining(small));

    // Grown past the stack, the block moves to TempJobAlloc (and on to
    // TempOverflow, being larger than a job block) with its bytes.
    BaseAllocator* jobs = manager.GetAllocator(kMemTempJobAlloc);
    // A fill pattern, used to check that the reallocation carries the first 100 bytes over.
    memset(small, 0x5A, 100);
    // 2 MB is larger than the 1 MB stack, so the block has to move.
    char* big = static_cast<char*>(ReallocWithLabel(small, 2 * 1024 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(jobs->Contains(big));
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(0x5A, static_cast<unsigned char>(big[i]));
    FreeWithLabel(big, kMemTempAlloc);
    // Once the block is freed, the job allocator no longer claims it.
    EXPECT_FALSE(jobs->Contains(big));
}

TEST(TLSAllocator, EngineThreadGetsItsOwnStackOverflowingToTempOverflow)
{
    std::thread worker([] {
        MemoryManager& manager = GetMemoryManager();
        ThreadTempAllocator& process = TLSTestProcessAllocator();
        // A new thread has an empty slot until the memory manager gives it a stack.
        EXPECT_FALSE(process.IsAvailable());
        manager.ThreadInitialize(64 * 1024);
        StackAllocator* stack = process.GetThreadAllocator();
        ASSERT_NE(nullptr, stack);
        EXPECT_EQ(kMemTempOverflow, stack->GetOverflowLabel());
        EXPECT_EQ(size_t(64 * 1024), stack->GetBlockSize());

        void* small = MallocWithLabel(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(stack->Contains(small));
        BaseAllocator* overflow = manager.GetAllocator(kMemTempOverflow);
        const int before = overflow->GetAllocationCount();
        // 100 KB does not fit the 64 KB stack, so the request goes to TempOverflow, which then
        // holds one allocation more.
        void* big = MallocWithLabel(100 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(overflow->Contains(big));
        EXPECT_EQ(before + 1, overflow->GetAllocationCount());
        FreeWithLabel(big, kMemTempAlloc);
        EXPECT_EQ(before, overflow->GetAllocationCount());
        FreeWithLabel(small, kMemTempAlloc);

        // The memory manager's cleanup removes the stack through the same instance and leaves the
        // slot empty.
        manager.ThreadCleanup();
        EXPECT_FALSE(process.IsAvailable());
    });
    worker.join();
}
