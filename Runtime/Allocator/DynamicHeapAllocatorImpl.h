// The member definitions of DynamicHeapAllocator. Only two files include
// this: DynamicHeapAllocator.cpp, which instantiates the heap over the
// system allocator, and the heap's tests, which instantiate it over a
// low-level allocator that fails on demand. Everyone else includes
// DynamicHeapAllocator.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/TlsfPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"

// Takes no memory: pools and large blocks come into being on the first requests.
template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(size_t regionSize, size_t sizeThreshold, bool useLocking, const char* name)
    : BaseAllocator(name)
    , m_RegionSize(regionSize)
    , m_SizeThreshold(sizeThreshold)
    , m_UseLocking(useLocking)
{
}

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    // Releases every region and large block still held, whether or not blocks in them are still
    // handed out; Destroy runs before the region under the pool goes back.
    for (Pool* list : m_PoolLists)
    {
        while (list != nullptr)
        {
            Pool* next = list->next;
            list->tlsf->Destroy();
            // The Pool record sits at the region's start, so freeing the record frees the region.
            LLAlloc::Free(list);
            list = next;
        }
    }
    while (m_LargeBlocks != nullptr)
    {
        LargeBlock* next = m_LargeBlocks->next;
        // The large block's memory goes back through raw, the address the low-level allocator
        // returned, not the user pointer.
        LLAlloc::Free(m_LargeBlocks->raw);
        m_LargeBlocks = next;
    }
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Lock() const
{
    // Without locking these are no-ops; Contains and GetPtrSize bypass them through
    // QueryNeedsLock.
    if (m_UseLocking)
        m_Mutex.Lock();
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Unlock() const
{
    if (m_UseLocking)
        m_Mutex.Unlock();
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::QueryNeedsLock() const
{
    // A non-locking heap still locks for callers off the main thread.
    return m_UseLocking || !CurrentThread::IsMainThread();
}

// The size rounded up to the alignment and, above 32 bytes, to the TLSF size
// class: the next multiple of 2^(floor(log2(size)) - 5). False on overflow.
template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::RoundRequest(size_t size, size_t alignment, size_t& request)
{
    // Alignment must already be a nonzero power of two; Allocate and Reallocate check that first.
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > 32)
    {
        // For example 5000 at alignment 16 becomes 5008; floor(log2(5008)) is 12, so the granule
        // is 2^7 = 128 and the request becomes 5120.
        const size_t granule = size_t(1) << ((63 - __builtin_clzll(static_cast<unsigned long long>(rounded))) - 5);
        if (rounded > SIZE_MAX - (granule - 1))
            return false;
        rounded = (rounded + granule - 1) & ~(granule - 1);
    }
    request = rounded;
    return true;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReportSizeOverflow() const
{
    LogEntry("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPool(Pool* pool, size_t request, size_t alignment)
{
    // The TLSF block may be larger than the request; the statistics count that block size.
    void* p = pool->tlsf->Allocate(request, alignment);
    if (p == nullptr)
        return nullptr;
    // liveBlocks tells TryDeallocate when the region can go back and lets CheckIntegrity compare
    // against a walk.
    pool->liveBlocks++;
    m_NumAllocations++;
    m_TotalRequestedBytes += TlsfPool::GetBlockSize(p);
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
    return p;
}

// Every pool after the front one (which was tried already), in order; the
// first that serves moves to the front. Then a new region.
template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPools(Pool*& list, size_t request, size_t alignment)
{
    if (list != nullptr)
    {
        // The loop looks one pool ahead so that a pool that serves can be unlinked from prev and
        // moved to the list's front.
        for (Pool* prev = list; prev->next != nullptr; prev = prev->next)
        {
            Pool* pool = prev->next;
            if (void* p = AllocateFromPool(pool, request, alignment))
            {
                prev->next = pool->next;
                pool->next = list;
                list = pool;
                return p;
            }
        }
    }
    // CreatePool puts the new pool at the list's front before it is used.
    Pool* pool = CreatePool(list, request);
    return pool != nullptr ? AllocateFromPool(pool, request, alignment) : nullptr;
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::Pool* DynamicHeapAllocator<LLAlloc>::CreatePool(Pool*& list, size_t request)
{
    // For example, with 64 KiB regions and the low-level allocator failing at 32 KiB and above, a
    // request of 10240 tries 64 KiB and then 32 KiB. At 16 KiB it stops, since 16384 <= 20480, and
    // the request goes on to become a large block.
    size_t bytes = m_RegionSize;
    void* region = LLAlloc::Malloc(bytes);
    while (region == nullptr)
    {
        bytes /= 2;
        if (bytes <= 2 * request)
            return nullptr;
        region = LLAlloc::Malloc(bytes);
    }
    // The TLSF area starts after the Pool record, rounded up to TlsfPool::kAlignment.
    const size_t header = (sizeof(Pool) + TlsfPool::kAlignment - 1) & ~size_t(TlsfPool::kAlignment - 1);
    // A region too small for the record, or one that TLSF cannot set up, is given back and the
    // pool is not made.
    TlsfPool* tlsf = bytes > header ? TlsfPool::Create(static_cast<char*>(region) + header, bytes - header) : nullptr;
    if (tlsf == nullptr)
    {
        LLAlloc::Free(region);
        return nullptr;
    }
    // The new pool goes in front of the current list and is stored back through the reference.
    Pool* pool = new (region) Pool{list, tlsf, bytes, 0};
    list = pool;
    m_TotalReservedBytes += bytes;
    return pool;
}

// Runs without the lock: the retries sleep, and nothing shared is touched
// until the block is linked in.
template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, size_t request, size_t alignment)
{
    // At least 8, so the user pointer and the 8-byte header before it are 8-aligned.
    const size_t effective = alignment < 8 ? 8 : alignment;
    // Room for the record, the 8-byte header and up to effective - 1 bytes of padding before the
    // user pointer.
    const size_t extra = sizeof(LargeBlock) + effective + 7;
    // The header keeps size << 1.
    if (request > SIZE_MAX - extra || size > (SIZE_MAX >> 1))
    {
        ReportSizeOverflow();
        return nullptr;
    }
    const size_t rawSize = request + extra;
    void* raw = LLAlloc::Malloc(rawSize);
    // Up to four retries after the first attempt, waiting 50, 100, 150 and then 200 ms; the first
    // one that succeeds ends the loop.
    for (int probe = 1; raw == nullptr && probe <= 4; probe++)
    {
        ConsolePrint("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", probe, static_cast<unsigned long long>(request));
        const long nanoseconds = long(probe) * 50000000L;
        // Split into seconds and nanoseconds, as timespec needs tv_nsec below one second.
        timespec delay = {nanoseconds / 1000000000L, nanoseconds % 1000000000L};
        nanosleep(&delay, nullptr);
        raw = LLAlloc::Malloc(rawSize);
    }
    if (raw == nullptr)
    {
        ConsolePrint("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", static_cast<unsigned long long>(request));
        return nullptr;
    }

    char* base = static_cast<char*>(raw) + sizeof(LargeBlock);
    // For example, with effective 64 and base at 0x1030, base + 8 rounds up to 0x1040. The gap is
    // 8 bytes at 0x1030, filled with 0xAA and holding the gap word at 0x1034, and the header sits
    // at 0x1038.
    const uintptr_t user = (reinterpret_cast<uintptr_t>(base) + 8 + effective - 1) & ~uintptr_t(effective - 1);
    const size_t gap = user - reinterpret_cast<uintptr_t>(base) - 8;
    if (gap != 0)
    {
        memset(base, 0xAA, gap);
        const uint32_t gapWord = uint32_t(gap);
        memcpy(reinterpret_cast<char*>(user) - 12, &gapWord, sizeof(gapWord));
    }
    // Bit 0 of the header marks that padding lies before it; GetPtrSize reads the size back as
    // header >> 1.
    const uint64_t header = (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u);
    memcpy(reinterpret_cast<char*>(user) - 8, &header, sizeof(header));

    // The record sits at the start of the system block; lookups match its user pointer exactly.
    LargeBlock* block = new (raw) LargeBlock{nullptr, raw, reinterpret_cast<void*>(user), rawSize, size, 0};
    Lock();
    block->next = m_LargeBlocks;
    m_LargeBlocks = block;
    m_NumAllocations++;
    m_TotalRequestedBytes += size;
    // Reserved counts only the user size; the record, header and padding go to bookkeeping.
    m_TotalReservedBytes += size;
    m_BookKeepingMemoryUsage += rawSize - size;
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
    Unlock();
    return block->user;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    // A zero or non-power-of-two alignment gives null and logs nothing.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    size_t request;
    if (!RoundRequest(size, alignment, request))
    {
        ReportSizeOverflow();
        return nullptr;
    }

    Lock();
    // The rounded request picks the list: with a threshold of 256, 64 and 200 (rounded to 208) use
    // list 0 and 1024 uses list 1. A threshold of 0 sends everything to list 1.
    Pool*& list = m_PoolLists[request < m_SizeThreshold ? 0 : 1];
    void* p = nullptr;
    // A request of the region size or above skips the pools. From a quarter region up to the
    // region size, only the front pool is tried.
    if (request < m_RegionSize && list != nullptr)
        p = AllocateFromPool(list, request, alignment);
    // Below a quarter region, the other pools and then a new region are tried. With 64 KiB
    // regions, 16384 is not below the quarter but 12288 is.
    if (p == nullptr && request < m_RegionSize / 4)
        p = AllocateFromPools(list, request, alignment);
    Unlock();
    // Anything the pools could not serve becomes a large block, after the lock is dropped.
    return p != nullptr ? p : AllocateLarge(size, request, alignment);
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::Pool* DynamicHeapAllocator<LLAlloc>::FindPool(const void* p) const
{
    for (Pool* list : m_PoolLists)
    {
        for (Pool* pool = list; pool != nullptr; pool = pool->next)
        {
            // Pool ownership is by address range, so an address freed inside a live pool is still
            // found.
            if (pool->tlsf->Contains(p))
                return pool;
        }
    }
    return nullptr;
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::LargeBlock* DynamicHeapAllocator<LLAlloc>::FindLargeBlock(const void* p) const
{
    for (LargeBlock* block = m_LargeBlocks; block != nullptr; block = block->next)
    {
        if (block->user == p)
            return block;
    }
    return nullptr;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return false;
    Lock();
    // Walking links instead of pools lets an emptied pool be unlinked in place.
    for (Pool*& list : m_PoolLists)
    {
        for (Pool** link = &list; *link != nullptr; link = &(*link)->next)
        {
            Pool* pool = *link;
            if (!pool->tlsf->Contains(p))
                continue;
            m_NumAllocations--;
            // The block size is read before Free, while the block is still allocated.
            m_TotalRequestedBytes -= TlsfPool::GetBlockSize(p);
            pool->tlsf->Free(p);
            // An emptied pool gives its region back at once, even if it is the only one.
            if (--pool->liveBlocks == 0)
            {
                *link = pool->next;
                m_TotalReservedBytes -= pool->regionSize;
                pool->tlsf->Destroy();
                LLAlloc::Free(pool);
            }
            Unlock();
            return true;
        }
    }
    for (LargeBlock** link = &m_LargeBlocks; *link != nullptr; link = &(*link)->next)
    {
        LargeBlock* block = *link;
        if (block->user != p)
            continue;
        *link = block->next;
        m_NumAllocations--;
        m_TotalRequestedBytes -= block->userSize;
        m_TotalReservedBytes -= block->userSize;
        m_BookKeepingMemoryUsage -= block->rawSize - block->userSize;
        // The block is already unlinked, so its memory can go back without the lock.
        Unlock();
        LLAlloc::Free(block->raw);
        return true;
    }
    // A pointer neither list knows gives false without any log; Deallocate drops that result.
    Unlock();
    return false;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    // Null allocates; size 0 frees and gives null, before the alignment is even checked.
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        TryDeallocate(p);
        return nullptr;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    size_t request;
    if (!RoundRequest(size, alignment, request))
    {
        ReportSizeOverflow();
        return nullptr;
    }

    Lock();
    size_t oldSize;
    if (Pool* pool = FindPool(p))
    {
        oldSize = TlsfPool::GetBlockSize(p);
        // A block whose address lacks the new alignment is never resized in place; it moves.
        if ((reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0 && pool->tlsf->ResizeInPlace(p, request))
        {
            // Unsigned wrap-around makes a shrink subtract.
            m_TotalRequestedBytes += TlsfPool::GetBlockSize(p) - oldSize;
            if (m_TotalRequestedBytes > m_PeakRequestedBytes)
                m_PeakRequestedBytes = m_TotalRequestedBytes;
            Unlock();
            return p;
        }
    }
    else if (LargeBlock* block = FindLargeBlock(p))
        oldSize = block->userSize;
    else
    {
        Unlock();
        LogEntry("Reallocating a pointer that the dynamic heap does not own; the pointer is ignored.", 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    // The lock is dropped before Allocate, which locks on its own and may reach AllocateLarge,
    // which must run unlocked.
    Unlock();

    void* result = Allocate(size, alignment);
    // If the new block cannot be had, the old one stays allocated and unchanged.
    if (result == nullptr)
        return nullptr;
    // For pool blocks oldSize is the TLSF block size, so it can exceed what was first asked for.
    memcpy(result, p, oldSize < size ? oldSize : size);
    // The old block goes only after its contents have been copied.
    TryDeallocate(p);
    return result;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Contains(const void* p) const
{
    const bool lock = QueryNeedsLock();
    if (lock)
        m_Mutex.Lock();
    const bool found = FindPool(p) != nullptr || FindLargeBlock(p) != nullptr;
    if (lock)
        m_Mutex.Unlock();
    return found;
}

template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    const bool lock = QueryNeedsLock();
    if (lock)
        m_Mutex.Lock();
    size_t size = 0;
    // Pool blocks report the TLSF block size; large blocks report the exact size stored in their
    // header.
    if (FindPool(p) != nullptr)
        size = TlsfPool::GetBlockSize(p);
    else if (LargeBlock* block = FindLargeBlock(p))
    {
        uint64_t header;
        memcpy(&header, static_cast<const char*>(block->user) - 8, sizeof(header));
        size = size_t(header >> 1);
    }
    if (lock)
        m_Mutex.Unlock();
    return size;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::CountUsedBlock(void*, size_t, bool used, void* userData)
{
    // The Walk callback counts only the used blocks into the size_t passed as userData.
    if (used)
        ++*static_cast<size_t*>(userData);
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    Lock();
    bool valid = true;
    for (Pool* list : m_PoolLists)
    {
        // Checking stops at the first pool that fails, and no later pool in either list is looked
        // at.
        for (Pool* pool = list; pool != nullptr && valid; pool = pool->next)
        {
            size_t used = 0;
            valid = pool->tlsf->Check();
            if (valid)
                pool->tlsf->Walk(&CountUsedBlock, &used);
            // The used blocks the walk found must equal the pool's own liveBlocks count.
            valid = valid && used == pool->liveBlocks;
        }
    }
    Unlock();
    return valid;
}
