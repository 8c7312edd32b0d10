// Motion memory: every piece of constant motion data (and the mixer's
// constant data, which shares its array form) is made and freed through an
// allocator object the caller passes in, never through the heap directly.
// MotionAllocator is the plain one: the memory manager's labelled heap under
// one label. It is a small value object; two with the same label are
// interchangeable.
//
// Threading: as thread-safe as the memory manager under its label.
//
//   motion::memory::MotionAllocator allocator(kMemAudio);
//   void* p = allocator.Allocate(64, 16);
//   allocator.Deallocate(p);
#pragma once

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
}
}
