// The per-thread allocator behind TempAlloc: one block taken from the system
// at construction, handed out as a stack. Freeing the top block reclaims it
// at once together with every block below it that was freed earlier; a block
// freed out of order is only marked and its bytes return when everything
// above it is gone.
//
// Each block is preceded by a header area of 16 bytes (16 rounded up to the
// alignment when that is larger); its last 16 bytes hold the previous top
// and (size << 1) | freed. What does not fit in the block goes to the
// allocator of the overflow label (TempJobAlloc on the main thread,
// TempOverflow elsewhere), so a request only fails when that one does.
//
// Threading: the owning thread only, no lock. Other threads may read the
// statistics (the thread-local allocator sums them); the owner writes them
// as relaxed atomics for that.
// Limits: a block inside the stack holds at most 2^31 - 1 bytes (the header
// keeps the size in 31 bits); larger requests overflow.
//
//   StackAllocator stack(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
//   void* a = stack.Allocate(100, 16);
//   void* b = stack.Allocate(200, 16);
//   stack.Deallocate(b);
//   stack.Deallocate(a);
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name);
    ~StackAllocator() override;
    StackAllocator(const StackAllocator&) = delete;
    StackAllocator& operator=(const StackAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // Always true: own blocks are freed here, any other pointer goes to the
    // overflow label's allocator.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;
    int GetAllocationCount() const override;

    MemLabelIdentifier GetOverflowLabel() const { return m_OverflowLabel; }
    // 0 when the system had no block to give; the size asked stays known.
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetConfiguredSize() const { return m_ConfiguredSize; }

    enum : size_t
    {
        kHeaderSize = 16,
        // The header keeps a block's size in 31 bits.
        kMaxStackedSize = 0x7FFFFFFF,
    };

private:
    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed;
    };

    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize); }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (HeaderOf(p)->sizeAndFreed & 1) != 0; }

    bool InBlock(const void* p) const;
    // For a pointer inside the block.
    bool IsLive(const char* block) const;
    // One past the last byte in use: the top's end, or the block start.
    char* StackEnd() const;
    BaseAllocator* OverflowAllocator() const;
    void CountIn(size_t size);
    void CountOut(size_t size);
    void ReleaseOwn(void* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_ConfiguredSize;
    MemLabelIdentifier m_OverflowLabel;
    char* m_Top;
};
