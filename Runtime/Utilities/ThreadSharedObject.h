// Base of reference-counted records shared across threads. A record remembers
// the memory label it was allocated under and starts with one reference; the
// release that brings the count to 0 destroys it (through its virtual
// destructor, when it has one) and frees it under that label.
//
// Threading: AddRef and Release are atomic and may race; everything else
// about the record is the derived type's business.
//
//   struct Blob : ThreadSharedObject<Blob> { explicit Blob(MemLabelIdentifier l) : ThreadSharedObject<Blob>(l) {} };
//   Blob* blob = MIRUX_NEW(Blob, kMemFile)(kMemFile);   // count 1
//   blob->AddRef();                                      // 2
//   blob->Release(); blob->Release();                    // destroyed and freed
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"

template<class T>
class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabelIdentifier label) : m_Label(label), m_RefCount(1) {}

    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    void Release()
    {
        // Acquire as well as release: every other holder's writes happen
        // before the destruction (a separate fence would do the same, but the
        // thread sanitizer cannot follow fences).
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        T* self = static_cast<T*>(this);
        const MemLabelIdentifier label = m_Label;
        void* block = AllocationStart(self);
        self->~T();
        FreeWithLabel(block, label);
    }

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

protected:
    ~ThreadSharedObject() {}

private:
    // A polymorphic record may be a base part of a larger derived one; the
    // allocation starts at the most derived object.
    static void* AllocationStart(T* self)
    {
        if constexpr (std::is_polymorphic<T>::value)
            return dynamic_cast<void*>(self);
        else
            return self;
    }

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount;
};
