// The allocators of one kind that exist, so that a thread that ends gives its
// caches back only to allocators that are still there. For the allocator
// sources that keep per-thread caches; not a public interface.
//
// The allocators of the memory manager are made before any static
// constructor runs: a spin lock that needs no construction guards the list.
//
// Allocator needs `uint64_t m_Id`, `Allocator* m_NextLive` and
// `ReleaseThreadCache(int index)`, reachable by this template (a friend).
// Entry is the thread's record of a cache: `id`, `allocator` and `index`.
//
// ClaimThreadCache is the other half: a thread takes a free cache of an
// allocator's fixed array.
#pragma once

#include <atomic>
#include <cstdint>
#include <sched.h>

template<class Allocator, class Entry>
struct LiveAllocatorRegistry
{
    static std::atomic_flag s_Lock;
    static Allocator* s_Live;

    struct Lock
    {
        Lock()
        {
            while (s_Lock.test_and_set(std::memory_order_acquire))
                sched_yield();
        }
        ~Lock() { s_Lock.clear(std::memory_order_release); }
    };

    static void Add(Allocator* allocator)
    {
        Lock lock;
        allocator->m_NextLive = s_Live;
        s_Live = allocator;
    }

    static void Remove(Allocator* allocator)
    {
        Lock lock;
        for (Allocator** link = &s_Live; *link != nullptr; link = &(*link)->m_NextLive)
        {
            if (*link == allocator)
            {
                *link = allocator->m_NextLive;
                return;
            }
        }
    }

    // Gives the entry's cache back when its allocator still exists; an
    // allocator made later at the same address has another id.
    static void Release(const Entry& entry)
    {
        if (entry.id == 0 || entry.index < 0)
            return;
        Lock lock;
        for (Allocator* allocator = s_Live; allocator != nullptr; allocator = allocator->m_NextLive)
        {
            if (allocator == entry.allocator && allocator->m_Id == entry.id)
            {
                allocator->ReleaseThreadCache(entry.index);
                return;
            }
        }
    }
};

template<class Allocator, class Entry>
std::atomic_flag LiveAllocatorRegistry<Allocator, Entry>::s_Lock = ATOMIC_FLAG_INIT;
template<class Allocator, class Entry>
Allocator* LiveAllocatorRegistry<Allocator, Entry>::s_Live = nullptr;

// Takes the first cache of caches[0 .. count) whose `owned` word is 0 and
// raises `highest` (the count of places used so far) to include it; -1 when
// every cache is taken.
template<class Cache>
int ClaimThreadCache(Cache* caches, int count, std::atomic<int32_t>& highest)
{
    int index = -1;
    for (int i = 0; i < count && index < 0; i++)
    {
        int32_t expected = 0;
        if (caches[i].owned.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            index = i;
    }
    if (index >= 0)
    {
        int32_t used = highest.load(std::memory_order_relaxed);
        while (used < index + 1 && !highest.compare_exchange_weak(used, index + 1, std::memory_order_acq_rel))
        {
        }
    }
    return index;
}
