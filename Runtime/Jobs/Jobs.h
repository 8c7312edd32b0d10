// The job system: parallel work as jobs on a fixed set of worker threads.
//
// A job is a function with one pointer of user data (a for-each job also
// gets its index). Jobs are scheduled in groups; a group may depend on one
// other group, and scheduling returns a fence to wait on later. Waiting never
// just blocks: the waiting thread runs queued jobs meanwhile. The main queue
// "Mirux Job System" has processor count − 1 workers (at least one, at most
// 128) named "Worker Thread"; the background queue has 16 "BackgroundWorker"
// threads and the main-thread task list the player loop drains each frame.
//
// Threading: any thread may schedule and wait; nothing in the job system
// takes a mutex. The engine starts and stops the system on the main thread.
// Memory the jobs share usually comes from TempJobAlloc, which must be freed
// within four frames.
// Limits: 128 workers per queue; 0x3FFFFFFF jobs per group; block splits
// make at most 16 jobs.
//
//   InitializeJobSystem();                                  // engine start
//   BlockRange ranges[kMaxBlockRangeJobs];
//   const int jobs = ConfigureBlockRanges(ranges, transformCount, 64);
//   JobFence fence;
//   ScheduleJobForEach(fence, UpdateTransforms, ranges, jobs, nullptr);
//   SyncFence(fence);
//   ShutdownJobSystem();                                    // engine stop
//   DestroyJobSystem();                                     // later
#pragma once

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobQueue.h"

// Creates the main queue and the background queue; a second call does nothing.
void InitializeJobSystem();
// Stops both queues: the background queue finishes its queued work (mode 2)
// while the main workers still run, then the main queue stops (mode 1).
void ShutdownJobSystem();
// Frees both queues (stopping them first if that has not happened).
void DestroyJobSystem();
// Main thread, at the end of the engine's clean-up: runs what is still queued
// on the background and main queues (until neither has a job ready), then
// the main-thread tasks that work left behind. Jobs a worker has already
// taken finish on that worker. The queues keep running.
void FinishJobQueues();

// Null before InitializeJobSystem and after DestroyJobSystem.
JobQueue* GetJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
