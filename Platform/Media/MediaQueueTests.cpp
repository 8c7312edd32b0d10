#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Media/MediaQueue.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/PlatformSemaphore.h"

namespace
{
void WaitForQueue(MediaDispatchQueue& queue)
{
    PlatformSemaphore done;
    done.Create();
    queue.DispatchAsync([&done] { done.Signal(); });
    done.WaitForSignal();
}
}

TEST(MediaQueueTest, BlocksRunInOrderOnTheQueuesWorker)
{
    MediaDispatchQueue queue;
    std::vector<int> order;
    bool onWorker = true;
    for (int i = 0; i < 5; ++i)
        queue.DispatchAsync([&order, &onWorker, &queue, i] {
            order.push_back(i);
            onWorker &= queue.IsCurrent();
        });
    WaitForQueue(queue);
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(queue.IsCurrent());
}

TEST(MediaQueueTest, ATimerCancelledInItsHandlerNeverFiresAgain)
{
    MediaDispatchQueue queue;
    std::atomic<int> fires{ 0 };
    std::atomic<uint64_t> timer{ 0 };
    PlatformSemaphore cancelled;
    cancelled.Create();
    timer = queue.StartTimer(0.0, 0.0, [&] {
        if (++fires == 3)
        {
            // The first fires may come before StartTimer has returned.
            while (timer.load() == 0)
                std::this_thread::yield();
            queue.CancelTimer(timer.load());
            cancelled.Signal();
        }
    });
    EXPECT_NE(timer.load(), 0u);
    cancelled.WaitForSignal();
    WaitForQueue(queue);
    WaitForQueue(queue);
    EXPECT_EQ(fires.load(), 3);
    queue.CancelTimer(timer.load());
    queue.CancelTimer(12345);
}

TEST(MediaQueueTest, SyncDispatchFromAnotherThreadRunsOnTheMainLoop)
{
    MediaDispatchQueue worker;
    bool ranOnMain = false;
    std::atomic<bool> returned{ false };
    worker.DispatchAsync([&] {
        DispatchSyncToMainQueue([&] { ranOnMain = CurrentThread::IsMainThread(); });
        returned = true;
    });
    while (!returned)
        ShellRunLoop::Main().RunOnce(0.01);
    EXPECT_TRUE(ranOnMain);

    bool direct = false;
    DispatchSyncToMainQueue([&] { direct = true; });
    EXPECT_TRUE(direct);
}
