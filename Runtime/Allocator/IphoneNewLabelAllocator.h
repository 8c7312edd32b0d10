// The allocator behind the global operators new and delete: plain system
// blocks (malloc, or posix_memalign above the alignment every malloc block
// has, 16 bytes here) with no header and no statistics. Its blocks are
// recorded, so that ownership is decided without asking the system about
// pointers it may never have handed out.
//
// The record is a mark byte per 16-byte granule of the address space, held
// in tables of 16 MB that each cover a 256 MB window and are reserved from
// the system on first use (only the pages that hold marks take memory). A
// mark names the byte of its granule the block starts at, so exactly the
// pointer handed out answers as owned. Addresses past the table of windows,
// and windows the system had no address space for, go to an allocation map
// under a spin lock.
//
// Threading: any thread, no lock on the common path. A mark is one atomic
// byte: setting or clearing it is a plain store, since no two live blocks
// share a granule and the system orders a block's release before whoever
// gets the address next. Two threads releasing the same block at once are
// the callers' race; a release after a release is refused. Window tables are
// published once with a compare-and-swap and stay until the allocator goes.
//
//   IphoneNewLabelAllocator allocator("IOS new_delete");
//   void* p = allocator.Allocate(24, 16);
//   allocator.TryDeallocate(p); // true: it was this allocator's
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/AllocationMap.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/SpinLock.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;
    IphoneNewLabelAllocator(const IphoneNewLabelAllocator&) = delete;
    IphoneNewLabelAllocator& operator=(const IphoneNewLabelAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer the allocator does not own is reported and left alone.
    void Deallocate(void* p) override;
    // Look-up and removal in one: this runs for every delete.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The usable size the system reports for an owned block; 0 otherwise.
    size_t GetPtrSize(const void* p) const override;

    enum : uintptr_t
    {
        // What the system's malloc and realloc guarantee for every block.
        kSystemAlignment = alignof(std::max_align_t),
        kGranuleShift = 4,
        kWindowShift = 28,
        // User addresses stop at 2^47 unless a mapping asks for more.
        kWindowCount = uintptr_t(1) << (47 - kWindowShift),
        kMarksPerWindow = uintptr_t(1) << (kWindowShift - kGranuleShift),
    };

private:
    typedef std::atomic<uint8_t> Mark;

    static void* SystemAllocate(size_t size, size_t alignment);
    // What a granule's mark holds while `p` is recorded.
    static uint8_t MarkValueOf(const void* p) { return uint8_t(1 + (reinterpret_cast<uintptr_t>(p) & 15)); }
    // The window's table; null when nothing was recorded there yet, and
    // kOverflowWindow when the window is served by the spin-locked map.
    Mark* WindowTable(uintptr_t address) const;
    // As WindowTable, but makes the table on first use.
    Mark* WindowTableForRecording(uintptr_t address);
    static Mark& MarkOf(Mark* table, uintptr_t address) { return table[(address >> kGranuleShift) & (kMarksPerWindow - 1)]; }
    // Records a new block; false (and nothing recorded) without memory for it.
    bool Record(void* p);
    // Drops an owned block's record; false for any other pointer.
    bool Forget(void* p);
    // The first use of a window and the map's addresses, out of line.
    bool RecordSlow(void* p);
    bool ForgetInMap(void* p);

    static Mark* const kOverflowWindow;

    // From the system (reserved address space): the allocator itself lives
    // in the memory manager's small arena. Null when the system had none, and
    // then every block goes to the map.
    std::atomic<Mark*>* m_Windows;
    mutable SpinLock m_OverflowLock;
    AllocationMap m_OverflowMap;
};
