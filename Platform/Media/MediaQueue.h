// The queues the media layer runs its work on: the main queue (the shell's
// main run loop) and two global background queues, high and low priority,
// each a serial queue of the shell (SerialDispatchQueue.h).
//
// Threading: every function here may be called from any thread.
// Limits: the global queues live for the whole process; DispatchSyncToMainQueue
// waits for the main run loop to run the block, so the main loop must be
// running (it runs the block at once when called on the main thread).
//
//   DispatchAsyncToMainQueue([] { ReportReady(); });
//   SerialDispatchQueue& queue = GetMediaGlobalQueue(kMediaQueueLow);
//   const uint64_t timer = queue.StartTimer(0.0, 1.0, [] { Trim(); });
//   queue.CancelTimer(timer);
#pragma once

#include <functional>

#include "Platform/Shell/SerialDispatchQueue.h"

enum MediaQueuePriority
{
    kMediaQueueHigh,
    kMediaQueueLow,
};

// The process's global queue of that priority.
SerialDispatchQueue& GetMediaGlobalQueue(MediaQueuePriority priority);

void DispatchAsyncToMainQueue(std::function<void()> block);
// Runs block on the main queue and returns once it has run.
void DispatchSyncToMainQueue(const std::function<void()>& block);
