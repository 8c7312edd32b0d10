/*
 * Enters and leaves ReadWriteLock by compare-exchange or fetch-add on the packed state word. A
 * thread blocks on the reader or writer semaphore only when the counters show that another thread
 * must let it in.
 */
#include "Runtime/Threads/ReadWriteLock.h"

ReadWriteLock::ReadWriteLock() : m_State(0)
{
    m_ReaderSemaphore.Create();
    m_WriterSemaphore.Create();
}

void ReadWriteLock::ReadLock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        // On a failed exchange, compare_exchange_weak reloads state, so the choice between
        // entering and waiting is made again on the fresh word.
        next = Writers(state) == 0 ? state + kOneReaderInside : state + kOneReaderWaiting;
    }
    while (!m_State.compare_exchange_weak(state, next, std::memory_order_acquire, std::memory_order_relaxed));

    // The leaving writer counts us as inside before it signals.
    if (Writers(state) != 0)
        m_ReaderSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire too: the writer this may wake must also come after the readers that left earlier.
    const uint64_t previous = m_State.fetch_sub(kOneReaderInside, std::memory_order_acq_rel);
    // A count of 1 before the subtraction means this was the last reader, and any counted writer
    // is then blocked on the writer semaphore.
    if (ReadersInside(previous) == 1 && Writers(previous) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    const uint64_t previous = m_State.fetch_add(kOneWriter, std::memory_order_acquire);
    if (ReadersInside(previous) != 0 || Writers(previous) != 0)
        m_WriterSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t waitingReaders;
    do
    {
        waitingReaders = ReadersWaiting(state);
        next = state - kOneWriter;
        // Example: 0 inside, 3 waiting and 2 writers become 3 inside, 0 waiting and 1 writer; the
        // remaining writer then waits for those three readers to leave.
        if (waitingReaders != 0)
            next = (next & ~(kCountMask << kReadersWaitingShift) & ~kCountMask) | waitingReaders;
    }
    while (!m_State.compare_exchange_weak(state, next, std::memory_order_release, std::memory_order_relaxed));

    if (waitingReaders != 0)
    {
        for (uint64_t i = 0; i < waitingReaders; i++)
            m_ReaderSemaphore.Signal();
    }
    else if (Writers(next) != 0)
        m_WriterSemaphore.Signal();
}
