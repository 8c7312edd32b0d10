/*
 * Serves each block from its own anonymous mapping. MapAtHint reserves address space at an
 * atomically advancing hint. Allocate protects the mapping's last page, places the block to end
 * just before it and writes a 16-byte header in front. Deallocate, Contains and GetPtrSize read
 * that header back. Statistics go through the base counters under the mutex, while the hint is
 * shared without it.
 */
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kDebugAllocatorForeignFree = "Deallocating a pointer that the debug allocator does not own; the pointer is ignored.";
const char* const kDebugAllocatorForeignRealloc = "Reallocating a pointer that the debug allocator does not own; the pointer is ignored.";
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(size_t(sysconf(_SC_PAGESIZE)))
    , m_NextHint(0)
{
    // Blocks start where the system would have placed a fresh mapping.
    RestartHint();
}

void DebugAllocator::SetProtectionMode(int mode)
{
    m_ProtectionMode = (mode == 0 || mode == 1) ? mode : 2;
}

DebugAllocator::BlockHeader DebugAllocator::ReadHeader(const void* p)
{
    BlockHeader header;
    // memcpy is used because the header may sit at an address aligned only to the block's
    // alignment.
    memcpy(&header, static_cast<const char*>(p) - sizeof(BlockHeader), sizeof(BlockHeader));
    return header;
}

void DebugAllocator::RestartHint()
{
    // Maps one page where the system chooses, only to learn that address, and starts the hint a
    // page past it. If the probe fails, the hint is left as it was.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return;
    m_NextHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize);
    munmap(probe, m_PageSize);
}

// Reserves address space by advancing the shared hint; a mapping the system
// put elsewhere (the hint was taken) is dropped and the next try skips
// further ahead. When the hints have run past the free address space, they
// start again where the system would place a fresh mapping, once: the space
// of blocks freed since then is free again.
void* DebugAllocator::MapAtHint(size_t length)
{
    for (int round = 0; round < 2; round++)
    {
        for (int attempt = 0; attempt <= kMaxRetries; attempt++)
        {
            // Attempt 0 moves the hint by length, attempt 1 by length plus one page, and attempt 2
            // by length plus three pages, so each miss skips further ahead.
            const uintptr_t advance = length + (uintptr_t(m_PageSize) << attempt) - m_PageSize;
            // fetch_add gives each concurrent caller its own range.
            const uintptr_t hint = m_NextHint.fetch_add(advance);
            void* mapping = mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping == MAP_FAILED)
                continue;
            // mmap treats the address only as a suggestion; a mapping at or above the hint, or
            // less than a page below it, is kept.
            if (reinterpret_cast<uintptr_t>(mapping) + m_PageSize >= hint)
                return mapping;
            munmap(mapping, length);
        }
        RestartHint();
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const size_t page = m_PageSize;
    const size_t fixed = alignment + 3 * page + 15; // two pages and the rounding up
    // These bounds keep alignment + 3 pages + 15, and the length sum below, from wrapping.
    if (alignment > SIZE_MAX / 4 || size > SIZE_MAX - fixed)
        return nullptr;
    // With 4096-byte pages, size 64 and alignment 16, the sum 64 + 16 + 8192 + 15 rounds up to
    // 12288 (three pages), leaving slack 12224.
    const size_t length = (size + alignment + 2 * page + 15 + page - 1) & ~(page - 1);
    const size_t slack = length - size;
    // The header keeps slack in 16 bits, and the offset is always smaller than the slack, so this
    // one check covers both.
    if (slack > 0xFFFF)
        return nullptr;

    char* mapping = static_cast<char*>(MapAtHint(length));
    if (mapping == nullptr)
        return nullptr;
    char* guard = mapping + length - page;
    if (m_ProtectionMode == 2)
    {
        mprotect(guard, page, PROT_NONE);
        madvise(guard, page, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == 1)
        mprotect(guard, page, PROT_READ);

    // This is the highest aligned start that still ends at or before the guard; in the example it
    // is guard - 64, so p[64] is the guard's first byte.
    const uintptr_t user = (reinterpret_cast<uintptr_t>(guard) - size) & ~uintptr_t(alignment - 1);
    BlockHeader header;
    header.size = size;
    header.offset = uint16_t(user - reinterpret_cast<uintptr_t>(mapping));
    header.slack = uint16_t(slack);
    header.tag = kTag;
    memcpy(reinterpret_cast<char*>(user) - sizeof(BlockHeader), &header, sizeof(header));

    {
        Mutex::AutoLock lock(m_Mutex);
        // Slack counts as overhead, so the reserved bytes equal the mapping length.
        RegisterAllocation(size, slack);
    }
    return reinterpret_cast<void*>(user);
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    const BlockHeader header = ReadHeader(p);
    if (header.tag != kTag)
    {
        LogEntry(kDebugAllocatorForeignFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        RegisterDeallocation(size_t(header.size), header.slack);
    }
    // The mapping starts at p minus offset and is size plus slack long.
    munmap(static_cast<char*>(p) - header.offset, size_t(header.size) + header.slack);
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!Contains(p))
    {
        LogEntry(kDebugAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    const size_t oldSize = size_t(ReadHeader(p).size);
    // Copies the smaller of the two sizes. The old block is freed only after the new one exists,
    // so a failed Allocate leaves p valid.
    memcpy(result, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return result;
}

bool DebugAllocator::Contains(const void* p) const
{
    return p != nullptr && ReadHeader(p).tag == kTag;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    return size_t(ReadHeader(p).size);
}
