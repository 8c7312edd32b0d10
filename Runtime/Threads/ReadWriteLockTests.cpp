/*
 * Tests ReadWriteLock with std::thread workers: the packing of the state word, shared entry for
 * readers, exclusive entry for writers, and the hand-over when a writer or the last reader leaves.
 * It also checks memory ordering between readers and a writer, and consistency under contention.
 * Threads are kept in step by polling the lock's own state word rather than by sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
// Waits (without timing) until the lock's state satisfies the predicate.
template<class Predicate>
void ReadWriteLockTestsWaitForState(const ReadWriteLock& lock, Predicate predicate)
{
    // Spins with no time limit, so a state that never arises hangs the test instead of failing it.
    while (!predicate(lock.GetState()))
        std::this_thread::yield();
}

TEST(ReadWriteLock, CountersOfTheStateWord)
{
    ReadWriteLock lock;
    EXPECT_EQ(0u, lock.GetState());
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2u, ReadWriteLock::ReadersInside(lock.GetState()));
    EXPECT_EQ(0u, ReadWriteLock::Writers(lock.GetState()));
    lock.ReadUnlock();
    lock.ReadUnlock();
    // Two locks and two unlocks bring every counter back to zero.
    EXPECT_EQ(0u, lock.GetState());

    lock.WriteLock();
    EXPECT_EQ(1u, ReadWriteLock::Writers(lock.GetState()));
    EXPECT_EQ(0u, ReadWriteLock::ReadersInside(lock.GetState()));
    lock.WriteUnlock();
    EXPECT_EQ(0u, lock.GetState());

    // The counters sit in bits 0-20, 21-41 and 42-63.
    const uint64_t state = 3u | (uint64_t(5) << 21) | (uint64_t(7) << 42);
    // Each accessor extracts only its own field, so 3, 5 and 7 come back unmixed.
    EXPECT_EQ(3u, ReadWriteLock::ReadersInside(state));
    EXPECT_EQ(5u, ReadWriteLock::ReadersWaiting(state));
    EXPECT_EQ(7u, ReadWriteLock::Writers(state));
}

TEST(ReadWriteLock, ReadersShareTheLock)
{
    ReadWriteLock lock;
    // The test thread keeps its read lock to the end, so the join returns only if a second reader
    // can enter beside it.
    ReadWriteLock::AutoReadLock held(lock);
    std::atomic<bool> entered(false);
    std::thread reader([&]() {
        ReadWriteLock::AutoReadLock shared(lock);
        entered = true;
    });
    reader.join();
    EXPECT_TRUE(entered);
}

TEST(ReadWriteLock, LeavingWriterLetsEveryWaitingReaderInAtOnce)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> inside(0);
    std::atomic<bool> release(false);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; i++)
    {
        readers.emplace_back([&]() {
            lock.ReadLock();
            inside++;
            while (!release)
                std::this_thread::yield();
            lock.ReadUnlock();
        });
    }
    // Every reader is counted as waiting behind the writer before the writer leaves.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::ReadersWaiting(state) == 3; });
    EXPECT_EQ(0, inside.load());

    // Moves the three waiting readers into the inside count and signals the reader semaphore three
    // times.
    lock.WriteUnlock();
    // All three are inside together, which only a shared entry allows.
    while (inside.load() != 3)
        std::this_thread::yield();
    EXPECT_EQ(3u, ReadWriteLock::ReadersInside(lock.GetState()));
    EXPECT_EQ(0u, ReadWriteLock::ReadersWaiting(lock.GetState()));
    release = true;
    for (std::thread& reader : readers)
        reader.join();
    // Each reader's ReadUnlock takes one off the inside count, which brings the word back to zero.
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLock, WaitingWriterHoldsBackNewReadersAndTheLastReaderWakesIt)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<int> order(0);
    std::atomic<int> writerTurn(0);
    std::atomic<int> readerTurn(0);

    std::thread writer([&]() {
        lock.WriteLock();
        writerTurn = ++order;
        lock.WriteUnlock();
    });
    // The writer has counted itself and blocks, because one reader is inside.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::Writers(state) == 1; });

    std::thread reader([&]() {
        lock.ReadLock();
        readerTurn = ++order;
        lock.ReadUnlock();
    });
    // The new reader saw a writer counted, so it queued instead of joining the reader already
    // inside.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::ReadersWaiting(state) == 1; });
    EXPECT_EQ(0, order.load());

    // As the last reader out, this wakes the writer; the writer's unlock then lets the queued
    // reader in, so the writer comes first and the reader second.
    lock.ReadUnlock();
    writer.join();
    reader.join();
    EXPECT_EQ(1, writerTurn.load());
    EXPECT_EQ(2, readerTurn.load());
    EXPECT_EQ(0u, lock.GetState());
}

// Under ThreadSanitizer: the writer woken by the last reader must also be
// ordered after the readers that left before it.
TEST(ReadWriteLock, WriterWokenByTheLastReaderComesAfterEveryReader)
{
    ReadWriteLock lock;
    // Apart, so that the race detector keeps every access to data in view.
    struct
    {
        alignas(64) int data = 1;
        alignas(64) int seenByFirst = 0;
        alignas(64) int seenByLast = 0;
    } shared;
    int& data = shared.data;
    int& seenByFirst = shared.seenByFirst;
    int& seenByLast = shared.seenByLast;
    std::atomic<bool> firstMayLeave(false);
    std::atomic<bool> lastMayLeave(false);

    std::thread first([&]() {
        lock.ReadLock();
        while (!firstMayLeave)
            std::this_thread::yield();
        seenByFirst = data;
        lock.ReadUnlock();
    });
    std::thread last([&]() {
        lock.ReadLock();
        while (!lastMayLeave)
            std::this_thread::yield();
        seenByLast = data;
        lock.ReadUnlock();
    });
    // Both readers are inside before the writer arrives, so the writer must wait for both of them.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::ReadersInside(state) == 2; });

    std::thread writer([&]() {
        lock.WriteLock();
        data = 2;
        lock.WriteUnlock();
    });
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::Writers(state) == 1; });
    // The first reader leaves while the writer waits; it is not the last reader, so it signals
    // nothing.
    firstMayLeave = true;
    // Watched through the relaxed state only, so that nothing but the lock orders the two readers.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::ReadersInside(state) == 1; });
    // The last reader's ReadUnlock wakes the writer, which then writes 2.
    lastMayLeave = true;

    first.join();
    last.join();
    writer.join();
    // Both readers saw the value from before the write.
    EXPECT_EQ(1, seenByFirst);
    EXPECT_EQ(1, seenByLast);
    EXPECT_EQ(2, data);
}

TEST(ReadWriteLock, WritersExcludeEachOther)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> entered(false);
    std::thread writer([&]() {
        ReadWriteLock::AutoWriteLock exclusive(lock);
        entered = true;
    });
    // Two writers are counted: the one held here and the one waiting.
    ReadWriteLockTestsWaitForState(lock, [](uint64_t state) { return ReadWriteLock::Writers(state) == 2; });
    EXPECT_FALSE(entered);
    // With no readers waiting, the leaving writer signals the writer semaphore instead.
    lock.WriteUnlock();
    writer.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLock, KeepsSharedDataConsistentUnderContention)
{
    ReadWriteLock lock;
    // Writers keep the two halves equal; a reader seeing them differ found a writer inside.
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<int> torn(0);
    const int kWriters = 3;
    const int kReaders = 5;
    const int kIterations = 4000;

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; w++)
    {
        threads.emplace_back([&]() {
            for (int i = 0; i < kIterations; i++)
            {
                ReadWriteLock::AutoWriteLock exclusive(lock);
                first++;
                second++;
            }
        });
    }
    for (int r = 0; r < kReaders; r++)
    {
        threads.emplace_back([&]() {
            for (int i = 0; i < kIterations; i++)
            {
                ReadWriteLock::AutoReadLock shared(lock);
                if (first != second)
                    torn++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, torn.load());
    // Three writers of 4,000 iterations each leave 12,000 only if no increment was lost.
    EXPECT_EQ(uint64_t(kWriters) * kIterations, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0u, lock.GetState());
}
}
