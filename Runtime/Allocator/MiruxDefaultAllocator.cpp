#include "Runtime/Allocator/MiruxDefaultAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/LiveAllocatorRegistry.h"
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

// An atomic word: a thread's cache rewrites the header of its own blocks
// without the lock while other threads may ask about them under it.
inline uint64_t DefaultAllocatorHeader(const void* p)
{
    return __atomic_load_n(reinterpret_cast<const uint64_t*>(static_cast<const char*>(p) - 8), __ATOMIC_RELAXED);
}

inline void DefaultAllocatorSetHeader(void* p, uint64_t header)
{
    __atomic_store_n(reinterpret_cast<uint64_t*>(static_cast<char*>(p) - 8), header, __ATOMIC_RELAXED);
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

// A small block's owner word lies right after its size class, in the bytes
// the system block holds beyond what any size of the class is given.
inline char* DefaultAllocatorOwnerWordAt(void* p, size_t sizeClass)
{
    return static_cast<char*>(p) + ((sizeClass + 1) << 4);
}

inline uint32_t DefaultAllocatorOwnerWord(void* p, size_t sizeClass)
{
    uint32_t word;
    memcpy(&word, DefaultAllocatorOwnerWordAt(p, sizeClass), sizeof(word));
    return word;
}

inline void DefaultAllocatorSetOwnerWord(void* p, size_t sizeClass, uint32_t word)
{
    memcpy(DefaultAllocatorOwnerWordAt(p, sizeClass), &word, sizeof(word));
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

template<class LLAlloc>
using DefaultAllocatorRegistry = LiveAllocatorRegistry<MiruxDefaultAllocator<LLAlloc>, DefaultThreadEntry>;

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
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < kMaxThreadCaches; i++)
            FlushThreadCache(m_ThreadCaches[i]);
    }
    for (size_t i = 0; i < kMaxThreadCaches; i++)
        m_ThreadCaches[i].~ThreadCache();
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
    // A small block can later serve any size of its class from a cache, and
    // its owner word follows the class.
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
    void* p = reinterpret_cast<void*>(user);
    DefaultAllocatorSetHeader(p, (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u));
    // Such a block may enter a cache; until then no cache owns it.
    if (size <= kMaxCachedSize && gap == 8)
        DefaultAllocatorSetOwnerWord(p, DefaultAllocatorClassOf(size), 0);
    return p;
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
void MiruxDefaultAllocator<LLAlloc>::AddShared(size_t size)
{
    m_NumAllocations++;
    m_TotalRequestedBytes += size;
    m_TotalReservedBytes += size + kOverheadPerBlock;
    m_BookKeepingMemoryUsage += kOverheadPerBlock;
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::RemoveShared(size_t size)
{
    m_NumAllocations--;
    m_TotalRequestedBytes -= size;
    m_TotalReservedBytes -= size + kOverheadPerBlock;
    m_BookKeepingMemoryUsage -= kOverheadPerBlock;
}

template<class LLAlloc>
int64_t MiruxDefaultAllocator<LLAlloc>::SumCacheBytes() const
{
    int64_t sum = 0;
    const int32_t count = m_ThreadCacheCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
        sum += m_ThreadCaches[i].bytes.load(std::memory_order_relaxed);
    return sum;
}

template<class LLAlloc>
int32_t MiruxDefaultAllocator<LLAlloc>::SumCacheBlocks() const
{
    int32_t sum = 0;
    const int32_t count = m_ThreadCacheCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
        sum += m_ThreadCaches[i].blocks.load(std::memory_order_relaxed);
    return sum;
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::KeepPeakAboveCeilings()
{
    // A component may have wrapped below zero; the sums never do.
    uint64_t bound = uint64_t(m_TotalRequestedBytes) + uint64_t(m_CeilingSum);
    if (bound <= m_PeakRequestedBytes)
        return;
    if (m_CeilingsLoose.load(std::memory_order_relaxed))
    {
        // Threads hold less than their ceilings: the ceilings come down to
        // what they hold, and the bound becomes the figure itself.
        m_CeilingSum = 0;
        const int32_t count = m_ThreadCacheCount.load(std::memory_order_acquire);
        for (int32_t i = 0; i < count; i++)
        {
            const int64_t bytes = m_ThreadCaches[i].bytes.load(std::memory_order_relaxed);
            m_ThreadCaches[i].ceiling.store(bytes, std::memory_order_relaxed);
            m_CeilingSum += bytes;
        }
        m_CeilingsLoose.store(false, std::memory_order_relaxed);
        bound = uint64_t(m_TotalRequestedBytes) + uint64_t(m_CeilingSum);
    }
    if (bound > m_PeakRequestedBytes)
        m_PeakRequestedBytes = size_t(bound);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::RaiseCeiling(ThreadCache& cache, int64_t bytes)
{
    m_CeilingSum += bytes - cache.ceiling.load(std::memory_order_relaxed);
    cache.ceiling.store(bytes, std::memory_order_relaxed);
    KeepPeakAboveCeilings();
    // What lies below the peak is this thread's to use without the lock.
    const uint64_t bound = uint64_t(m_TotalRequestedBytes) + uint64_t(m_CeilingSum);
    if (bound < m_PeakRequestedBytes)
    {
        const int64_t room = int64_t(m_PeakRequestedBytes - bound);
        cache.ceiling.store(cache.ceiling.load(std::memory_order_relaxed) + room, std::memory_order_relaxed);
        m_CeilingSum += room;
        m_CeilingsLoose.store(true, std::memory_order_relaxed);
    }
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(m_Mutex);
    return size_t(uint64_t(m_TotalRequestedBytes) + uint64_t(SumCacheBytes()));
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(m_Mutex);
    return size_t(uint64_t(m_TotalReservedBytes) + uint64_t(SumCacheBytes()) + uint64_t(int64_t(SumCacheBlocks()) * int64_t(kOverheadPerBlock)));
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetPeakAllocatedMemorySize() const
{
    Mutex::AutoLock lock(m_Mutex);
    // Threads that change their figures meanwhile may stand a little above.
    const size_t allocated = size_t(uint64_t(m_TotalRequestedBytes) + uint64_t(SumCacheBytes()));
    return allocated > m_PeakRequestedBytes ? allocated : m_PeakRequestedBytes;
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetOverheadMemorySize() const
{
    Mutex::AutoLock lock(m_Mutex);
    return size_t(uint64_t(m_BookKeepingMemoryUsage) + uint64_t(int64_t(SumCacheBlocks()) * int64_t(kOverheadPerBlock)));
}

template<class LLAlloc>
int MiruxDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return int(uint32_t(m_NumAllocations) + uint32_t(SumCacheBlocks()));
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
    const int index = ClaimThreadCache(m_ThreadCaches, int(kMaxThreadCaches), m_ThreadCacheCount);
    // A thread that found every cache taken keeps to the shared path.
    entry = DefaultThreadEntry{m_Id, this, index};
    t_DefaultThreadExit.armed = true;
    return index >= 0 ? &m_ThreadCaches[index] : nullptr;
}

template<class LLAlloc>
uint32_t MiruxDefaultAllocator<LLAlloc>::OwnerWordOf(int index) const
{
    // Zero names no cache; the generation tells a cache's uses apart.
    return (m_ThreadCaches[index].generation << 8) | uint32_t(index + 1);
}

template<class LLAlloc>
typename MiruxDefaultAllocator<LLAlloc>::ThreadCache* MiruxDefaultAllocator<LLAlloc>::CacheOfOwnerWord(uint32_t word)
{
    const int index = int(word & 0xFF) - 1;
    if (m_ThreadCaches == nullptr || index < 0 || index >= int(kMaxThreadCaches) || OwnerWordOf(index) != word)
        return nullptr;
    return &m_ThreadCaches[index];
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::FreeCachedBlock(ThreadCache& cache, void* p, size_t sizeClass)
{
    UnpoisonCachedBlock(p, sizeClass);
    cache.RemoveCirculating(p);
    const size_t usage = m_Map.GetMemoryUsage();
    m_Map.Remove(p);
    AddMapOverhead(usage);
    // Cached blocks have the layout of alignment 16: the gap is 8.
    LLAlloc::Free(static_cast<char*>(p) - 16);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::TakeReturnedBlocks(ThreadCache& cache)
{
    cache.hasReturned.store(false, std::memory_order_relaxed);
    for (size_t c = 0; c < kSizeClassCount; c++)
    {
        void* p = cache.returned[c];
        cache.returned[c] = nullptr;
        while (p != nullptr)
        {
            void* next;
            memcpy(&next, p, sizeof(next));
            if (cache.depths[c] < kCacheDepth)
            {
                memcpy(p, &cache.heads[c], sizeof(void*));
                cache.heads[c] = p;
                cache.depths[c]++;
            }
            else
                FreeCachedBlock(cache, p, c);
            p = next;
        }
    }
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::FlushThreadCache(ThreadCache& cache)
{
    for (size_t c = 0; c < kSizeClassCount; c++)
    {
        for (void** list : {&cache.heads[c], &cache.returned[c]})
        {
            for (void* p = *list; p != nullptr;)
            {
                void* next;
                memcpy(&next, p, sizeof(next));
                FreeCachedBlock(cache, p, c);
                p = next;
            }
            *list = nullptr;
        }
        cache.depths[c] = 0;
    }
    cache.hasReturned.store(false, std::memory_order_relaxed);
    cache.circulating.~AllocationMap();
    new (&cache.circulating) AllocationMap();
    for (void*& slot : cache.recent)
        slot = nullptr;
    // Blocks still out with this cache's owner word are nobody's now.
    cache.generation = (cache.generation + 1) & 0xFFFFFF;

    const int64_t bytes = cache.bytes.load(std::memory_order_relaxed);
    const int32_t blocks = cache.blocks.load(std::memory_order_relaxed);
    m_NumAllocations += blocks;
    m_TotalRequestedBytes += size_t(bytes);
    m_TotalReservedBytes += size_t(bytes + int64_t(blocks) * int64_t(kOverheadPerBlock));
    m_BookKeepingMemoryUsage += size_t(int64_t(blocks) * int64_t(kOverheadPerBlock));
    m_CeilingSum -= cache.ceiling.load(std::memory_order_relaxed);
    cache.bytes.store(0, std::memory_order_relaxed);
    cache.blocks.store(0, std::memory_order_relaxed);
    cache.ceiling.store(0, std::memory_order_relaxed);
}

template<class LLAlloc>
void MiruxDefaultAllocator<LLAlloc>::ReleaseThreadCache(int index)
{
    ThreadCache& cache = m_ThreadCaches[index];
    {
        Mutex::AutoLock lock(m_Mutex);
        FlushThreadCache(cache);
    }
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
        if (cache != nullptr && cache->heads[sizeClass] == nullptr && cache->hasReturned.load(std::memory_order_relaxed))
        {
            Mutex::AutoLock lock(m_Mutex);
            TakeReturnedBlocks(*cache);
        }
        if (cache != nullptr && cache->heads[sizeClass] != nullptr)
        {
            void* p = cache->heads[sizeClass];
            memcpy(&cache->heads[sizeClass], p, sizeof(void*));
            cache->depths[sizeClass]--;
            UnpoisonCachedBlock(p, sizeClass);
            // The gap, its fill and the owner word stayed as they were written.
            DefaultAllocatorSetHeader(p, (uint64_t(size) << 1) | 1u);
            cache->blocks.store(cache->blocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            const int64_t bytes = cache->bytes.load(std::memory_order_relaxed) + int64_t(size);
            if (bytes <= cache->ceiling.load(std::memory_order_relaxed))
            {
                cache->bytes.store(bytes, std::memory_order_relaxed);
                return p;
            }
            Mutex::AutoLock lock(m_Mutex);
            cache->bytes.store(bytes, std::memory_order_relaxed);
            RaiseCeiling(*cache, bytes);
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
            AddShared(size);
            KeepPeakAboveCeilings();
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
    // A block of this thread's own cache: its memory is still the
    // allocator's, so its header may be read without asking the map.
    if (cache != nullptr && cache->Circulates(p))
    {
        const uint64_t header = DefaultAllocatorHeader(p);
        if (header == kCachedMark)
            return false;
        const size_t size = size_t(header >> 1);
        const size_t sizeClass = DefaultAllocatorClassOf(size);
        if (cache->depths[sizeClass] < kCacheDepth)
        {
            DefaultAllocatorSetHeader(p, kCachedMark);
            memcpy(p, &cache->heads[sizeClass], sizeof(void*));
            cache->heads[sizeClass] = p;
            cache->depths[sizeClass]++;
            PoisonCachedBlock(p, sizeClass);
            cache->bytes.store(cache->bytes.load(std::memory_order_relaxed) - int64_t(size), std::memory_order_relaxed);
            cache->blocks.store(cache->blocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            if (!m_CeilingsLoose.load(std::memory_order_relaxed))
                m_CeilingsLoose.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return ReleaseShared(p, cache);
}

template<class LLAlloc>
bool MiruxDefaultAllocator<LLAlloc>::ReleaseShared(void* p, ThreadCache* cache)
{
    m_Mutex.Lock();
    // The header is read only once the map has shown the block is ours.
    if (!m_Map.Contains(p) || DefaultAllocatorHeader(p) == kCachedMark)
    {
        m_Mutex.Unlock();
        return false;
    }
    const size_t size = size_t(DefaultAllocatorHeader(p) >> 1);
    const size_t gap = DefaultAllocatorGap(p);
    RemoveShared(size);
    if (size <= kMaxCachedSize && gap == 8)
    {
        const size_t sizeClass = DefaultAllocatorClassOf(size);
        ThreadCache* owner = CacheOfOwnerWord(DefaultAllocatorOwnerWord(p, sizeClass));
        if (owner != nullptr && owner != cache)
        {
            // Its cache still records it: the block goes back there.
            DefaultAllocatorSetHeader(p, kCachedMark);
            memcpy(p, &owner->returned[sizeClass], sizeof(void*));
            owner->returned[sizeClass] = p;
            owner->hasReturned.store(true, std::memory_order_relaxed);
            PoisonCachedBlock(p, sizeClass);
            m_Mutex.Unlock();
            return true;
        }
        if (cache != nullptr && cache->depths[sizeClass] < kCacheDepth && (owner == cache || cache->AddCirculating(p)))
        {
            DefaultAllocatorSetHeader(p, kCachedMark);
            DefaultAllocatorSetOwnerWord(p, sizeClass, OwnerWordOf(int(cache - m_ThreadCaches)));
            m_Mutex.Unlock();
            memcpy(p, &cache->heads[sizeClass], sizeof(void*));
            cache->heads[sizeClass] = p;
            cache->depths[sizeClass]++;
            PoisonCachedBlock(p, sizeClass);
            return true;
        }
        if (owner != nullptr)
            owner->RemoveCirculating(p);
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
    const size_t keep = size < oldSize ? size : oldSize;
    if (oldSize <= kMaxCachedSize && oldGap == 8 && CacheOfOwnerWord(DefaultAllocatorOwnerWord(p, DefaultAllocatorClassOf(oldSize))) != nullptr)
    {
        // A thread's cache records the block, so the system must not move
        // it: the contents move to a new block and the old one goes back.
        m_Mutex.Unlock();
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, p, keep);
        Release(p);
        return moved;
    }
    void* raw = RawBlockOf(p);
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
    RemoveShared(oldSize);
    AddShared(size);
    KeepPeakAboveCeilings();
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
bool MiruxDefaultAllocator<LLAlloc>::Manages(const void* p) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Map.Contains(p);
}

template<class LLAlloc>
size_t MiruxDefaultAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    return size_t(DefaultAllocatorHeader(p) >> 1);
}

template class MiruxDefaultAllocator<LowLevelAllocator>;
