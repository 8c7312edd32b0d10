// A lock for critical sections of a few dozen instructions, such as an
// allocator's bookkeeping: taking it free costs one atomic exchange, where a
// system mutex costs a call and more. A waiting thread spins on reads (so the
// holder keeps its cache line) and yields the processor when the holder
// seems descheduled. Not recursive; never held across a call that may block.
//
//   SpinLock lock;
//   {
//       SpinLock::AutoLock hold(lock);
//       ... a few updates ...
//   }
#pragma once

#include <atomic>
#include <sched.h>

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock()
    {
        if (!m_Locked.exchange(true, std::memory_order_acquire))
            return;
        LockContended();
    }

    bool TryLock() { return !m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire); }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

    class AutoLock
    {
    public:
        explicit AutoLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SpinLock& m_Lock;
    };

private:
    void LockContended()
    {
        for (int spins = 0;; spins++)
        {
            while (m_Locked.load(std::memory_order_relaxed))
            {
                if (++spins < 128)
                {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                else
                {
                    spins = 0;
                    sched_yield();
                }
            }
            if (!m_Locked.exchange(true, std::memory_order_acquire))
                return;
        }
    }

    std::atomic<bool> m_Locked{false};
};
