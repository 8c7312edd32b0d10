#include "Runtime/Allocator/MiruxDefaultAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
const char* const kDefaultAllocatorForeignFree = "Deallocating a pointer that the default allocator does not own; the pointer is ignored.";
const char* const kDefaultAllocatorForeignRealloc = "Reallocating a pointer that the default allocator does not own; the pointer is ignored.";

// The header must be 8-aligned, so smaller alignments place the pointer as 8 does.
inline uintptr_t DefaultAllocatorUserPointer(const void* raw, size_t alignment)
{
    const size_t effective = alignment < 8 ? 8 : alignment;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + 8;
    return (base + effective - 1) & ~uintptr_t(effective - 1);
}

inline uint64_t DefaultAllocatorHeader(const void* p)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(p) - 8, sizeof(header));
    return header;
}

inline size_t DefaultAllocatorGap(const void* p)
{
    if ((DefaultAllocatorHeader(p) & 1) == 0)
        return 0;
    uint32_t gap;
    memcpy(&gap, static_cast<const char*>(p) - 12, sizeof(gap));
    return gap;
}

// Sizes of one class share a system block big enough for the largest.
inline size_t DefaultAllocatorClassOf(size_t size)
{
    return size == 0 ? 0 : (size - 1) >> 4;
}

inline size_t DefaultAllocatorClassSize(size_t size)
{
    return (DefaultAllocatorClassOf(size) + 1) << 4;
}

// A cached block is freed memory to the caller: under AddressSanitizer all
// of it but the link to the next one is poisoned.
inline void PoisonCachedBlock(void* p, size_t sizeClass)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), ((sizeClass + 1) << 4) - sizeof(void*));
#else
    (void)p;
    (void)sizeClass;
#endif
}

inline void UnpoisonCachedBlock(void* p, size_t sizeClass)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), ((sizeClass + 1) << 4) - sizeof(void*));
#else
    (void)p;
    (void)sizeClass;
#endif
}

// Which cache of which allocator a thread holds: a few places, found by the
// allocator's number. Plain data, so that the lookup is one thread-local read.
struct DefaultThreadEntry
{
    uint64_t id;
    void* allocator;
    int index;
};

const int kDefaultThreadEntries = 8;
thread_local DefaultThreadEntry t_DefaultThreadEntries[kDefaultThreadEntries];
// Set once the thread's caches went back at its exit: whatever it frees or
// allocates after that goes to the system directly.
thread_local bool t_DefaultThreadExited;

std::atomic<uint64_t> s_DefaultNextId{1};

typedef void (*DefaultReleaseFunction)(const DefaultThreadEntry&);
// Set by the first allocator made; the thread-exit hook below is not a template.
std::atomic<DefaultReleaseFunction> s_DefaultRelease{nullptr};

// Gives a thread's caches back when it ends; armed by its first cache.
struct DefaultThreadExit
{
    bool armed = false;

    ~DefaultThreadExit()
    {
        DefaultReleaseFunction release = s_DefaultRelease.load(std::memory_order_acquire);
        for (DefaultThreadEntry& entry : t_DefaultThreadEntries)
        {
            if (release != nullptr)
                release(entry);
            entry = DefaultThreadEntry{0, nullptr, -1};
        }
        t_DefaultThreadExited = true;
    }
};

thread_local DefaultThreadExit t_DefaultThreadExit;
}

// The allocators that exist, so that a thread that ends gives its caches
// back only to allocators that are still there. The allocators of the memory
// manager are made before any static constructor runs: a spin lock that
// needs no construction guards the list.
template<class LLAlloc>
struct DefaultAllocatorRegistry
{
    typedef MiruxDefaultAllocator<LLAlloc> Allocator;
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

