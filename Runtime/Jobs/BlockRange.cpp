/*
 * Computes how many jobs a parallel loop gets and splits its items into contiguous ranges. It also
 * offers helpers over those ranges: packing them into fixed-size batches and taking items from the
 * end of later ranges. ComputeJobCount reads the main queue's worker count and passes it to
 * ComputeJobCountForWorkers, and ConfigureBlockRanges feeds that count to SplitBlockRanges.
 */
#include "Runtime/Jobs/BlockRange.h"

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
size_t BlockRangeDivideRoundingUp(size_t value, size_t divisor)
{
    // Ceiling division that never adds divisor - 1 to value first, so it cannot overflow for huge
    // counts: 10 over 4 gives 2 + 1 = 3.
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}
}

int ComputeJobCount(size_t itemCount, size_t minimumItemsPerJob)
{
    const JobQueue* queue = GetJobQueue();
    // A missing main queue counts as zero workers, which yields one job.
    return ComputeJobCountForWorkers(queue != nullptr ? queue->GetWorkerCount() : 0, itemCount, minimumItemsPerJob);
}

int ComputeJobCountForWorkers(int workerCount, size_t itemCount, size_t minimumItemsPerJob)
{
    if (workerCount <= 0)
        return 1;
    // Two jobs per worker plus two: 3 workers give 8.
    size_t jobs = size_t(workerCount) * 2 + 2;
    // Example: 801 items at a minimum of 100 give 9, so 3 workers still get 8; 700 items give 7.
    const size_t byMinimum = BlockRangeDivideRoundingUp(itemCount, minimumItemsPerJob != 0 ? minimumItemsPerJob : 1);
    if (byMinimum < jobs)
        jobs = byMinimum;
    if (jobs > kMaxBlockRangeJobs)
        jobs = kMaxBlockRangeJobs;
    // Zero items make byMinimum 0; this keeps the result at 1.
    return jobs < 1 ? 1 : int(jobs);
}

int SplitBlockRanges(BlockRange* ranges, size_t itemCount, int jobCount)
{
    if (ranges == nullptr)
    {
        ErrorString("Cannot split block ranges without a range array.");
        return 0;
    }
    if (itemCount == 0)
    {
        ranges[0] = BlockRange{0, 0, 1};
        return 1;
    }
    // A jobCount of 0 or below is treated as 1.
    const size_t jobs = jobCount > 1 ? size_t(jobCount) : 1;
    const size_t blockSize = BlockRangeDivideRoundingUp(itemCount, jobs);
    // Recounted because rounded-up blocks may need fewer ranges than jobs: 5 items over 8 jobs
    // give blocks of 1 and 5 ranges.
    const size_t count = BlockRangeDivideRoundingUp(itemCount, blockSize);
    for (size_t i = 0; i < count; i++)
    {
        const size_t start = i * blockSize;
        // The last range takes what is left: 10 items in blocks of 3 end with a range of 10 - 9 =
        // 1.
        ranges[i] = BlockRange{start, i + 1 == count ? itemCount - start : blockSize, count};
    }
    return int(count);
}

int ConfigureBlockRanges(BlockRange* ranges, size_t itemCount, size_t minimumItemsPerJob)
{
    return SplitBlockRanges(ranges, itemCount, ComputeJobCount(itemCount, minimumItemsPerJob));
}

size_t FillBlockRangeBatches(const BlockRange* ranges, int rangeCount, size_t batchSize, BlockRangeBatchSlice* slices, size_t capacity)
{
    if (batchSize == 0)
        return 0;
    size_t sliceCount = 0;
    size_t batch = 0;
    size_t inBatch = 0;
    for (int r = 0; r < rangeCount; r++)
    {
        size_t start = ranges[r].startIndex;
        size_t left = ranges[r].rangeSize;
        while (left > 0)
        {
            // A new batch opens only when more items must be placed, so empty ranges and a full
            // last batch add no slice or batch index.
            if (inBatch == batchSize)
            {
                batch++;
                inBatch = 0;
            }
            const size_t room = batchSize - inBatch;
            const size_t take = left < room ? left : room;
            // Slices past capacity are counted but not written, so the return value can size a
            // second call.
            if (sliceCount < capacity)
                slices[sliceCount] = BlockRangeBatchSlice{start, take, batch};
            sliceCount++;
            start += take;
            left -= take;
            inBatch += take;
        }
    }
    return sliceCount;
}

size_t GetLastNonEmptyBlockRangeEnd(const BlockRange* ranges, int rangeCount)
{
    for (int i = rangeCount - 1; i >= 0; i--)
    {
        if (ranges[i].rangeSize != 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    }
    return 0;
}

ptrdiff_t TakeItemFromLastNonEmptyBlockRange(BlockRange* ranges, int rangeCount, int afterIndex)
{
    // Scans from the end down to afterIndex + 1; an afterIndex of -1 searches every range.
    for (int i = rangeCount - 1; i > afterIndex && i >= 0; i--)
    {
        if (ranges[i].rangeSize != 0)
        {
            // Shrinking from the end keeps the range contiguous; the removed item's index is start
            // plus the new size.
            ranges[i].rangeSize--;
            return ptrdiff_t(ranges[i].startIndex + ranges[i].rangeSize);
        }
    }
    return -1;
}
