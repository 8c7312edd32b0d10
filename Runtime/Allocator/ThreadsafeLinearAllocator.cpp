/*
 * Serves short-lived requests by bumping atomic offsets in fixed-size blocks; a request as large
 * as a block, or one arriving when no block has room, goes to the TempOverflow allocator and is
 * recorded in a pointer map. A thread may claim a cache that reserves a run of bytes at once and
 * hands them out with plain stores; its counts join the block's when the run ends. Each pointer
 * has its size and a packed tag in the 16 bytes before it, and frees read them back. A block with
 * no pins and no live allocations is reset once no block is current, and per-frame counters
 * rotated by FrameMaintenance warn about old allocations.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/LiveAllocatorRegistry.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kLinearAllocatorInvalidFree = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char* const kLinearAllocatorInvalidRealloc = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!";
const char* const kLinearAllocatorOldAllocations = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char* const kLinearAllocatorLeak = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// Tag layout from low to high bits: block index in bits 0-7, overflow flag in bit 8, the distance
// from the reservation start to the pointer in bits 9-31, the live or freed mark in bits 32-59,
// and the frame modulo 4 in bits 60-61.
const uint64_t kLinearTagOverflowBit = 1u << 8;
const int kLinearTagDistanceShift = 9;
const uint64_t kLinearTagDistanceMask = (uint64_t(1) << 23) - 1;
const int kLinearTagMarkShift = 32;
const uint64_t kLinearTagMarkMask = (uint64_t(1) << 28) - 1;
const int kLinearTagFrameShift = 60;

inline bool LinearAllocatorIsPowerOfTwo(size_t value)
{
    // Zero is excluded. For example, 64 & 63 is 0, so 64 passes, while 48 & 47 is 32, so 48 fails.
    return value != 0 && (value & (value - 1)) == 0;
}

inline uint64_t LinearAllocatorTagAt(const void* p)
{
    uint64_t tag;
    // memcpy reads the header without requiring the address to be aligned for a uint64_t, which
    // small alignments do not give.
    memcpy(&tag, static_cast<const char*>(p) - 8, sizeof(tag));
    return tag;
}

inline uint64_t LinearAllocatorSizeAt(const void* p)
{
    uint64_t size;
    memcpy(&size, static_cast<const char*>(p) - 16, sizeof(size));
    return size;
}

inline uint32_t LinearAllocatorMark(uint64_t tag)
{
    return uint32_t((tag >> kLinearTagMarkShift) & kLinearTagMarkMask);
}

// Places the pointer 16 bytes or more into the reservation and writes the
// size and tag in front of it.
char* LinearAllocatorWriteHeader(char* reservation, size_t size, size_t alignment, int32_t blockIndex, bool overflow, int32_t frame)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(reservation);
    // Rounds start + 16 up to the alignment. With the reservation at 0x1000 and alignment 64, the
    // pointer is 0x1040, 64 bytes in. The end of the data is then at most start + size + alignment
    // + 15, which is exactly the need that callers reserve.
    const uintptr_t user = (start + 16 + alignment - 1) & ~uintptr_t(alignment - 1);
    // Only the low 8 bits of the block index and 2 bits of the frame are kept; readers compare the
    // stored index with the block the pointer actually lies in.
    const uint64_t tag = uint64_t(uint32_t(blockIndex) & 0xFF)
        | (overflow ? kLinearTagOverflowBit : 0)
        | (uint64_t(user - start) << kLinearTagDistanceShift)
        | (uint64_t(ThreadsafeLinearAllocator::kLiveTag) << kLinearTagMarkShift)
        | (uint64_t(frame & 3) << kLinearTagFrameShift);
    const uint64_t size64 = size;
    char* p = reinterpret_cast<char*>(user);
    memcpy(p - 16, &size64, sizeof(size64));
    memcpy(p - 8, &tag, sizeof(tag));
    return p;
}

// Which allocator's thread cache a thread holds: a few places, found by the
// allocator's number. Plain data, so that the lookup is one thread-local read.
struct LinearThreadEntry
{
    // The allocator's m_Id. Ids are handed out starting from 1, so a place that has never been
    // written matches no allocator.
    uint64_t id;
    ThreadsafeLinearAllocator* allocator;
    // Index of the claimed cache, or -1 when every cache was taken and the thread stays on the
    // shared path.
    int index;
};

const int kLinearThreadEntries = 4;
// A place is picked by m_Id % 4, so two allocators whose ids differ by a multiple of 4 push each
// other's entry out on a thread.
thread_local LinearThreadEntry t_LinearThreadEntries[kLinearThreadEntries];

std::atomic<uint64_t> s_LinearNextId{1};
}

typedef LiveAllocatorRegistry<ThreadsafeLinearAllocator, LinearThreadEntry> LinearAllocatorRegistry;

namespace
{
// Gives a thread's caches back when it ends; armed by its first cache.
struct LinearThreadExit
{
    bool armed = false;

    ~LinearThreadExit()
    {
        // Every place is handed back, whichever allocator it holds, and reset so that a later
        // lookup misses.
        for (LinearThreadEntry& entry : t_LinearThreadEntries)
        {
            LinearAllocatorRegistry::Release(entry);
            entry = LinearThreadEntry{0, nullptr, -1};
        }
    }
};

thread_local LinearThreadExit t_LinearThreadExit;
}

// Clamps the block size to zero or more and the block count to 0..kMaxBlocks. A run is a sixteenth
// of a block and at least one byte; for example, 65536-byte blocks give 4096-byte runs.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlockCount, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowAllocations(0)
    , m_BlockSize(blockSize > 0 ? blockSize : 0)
    , m_MaxBlockCount(maxBlockCount < 0 ? 0 : (maxBlockCount > int32_t(kMaxBlocks) ? int32_t(kMaxBlocks) : maxBlockCount))
    , m_FrameIndex(0)
    , m_ThreadCaches(nullptr)
    , m_FrameBaselines(nullptr)
    , m_ThreadCacheCount(0)
    , m_Id(s_LinearNextId.fetch_add(1, std::memory_order_relaxed))
    , m_NextLive(nullptr)
    , m_RunSize(m_BlockSize / 16 > 0 ? m_BlockSize / 16 : 1)
{
    // The per-frame counters are set before the early return because even an allocator with no
    // blocks counts its overflow allocations there.
    for (std::atomic<int32_t>& live : m_LivePerFrame)
        live.store(0);
    // With no blocks allowed there are no caches either; m_CurrentBlock stays -1 and every request
    // goes to overflow.
    if (m_MaxBlockCount == 0)
        return;
    // Without them every thread takes the shared path below.
    m_ThreadCaches = static_cast<ThreadCache*>(aligned_alloc(alignof(ThreadCache), sizeof(ThreadCache) * kMaxThreadCaches));
    m_FrameBaselines = static_cast<int32_t(*)[4]>(LowLevelAllocator::Malloc(sizeof(int32_t[4]) * kMaxThreadCaches));
    // Both tables or neither: if one allocation failed, the one that succeeded is freed.
    if (m_ThreadCaches == nullptr || m_FrameBaselines == nullptr)
    {
        free(m_ThreadCaches);
        LowLevelAllocator::Free(m_FrameBaselines);
        m_ThreadCaches = nullptr;
        m_FrameBaselines = nullptr;
    }
    else
    {
        for (size_t i = 0; i < kMaxThreadCaches; i++)
        {
            // Caches hold atomics, so each is constructed in place before its fields are set.
            ThreadCache* cache = new (&m_ThreadCaches[i]) ThreadCache;
            cache->owned.store(0);
            cache->block.store(-1);
            cache->cursor.store(0);
            cache->end.store(0);
            cache->reservedEnd.store(0);
            cache->live.store(0);
            for (int f = 0; f < 4; f++)
            {
                cache->livePerFrame[f].store(0);
                m_FrameBaselines[i][f] = 0;
            }
        }
        // Only an allocator with caches is added to the registry, and the destructor removes it
        // under the same condition.
        LinearAllocatorRegistry::Add(this);
    }
    m_Blocks = static_cast<Block*>(LowLevelAllocator::Malloc(sizeof(Block) * size_t(m_MaxBlockCount)));
    if (m_Blocks == nullptr)
    {
        // Without a table every request is served under TempOverflow.
        m_MaxBlockCount = 0;
        return;
    }
    for (int32_t i = 0; i < m_MaxBlockCount; i++)
    {
        Block* block = new (&m_Blocks[i]) Block;
        block->base = nullptr;
        block->used.store(0);
        block->liveAllocations.store(0);
        block->pins.store(0);
    }
    // Creates the first block and makes it current. If that fails, m_CurrentBlock stays -1 and
    // requests go to overflow.
    NewBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    if (m_ThreadCaches != nullptr)
    {
        // Removed from the registry before its caches are destroyed.
        LinearAllocatorRegistry::Remove(this);
        for (size_t i = 0; i < kMaxThreadCaches; i++)
            m_ThreadCaches[i].~ThreadCache();
        free(m_ThreadCaches);
        LowLevelAllocator::Free(m_FrameBaselines);
    }
    const int32_t count = m_BlockCount.load();
    // Only the blocks actually created have memory to free; the rest of the table was only
    // constructed.
    for (int32_t i = 0; i < count; i++)
        LowLevelAllocator::Free(m_Blocks[i].base);
    for (int32_t i = 0; i < m_MaxBlockCount; i++)
        m_Blocks[i].~Block();
    LowLevelAllocator::Free(m_Blocks);
}

bool ThreadsafeLinearAllocator::NewBlock()
{
    // The callers are the constructor and TakeBlock, which runs under m_Mutex, so no other
    // NewBlock races this relaxed read of the count.
    const int32_t count = m_BlockCount.load(std::memory_order_relaxed);
    if (count >= m_MaxBlockCount)
        return false;
    char* base = static_cast<char*>(LowLevelAllocator::Malloc(size_t(m_BlockSize)));
    if (base == nullptr)
        return false;
    Block& block = m_Blocks[count];
    block.base = base;
    block.used.store(0, std::memory_order_relaxed);
    block.liveAllocations.store(0, std::memory_order_relaxed);
    block.pins.store(0, std::memory_order_relaxed);
    // The count is published before the block becomes current, so FindBlock already covers the
    // block by the time anyone can allocate from it.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

bool ThreadsafeLinearAllocator::TakeBlock()
{
    // A block other than the current one is full (its used bytes went past
    // the end when it was left), so nobody allocates from it until it is reset.
    const int32_t current = m_CurrentBlock.load(std::memory_order_acquire);
    const int32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
    {
        // IsEmpty asks for no pins and no live allocations, so no thread is carving from the block
        // or still using memory in it.
        if (i != current && IsEmpty(i))
        {
            m_Blocks[i].used.store(0, std::memory_order_relaxed);
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    // With no empty block the table grows, which fails once m_MaxBlockCount blocks exist or the
    // low-level allocation fails.
    return NewBlock();
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    // Rejects alignments that are not powers of two or are above kMaxAlignment, and sizes whose
    // need would wrap size_t; the caller gets null.
    if (!LinearAllocatorIsPowerOfTwo(alignment) || alignment > kMaxAlignment || size > SIZE_MAX - alignment - 15)
        return nullptr;
    // A zero-size block would end where its reservation ends, possibly one
    // past its block, where no free could find it.
    if (size == 0)
        size = 1;
    // The worst case for the header and the rounding. For example, 100 bytes at alignment 16 need
    // 131.
    const size_t need = size + alignment + 15;

    // Requests whose need reaches the block size go straight to overflow.
    if (need < size_t(m_BlockSize))
    {
        const int32_t needBytes = int32_t(need);
        // With a cache, a failed run means no block had room, so the shared loop is not tried.
        if (ThreadCache* cache = ThisThreadCache())
        {
            if (void* p = AllocateFromRun(*cache, size, alignment, needBytes))
                return p;
            return AllocateOverflow(size, need, alignment);
        }
        for (;;)
        {
            const int32_t current = m_CurrentBlock.load(std::memory_order_acquire);
            if (current < 0)
                break;
            Block& block = m_Blocks[current];
            // The live count is raised before the bytes are taken, so a block that IsEmpty is
            // judging cannot be reset under this allocation.
            block.liveAllocations.fetch_add(1, std::memory_order_acq_rel);
            // Checking the start as well keeps a wrapped counter from ever
            // passing for free space.
            const int32_t start = block.used.fetch_add(needBytes, std::memory_order_acq_rel);
            // When this fails, used has run past the room left, and the counter stays there, which
            // marks the block as full.
            if (start >= 0 && start <= m_BlockSize - needBytes)
            {
                const int32_t frame = m_FrameIndex.load(std::memory_order_relaxed) & 3;
                char* p = LinearAllocatorWriteHeader(block.base + start, size, alignment, current, false, frame);
                m_LivePerFrame[frame].fetch_add(1, std::memory_order_relaxed);
                return p;
            }
            block.liveAllocations.fetch_sub(1, std::memory_order_acq_rel);

            Mutex::AutoLock lock(m_Mutex);
            // Under the lock only a thread that still sees the same current block switches; the
            // others loop and retry with the new one.
            if (m_CurrentBlock.load(std::memory_order_acquire) == current && !TakeBlock())
            {
                int32_t expected = current;
                // With no block to take, -1 sends this request and later ones to overflow until
                // ReuseIfEmpty makes an emptied block current.
                m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
            }
        }
    }
    return AllocateOverflow(size, need, alignment);
}

ThreadsafeLinearAllocator::ThreadCache* ThreadsafeLinearAllocator::ThisThreadCache()
{
    // On the hit path this is one thread-local read and compare. A miss means this thread has no
    // place for this allocator yet, or another allocator took the place over.
    const LinearThreadEntry& entry = t_LinearThreadEntries[m_Id % kLinearThreadEntries];
    if (entry.id == m_Id)
        return entry.index >= 0 ? &m_ThreadCaches[entry.index] : nullptr;
    return AcquireThreadCache();
}

ThreadsafeLinearAllocator::ThreadCache* ThreadsafeLinearAllocator::AcquireThreadCache()
{
    if (m_ThreadCaches == nullptr)
        return nullptr;
    LinearThreadEntry& entry = t_LinearThreadEntries[m_Id % kLinearThreadEntries];
    // The place held another allocator's cache: that one goes back first.
    LinearAllocatorRegistry::Release(entry);
    // A negative index means no cache was free.
    const int index = ClaimThreadCache(m_ThreadCaches, int(kMaxThreadCaches), m_ThreadCacheCount);
    // A thread that found every cache taken keeps to the shared path.
    entry = LinearThreadEntry{m_Id, this, index};
    // Using the thread-local object sets it up for this thread, so its destructor hands the caches
    // back when the thread ends.
    t_LinearThreadExit.armed = true;
    return index >= 0 ? &m_ThreadCaches[index] : nullptr;
}

void ThreadsafeLinearAllocator::ReleaseThreadCache(int index)
{
    ThreadCache& cache = m_ThreadCaches[index];
    // The run's counts join its block before the cache is marked free for another thread to claim.
    EndRun(cache);
    cache.owned.store(0, std::memory_order_release);
}

void* ThreadsafeLinearAllocator::AllocateFromRun(ThreadCache& cache, size_t size, size_t alignment, int32_t need)
{
    for (;;)
    {
        const int32_t blockIndex = cache.block.load(std::memory_order_relaxed);
        const int32_t cursor = cache.cursor.load(std::memory_order_relaxed);
        // The run is [cursor, end) in block blockIndex. For example, with a need of 131 and a
        // 4096-byte run, 31 requests fit before a refill.
        if (blockIndex >= 0 && cursor <= cache.end.load(std::memory_order_relaxed) - need)
        {
            // Only this thread writes its cache: plain stores, no locked operations.
            cache.cursor.store(cursor + need, std::memory_order_relaxed);
            cache.live.store(cache.live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            const int32_t frame = m_FrameIndex.load(std::memory_order_relaxed) & 3;
            cache.livePerFrame[frame].store(cache.livePerFrame[frame].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return LinearAllocatorWriteHeader(m_Blocks[blockIndex].base + cursor, size, alignment, blockIndex, false, frame);
        }

        const int32_t current = m_CurrentBlock.load(std::memory_order_acquire);
        if (current < 0)
        {
            // With no current block the run is ended and the caller falls back to overflow.
            EndRun(cache);
            return nullptr;
        }
        Block& block = m_Blocks[current];
        if (blockIndex != current)
        {
            EndRun(cache);
            // The pin keeps the new block from being reset while this run is in it, and it is
            // taken before any bytes are claimed.
            block.pins.fetch_add(1, std::memory_order_seq_cst);
        }
        // A request larger than a run reserves exactly its own size.
        const int32_t amount = need > m_RunSize ? need : m_RunSize;
        // Checking the start as well keeps a wrapped counter from ever
        // passing for free space.
        const int32_t start = block.used.fetch_add(amount, std::memory_order_acq_rel);
        if (start >= 0 && start <= m_BlockSize - need)
        {
            // Right after the old run nothing is lost; otherwise the old run's
            // free end stays counted as used, as another thread's bytes follow it.
            if (blockIndex != current || start != cache.reservedEnd.load(std::memory_order_relaxed))
                cache.cursor.store(start, std::memory_order_relaxed);
            // end stops at the block's end, while reservedEnd keeps the full amount added to used
            // so that EndRun can tell whether anything followed. For example, start 8192 with
            // amount 4096 gives 12288 for both; if the next reservation returns 12288, the cursor
            // stays and the run simply grows.
            cache.end.store(start <= m_BlockSize - amount ? start + amount : m_BlockSize, std::memory_order_relaxed);
            cache.reservedEnd.store(start + amount, std::memory_order_relaxed);
            cache.block.store(current, std::memory_order_release);
            // Loops back to the fast path, where the request now fits.
            continue;
        }

        // The block is full: this thread lets it go and switches, once.
        if (blockIndex == current)
            EndRun(cache);
        else
            block.pins.fetch_sub(1, std::memory_order_seq_cst);
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load(std::memory_order_acquire) == current && !TakeBlock())
        {
            int32_t expected = current;
            m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
        }
    }
}

void ThreadsafeLinearAllocator::EndRun(ThreadCache& cache)
{
    const int32_t blockIndex = cache.block.load(std::memory_order_relaxed);
    if (blockIndex < 0)
        return;
    Block& block = m_Blocks[blockIndex];
    // Nothing came after the run: its free end goes back to the block.
    int32_t reservedEnd = cache.reservedEnd.load(std::memory_order_relaxed);
    // Succeeds only when used still equals this run's reservedEnd; otherwise other threads' bytes
    // follow the run and its free end stays counted.
    block.used.compare_exchange_strong(reservedEnd, cache.cursor.load(std::memory_order_relaxed), std::memory_order_acq_rel);
    const int32_t live = cache.live.load(std::memory_order_relaxed);
    cache.live.store(0, std::memory_order_relaxed);
    cache.block.store(-1, std::memory_order_release);
    // The live count joins the block before the pin is dropped, so IsEmpty never sees zero pins
    // while this run's allocations are still uncounted.
    if (live != 0)
        block.liveAllocations.fetch_add(live, std::memory_order_seq_cst);
    block.pins.fetch_sub(1, std::memory_order_seq_cst);
    ReuseIfEmpty(blockIndex);
}

bool ThreadsafeLinearAllocator::IsEmpty(int32_t blockIndex) const
{
    // Without a run in it, the block's own count is the whole count.
    const Block& block = m_Blocks[blockIndex];
    return block.pins.load(std::memory_order_seq_cst) == 0 && block.liveAllocations.load(std::memory_order_seq_cst) == 0;
}

void ThreadsafeLinearAllocator::ReuseIfEmpty(int32_t blockIndex)
{
    // Blocks are reset here only when the allocator has no current block; otherwise TakeBlock
    // finds them once the current block fills.
    if (m_CurrentBlock.load(std::memory_order_seq_cst) >= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // Between the count reaching zero and the lock, the block may have
    // been taken again, filled and left: only an empty block is reset.
    if (m_CurrentBlock.load(std::memory_order_acquire) < 0 && IsEmpty(blockIndex))
    {
        m_Blocks[blockIndex].used.store(0, std::memory_order_relaxed);
        m_CurrentBlock.store(blockIndex, std::memory_order_release);
    }
}

int32_t ThreadsafeLinearAllocator::LiveAllocationsOf(int32_t blockIndex) const
{
    // The block's own count plus the live counts of runs now in it. It is read without a lock, so
    // the sum is a snapshot.
    int32_t live = m_Blocks[blockIndex].liveAllocations.load(std::memory_order_acquire);
    const int32_t caches = m_ThreadCacheCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < caches; i++)
    {
        if (m_ThreadCaches[i].block.load(std::memory_order_acquire) == blockIndex)
            live += m_ThreadCaches[i].live.load(std::memory_order_relaxed);
    }
    return live;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, size_t need, size_t alignment)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    // Without a TempOverflow allocator the caller gets null.
    if (overflow == nullptr)
        return nullptr;
    m_OverflowAllocations.fetch_add(1, std::memory_order_acq_rel);
    // A 16-aligned reservation makes the pointer 16-aligned as well: it is start + 16 for
    // alignments below 16 and a multiple of the alignment otherwise.
    char* reservation = static_cast<char*>(overflow->Allocate(need, 16));
    if (reservation == nullptr)
    {
        m_OverflowAllocations.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }

    const int32_t frame = m_FrameIndex.load(std::memory_order_relaxed) & 3;
    // The block index written here is 0; the overflow bit and the distance are what locate the
    // reservation on free.
    char* p = LinearAllocatorWriteHeader(reservation, size, alignment, 0, true, frame);
    bool recorded;
    {
        Mutex::AutoLock lock(m_OverflowMutex);
        recorded = m_OverflowPointers.Add(p);
    }
    if (!recorded)
    {
        // An unrecorded allocation could never be freed.
        overflow->Deallocate(reservation);
        m_OverflowAllocations.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    // Counted on the calling thread's cache when it has one, and otherwise on the shared per-frame
    // counter, just as block allocations are.
    if (ThreadCache* cache = ThisThreadCache())
        cache->livePerFrame[frame].store(cache->livePerFrame[frame].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        m_LivePerFrame[frame].fetch_add(1, std::memory_order_relaxed);
    return p;
}

inline int32_t ThreadsafeLinearAllocator::FindBlock(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const int32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_Blocks[i].base);
        // The range is the half-open [base, base + m_BlockSize); the unsigned difference also
        // rejects addresses below base.
        if (address >= base && address - base < size_t(m_BlockSize))
            return i;
    }
    return -1;
}

inline bool ThreadsafeLinearAllocator::IsOverflowAllocation(const void* p) const
{
    // Overflow pointers are 16-aligned; the map records 16-byte granules.
    if (m_OverflowAllocations.load(std::memory_order_acquire) <= 0 || (reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
    Mutex::AutoLock lock(m_OverflowMutex);
    return m_OverflowPointers.Contains(p);
}

inline bool ThreadsafeLinearAllocator::ReadLiveTag(const void* p, uint64_t& tag) const
{
    const int32_t blockIndex = FindBlock(p);
    if (blockIndex >= 0)
    {
        // The header must lie inside the same block.
        if (static_cast<const char*>(p) < m_Blocks[blockIndex].base + kHeaderSize)
            return false;
        tag = LinearAllocatorTagAt(p);
        // A live mark, a clear overflow bit and a matching block index together tell a live block
        // allocation from a freed one or from arbitrary bytes in the block.
        return LinearAllocatorMark(tag) == kLiveTag && (tag & kLinearTagOverflowBit) == 0 && int32_t(tag & 0xFF) == blockIndex;
    }
    if (!IsOverflowAllocation(p))
        return false;
    tag = LinearAllocatorTagAt(p);
    // The pointer was found in the map; its tag must still be live and carry the overflow flag.
    return LinearAllocatorMark(tag) == kLiveTag && (tag & kLinearTagOverflowBit) != 0;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    uint64_t tag;
    if (!ReadLiveTag(p, tag))
    {
        // Logged and otherwise ignored; no counter is touched. A second free of the same pointer
        // ends here, because the first free changed the mark.
        LogEntry(kLinearAllocatorInvalidFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }

    // Swaps the mark for kFreedTag and keeps the other fields, so the header now fails
    // ReadLiveTag.
    const uint64_t freedTag = (tag & ~(kLinearTagMarkMask << kLinearTagMarkShift)) | (uint64_t(kFreedTag) << kLinearTagMarkShift);
    memcpy(static_cast<char*>(p) - 8, &freedTag, sizeof(freedTag));
    const int frame = int((tag >> kLinearTagFrameShift) & 3);
    // The freeing thread's frame counter is lowered, which need not be the allocating thread's;
    // FrameMaintenance sums every counter, so only the total matters.
    ThreadCache* cache = ThisThreadCache();
    if (cache != nullptr)
        cache->livePerFrame[frame].store(cache->livePerFrame[frame].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    else
        m_LivePerFrame[frame].fetch_sub(1, std::memory_order_relaxed);

    // An overflow allocation touches neither block counts nor runs; its map entry is removed
    // before the memory goes back.
    if (tag & kLinearTagOverflowBit)
    {
        {
            Mutex::AutoLock lock(m_OverflowMutex);
            m_OverflowPointers.Remove(p);
        }
        // The stored distance leads back to the overflow allocator's pointer; for alignment 16 it
        // is 16.
        char* reservation = static_cast<char*>(p) - ((tag >> kLinearTagDistanceShift) & kLinearTagDistanceMask);
        if (BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow))
            overflow->Deallocate(reservation);
        m_OverflowAllocations.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    // These are the low 8 bits that the header stored, checked by ReadLiveTag against the block
    // the pointer lies in.
    const int32_t blockIndex = int32_t(tag & 0xFF);
    // A thread holding a run in the block counts the free itself: the block
    // cannot be reused before the run ends and the count joins the block's.
    if (cache != nullptr && cache->block.load(std::memory_order_relaxed) == blockIndex)
    {
        cache->live.store(cache->live.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return;
    }
    // Below zero while a run in the block still holds its own count.
    if (m_Blocks[blockIndex].liveAllocations.fetch_sub(1, std::memory_order_seq_cst) <= 1)
        ReuseIfEmpty(blockIndex);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    // Reports true whatever Deallocate found, even after it logged an invalid pointer.
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!LinearAllocatorIsPowerOfTwo(alignment))
        return nullptr;
    uint64_t tag;
    if (!ReadLiveTag(p, tag))
    {
        LogEntry(kLinearAllocatorInvalidRealloc, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }

    const size_t old = size_t(LinearAllocatorSizeAt(p));
    // Block memory never shrinks. A block that is already big enough and aligned to the new
    // alignment is returned as it is; for example, 100 bytes asked down to 50 stay in place.
    if (old >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes, so 100 bytes grown to 200 copy 100. The old block is
    // freed only after the copy, and only when the new block exists.
    memcpy(moved, p, old < size ? old : size);
    Deallocate(p);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    // This is a range check only, so a freed pointer still inside a block counts as contained,
    // unlike in GetPtrSize.
    return FindBlock(p) >= 0 || IsOverflowAllocation(p);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    uint64_t tag;
    // The stored size is the size asked for, with a zero size stored as 1; pointers that are not
    // live here give 0.
    return ReadLiveTag(p, tag) ? size_t(LinearAllocatorSizeAt(p)) : 0;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    const int32_t count = m_BlockCount.load(std::memory_order_acquire);
    const int32_t caches = m_ThreadCacheCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
    {
        // A block with no live allocations counts nothing, however far its used counter has moved.
        if (LiveAllocationsOf(i) <= 0)
            continue;
        // The free ends of the runs in the block are not in use.
        int64_t used = m_Blocks[i].used.load(std::memory_order_relaxed);
        for (int32_t c = 0; c < caches; c++)
        {
            const ThreadCache& cache = m_ThreadCaches[c];
            if (cache.block.load(std::memory_order_acquire) == i)
                used -= cache.reservedEnd.load(std::memory_order_relaxed) - cache.cursor.load(std::memory_order_relaxed);
        }
        // A full block's counter may run past its end.
        total += size_t(used < 0 ? 0 : (used > m_BlockSize ? m_BlockSize : used));
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    // Counts the created blocks only; overflow allocations are not included.
    return size_t(m_BlockSize) * size_t(m_BlockCount.load(std::memory_order_acquire));
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot after the current one, modulo 4, was last used three frames before the current
    // frame, so what it still counts has lived four frames.
    const int32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) & 3;
    // Shared counts are reset with exchange, since any thread may change them.
    int32_t old = m_LivePerFrame[next].exchange(0, std::memory_order_acq_rel);
    {
        // The threads' counts are only read: what each held at the last
        // check is taken off, which is the same as setting it to zero.
        Mutex::AutoLock lock(m_Mutex);
        const int32_t caches = m_ThreadCacheCount.load(std::memory_order_acquire);
        for (int32_t i = 0; i < caches; i++)
        {
            const int32_t now = m_ThreadCaches[i].livePerFrame[next].load(std::memory_order_acquire);
            // Unsigned subtraction gives the change since the last rotation even when the counter
            // has wrapped; for example, baseline 5 and now 7 add 2.
            old += int32_t(uint32_t(now) - uint32_t(m_FrameBaselines[i][next]));
            m_FrameBaselines[i][next] = now;
        }
    }
    if (old > 0)
        LogEntry(kLinearAllocatorOldAllocations, 0, __FILE__, __LINE__, kLogModeWarningWithLocation);
    // The rotated slot now starts again from zero and takes this frame's allocations.
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (!cleanup)
        return;
    const int32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; i++)
    {
        // One warning for the first block that still holds live allocations; the remaining blocks
        // are not checked.
        if (LiveAllocationsOf(i) > 0)
        {
            LogEntry(kLinearAllocatorLeak, 0, __FILE__, __LINE__, kLogModeWarningWithLocation);
            return;
        }
    }
}