    static void Release(const DefaultThreadEntry& entry)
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

template<class LLAlloc>
std::atomic_flag DefaultAllocatorRegistry<LLAlloc>::s_Lock = ATOMIC_FLAG_INIT;
template<class LLAlloc>
MiruxDefaultAllocator<LLAlloc>* DefaultAllocatorRegistry<LLAlloc>::s_Live = nullptr;

template<class LLAlloc>
MiruxDefaultAllocator<LLAlloc>::MiruxDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_ThreadCaches(static_cast<ThreadCache*>(aligned_alloc(alignof(ThreadCache), sizeof(ThreadCache) * kMaxThreadCaches)))
    , m_Id(s_DefaultNextId.fetch_add(1, std::memory_order_relaxed))
{
    // Without caches every block goes to the system and back.
    if (m_ThreadCaches == nullptr)
        return;
    for (size_t i = 0; i < kMaxThreadCaches; i++)
    {
        ThreadCache* cache = new (&m_ThreadCaches[i]) ThreadCache;
        for (size_t c = 0; c < kSizeClassCount; c++)
        {
            cache->heads[c] = nullptr;
            cache->depths[c] = 0;
        }
    }
    DefaultReleaseFunction expected = nullptr;
    s_DefaultRelease.compare_exchange_strong(expected, &DefaultAllocatorRegistry<LLAlloc>::Release, std::memory_order_acq_rel);
    DefaultAllocatorRegistry<LLAlloc>::Add(this);
}

template<class LLAlloc>
MiruxDefaultAllocator<LLAlloc>::~MiruxDefaultAllocator()
{
    if (m_ThreadCaches == nullptr)
        return;
    DefaultAllocatorRegistry<LLAlloc>::Remove(this);
    for (size_t i = 0; i < kMaxThreadCaches; i++)
    {
        FlushThreadCache(m_ThreadCaches[i]);
        m_ThreadCaches[i].~ThreadCache();
    }
    free(m_ThreadCaches);
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::RawSizeFor(size_t size, size_t alignment, size_t& rawSize)
{
    // The header keeps size << 1 and the gap has 32 bits.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 0x80000000u)
        return false;
    const size_t effective = alignment < 8 ? 8 : alignment;
    if (size > (SIZE_MAX >> 1) - effective - 7)
        return false;
    // A small block can later serve any size of its class from a cache.
    rawSize = (size <= kMaxCachedSize ? DefaultAllocatorClassSize(size) : size) + effective + 7;
    return true;
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::WriteHeader(void* raw, size_t size, size_t alignment)
{
    const uintptr_t user = DefaultAllocatorUserPointer(raw, alignment);
    const size_t gap = user - reinterpret_cast<uintptr_t>(raw) - kHeaderSize;
    if (gap != 0)
    {
        memset(raw, 0xAA, gap);
        const uint32_t gapWord = uint32_t(gap);
        memcpy(reinterpret_cast<char*>(user) - 12, &gapWord, sizeof(gapWord));
    }
    const uint64_t header = (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u);
    memcpy(reinterpret_cast<char*>(user) - 8, &header, sizeof(header));
    return reinterpret_cast<void*>(user);
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::RawBlockOf(const void* p)
{
    return const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize - DefaultAllocatorGap(p);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::AddMapOverhead(size_t usageBefore)
{
    // Unsigned wrap-around makes a shrinking map subtract.
    m_BookKeepingMemoryUsage += m_Map.GetMemoryUsage() - usageBefore;
}

template<class LLAlloc>
typename MiruxDefaultAllocator<LLAlloc>::ThreadCache* MiruxDefaultAllocator<LLAlloc>::ThisThreadCache()
{
    const DefaultThreadEntry& entry = t_DefaultThreadEntries[m_Id % kDefaultThreadEntries];
    if (entry.id == m_Id)
        return entry.index >= 0 ? &m_ThreadCaches[entry.index] : nullptr;
    return AcquireThreadCache();
}

template<class LLAlloc>
typename MiruxDefaultAllocator<LLAlloc>::ThreadCache* MiruxDefaultAllocator<LLAlloc>::AcquireThreadCache()
{
    if (m_ThreadCaches == nullptr || t_DefaultThreadExited)
        return nullptr;
    DefaultThreadEntry& entry = t_DefaultThreadEntries[m_Id % kDefaultThreadEntries];
    // The place held another allocator's cache: that one goes back first.
    if (DefaultReleaseFunction release = s_DefaultRelease.load(std::memory_order_acquire))
        release(entry);
    int index = -1;
    for (int i = 0; i < int(kMaxThreadCaches) && index < 0; i++)
    {
        int32_t expected = 0;
        if (m_ThreadCaches[i].owned.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            index = i;
    }
    // A thread that found every cache taken keeps to the shared path.
    entry = DefaultThreadEntry{m_Id, this, index};
    t_DefaultThreadExit.armed = true;
    return index >= 0 ? &m_ThreadCaches[index] : nullptr;
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::FlushThreadCache(ThreadCache& cache)
{
    for (size_t c = 0; c < kSizeClassCount; c++)
    {
        void* p = cache.heads[c];
        if (p == nullptr)
            continue;
        {
            Mutex::AutoLock lock(m_Mutex);
            const size_t usage = m_Map.GetMemoryUsage();
            for (void* q = p; q != nullptr;)
            {
                UnpoisonCachedBlock(q, c);
                m_Map.Remove(q);
                memcpy(&q, q, sizeof(q));
            }
            AddMapOverhead(usage);
        }
        while (p != nullptr)
        {
            void* next;
            memcpy(&next, p, sizeof(next));
            // Cached blocks have the layout of alignment 16: the gap is 8.
            LLAlloc::Free(static_cast<char*>(p) - 16);
            p = next;
        }
        cache.heads[c] = nullptr;
        cache.depths[c] = 0;
    }
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::ReleaseThreadCache(int index)
{
    ThreadCache& cache = m_ThreadCaches[index];
    FlushThreadCache(cache);
    cache.owned.store(0, std::memory_order_release);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::ThreadCleanup()
{
    DefaultThreadEntry& entry = t_DefaultThreadEntries[m_Id % kDefaultThreadEntries];
    if (entry.id != m_Id)
        return;
    if (entry.index >= 0)
        ReleaseThreadCache(entry.index);
    entry = DefaultThreadEntry{0, nullptr, -1};
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    if (alignment == 16 && size <= kMaxCachedSize)
    {
        ThreadCache* cache = ThisThreadCache();
        const size_t sizeClass = DefaultAllocatorClassOf(size);
        if (cache != nullptr && cache->heads[sizeClass] != nullptr)
        {
            void* p = cache->heads[sizeClass];
            memcpy(&cache->heads[sizeClass], p, sizeof(void*));
            cache->depths[sizeClass]--;
            UnpoisonCachedBlock(p, sizeClass);
            // The gap and its fill stayed as they were written.
            const uint64_t header = (uint64_t(size) << 1) | 1u;
            Mutex::AutoLock lock(m_Mutex);
            memcpy(static_cast<char*>(p) - 8, &header, sizeof(header));
            RegisterAllocation(size, kOverheadPerBlock);
            return p;
        }
    }

    size_t rawSize;
    if (!RawSizeFor(size, alignment, rawSize))
        return nullptr;
    void* raw = LLAlloc::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* p = WriteHeader(raw, size, alignment);

    bool recorded;
    {
        Mutex::AutoLock lock(m_Mutex);
        const size_t usage = m_Map.GetMemoryUsage();
        recorded = m_Map.Add(p);
        if (recorded)
        {
            AddMapOverhead(usage);
            RegisterAllocation(size, kOverheadPerBlock);
        }
    }
    if (!recorded)
    {
        // An unrecorded block could never be freed.
        LLAlloc::Free(raw);
        return nullptr;
    }
    return p;
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::Release(void* p)
{
    ThreadCache* cache = ThisThreadCache();
    m_Mutex.Lock();
    // The header is read only once the map has shown the block is ours.
    if (!m_Map.Contains(p) || DefaultAllocatorHeader(p) == kCachedMark)
    {
        m_Mutex.Unlock();
        return false;
    }
    const size_t size = size_t(DefaultAllocatorHeader(p) >> 1);
    const size_t gap = DefaultAllocatorGap(p);
    RegisterDeallocation(size, kOverheadPerBlock);
    if (cache != nullptr && size <= kMaxCachedSize && gap == 8)
    {
        const size_t sizeClass = DefaultAllocatorClassOf(size);
        if (cache->depths[sizeClass] < kCacheDepth)
        {
            memcpy(static_cast<char*>(p) - 8, &kCachedMark, sizeof(kCachedMark));
            m_Mutex.Unlock();
            memcpy(p, &cache->heads[sizeClass], sizeof(void*));
            cache->heads[sizeClass] = p;
            cache->depths[sizeClass]++;
            PoisonCachedBlock(p, sizeClass);
            return true;
        }
    }
    const size_t usage = m_Map.GetMemoryUsage();
    m_Map.Remove(p);
    AddMapOverhead(usage);
    m_Mutex.Unlock();
    LLAlloc::Free(static_cast<char*>(p) - kHeaderSize - gap);
    return true;
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (!Release(p))
        LogEntry(kDefaultAllocatorForeignFree, 0, __FILE__, __LINE__, kLogModeError);
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::TryDeallocate(void* p)
{
    return p != nullptr && Release(p);
}

template<class LLAlloc>
void* MiruxDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t rawSize;
    if (!RawSizeFor(size, alignment, rawSize))
        return nullptr;

    // The lock is held across the system reallocation: once the block has
    // moved it must be recorded at once, and the spare map nodes reserved
    // for that must not be taken by another thread meanwhile.
    m_Mutex.Lock();
    if (!m_Map.Contains(p) || DefaultAllocatorHeader(p) == kCachedMark)
    {
        m_Mutex.Unlock();
        LogEntry(kDefaultAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    const size_t oldSize = size_t(DefaultAllocatorHeader(p) >> 1);
    const size_t oldGap = DefaultAllocatorGap(p);
    void* raw = RawBlockOf(p);
    const size_t keep = size < oldSize ? size : oldSize;
    // The kept bytes sit at their old offset until moved: the new system
    // block must still hold them there, also when the old alignment gap was
    // larger than the new alignment asks for.
    if (kHeaderSize + oldGap + keep > rawSize)
        rawSize = kHeaderSize + oldGap + keep;

    const size_t usage = m_Map.GetMemoryUsage();
    void* newRaw = m_Map.Reserve() ? LLAlloc::Realloc(raw, rawSize) : nullptr;
    if (newRaw == nullptr)
    {
        // The old block is intact and stays recorded.
        AddMapOverhead(usage);
        m_Mutex.Unlock();
        return nullptr;
    }

    const uintptr_t user = DefaultAllocatorUserPointer(newRaw, alignment);
    const size_t newGap = user - reinterpret_cast<uintptr_t>(newRaw) - kHeaderSize;
    if (newGap != oldGap)
        memmove(reinterpret_cast<void*>(user), static_cast<char*>(newRaw) + kHeaderSize + oldGap, keep);
    void* result = WriteHeader(newRaw, size, alignment);

    if ((reinterpret_cast<uintptr_t>(result) >> 4) != (reinterpret_cast<uintptr_t>(p) >> 4))
    {
        // Recorded before the old entry goes, so shared nodes are not freed
        // and made again; the reservation keeps this from failing.
        m_Map.Add(result);
        m_Map.Remove(p);
    }
    AddMapOverhead(usage);
    RegisterDeallocation(oldSize, kOverheadPerBlock);
    RegisterAllocation(size, kOverheadPerBlock);
    m_Mutex.Unlock();
    return result;
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::Contains(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(p) && DefaultAllocatorHeader(p) != kCachedMark;
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    return size_t(DefaultAllocatorHeader(p) >> 1);
}

template class MiruxDefaultAllocator<LowLevelAllocator>;
