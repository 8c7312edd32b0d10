// A reader-writer lock for data read on many threads and changed rarely
// (the file system's handler list, the class registry's placeholder map).
//
// One 64-bit atomic word holds three counters - bits 0-20 readers inside,
// bits 21-41 readers waiting, bits 42-63 writers inside or waiting - beside
// a reader and a writer semaphore. A reader enters at once unless a writer
// is counted; a writer waits while any reader is inside or another writer is
// counted. A leaving writer lets every waiting reader in at once, or, with
// none waiting, wakes the next writer; the last reader out wakes a writer.
// Readers arriving while a writer is counted wait behind it, so writers are
// not starved.
//
// Threading: any thread. Not recursive: a thread holding the lock, shared or
// exclusive, must not take it again (with a writer waiting in between, a
// second shared lock never returns). Limits: at most 2,097,151 readers
// inside or waiting at once.
//
//   ReadWriteLock lock;
//   { ReadWriteLock::AutoReadLock shared(lock); ... read ... }
//   { ReadWriteLock::AutoWriteLock exclusive(lock); ... change ... }
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/PlatformSemaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    // The counters of a state word, for tests and diagnostics.
    static uint64_t ReadersInside(uint64_t state) { return state & kCountMask; }
    static uint64_t ReadersWaiting(uint64_t state) { return (state >> kReadersWaitingShift) & kCountMask; }
    static uint64_t Writers(uint64_t state) { return state >> kWritersShift; }
    uint64_t GetState() const { return m_State.load(std::memory_order_relaxed); }

private:
    enum : uint64_t
    {
        kCountMask = (uint64_t(1) << 21) - 1,
        kReadersWaitingShift = 21,
        kWritersShift = 42,
        kOneReaderInside = 1,
        kOneReaderWaiting = uint64_t(1) << kReadersWaitingShift,
        kOneWriter = uint64_t(1) << kWritersShift,
    };

    std::atomic<uint64_t> m_State;
    PlatformSemaphore m_ReaderSemaphore;
    PlatformSemaphore m_WriterSemaphore;
};
