// A serial queue: one worker thread of its own that runs posted blocks one
// at a time in the order they were posted, and fires repeating timers
// between them. The shell's stand-in for a private dispatch queue; the media
// layer's global queues and the game service's completions run on it.
//
// Threading: every function may be called from any thread. Blocks and timer
// handlers of one queue never run at the same time. A timer cancelled from
// outside its own handler may still be running that handler when
// CancelTimer returns; it never starts it again. Destroying the queue stops
// its worker after the block it is running; blocks not yet started are
// dropped (WaitUntilIdle first to run them). Never destroy a queue from its
// own worker.
//
//   SerialDispatchQueue queue;
//   queue.DispatchAsync([] { Load(); });
//   const uint64_t timer = queue.StartTimer(0.0, 1.0, [] { Trim(); });
//   queue.CancelTimer(timer);
//   queue.WaitUntilIdle();
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SerialDispatchQueue
{
public:
    SerialDispatchQueue();
    ~SerialDispatchQueue();
    SerialDispatchQueue(const SerialDispatchQueue&) = delete;
    SerialDispatchQueue& operator=(const SerialDispatchQueue&) = delete;

    void DispatchAsync(std::function<void()> block);

    // Fires handler after firstDelaySeconds, then every intervalSeconds; the
    // result names the timer (never 0).
    uint64_t StartTimer(double firstDelaySeconds, double intervalSeconds, std::function<void()> handler);
    // Unknown or already cancelled timers are ignored.
    void CancelTimer(uint64_t timer);

    // True when called from this queue's worker.
    bool IsCurrent() const;

    // Returns once every block posted so far, and every block those post,
    // has run; timers are not waited for. At once when called from the
    // worker, which would otherwise wait on itself.
    void WaitUntilIdle();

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
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Blocks;
    std::vector<Timer> m_Timers;
    uint64_t m_NextTimer = 1;
    bool m_Stopping = false;
    bool m_RunningBlock = false;
    std::thread m_Worker;
};
