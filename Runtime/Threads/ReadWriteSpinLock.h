// A reader-writer spin lock in one 64-bit word for short critical sections
// read on several threads at once: 0 free, n > 0 held by n readers, the
// writer mark 0xFFFFFFF1 held by one writer. Readers are let in whenever no
// writer holds the word, even while a writer waits, so a thread may take the
// read lock again while it holds it (a blit drawn under the texture map's
// read lock looks textures up once more). Writers can wait behind a steady
// stream of readers.
//
// Threading: any thread; waiting threads yield between attempts.
// Limits: not for long holds (waiters spin); a writer must not take the
// read lock, nor a reader the write lock.
//
//   ReadWriteSpinLock lock;
//   { ReadWriteSpinLock::AutoReadLock shared(lock); ... }
//   { ReadWriteSpinLock::AutoWriteLock exclusive(lock); ... }
#pragma once

#include <atomic>
#include <cstdint>
#include <sched.h>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterMark = 0xFFFFFFF1u;

    ReadWriteSpinLock() : m_Word(0) {}
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void AcquireRead()
    {
        uint64_t seen = 0;
        for (;;)
        {
            if (seen == kWriterMark)
            {
                sched_yield();
                seen = 0;
            }
            if (m_Word.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
    }

    void ReleaseRead() { m_Word.fetch_sub(1, std::memory_order_release); }

    void AcquireWrite()
    {
        for (;;)
        {
            uint64_t expected = 0;
            if (m_Word.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            sched_yield();
        }
    }

    void ReleaseWrite() { m_Word.store(0, std::memory_order_release); }

    // The lock word, for tests and diagnostics.
    uint64_t GetWord() const { return m_Word.load(std::memory_order_relaxed); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.AcquireRead(); }
        ~AutoReadLock() { m_Lock.ReleaseRead(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.AcquireWrite(); }
        ~AutoWriteLock() { m_Lock.ReleaseWrite(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    std::atomic<uint64_t> m_Word;
};
