/*
 * Drives pools with a hand-fired timer to check reuse order and when the trim timer starts and
 * stops. It checks how long unused buffers survive for several pool sizes, that reuse resets a
 * buffer's age, and that a shut-down pool keeps nothing until reopened. The last test goes through
 * the process pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Video/VideoBufferPool.h"

namespace
{
// A trim timer the test fires by hand.
struct ManualTimer
{
    std::function<void()> fire;
    uint64_t running = 0;
    int starts = 0;

    VideoBufferPool::TrimTimer Hooks()
    {
        VideoBufferPool::TrimTimer timer;
        // Keeps the latest fire callback for the test to call. It hands out ids 1, 2 and so on, so
        // none is 0, which the pool reads as no timer.
        timer.start = [this](std::function<void()> f) {
            fire = std::move(f);
            ++starts;
            running = static_cast<uint64_t>(starts);
            return running;
        };
        timer.cancel = [this](uint64_t id) {
            // Only the current id stops the timer, so running shows whether the pool cancelled its
            // own timer.
            if (id == running)
                running = 0;
        };
        return timer;
    }
};
}

TEST(VideoBufferPoolTest, BuffersAreReusedLastInFirstOut)
{
    ManualTimer timer;
    std::shared_ptr<VideoBufferPool> pool = VideoBufferPool::Create(timer.Hooks());
    void* a = pool->Take();
    void* b = pool->Take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    memset(a, 1, VideoBufferPool::kBufferSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % VideoBufferPool::kBufferAlignment, 0u);

    pool->Return(a);
    pool->Return(b);
    EXPECT_EQ(pool->GetPooledCount(), 2u);
    // Only the first return, into the empty pool, started the timer.
    EXPECT_EQ(timer.starts, 1);
    EXPECT_EQ(pool->Take(), b);
    EXPECT_EQ(pool->Take(), a);
    EXPECT_EQ(pool->GetPooledCount(), 0u);
    pool->Return(a);
    pool->Return(b);
    // The timer was still running: not started again.
    EXPECT_EQ(timer.starts, 1);
}

TEST(VideoBufferPoolTest, UnusedBuffersLiveFewerFiresTheMoreThePoolHolds)
{
    struct Case { int pooled; int firesSurvived; };
    // firesSurvived is 10 - n below 10, 1 at 10 and 0 above 10. Example: with 9 pooled the limit
    // is 1, so one fire ages each entry to 1 and the next fire frees them all.
    const Case cases[] = { { 1, 9 }, { 3, 7 }, { 9, 1 }, { 10, 1 }, { 11, 0 }, { 12, 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pooled);
        ManualTimer timer;
        std::shared_ptr<VideoBufferPool> pool = VideoBufferPool::Create(timer.Hooks());
        std::vector<void*> buffers;
        for (int i = 0; i < c.pooled; ++i)
            buffers.push_back(pool->Take());
        for (void* buffer : buffers)
            pool->Return(buffer);
        ASSERT_TRUE(timer.fire);

        for (int fire = 0; fire < c.firesSurvived; ++fire)
            timer.fire();
        EXPECT_EQ(pool->GetPooledCount(), static_cast<size_t>(c.pooled));
        EXPECT_NE(timer.running, 0u);
        EXPECT_TRUE(pool->IsTrimTimerRunning());

        // The freeing fire empties the pool, so the same Trim also cancels the timer.
        timer.fire();
        EXPECT_EQ(pool->GetPooledCount(), 0u);
        EXPECT_EQ(timer.running, 0u);
        EXPECT_FALSE(pool->IsTrimTimerRunning());
    }
}

TEST(VideoBufferPoolTest, ATakenBufferStartsItsAgeAgainWhenReturned)
{
    ManualTimer timer;
    std::shared_ptr<VideoBufferPool> pool = VideoBufferPool::Create(timer.Hooks());
    void* a = pool->Take();
    void* b = pool->Take();
    pool->Return(a);
    pool->Return(b);
    // Both buffers are now 5 fires old.
    for (int fire = 0; fire < 5; ++fire)
        timer.fire();
    // b is reused and comes back young; a goes once it is 8 fires old (the
    // limit with 2 pooled), b stays.
    EXPECT_EQ(pool->Take(), b);
    pool->Return(b);
    for (int fire = 0; fire < 3; ++fire)
        timer.fire();
    EXPECT_EQ(pool->GetPooledCount(), 2u);
    timer.fire();
    EXPECT_EQ(pool->GetPooledCount(), 1u);
    EXPECT_EQ(pool->Take(), b);
    pool->Return(b);
    // Returned alone at age 0, b gets the limit 9 of a single entry: it survives 9 fires and goes
    // at the 10th.
    for (int fire = 0; fire < 9; ++fire)
        timer.fire();
    EXPECT_EQ(pool->GetPooledCount(), 1u);
    timer.fire();
    EXPECT_EQ(pool->GetPooledCount(), 0u);
}

TEST(VideoBufferPoolTest, AShutDownPoolKeepsNothingUntilReopened)
{
    ManualTimer timer;
    std::shared_ptr<VideoBufferPool> pool = VideoBufferPool::Create(timer.Hooks());
    pool->Return(pool->Take());
    ASSERT_NE(timer.running, 0u);
    pool->Shutdown();
    EXPECT_EQ(pool->GetPooledCount(), 0u);
    EXPECT_EQ(timer.running, 0u);

    // A shut-down pool frees the returned buffer at once and starts no timer.
    pool->Return(pool->Take());
    EXPECT_EQ(pool->GetPooledCount(), 0u);
    EXPECT_EQ(timer.starts, 1);

    pool->Reopen();
    // After Reopen the pool keeps buffers again and starts a fresh timer, so start is called a
    // second time.
    pool->Return(pool->Take());
    EXPECT_EQ(pool->GetPooledCount(), 1u);
    EXPECT_EQ(timer.starts, 2);
}

TEST(VideoBufferPoolTest, TheProcessPoolHandsBackWhatWasReturned)
{
    void* buffer = TakeVideoBuffer();
    ASSERT_NE(buffer, nullptr);
    memset(buffer, 0, VideoBufferPool::kBufferSize);
    ReturnVideoBuffer(buffer);
    // Holds only when the process pool has been initialised; without it, the return frees the
    // buffer.
    EXPECT_EQ(TakeVideoBuffer(), buffer);
    ReturnVideoBuffer(buffer);
    // Returning null does nothing.
    ReturnVideoBuffer(nullptr);
}
