// Motion memory: every piece of constant motion data (and the mixer's
// constant data, which shares its array form) is made and freed through an
// allocator object the caller passes in, never through the heap directly.
// MotionAllocator is the plain one: the memory manager's labelled heap under
// one label. It is a small value object; two with the same label are
// interchangeable. InPlaceAllocator carves sub-arrays out of a region the
// caller sized and owns. ChainedAllocator fills blocks of at least its block
// size one after another and gives them all back at once (Reset). The last
// two ignore Deallocate.
//
// Threading: MotionAllocator is as thread-safe as the memory manager under
// its label; the other two belong to one thread at a time.
//
//   motion::memory::MotionAllocator allocator(kMemAudio);
//   void* p = allocator.Allocate(64, 16);
//   allocator.Deallocate(p);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

namespace motion
{
namespace memory
{
// No data and, on purpose, no virtual destructor: allocators are values
// embedded in their owners, never deleted through the interface.
class Allocator
{
public:
    // At least `size` bytes aligned to `alignment` (a power of two), or null.
    virtual void* Allocate(uint64_t size, uint64_t alignment) = 0;
    // Gives back memory this allocator's Allocate returned; null is ignored.
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~Allocator() = default;
};

class MotionAllocator final : public Allocator
{
public:
    explicit MotionAllocator(MemLabelIdentifier label) : m_Label(label) {}

    void* Allocate(uint64_t size, uint64_t alignment) override;
    void Deallocate(void* pointer) override;

    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};

class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* region, uint64_t size)
        : m_Cursor(reinterpret_cast<uintptr_t>(region)), m_Base(reinterpret_cast<uintptr_t>(region)), m_Capacity(size)
    {
    }

    // Null, with the cursor unmoved, when the region cannot hold the request.
    void* Allocate(uint64_t size, uint64_t alignment) override;
    void Deallocate(void*) override {}

    uint64_t GetUsedSize() const { return m_Cursor - m_Base; }

private:
    uintptr_t m_Cursor;
    uintptr_t m_Base;
    uint64_t m_Capacity;
};

class ChainedAllocator final : public Allocator
{
public:
    ChainedAllocator(uint64_t blockSize, MemLabelIdentifier label)
        : m_Head(nullptr), m_Tail(nullptr), m_Cursor(0), m_BlockSize(blockSize), m_Label(label)
    {
    }
    ~ChainedAllocator() { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null, with the chain unchanged, when no block can be had.
    void* Allocate(uint64_t size, uint64_t alignment) override;
    void Deallocate(void*) override {}
    // Adds one block able to hold `size` bytes at its data start, where the
    // next request starts; nothing for 0 or when no block can be had.
    void Reserve(uint64_t size);
    // Frees every block; the next request starts a new chain.
    void Reset();

    MemLabelIdentifier GetLabel() const { return m_Label; }
    size_t GetBlockCount() const;

private:
    struct Block
    {
        Block* next;
        uintptr_t dataStart;
        uint64_t capacity;
    };

    // A new tail of `capacity` bytes, its data aligned to `alignment`.
    Block* AppendBlock(uint64_t capacity, uint64_t alignment);

    Block* m_Head;
    Block* m_Tail;
    uintptr_t m_Cursor;
    uint64_t m_BlockSize;
    MemLabelIdentifier m_Label;
};
}
}
