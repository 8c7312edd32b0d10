/*
 * Serves the new/delete label with plain system blocks and keeps a one-byte mark per block, so
 * that ownership checks answer only for the exact pointers it returned. Allocate takes a block
 * from SystemAllocate and then calls Record to set its mark. Deallocate, TryDeallocate and
 * Reallocate first call Forget, which clears a matching mark, and free the block only after Forget
 * succeeds. Mark tables come from reserved zero pages on first use and are published once per
 * window. Windows outside the list, or whose table could not be reserved, are recorded in the
 * spin-locked overflow map instead.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kNewLabelAllocatorForeignFree = "Deallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";
const char* const kNewLabelAllocatorForeignRealloc = "Reallocating a pointer that the new/delete allocator does not own; the pointer is ignored.";

// One byte per mark, so a table is 2^(28-4) = 16 MB of reserved address space.
const size_t kWindowTableBytes = IphoneNewLabelAllocator::kMarksPerWindow;
// With 8-byte pointers this is 2^19 slots × 8 = 4 MB. Fresh pages read as null, and a null slot
// means the window has no table yet.
const size_t kWindowListBytes = IphoneNewLabelAllocator::kWindowCount * sizeof(void*);

// Address space whose pages cost memory only once written.
void* ReserveZeroed(size_t size)
{
    // Anonymous pages start zeroed. This is what lets a null window slot mean "no table" and a 0
    // mark mean "no block".
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
}

// A sentinel distinct from null. mmap returns page-aligned addresses, so no real table can sit at
// address 1.
IphoneNewLabelAllocator::Mark* const IphoneNewLabelAllocator::kOverflowWindow = reinterpret_cast<IphoneNewLabelAllocator::Mark*>(uintptr_t(1));

// A failed reservation leaves m_Windows null, and from then on WindowTable routes every address to
// the map.
IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
    , m_Windows(static_cast<std::atomic<Mark*>*>(ReserveZeroed(kWindowListBytes)))
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    if (m_Windows == nullptr)
        return;
    for (uintptr_t i = 0; i < kWindowCount; i++)
    {
        Mark* table = m_Windows[i].load(std::memory_order_relaxed);
        // Null slots never got a table and the sentinel was never mapped, so only real tables are
        // unmapped.
        if (table != nullptr && table != kOverflowWindow)
            munmap(table, kWindowTableBytes);
    }
    munmap(m_Windows, kWindowListBytes);
}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    // Larger alignments go to posix_memalign, which reports failure through its return value; p is
    // pre-set to null for that case.
    if (alignment <= kSystemAlignment)
        return malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

// Every new and delete passes here: the common paths are kept in line.
__attribute__((always_inline)) inline IphoneNewLabelAllocator::Mark* IphoneNewLabelAllocator::WindowTable(uintptr_t address) const
{
    const uintptr_t window = address >> kWindowShift;
    // Addresses at 2^47 and above, and every address while m_Windows is null, are answered as
    // overflow, so no slot past the list is read. The acquire load pairs with the publishing
    // compare-and-swap.
    if (__builtin_expect(m_Windows == nullptr || window >= kWindowCount, 0))
        return kOverflowWindow;
    return m_Windows[window].load(std::memory_order_acquire);
}

IphoneNewLabelAllocator::Mark* IphoneNewLabelAllocator::WindowTableForRecording(uintptr_t address)
{
    Mark* table = WindowTable(address);
    if (table != nullptr)
        return table;
    // A window the system cannot reserve for stays with the map for good, so
    // that every thread looks for its blocks in one place.
    Mark* made = static_cast<Mark*>(ReserveZeroed(kWindowTableBytes));
    Mark* desired = made != nullptr ? made : kOverflowWindow;
    Mark* expected = nullptr;
    // This line is reached only for an in-range window with m_Windows set, because WindowTable
    // returns null only in that case. A thread that loses the race receives the winner's table, or
    // the sentinel, in expected.
    if (m_Windows[address >> kWindowShift].compare_exchange_strong(expected, desired, std::memory_order_acq_rel, std::memory_order_acquire))
        return desired;
    // The loser's own reservation was never published, so it is returned to the system.
    if (made != nullptr)
        munmap(made, kWindowTableBytes);
    return expected;
}

__attribute__((always_inline)) inline bool IphoneNewLabelAllocator::Record(void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    Mark* table = WindowTable(address);
    if (__builtin_expect(table == nullptr || table == kOverflowWindow, 0))
        return RecordSlow(p);
    // Example: p = 0x123456780 lies in window 0x123456780 >> 28 = 18, granule (p >> 4) & 0xFFFFFF
    // = 0x345678, and gets mark 1 + (0x80 & 15) = 1.
    MarkOf(table, address).store(MarkValueOf(p), std::memory_order_relaxed);
    return true;
}

__attribute__((noinline)) bool IphoneNewLabelAllocator::RecordSlow(void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    Mark* table = WindowTableForRecording(address);
    if (table != kOverflowWindow)
    {
        MarkOf(table, address).store(MarkValueOf(p), std::memory_order_relaxed);
        return true;
    }
    SpinLock::AutoLock lock(m_OverflowLock);
    // If the map refuses, nothing is recorded, and Allocate frees the block.
    return m_OverflowMap.Add(p);
}

__attribute__((always_inline)) inline bool IphoneNewLabelAllocator::Forget(void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    Mark* table = WindowTable(address);
    if (__builtin_expect(table == nullptr || table == kOverflowWindow, 0))
        return table != nullptr && ForgetInMap(p);
    Mark& mark = MarkOf(table, address);
    // A pointer inside a block, such as p + 8 for a block starting a granule, expects mark 9
    // against the stored 1 and is refused. A second release finds 0 and is refused as well.
    if (mark.load(std::memory_order_relaxed) != MarkValueOf(p))
        return false;
    mark.store(0, std::memory_order_relaxed);
    return true;
}

__attribute__((noinline)) bool IphoneNewLabelAllocator::ForgetInMap(void* p)
{
    SpinLock::AutoLock lock(m_OverflowLock);
    return m_OverflowMap.Remove(p);
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    Mark* table = WindowTable(address);
    if (table == nullptr)
        return false;
    if (table != kOverflowWindow)
        return MarkOf(table, address).load(std::memory_order_relaxed) == MarkValueOf(p);
    SpinLock::AutoLock lock(m_OverflowLock);
    return m_OverflowMap.Contains(p);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* p = SystemAllocate(size, alignment);
    if (p == nullptr)
        return nullptr;
    if (__builtin_expect(!Record(p), 0))
    {
        // An unrecorded block could never be freed.
        free(p);
        return nullptr;
    }
    return p;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    // A foreign pointer is logged and left alone; it is not freed.
    if (!Forget(p))
    {
        LogEntry(kNewLabelAllocatorForeignFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (p == nullptr || !Forget(p))
        return false;
    free(p);
    return true;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);

    // The record goes before the system may free the block: its address may
    // be handed out and recorded again at once. Nobody else can get the
    // address while the block lives, so a failure puts the record back.
    if (!Forget(p))
    {
        LogEntry(kNewLabelAllocatorForeignRealloc, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    if (size == 0)
    {
        free(p);
        return nullptr;
    }

    void* result;
    // realloc keeps only malloc's alignment, so an over-aligned block is moved by hand: allocate a
    // new block, record it, copy, then free the old one.
    if (alignment > kSystemAlignment)
    {
        result = SystemAllocate(size, alignment);
        if (result == nullptr || !Record(result))
        {
            // free(nullptr) does nothing, so this path covers both a failed allocation and a
            // failed record. p is still live, so its mark is restored.
            free(result);
            Record(p);
            return nullptr;
        }
        // The copy is limited by both the usable size, which can exceed the size first requested,
        // and the new size.
        const size_t oldSize = malloc_usable_size(p);
        memcpy(result, p, size < oldSize ? size : oldSize);
        free(p);
        return result;
    }

    // realloc may return p itself or a new address. On failure p stays valid, so its record is put
    // back.
    result = realloc(p, size);
    if (result == nullptr)
    {
        Record(p);
        return nullptr;
    }
    // Without memory for the record the block is still the caller's: its
    // release finds no owner and the system frees it.
    Record(result);
    return result;
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    // Only recorded pointers reach malloc_usable_size; any other pointer reports 0.
    return Contains(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
