/*
 * Checks the serial queue through its public calls only: block order, which thread runs blocks,
 * idle waiting that covers nested posts, waiting from the worker itself, and a timer that cancels
 * itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "Platform/Shell/SerialDispatchQueue.h"

TEST(SerialDispatchQueueTest, BlocksRunInOrderOnTheQueuesWorkerAndWaitingCoversWhatTheyPost)
{
    SerialDispatchQueue queue;
    std::vector<int> order;
    // Read only after WaitUntilIdle returns, when no block is running.
    bool onWorker = true;
    for (int i = 0; i < 5; ++i)
        queue.DispatchAsync([&order, &onWorker, &queue, i] {
            order.push_back(i);
            onWorker &= queue.IsCurrent();
            // A block posted by a block is waited for too.
            if (i == 4)
                queue.DispatchAsync([&order] {
                    // The sleep makes the nested block end well after block 4, so an early return
                    // from WaitUntilIdle would show as a missing 5.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    order.push_back(5);
                });
        });
    queue.WaitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(queue.IsCurrent());

    // Waiting from the worker itself returns instead of waiting on itself.
    std::promise<void> returned;
    queue.DispatchAsync([&] {
        queue.WaitUntilIdle();
        returned.set_value();
    });
    // A bounded wait, so a worker waiting on itself fails the test instead of hanging it.
    EXPECT_EQ(std::future_status::ready, returned.get_future().wait_for(std::chrono::seconds(5)));
}

TEST(SerialDispatchQueueTest, ATimerCancelledInItsHandlerNeverFiresAgain)
{
    SerialDispatchQueue queue;
    std::atomic<int> fires{ 0 };
    std::atomic<uint64_t> timer{ 0 };
    std::promise<void> cancelled;
    // Zero delay and zero interval make the timer due on every pass of the worker.
    timer = queue.StartTimer(0.0, 0.0, [&] {
        if (++fires == 3)
        {
            // The first fires may come before StartTimer has returned.
            while (timer.load() == 0)
                std::this_thread::yield();
            queue.CancelTimer(timer.load());
            cancelled.set_value();
        }
    });
    EXPECT_NE(timer.load(), 0u);
    cancelled.get_future().wait();
    // Two round trips through the worker give the timer passes in which it would fire a fourth
    // time if the cancellation had not held.
    queue.DispatchAsync([] {});
    queue.WaitUntilIdle();
    queue.DispatchAsync([] {});
    queue.WaitUntilIdle();
    EXPECT_EQ(fires.load(), 3);
    // Cancelling the same timer again and cancelling an id never handed out must both be ignored.
    queue.CancelTimer(timer.load());
    queue.CancelTimer(12345);
}
