/*
 * Exercises the scratch ring: how large requests size a page, aligned slicing within a frame,
 * reuse of a page only after its frame completes, the page limit, the per-frame page statistics
 * with their ten-second reset, trimming of completed surplus, and the hand-off of a busy page to
 * the deferred queue on reset. Every test sets the frame numbers by writing the shared state
 * directly. Pages are therefore stamped and completed without any GPU work.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <vector>

#include "Platform/Metal/MetalBuffer.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"

namespace
{
const uint32_t kMiB = 1024 * 1024;

// Every ring in these tests shares m_Deferred. TearDown force-releases whatever the queue still
// holds before the base fixture tears down, so no page outlives its test.
class MetalScratchBufferTest : public MetalResourceTest
{
protected:
    void TearDown() override
    {
        ReleaseCompletedScratchPages(m_Deferred, true);
        MetalResourceTest::TearDown();
    }

    // Allocation reads the current frame to stamp pages and the last completed frame to decide
    // reuse, so setting both here steers those decisions.
    static void SetFrames(int32_t current, int32_t lastCompleted)
    {
        GetMetalSharedState().currentFrame = current;
        GetMetalSharedState().lastCompletedFrame = lastCompleted;
    }

    MetalScratchPageQueue m_Deferred;
};

// Handed to the ring through SetClock so a test can jump time past the statistics reset.
double s_FakeNow = 0.0;
double FakeClock()
{
    return s_FakeNow;
}

TEST_F(MetalScratchBufferTest, RequestsAboveThePageSizeGetTheNextPowerOfTwo)
{
    struct Case { uint32_t request; uint32_t length; };
    // The page length is the 4 MiB page size or the request rounded up to a power of two,
    // whichever is larger. So 256 gives 4 MiB, 5 MiB gives 8 MiB and 8 MiB + 1 gives 16 MiB, while
    // the slice still reports the requested size.
    const Case cases[] = { { 256, 4 * kMiB }, { 4 * kMiB, 4 * kMiB }, { 5 * kMiB, 8 * kMiB }, { 8 * kMiB, 8 * kMiB }, { 8 * kMiB + 1, 16 * kMiB } };
    for (const Case& c : cases)
    {
        // A fresh ring per case, so every request opens the ring's first page.
        MetalScratchBuffer ring(kMetalScratchShared, 4 * kMiB, 16, 4, &m_Deferred);
        MetalBufferSlice slice {};
        ASSERT_NE(ring.Allocate(c.request, &slice, 0), nullptr) << c.request;
        EXPECT_EQ(ring.GetCurrentPage()->length, c.length) << c.request;
        EXPECT_EQ(slice.buffer->length(), c.length);
        EXPECT_EQ(slice.size, c.request);
        EXPECT_EQ(slice.buffer->label(), "ScratchBuffer0_0");
        ReleaseMetalBufferSlice(slice);
    }
}

TEST_F(MetalScratchBufferTest, SlicesAreHandedOutLinearlyWithAlignmentWithinTheFrame)
{
    MetalScratchBuffer ring(kMetalScratchShared, 1024, 16, 4, &m_Deferred);
    MetalBufferSlice a {}, b {};
    uint8_t* first = static_cast<uint8_t*>(ring.Allocate(10, &a, 0));
    // The first slice ends at byte 10; alignment 16 moves the second to offset 16 in the same
    // buffer.
    uint8_t* second = static_cast<uint8_t*>(ring.Allocate(8, &b, 16));
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 16u);
    EXPECT_EQ(second - first, 16);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(b.contents + b.offset, second);
    EXPECT_EQ(ring.GetQueuedPageCount(), 0u);
    ReleaseMetalBufferSlice(a);
    ReleaseMetalBufferSlice(b);
}

TEST_F(MetalScratchBufferTest, APageIsReusedOnlyOnceItsFrameIsBeforeTheLastCompletedOne)
{
    MetalScratchBuffer ring(kMetalScratchBuffer, 256, 16, 4, &m_Deferred);
    // Negative frame numbers compare as signed: frame -1 completes before frame 0.
    SetFrames(-1, -1);
    ASSERT_NE(ring.Allocate(16, nullptr, 0), nullptr);
    const MTLBuffer* firstStorage = ring.GetCurrentPage()->storage;

    // A new frame retires the page before any slice; it is still in use.
    SetFrames(0, -1);
    ASSERT_NE(ring.Allocate(16, nullptr, 0), nullptr);
    EXPECT_NE(ring.GetCurrentPage()->storage, firstStorage);
    EXPECT_EQ(ring.GetQueuedPageCount(), 1u);

    // The page stamped -1 is not yet reusable while the last completed frame is also -1, so a
    // third page is made.
    SetFrames(1, -1);
    ASSERT_NE(ring.Allocate(16, nullptr, 0), nullptr);
    EXPECT_EQ(ring.GetQueuedPageCount(), 2u) << "frame -1 is not before last completed frame -1";

    // Now frame -1 is below 0. The retired frame-1 page joins the frame -1 and frame 0 pages in
    // the queue, and the frame -1 page is taken back, leaving two.
    SetFrames(2, 0);
    ASSERT_NE(ring.Allocate(16, nullptr, 0), nullptr);
    EXPECT_EQ(ring.GetCurrentPage()->storage, firstStorage) << "the oldest completed page is made current again";
    EXPECT_EQ(ring.GetCurrentPage()->frame, 2);
    EXPECT_EQ(ring.GetQueuedPageCount(), 2u);
}

TEST_F(MetalScratchBufferTest, AtThePageLimitTheOldestPageIsRecycledInsteadOfAddingOne)
{
    MetalScratchBuffer ring(kMetalScratchShared, 4 * kMiB, 16, 4, &m_Deferred);
    // Each request fills a whole 4 MiB page, so sixteen requests leave one current page and
    // fifteen queued, the limit of sixteen passed to the constructor.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(ring.Allocate(4 * kMiB, nullptr, 0), nullptr);
    EXPECT_EQ(ring.GetQueuedPageCount(), 15u);
    for (int i = 0; i < 3; ++i)
    {
        // None completed: a seventeenth page would be made without the limit.
        ASSERT_NE(ring.Allocate(4 * kMiB, nullptr, 0), nullptr);
        EXPECT_EQ(ring.GetQueuedPageCount(), 15u) << "pages stay at sixteen";
        // Storage labels keep counting, so the three recycled pages get storage numbered 16, 17
        // and 18.
        EXPECT_EQ(ring.GetCurrentPage()->storage->label(), "ScratchBuffer0_" + std::to_string(16 + i)) << "the recycled page gets new storage";
    }
}

TEST_F(MetalScratchBufferTest, ExpectedPagesFollowTheMeasuredFramesAndResetAfterTenSeconds)
{
    MetalScratchBuffer ring(kMetalScratchBuffer, 64, 16, 4, &m_Deferred);
    s_FakeNow = 100.0;
    ring.SetClock(&FakeClock);
    int32_t frame = 0;
    // Fills the given number of whole 64-byte pages in one frame, then advances the frame and
    // updates the statistics.
    auto frameWithPages = [&](int pages) {
        SetFrames(frame, 0);
        for (int i = 0; i < pages; ++i)
            ring.Allocate(64, nullptr, 0);
        SetFrames(++frame, 0);
        ring.UpdateFrameStatistics();
    };
    frameWithPages(3);
    frameWithPages(3);
    frameWithPages(0);   // a frame without pages is not measured
    // Two measured frames of three pages average three, and the expected count is three times the
    // average: 9, and later 3 for an average of 1.
    EXPECT_EQ(ring.GetAveragePages(), 3);
    EXPECT_EQ(ring.GetExpectedPages(), 9);

    s_FakeNow = 110.0;
    frameWithPages(1);
    EXPECT_EQ(ring.GetAveragePages(), 1) << "only the frames since the reset count";
    EXPECT_EQ(ring.GetExpectedPages(), 3);

    const int32_t expected = ring.GetExpectedPages();
    ring.UpdateFrameStatistics();   // the same frame again changes nothing
    EXPECT_EQ(ring.GetExpectedPages(), expected);
}

TEST_F(MetalScratchBufferTest, TrimmingReleasesAThirdOfTheCompletedSurplusEverySixtyFrames)
{
    MetalScratchBuffer ring(kMetalScratchBuffer, 64, 16, 4, &m_Deferred);
    int32_t frame = 0;
    // One page per frame for twelve frames with nothing completed gives twelve pages, eleven of
    // them queued, and an average of one.
    for (int i = 0; i < 12; ++i)
    {
        SetFrames(frame++, 0);
        ring.Allocate(64, nullptr, 0);
        ring.UpdateFrameStatistics();
    }
    ASSERT_EQ(ring.GetQueuedPageCount(), 11u);
    ASSERT_EQ(ring.GetExpectedPages(), 3);

    std::vector<size_t> counts { ring.GetQueuedPageCount() };
    // With last completed frame 1000 every queued page is reusable. Each change of the queued
    // count over 400 frames is recorded.
    for (int i = 0; i < 400; ++i)
    {
        SetFrames(frame++, 1000);
        ring.UpdateFrameStatistics();
        if (ring.GetQueuedPageCount() != counts.back())
            counts.push_back(ring.GetQueuedPageCount());
    }
    EXPECT_EQ(counts, (std::vector<size_t> { 11, 8, 6, 5, 4 })) << "never below the four pages kept";
}

TEST_F(MetalScratchBufferTest, AResetHandsABusyCurrentPageToTheDeferredQueueUntilItsFrameCompletes)
{
    {
        MetalScratchBuffer ring(kMetalScratchBuffer, 64, 16, 4, &m_Deferred);
        SetFrames(5, 0);
        MetalBufferSlice slice {};
        // The 32-byte slice leaves 32 bytes of the 64-byte page, so the 64-byte request opens a
        // second page.
        ring.Allocate(32, &slice, 0);
        ring.Allocate(64, nullptr, 0);   // retires the first page
        ring.Reset();
        EXPECT_EQ(ring.GetQueuedPageCount(), 0u);
        EXPECT_EQ(ring.GetCurrentPage(), nullptr);
        ASSERT_EQ(m_Deferred.size(), 1u) << "the queued page went at once, the busy current one waits";
        EXPECT_EQ(slice.buffer->retainCount(), 1u) << "the slice holds the only reference to the released page's storage";
        ReleaseMetalBufferSlice(slice);
    }

    // Sweeps run only when the current frame is a multiple of ten and free pages whose frame is
    // below the last completed one. Frame 11 skips, frame 20 with 5 keeps the frame-5 page, and
    // frame 20 with 6 frees it.
    SetFrames(11, 6);
    ReleaseCompletedScratchPages(m_Deferred, false);
    EXPECT_EQ(m_Deferred.size(), 1u) << "the sweep runs on frames that are multiples of ten";
    SetFrames(20, 5);
    ReleaseCompletedScratchPages(m_Deferred, false);
    EXPECT_EQ(m_Deferred.size(), 1u) << "frame 5 is not complete";
    SetFrames(20, 6);
    ReleaseCompletedScratchPages(m_Deferred, false);
    EXPECT_TRUE(m_Deferred.empty());
}
}
