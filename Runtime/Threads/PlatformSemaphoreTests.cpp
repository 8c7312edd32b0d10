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
        ASSERT_EQ(i + 1, game.value);
    }
    thread.WaitForExit();
    game.ping.Destroy();
    game.pong.Destroy();
}

TEST(PlatformSemaphoreTest, ResetAndRepeatedDestroy_AreSafe)
{
    PlatformSemaphore semaphore;
    semaphore.Destroy();
    semaphore.Create();
    semaphore.Signal();
    semaphore.Reset();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.Destroy();
    semaphore.Destroy();
}
