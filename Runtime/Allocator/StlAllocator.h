// Standard-library allocator that routes a container's blocks to the memory
// manager under a fixed label and alignment. Stateless: any two allocators of
// the same label and alignment free each other's blocks.
//
// A failed allocation has already been reported by the memory manager; the
// container is then told through std::bad_alloc, the only failure signal the
// standard containers understand.
//
//   std::vector<int, stl_allocator<int, kMemSerialization> > ids;
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"

template<class T, MemLabelIdentifier label = kMemSTL, int align = 16>
class stl_allocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    template<class U>
    struct rebind
    {
        typedef stl_allocator<U, label, align> other;
    };

    stl_allocator() noexcept {}
    template<class U>
    stl_allocator(const stl_allocator<U, label, align>&) noexcept {}

    T* allocate(size_t count)
    {
        if (count > max_size())
            throw std::bad_alloc();
        void* p = MallocWithLabel(count * sizeof(T), size_t(align), label, kAllocateOptionNone, __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t) noexcept { FreeWithLabel(p, label); }

    size_t max_size() const noexcept { return size_t(PTRDIFF_MAX) / sizeof(T); }

    template<class U>
    bool operator==(const stl_allocator<U, label, align>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const stl_allocator<U, label, align>&) const noexcept { return false; }
};
