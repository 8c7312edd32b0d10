// The pool of 128 KiB buffers into which clip data is read for the media
// layer. Buffers come back when the media layer releases the data that
// wraps them; a buffer returned last is handed out first. A trim timer
// (every second, from the first buffer returned on) frees buffers that stay
// unused, sooner the more the pool holds: with n pooled, a buffer may stay
// for 10 - n fires (1 at n = 10), and above 10 every buffer goes at the next
// fire. The timer stops once the pool is empty.
//
// Threading: any thread; the pool's state is guarded by a counting lock (an
// atomic count in front of a semaphore, so an uncontended take or return
// makes no system call). The process's pool fires its timer on the
// low-priority global queue.
// Lifetime: the process's pool serves from the engine's runtime
// initialisation to its clean-up; before that, and after it, TakeVideoBuffer
// allocates and ReturnVideoBuffer frees directly.
//
//   void* buffer = TakeVideoBuffer();
//   ReturnVideoBuffer(buffer);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Runtime/Threads/PlatformSemaphore.h"

class VideoBufferPool : public std::enable_shared_from_this<VideoBufferPool>
{
public:
    enum { kBufferSize = 131072, kBufferAlignment = 16 };

    // How the pool runs its trim timer: start(fire) returns a timer id (not
    // 0) that calls fire every second from now on; cancel(id) stops it.
    struct TrimTimer
    {
        std::function<uint64_t(std::function<void()>)> start;
        std::function<void(uint64_t)> cancel;
    };

    // A pool whose timer runs on the low-priority global queue.
    static std::shared_ptr<VideoBufferPool> Create();
    static std::shared_ptr<VideoBufferPool> Create(TrimTimer timer);
    ~VideoBufferPool();
    VideoBufferPool(const VideoBufferPool&) = delete;
    VideoBufferPool& operator=(const VideoBufferPool&) = delete;

    // A buffer of kBufferSize bytes; null only when memory is exhausted.
    void* Take();
    void Return(void* buffer);
    // One fire of the trim timer.
    void Trim();

    // Frees every pooled buffer and stops the timer; from then on Take
    // allocates and Return frees directly, until Reopen.
    void Shutdown();
    void Reopen();

    size_t GetPooledCount();
    bool IsTrimTimerRunning();

    static void* AllocateBuffer();
    static void FreeBuffer(void* buffer);

private:
    explicit VideoBufferPool(TrimTimer timer);

    struct Entry
    {
        void* buffer;
        int age;
    };

    void Lock();
    void Unlock();

    TrimTimer m_Timer;
    std::atomic<int> m_LockCount{ 0 };
    PlatformSemaphore m_LockSemaphore;
    std::deque<Entry> m_Entries;
    uint64_t m_TimerId = 0;
    bool m_ShutDown = false;
};

void* TakeVideoBuffer();
void ReturnVideoBuffer(void* buffer);
