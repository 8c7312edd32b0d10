/*
 * Checks that a blocking dispatch from a worker runs on the main thread, and that on the main
 * thread it runs directly.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Media/MediaQueue.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Threads/CurrentThread.h"

TEST(MediaQueueTest, SyncDispatchFromAnotherThreadRunsOnTheMainLoop)
{
    SerialDispatchQueue worker;
    bool ranOnMain = false;
    std::atomic<bool> returned{ false };
    worker.DispatchAsync([&] {
        DispatchSyncToMainQueue([&] { ranOnMain = CurrentThread::IsMainThread(); });
        returned = true;
    });
    // The worker's call waits for the main loop, so this thread must drive that loop itself.
    while (!returned)
        ShellRunLoop::Main().RunOnce(0.01);
    EXPECT_TRUE(ranOnMain);

    bool direct = false;
    DispatchSyncToMainQueue([&] { direct = true; });
    EXPECT_TRUE(direct);
}
