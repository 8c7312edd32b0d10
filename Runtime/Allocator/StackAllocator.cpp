/*
 * Implements a stack allocator over one block taken from the low-level allocator. Allocate pushes
 * each block above the current top with a header linking back to the previous top, and whatever
 * does not fit is handed to the allocator of the overflow label. Deallocate and Reallocate decide
 * by address whether a pointer is theirs. For their own blocks they check liveness, mark the block
 * freed, and walk the top down past freed headers. Statistics live in inherited fields written
 * with relaxed atomic stores so that readers on other threads see whole values.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kStackAllocatorStaleFree = "Freeing a TempAlloc block that is not live; the pointer is ignored.";

inline bool StackAllocatorIsPowerOfTwo(size_t value)
{
    // Zero is excluded on purpose, because 0 & (0 - 1) is 0 and would otherwise pass.
    return value != 0 && (value & (value - 1)) == 0;
}

inline uintptr_t StackAllocatorAlignUp(uintptr_t value, size_t alignment)
{
    // Holds only for power-of-two alignments: 0x1009 aligned to 16 is (0x1009 + 15) & ~15 =
    // 0x1010.
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}

// The overflow allocators are asked as the memory manager asks them.
inline size_t StackAllocatorOverflowAlignment(size_t alignment)
{
    // Rounds up to a multiple of 16, never less than 16: 4 gives (3 | 15) + 1 = 16, and 64 gives
    // (63 | 15) + 1 = 64.
    return ((alignment - 1) | 15) + 1;
}

// Only the owning thread writes the statistics; relaxed atomics let other
// threads read them while it does.
template<class T>
inline T StackAllocatorLoad(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template<class T>
inline void StackAllocatorStore(T& field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize)))
    , m_BlockSize(m_Block != nullptr ? blockSize : 0) // without a block everything overflows
    , m_ConfiguredSize(blockSize)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
{
    // Reserved bytes are those actually obtained, 0 when the system gave no block.
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

// The helpers are inline so that position-independent code still folds them
// into the allocation path.
inline bool StackAllocator::InBlock(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_Block);
    // With m_BlockSize 0 no pointer counts as inside, so a stack without a block passes everything
    // to overflow.
    return address >= begin && address - begin < m_BlockSize;
}

inline char* StackAllocator::StackEnd() const
{
    // The end comes from the top's current size, so resizing the top in Reallocate moves it as
    // well.
    return m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
}

inline BaseAllocator* StackAllocator::OverflowAllocator() const
{
    // The overflow allocator is looked up on each call rather than kept.
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

inline void StackAllocator::CountIn(size_t size)
{
    const size_t allocated = m_TotalRequestedBytes + size;
    StackAllocatorStore(m_TotalRequestedBytes, allocated);
    // Each block counts kHeaderSize of overhead even when alignment widens its header area, so
    // three blocks count 48.
    StackAllocatorStore(m_BookKeepingMemoryUsage, m_BookKeepingMemoryUsage + size_t(kHeaderSize));
    StackAllocatorStore(m_NumAllocations, m_NumAllocations + 1);
    if (allocated > m_PeakRequestedBytes)
        StackAllocatorStore(m_PeakRequestedBytes, allocated);
}

inline void StackAllocator::CountOut(size_t size)
{
    StackAllocatorStore(m_TotalRequestedBytes, m_TotalRequestedBytes - size);
    StackAllocatorStore(m_BookKeepingMemoryUsage, m_BookKeepingMemoryUsage - size_t(kHeaderSize));
    StackAllocatorStore(m_NumAllocations, m_NumAllocations - 1);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    // A non-power-of-two alignment, 0 included, is refused without asking the overflow allocator.
    if (!StackAllocatorIsPowerOfTwo(alignment))
        return nullptr;

    // Both bounds keep the arithmetic below from wrapping.
    if (size <= kMaxStackedSize && alignment <= m_BlockSize)
    {
        // The header area is at least 16 bytes and a multiple of the alignment, so p stays aligned
        // and the 16-byte header fits just below it.
        const size_t headerArea = alignment > kHeaderSize ? alignment : size_t(kHeaderSize);
        const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        const uintptr_t cursor = StackAllocatorAlignUp(reinterpret_cast<uintptr_t>(StackEnd()), alignment);
        // On an empty 4,096-byte block with a 16-aligned start: size 4080 needs align(4080 + 16) =
        // 4096 and fits exactly, while 4081 needs 4112 and overflows.
        const size_t need = StackAllocatorAlignUp(size + headerArea, alignment);
        // cursor < blockEnd is tested first so the subtraction cannot wrap when aligning pushed
        // the cursor past the end.
        if (cursor < blockEnd && blockEnd - cursor >= need)
        {
            char* p = reinterpret_cast<char*>(cursor + headerArea);
            Header* header = HeaderOf(p);
            header->previous = m_Top;
            // Low bit 0 marks the block live; the size takes the upper 31 bits, which the
            // kMaxStackedSize bound lets it fit.
            header->sizeAndFreed = uint32_t(size) << 1;
            m_Top = p;
            CountIn(size);
            return p;
        }
    }

    BaseAllocator* overflow = OverflowAllocator();
    // Sizes over kMaxStackedSize, alignments larger than the block and blocks that do not fit all
    // end up here.
    return overflow != nullptr ? overflow->Allocate(size, StackAllocatorOverflowAlignment(alignment)) : nullptr;
}

inline bool StackAllocator::IsLive(const char* block) const
{
    // Past the top, in front of the first header or already marked: not a
    // live block (a double or stale free). Taking it again would corrupt the
    // statistics and could pop live blocks.
    return m_Top != nullptr && block <= m_Top && block >= m_Block + kHeaderSize && !IsFreed(block);
}

inline void StackAllocator::ReleaseOwn(void* p)
{
    char* block = static_cast<char*>(p);
    if (!IsLive(block))
    {
        LogEntry(kStackAllocatorStaleFree, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }

    CountOut(SizeOf(block));
    // The block is only marked; when it is the top, the loop pops it and every freed block under
    // it, so freeing c after b leaves a as the top.
    HeaderOf(block)->sizeAndFreed |= 1;
    if (block == m_Top)
    {
        while (m_Top != nullptr && IsFreed(m_Top))
            m_Top = HeaderOf(m_Top)->previous;
    }
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // Any address inside the block is treated as the stack's own, and IsLive then decides whether
    // it is a live block.
    if (InBlock(p))
    {
        ReleaseOwn(p);
        return true;
    }
    if (BaseAllocator* overflow = OverflowAllocator())
        overflow->Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!StackAllocatorIsPowerOfTwo(alignment))
        return nullptr;
    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(p, size, StackAllocatorOverflowAlignment(alignment)) : nullptr;
    }

    char* block = static_cast<char*>(p);
    if (!IsLive(block))
    {
        LogEntry(kStackAllocatorStaleFree, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }

    const size_t old = SizeOf(block);
    // Free bytes run from the stack's end to the block's end, whichever block is being resized.
    const size_t free = size_t(m_Block + m_BlockSize - StackEnd());
    const bool aligned = (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
    // A block stays in place only if it already meets the new alignment and either shrinks or is
    // the top. For a growing top, old + free > size checks that it still fits; a 100-byte top with
    // 2,000 free bytes may grow to 1,000.
    if (aligned && (old >= size || block == m_Top) && old + free > size && size <= kMaxStackedSize)
    {
        HeaderOf(block)->sizeAndFreed = uint32_t(size) << 1;
        // Only the requested total and the peak change; the block count and the overhead stay as
        // they were.
        const size_t allocated = m_TotalRequestedBytes - old + size;
        StackAllocatorStore(m_TotalRequestedBytes, allocated);
        if (allocated > m_PeakRequestedBytes)
            StackAllocatorStore(m_PeakRequestedBytes, allocated);
        return block;
    }

    // Allocate may fall back to the overflow allocator, so a moved block can end up outside the
    // stack.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes before releasing the old block; if Allocate fails above,
    // the old block is left untouched.
    memcpy(moved, block, old < size ? old : size);
    ReleaseOwn(block);
    return moved;
}

bool StackAllocator::Contains(const void* p) const
{
    // While the stack is empty no address in the block counts as contained; while it holds
    // anything, every address in the block does, not just live blocks.
    if (m_Top != nullptr && InBlock(p))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return static_cast<const char*>(p) >= m_Block + kHeaderSize ? SizeOf(p) : 0;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

size_t StackAllocator::GetAllocatedMemorySize() const
{
    return StackAllocatorLoad(m_TotalRequestedBytes);
}

size_t StackAllocator::GetReservedMemorySize() const
{
    return StackAllocatorLoad(m_TotalReservedBytes);
}

size_t StackAllocator::GetPeakAllocatedMemorySize() const
{
    return StackAllocatorLoad(m_PeakRequestedBytes);
}

size_t StackAllocator::GetOverheadMemorySize() const
{
    return StackAllocatorLoad(m_BookKeepingMemoryUsage);
}

int StackAllocator::GetAllocationCount() const
{
    return StackAllocatorLoad(m_NumAllocations);
}
