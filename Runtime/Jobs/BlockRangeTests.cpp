/*
 * Table-driven checks of the job-count formula and of range splitting, followed by the batch
 * packer and the stealing helpers on small hand-built ranges, whose expected values are traced
 * below.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/Jobs.h"

TEST(BlockRange, ComputeJobCount)
{
    struct Case
    {
        int workers;
        size_t items;
        size_t minimum;
        int jobs;
    };
    // Traced: 3 workers with 1000 items at a minimum of 100 give min(8, 10) = 8, and 50 items give
    // ceil(0.5) = 1. One worker with 3 items gives min(4, 3) = 3, and 7 or 128 workers hit the cap
    // of 16. A minimum of 0 counts as 1, so 10 items give min(8, 10) = 8. size_t(-1) items do not
    // overflow the rounding and still give 8.
    const Case cases[] = {
        {3, 1000, 100, 8},
        {3, 50, 100, 1},
        {0, 1000, 100, 1},
        {-1, 1000, 1, 1},
        {1, 1000, 1, 4},
        {1, 3, 1, 3},
        {7, 100000, 1, 16},
        {128, 100000, 1, 16},
        {3, 801, 100, 8},
        {3, 700, 100, 7},
        {3, 0, 100, 1},
        {3, 10, 0, 8},
        {3, size_t(-1), 1, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeJobCountForWorkers(c.workers, c.items, c.minimum), c.jobs) << c.workers << " workers, " << c.items << " items, minimum " << c.minimum;
}

TEST(BlockRange, ComputeJobCountUsesTheMainQueue)
{
    const int workers = GetJobQueue() != nullptr ? GetJobQueue()->GetWorkerCount() : 0;
    // Holds for whatever worker count the main queue has, including no queue at all.
    EXPECT_EQ(ComputeJobCount(100000, 1), ComputeJobCountForWorkers(workers, 100000, 1));
}

TEST(BlockRange, SplitBlockRanges)
{
    struct Case
    {
        size_t items;
        int jobs;
        std::vector<size_t> sizes;
    };
    // 10 over 3 gives blocks of 4 and a remainder of 2; 5 over 8 gives five ranges of 1; a
    // jobCount of 0 acts as 1; no items give one empty range.
    const Case cases[] = {
        {10, 3, {4, 4, 2}},
        {9, 4, {3, 3, 3}},
        {10, 4, {3, 3, 3, 1}},
        {16, 16, std::vector<size_t>(16, 1)},
        {5, 8, {1, 1, 1, 1, 1}},
        {7, 1, {7}},
        {7, 0, {7}},
        {0, 4, {0}},
    };
    for (const Case& c : cases)
    {
        BlockRange ranges[16];
        const int count = SplitBlockRanges(ranges, c.items, c.jobs);
        ASSERT_EQ(count, int(c.sizes.size())) << c.items << " over " << c.jobs;
        size_t next = 0;
        for (int i = 0; i < count; i++)
        {
            // Each range must start where the previous one ended, and the sizes must add up to
            // items, so the ranges cover every item with no gap or overlap.
            EXPECT_EQ(ranges[i].startIndex, next) << c.items << " over " << c.jobs << ", range " << i;
            EXPECT_EQ(ranges[i].rangeSize, c.sizes[i]) << c.items << " over " << c.jobs << ", range " << i;
            EXPECT_EQ(ranges[i].rangesTotal, size_t(count));
            next += ranges[i].rangeSize;
        }
        EXPECT_EQ(next, c.items);
    }
}

TEST(BlockRange, ConfigureBlockRangesReturnsTheRangesWritten)
{
    BlockRange ranges[kMaxBlockRangeJobs];
    for (size_t items : {size_t(0), size_t(1), size_t(9), size_t(17), size_t(1000), size_t(123457)})
    {
        const int jobs = ConfigureBlockRanges(ranges, items, 1);
        ASSERT_GE(jobs, 1);
        ASSERT_LE(jobs, int(kMaxBlockRangeJobs));
        size_t covered = 0;
        for (int i = 0; i < jobs; i++)
            covered += ranges[i].rangeSize;
        EXPECT_EQ(covered, items);
        // The assertion above makes jobs at least 1, so the last written range exists; for 0 items
        // it is {0, 0}.
        EXPECT_EQ(ranges[jobs - 1].startIndex + ranges[jobs - 1].rangeSize, items);
    }
    EXPECT_EQ(SplitBlockRanges(nullptr, 10, 2), 0);
}

TEST(BlockRange, FillBatchesSplitsRangesAtBatchBoundaries)
{
    const BlockRange ranges[] = {{0, 5, 3}, {10, 0, 3}, {20, 4, 3}};
    BlockRangeBatchSlice slices[8];
    const size_t count = FillBlockRangeBatches(ranges, 3, 3, slices, 8);
    struct Expected
    {
        size_t start;
        size_t count;
        size_t batch;
    };
    // Traced with batch size 3: range 0 fills batch 0 with 3 items and its last 2 start batch 1.
    // The empty range adds nothing, item 20 completes batch 1, and items 21 to 23 fill batch 2.
    const Expected expected[] = {{0, 3, 0}, {3, 2, 1}, {20, 1, 1}, {21, 3, 2}};
    ASSERT_EQ(count, 4u);
    for (size_t i = 0; i < count; i++)
    {
        EXPECT_EQ(slices[i].startIndex, expected[i].start) << i;
        EXPECT_EQ(slices[i].count, expected[i].count) << i;
        EXPECT_EQ(slices[i].batchIndex, expected[i].batch) << i;
    }

    BlockRangeBatchSlice one[1] = {{99, 99, 99}};
    // Capacity 1 still reports the 4 slices needed but writes only the first, replacing the
    // sentinel.
    EXPECT_EQ(FillBlockRangeBatches(ranges, 3, 3, one, 1), 4u);
    EXPECT_EQ(one[0].count, 3u);
    EXPECT_EQ(FillBlockRangeBatches(ranges, 3, 0, slices, 8), 0u);
}

TEST(BlockRange, StealingTakesFromTheEndOfTheLastNonEmptyLaterRange)
{
    BlockRange ranges[] = {{0, 4, 3}, {4, 2, 3}, {6, 0, 3}};
    EXPECT_EQ(GetLastNonEmptyBlockRangeEnd(ranges, 3), 6u);
    // afterIndex 0 skips range 0 and range 2 is empty, so range 1 gives 4 + 1 = 5, then 4, and is
    // then empty.
    EXPECT_EQ(TakeItemFromLastNonEmptyBlockRange(ranges, 3, 0), 5);
    EXPECT_EQ(TakeItemFromLastNonEmptyBlockRange(ranges, 3, 0), 4);
    EXPECT_EQ(TakeItemFromLastNonEmptyBlockRange(ranges, 3, 0), -1);
    EXPECT_EQ(GetLastNonEmptyBlockRangeEnd(ranges, 3), 4u);
    // afterIndex -1 lets range 0 be taken from: 0 + 3 = 3.
    EXPECT_EQ(TakeItemFromLastNonEmptyBlockRange(ranges, 3, -1), 3);
    EXPECT_EQ(ranges[0].rangeSize, 3u);

    BlockRange empty[] = {{0, 0, 1}};
    EXPECT_EQ(GetLastNonEmptyBlockRangeEnd(empty, 1), 0u);
    EXPECT_EQ(TakeItemFromLastNonEmptyBlockRange(empty, 1, -1), -1);
}
