// Splitting a parallel loop into per-job item ranges, and the helpers that
// rebalance ranges afterwards.
//
// Threading: pure functions over the caller's arrays; ComputeJobCount and
// ConfigureBlockRanges read the main job queue's worker count.
//
//   BlockRange ranges[kMaxBlockRangeJobs];
//   const int jobs = ConfigureBlockRanges(ranges, nodeCount, 256);
//   ScheduleJobForEach(fence, SaveNodes, &ranges, jobs, nullptr);
#pragma once

#include <cstddef>

enum
{
    // The most jobs ComputeJobCount asks for: size range arrays with it.
    kMaxBlockRangeJobs = 16,
};

struct BlockRange
{
    size_t startIndex;
    size_t rangeSize;
    // The number of ranges of the split.
    size_t rangesTotal;
};

// 1 without workers; else min(2 × workers + 2, ceil(items ÷ minimum), 16),
// never below 1 (no items still make one empty job; a minimum of 0 counts as 1).
int ComputeJobCount(size_t itemCount, size_t minimumItemsPerJob);
int ComputeJobCountForWorkers(int workerCount, size_t itemCount, size_t minimumItemsPerJob);

// Ranges of ceil(items ÷ jobs) items, the last taking the remainder. Returns
// the number of ranges written, which may be below jobCount (9 items over 4
// jobs make 3 ranges of 3); no items make one empty range; no array, 0.
int SplitBlockRanges(BlockRange* ranges, size_t itemCount, int jobCount);
// ComputeJobCount then SplitBlockRanges; returns the number of ranges written
// (at most kMaxBlockRangeJobs), which is the number of jobs to schedule.
int ConfigureBlockRanges(BlockRange* ranges, size_t itemCount, size_t minimumItemsPerJob);

// One slice of a batch: `count` items from `startIndex`, belonging to batch `batchIndex`.
struct BlockRangeBatchSlice
{
    size_t startIndex;
    size_t count;
    size_t batchIndex;
};

// Packs the items of the ranges, in order, into batches of batchSize items:
// a range that does not fit the current batch is split, and a new batch
// begins when the current one is full. Writes at most `capacity` slices and
// returns how many the packing needs (0 for a batch size of 0).
size_t FillBlockRangeBatches(const BlockRange* ranges, int rangeCount, size_t batchSize, BlockRangeBatchSlice* slices, size_t capacity);

// The end (start + size) of the last range that still holds items; 0 when none does.
size_t GetLastNonEmptyBlockRangeEnd(const BlockRange* ranges, int rangeCount);

// Takes the last item of the last non-empty range after `afterIndex` (that
// range shrinks by one) and returns its index, or -1 when those ranges are
// all empty. Lets a job that finished early take work from a later one.
ptrdiff_t TakeItemFromLastNonEmptyBlockRange(BlockRange* ranges, int rangeCount, int afterIndex);
