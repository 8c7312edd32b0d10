/*
 * Tests the Thread wrapper in two ways. Table-driven cases check the pure rules behind the
 * quality-of-service class, the scheduling priority and the sleep duration. Live cases start real
 * threads whose small entry functions record what they saw into a probe owned by the test. Each
 * live test ends the thread, usually with WaitForExit, before its probe goes out of scope. Probe
 * fields that are not atomic are only read after the thread has finished.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Shared by a test and one entry function. ran shows that the entry executed, and release lets
// WaitForQuitEntry return. systemName has room for 15 characters plus the terminator, which is the
// limit of a system thread name.
struct ThreadProbe
{
    std::atomic<bool> ran{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawQuit{false};
    char systemName[16] = {};
    pthread_t self = pthread_t();
};

// Reads back the name the system actually holds for the thread, so a test can compare that cut
// name with the full name that GetName returns.
void* RecordSystemNameEntry(void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(data);
    pthread_getname_np(pthread_self(), probe->systemName, sizeof(probe->systemName));
    probe->ran = true;
    return nullptr;
}

// Keeps the thread alive, polling every half millisecond, so a test can act on a running thread
// and then end it by setting release.
void* WaitForQuitEntry(void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(data);
    probe->ran = true;
    // Runs until the test lets it go.
    while (!probe->release.load())
        Thread::Sleep(0.0005);
    return nullptr;
}

struct SelfJoinProbe
{
    Thread* thread;
    pthread_t self;
    std::atomic<bool> go{false};
};

// Calls WaitForExit on its own Thread from inside that thread, so the join fails with EDEADLK. The
// pthread id is saved first because the test later has to join the thread by id once the Thread's
// handle is cleared.
void* JoinItselfEntry(void* data)
{
    SelfJoinProbe* probe = static_cast<SelfJoinProbe*>(data);
    probe->self = pthread_self();
    // Only once the owner is done with Run, as any later self-join would be.
    while (!probe->go.load())
        Thread::YieldProcessor();
    probe->thread->WaitForExit(false);
    return nullptr;
}

// Allocates and frees a temp-labelled block inside the entry, which exercises the per-thread
// temporary allocator that the Thread keeps around the entry; the memset touches all 256 bytes.
void* UseTempMemoryEntry(void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(data);
    void* block = MallocWithLabel(256, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    memset(block, 0x5A, 256);
    FreeWithLabel(block, kMemTempAlloc);
    probe->ran = true;
    return nullptr;
}

struct QuitWatcher
{
    Thread* thread;
    std::atomic<bool> sawQuit{false};
};

// Spins until the owner raises the quit flag, showing that the flag stored by the owner reaches
// the thread without locks.
void* WatchQuitEntry(void* data)
{
    QuitWatcher* watcher = static_cast<QuitWatcher*>(data);
    while (!watcher->thread->IsQuitSignaled())
        Thread::YieldProcessor();
    watcher->sawQuit = true;
    return nullptr;
}
}

// These are kDefaultPriority and kDefaultTempBlockSize; an unset name is null and an unstarted
// handle equals a value-initialised pthread_t.
TEST(ThreadTest, NewThread_HasTheDocumentedDefaults)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(2, thread.GetPriority());
    EXPECT_EQ(0x10000u, thread.GetTempBlockSize());
    EXPECT_EQ(nullptr, thread.GetName());
    EXPECT_EQ(pthread_t(), thread.GetHandle());
}

// Steps 0, 1, 4 and 5 pick the background, utility, user-initiated and user-interactive classes;
// step 2, step 3 and any value outside 0-5 fall back to the default class 21.
TEST(ThreadTest, QualityOfServiceClassForEachPriority)
{
    const struct
    {
        int priority;
        int expected;
    } cases[] = {{0, 9}, {1, 17}, {2, 21}, {3, 21}, {4, 25}, {5, 33}, {6, 21}, {100, 21}, {-1, 21}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Thread::QualityOfServiceClassForPriority(c.priority)) << "priority " << c.priority;
}

// Step 0, step 3 and out-of-range values give the minimum, step 1 gives halfway between the
// minimum and the default, step 2 gives the default, and steps 4 and 5 give the maximum.
TEST(ThreadTest, SchedulingPriorityTargetForEachPriority)
{
    // A policy with room between minimum and maximum, and the default read
    // back at creation in between.
    const int minimum = 15, maximum = 47, defaultPriority = 31;
    const struct
    {
        int priority;
        int expected;
    } cases[] = {
        {0, minimum},
        {1, 23}, // 15 + (31 - 15) / 2
        {2, defaultPriority},
        {3, minimum}, // the minimum, not the default
        {4, maximum},
        {5, maximum},
        {6, minimum},
        {-3, minimum},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Thread::SchedulingPriorityForPriority(c.priority, minimum, maximum, defaultPriority)) << "priority " << c.priority;

    // The halfway step rounds toward zero, also below the minimum.
    EXPECT_EQ(2, Thread::SchedulingPriorityForPriority(1, 0, 10, 5));
    // With a default of -5 the halfway point is 0 + (-5 - 0) / 2 = -2.5, and integer division
    // truncates it to -2 rather than -3.
    EXPECT_EQ(-2, Thread::SchedulingPriorityForPriority(1, 0, 10, -5));
}

// The fraction is truncated to whole microseconds. For example, 0.0000015 s is 1.5 us, which is
// kept as 1 us or 1000 ns, and 0.0000004 s becomes zero. A negative input gives a zero duration.
TEST(ThreadTest, SleepDuration_SplitsSecondsAndWholeMicroseconds)
{
    const struct
    {
        double seconds;
        time_t wholeSeconds;
        long nanoseconds;
    } cases[] = {
        {0.0000015, 0, 1000},
        {1.25, 1, 250000000},
        {0.0000004, 0, 0},
        {2.0, 2, 0},
        {0.0, 0, 0},
        {-1.0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const timespec duration = Thread::SleepDuration(c.seconds);
        EXPECT_EQ(c.wholeSeconds, duration.tv_sec) << c.seconds;
        EXPECT_EQ(c.nanoseconds, duration.tv_nsec) << c.seconds;
    }
}

// NaN gives a zero duration. A value far beyond what time_t can hold still gives a positive second
// count and a nanosecond field inside 0-999999999.
TEST(ThreadTest, SleepDuration_OfNonsenseIsDefinedAndBounded)
{
    const timespec notANumber = Thread::SleepDuration(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0, notANumber.tv_sec);
    EXPECT_EQ(0, notANumber.tv_nsec);
    const timespec huge = Thread::SleepDuration(1e300);
    EXPECT_GT(huge.tv_sec, 0);
    EXPECT_GE(huge.tv_nsec, 0);
    EXPECT_LT(huge.tv_nsec, 1000000000);
}

// Without a stack size, Run records the class for the priority (step 4 gives 25). A second Run on
// the same Thread, with stack size 0x20000, resets the recorded class to 0.
TEST(ThreadTest, Run_SelectsTheClassOnlyWithoutAStackSize)
{
    ThreadProbe probe;
    Thread thread;
    thread.SetPriority(4);
    thread.Run(&RecordSystemNameEntry, &probe);
    thread.WaitForExit();
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(25, thread.GetQualityOfServiceClass());

    ThreadProbe sized;
    thread.Run(&RecordSystemNameEntry, &sized, 0x20000);
    thread.WaitForExit();
    EXPECT_TRUE(sized.ran);
    EXPECT_EQ(0, thread.GetQualityOfServiceClass());
}

// 'BackgroundWorker' and 'AsyncReadManager' have 16 characters and lose their last letter in the
// system name, while shorter names pass whole. GetName still returns the full text.
TEST(ThreadTest, Name_IsCutTo15CharactersForTheSystemOnly)
{
    const struct
    {
        const char* name;
        const char* systemName;
    } cases[] = {
        {"Worker Thread", "Worker Thread"},
        {"BackgroundWorker", "BackgroundWorke"},
        {"AsyncReadManager", "AsyncReadManage"},
        {"MiruxPreload", "MiruxPreload"},
    };
    for (const auto& c : cases)
    {
        ThreadProbe probe;
        Thread thread;
        thread.SetName(c.name);
        thread.Run(&RecordSystemNameEntry, &probe);
        thread.WaitForExit();
        ASSERT_TRUE(probe.ran);
        EXPECT_STREQ(c.systemName, probe.systemName);
        EXPECT_STREQ(c.name, thread.GetName());
    }
}

// The quit flag is the only thing that ends WatchQuitEntry, so WaitForExit(true) must raise it
// before joining. After the join the handle is back to zero.
TEST(ThreadTest, RunningAndQuit_FollowTheThreadsLife)
{
    QuitWatcher watcher;
    Thread thread;
    watcher.thread = &thread;
    thread.Run(&WatchQuitEntry, &watcher);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(pthread_t(), thread.GetHandle());

    thread.WaitForExit(true);
    EXPECT_TRUE(watcher.sawQuit);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(pthread_t(), thread.GetHandle());

    // A second run starts with quit cleared.
    ThreadProbe probe;
    thread.Run(&WaitForQuitEntry, &probe);
    EXPECT_FALSE(thread.IsQuitSignaled());
    // WaitForExit(false) leaves quit unset, so here release ends the entry, and the flag is still
    // false after the join.
    probe.release = true;
    thread.WaitForExit(false);
    EXPECT_TRUE(probe.ran);
    EXPECT_FALSE(thread.IsQuitSignaled());
}

// With no thread running, SetPriority only stores the step, and storing the same value again
// changes nothing.
TEST(ThreadTest, SetPriority_OnAThreadNotRunningOnlyStoresIt)
{
    Thread thread;
    thread.SetPriority(5);
    EXPECT_EQ(5, thread.GetPriority());
    EXPECT_FALSE(thread.IsRunning());
    thread.SetPriority(5);
    EXPECT_EQ(5, thread.GetPriority());
}

// Moves a live thread through every step. The class chosen at creation for the default step 2 (21)
// is not changed by this.
TEST(ThreadTest, SetPriority_OnARunningThreadKeepsItRunning)
{
    ThreadProbe probe;
    Thread thread;
    thread.Run(&WaitForQuitEntry, &probe);
    for (int priority : {0, 1, 3, 4, 5, 2})
    {
        thread.SetPriority(priority);
        EXPECT_EQ(priority, thread.GetPriority());
    }
    // The class chosen at creation stays.
    EXPECT_EQ(21, thread.GetQualityOfServiceClass());
    probe.release = true;
    thread.WaitForExit();
    EXPECT_TRUE(probe.ran);
}

// A self-join must return rather than hang. WaitForExit logs an error naming the thread, then the
// EDEADLK returned by pthread_join, clears the handle, and lets the thread finish.
TEST(ThreadTest, WaitForExit_OfItselfLogsBothErrorsAndClearsTheHandle)
{
#if defined(MIRUX_TSAN)
    // The sanitizer takes the failed self-join as the thread's only join, then
    // reports the thread as leaked and cannot let anyone join it afterwards.
    GTEST_SKIP() << "a thread joining itself cannot be followed by ThreadSanitizer";
#endif
    LogCapture log;
    ConsoleCapture console;
    SelfJoinProbe probe;
    Thread thread;
    probe.thread = &thread;
    thread.SetName("Loader");
    thread.Run(&JoinItselfEntry, &probe);
    // Released only after Run has returned, so the handle that the self-join reads is already
    // stored.
    probe.go = true;

    // Once IsRunning is false the entry has returned, but the thread is still joinable, so the
    // test joins it by the id the entry saved.
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    // The handle is gone, so the test joins the finished thread itself.
    pthread_join(probe.self, nullptr);
    EXPECT_EQ(pthread_t(), thread.GetHandle());

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("***Thread 'Loader' tried to join itself!***", entries[0].message);
    EXPECT_EQ(1, entries[0].mode);
    EXPECT_EQ("Error joining threads: " + std::to_string(EDEADLK), entries[1].message);
    EXPECT_EQ(1, entries[1].mode);
}

// A stack of 2^62 bytes cannot be created. Run logs nothing, IsRunning stays true with a zero
// handle, and WaitForExit clears running, while the entry never runs.
TEST(ThreadTest, FailedCreation_IsSilentAndLeavesRunningUntilWaitForExit)
{
    LogCapture log;
    ThreadProbe probe;
    Thread thread;
    // No system can map a stack of 2^62 bytes.
    thread.Run(&RecordSystemNameEntry, &probe, size_t(1) << 62);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(pthread_t(), thread.GetHandle());
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(probe.ran);
    EXPECT_TRUE(log.Entries().empty());
}

// Runs three threads in turn, each with a 32 KB temporary block, so the allocator set-up and
// clean-up around the entry are repeated.
TEST(ThreadTest, Entry_RunsBetweenTheThreadsMemorySetUpAndCleanUp)
{
    for (int round = 0; round < 3; round++)
    {
        ThreadProbe probe;
        Thread thread;
        thread.SetTempBlockSize(32 * 1024);
        thread.Run(&UseTempMemoryEntry, &probe);
        thread.WaitForExit();
        EXPECT_TRUE(probe.ran);
    }
}
