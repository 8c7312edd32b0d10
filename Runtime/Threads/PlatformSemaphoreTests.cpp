/*
 * Tests PlatformSemaphore by handing signals between the test thread and a Thread. It checks that
 * early signals are counted, that each signal wakes one wait, that Reset drops pending signals,
 * and that Destroy may repeat.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct SemaphorePingPong
{
    PlatformSemaphore ping;
    PlatformSemaphore pong;
    int rounds = 0;
    int value = 0;
};

void* PongEntry(void* data)
{
    SemaphorePingPong* game = static_cast<SemaphorePingPong*>(data);
    for (int i = 0; i < game->rounds; i++)
    {
        game->ping.WaitForSignal();
        game->value++;
        game->pong.Signal();
    }
    return nullptr;
}
}

TEST(PlatformSemaphoreTest, Signals_AreCountedAndHandOverBetweenThreads)
{
    SemaphorePingPong game;
    game.ping.Create();
    game.pong.Create();
    // Set before the thread starts, because PongEntry reads it as its loop bound.
    game.rounds = 1000;

    // Signals given before anyone waits are kept.
    game.ping.Signal();
    game.ping.Signal();
    game.ping.WaitForSignal();
    game.ping.WaitForSignal();

    Thread thread;
    thread.Run(&PongEntry, &game);
    for (int i = 0; i < game.rounds; i++)
    {
        game.ping.Signal();
        game.pong.WaitForSignal();
        // PongEntry increments before it signals pong, so after round i the value is i + 1.
        ASSERT_EQ(i + 1, game.value);
    }
    thread.WaitForExit();
    game.ping.Destroy();
    game.pong.Destroy();
}

namespace
{
struct SemaphoreWaiter
{
    PlatformSemaphore* semaphore;
    std::atomic<int> passed{0};
};

void* WaitTwiceEntry(void* data)
{
    SemaphoreWaiter* waiter = static_cast<SemaphoreWaiter*>(data);
    for (int i = 0; i < 2; i++)
    {
        waiter->semaphore->WaitForSignal();
        waiter->passed++;
    }
    return nullptr;
}

// Until `predicate` holds or ten seconds have passed (a hang guard only).
template<class Predicate>
bool EventuallyHolds(Predicate predicate)
{
    for (int i = 0; i < 10000 && !predicate(); i++)
        Thread::Sleep(0.001);
    // The final check decides, so a predicate that turns true on the last poll still passes.
    return predicate();
}
}

TEST(PlatformSemaphoreTest, ResetDropsPendingSignalsAndDestroyMayRepeat)
{
    PlatformSemaphore semaphore;
    semaphore.Destroy();
    semaphore.Create();
    semaphore.Signal();
    semaphore.Signal();
    // The two pending signals are dropped, and the count starts again at 0.
    semaphore.Reset();

    SemaphoreWaiter waiter;
    waiter.semaphore = &semaphore;
    Thread thread;
    thread.Run(&WaitTwiceEntry, &waiter);
    // Signals kept across the reset would let the waiter through at once.
    Thread::Sleep(0.05);
    EXPECT_EQ(0, waiter.passed.load());
    semaphore.Signal();
    EXPECT_TRUE(EventuallyHolds([&] { return waiter.passed.load() == 1; }));
    // A further pause shows that the second wait is still blocked after the single signal.
    Thread::Sleep(0.02);
    EXPECT_EQ(1, waiter.passed.load()) << "one signal lets one wait through";
    semaphore.Signal();
    thread.WaitForExit();
    EXPECT_EQ(2, waiter.passed.load());

    semaphore.Destroy();
    // The second Destroy finds the semaphore not created and returns.
    semaphore.Destroy();
    // Created again, it counts from zero.
    semaphore.Create();
    semaphore.Signal();
    semaphore.WaitForSignal();
}
