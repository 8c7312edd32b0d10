// The queues the media layer runs its work on: the main queue (the shell's
// main run loop) and two global background queues, high and low priority,
// each a worker thread that runs posted blocks in order and fires repeating
// timers between them.
//
// Threading: every function here may be called from any thread. Blocks and
// timer handlers of one global queue never run at the same time. A timer
// cancelled from outside its own handler may still be running that handler
// when CancelTimer returns; it never starts it again.
// Limits: the global queues live for the whole process; DispatchSyncToMainQueue
// waits for the main run loop to run the block, so the main loop must be
// running (it runs the block at once when called on the main thread).
//
//   DispatchAsyncToMainQueue([] { ReportReady(); });
//   MediaDispatchQueue& queue = GetMediaGlobalQueue(kMediaQueueLow);
//   const uint64_t timer = queue.StartTimer(0.0, 1.0, [] { Trim(); });
//   queue.CancelTimer(timer);
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

enum MediaQueuePriority
{
    kMediaQueueHigh,
    kMediaQueueLow,
};

class MediaDispatchQueue
{
public:
    MediaDispatchQueue();
    ~MediaDispatchQueue();
    MediaDispatchQueue(const MediaDispatchQueue&) = delete;
    MediaDispatchQueue& operator=(const MediaDispatchQueue&) = delete;

    void DispatchAsync(std::function<void()> block);

    // Fires handler after firstDelaySeconds, then every intervalSeconds; the
    // result names the timer (never 0).
    uint64_t StartTimer(double firstDelaySeconds, double intervalSeconds, std::function<void()> handler);
    // Unknown or already cancelled timers are ignored.
    void CancelTimer(uint64_t timer);

    // True when called from this queue's worker.
    bool IsCurrent() const;

private:
    struct Timer
    {
        uint64_t id;
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::duration interval;
        std::function<void()> handler;
    };

    void Work();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Blocks;
    std::vector<Timer> m_Timers;
    uint64_t m_NextTimer = 1;
    bool m_Stopping = false;
    std::thread m_Worker;
};

// The process's global queue of that priority.
MediaDispatchQueue& GetMediaGlobalQueue(MediaQueuePriority priority);

void DispatchAsyncToMainQueue(std::function<void()> block);
// Runs block on the main queue and returns once it has run.
void DispatchSyncToMainQueue(const std::function<void()>& block);
