/*
 * Tests the recursive Mutex by probing it with TryLock from a second Thread, and checks that
 * AutoLock keeps a shared counter exact across four threads.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct MutexTryProbe
{
    Mutex* mutex;
    std::atomic<int> result{-1};
};

void* TryLockFromOtherThreadEntry(void* data)
{
    MutexTryProbe* probe = static_cast<MutexTryProbe*>(data);
    const bool taken = probe->mutex->TryLock();
    if (taken)
        probe->mutex->Unlock();
    probe->result = taken ? 1 : 0;
    return nullptr;
}

// Returns 1 if another thread could take the mutex and 0 if not; WaitForExit joins before
// returning, so the probe on this stack outlives the thread.
int TryLockOnOtherThread(Mutex& mutex)
{
    MutexTryProbe probe;
    probe.mutex = &mutex;
    Thread thread;
    thread.Run(&TryLockFromOtherThreadEntry, &probe);
    thread.WaitForExit();
    return probe.result;
}

struct MutexCounter
{
    Mutex mutex;
    long value = 0;
};

void* IncrementUnderLockEntry(void* data)
{
    MutexCounter* counter = static_cast<MutexCounter*>(data);
    for (int i = 0; i < 20000; i++)
    {
        Mutex::AutoLock lock(counter->mutex);
        counter->value++;
    }
    return nullptr;
}
}

TEST(MutexTest, TryLock_ByTheOwnerSucceedsAndMustBeUnlockedAsOften)
{
    Mutex mutex;
    mutex.Lock();
    // The owner takes it a second time, so it must now be unlocked twice before another thread
    // gets it.
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_EQ(0, TryLockOnOtherThread(mutex));
    mutex.Unlock();
    // Still held once.
    EXPECT_EQ(0, TryLockOnOtherThread(mutex));
    mutex.Unlock();
    EXPECT_EQ(1, TryLockOnOtherThread(mutex));
}

TEST(MutexTest, AutoLock_ExcludesOtherThreads)
{
    MutexCounter counter;
    Thread threads[4];
    for (Thread& thread : threads)
        thread.Run(&IncrementUnderLockEntry, &counter);
    for (Thread& thread : threads)
        thread.WaitForExit();
    // Four threads of 20,000 increments each give 80,000 only if no increment was lost.
    EXPECT_EQ(4 * 20000, counter.value);
    counter.mutex.BlockUntilUnlocked();
    EXPECT_EQ(1, TryLockOnOtherThread(counter.mutex));
}
