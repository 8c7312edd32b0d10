// Self-relative array pointers of constant data. An OffsetPtr holds the
// distance from its own address to its target (0: none), so a block of
// constant data means the same wherever it lies, but an OffsetPtr must never
// be copied or moved: it is neither copyable nor movable, and structures that
// hold one are built in place.
//
// OffsetPtrArrayTransfer moves a counted array held by an OffsetPtr through
// any serialization pass, as a "vector" of its elements. Reading allocates
// the array for the count read through the transfer allocator (none for 0),
// fills it with default-constructed elements, reads them and stores the
// count. The allocator is the one a TransferAllocatorScope installed on this
// thread; element types with arrays of their own read theirs through it too.
//
// Threading: a scope belongs to the thread that opened it.
//
//   motion::memory::MotionAllocator allocator(kMemAudio);
//   motion::memory::TransferAllocatorScope scope(allocator);
//   OffsetPtrArrayTransfer(transfer, m_Values, m_ValueCount, "values");
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Modules/Animation/motion/MotionAllocator.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<class T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    void Set(T* target) { m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this)); }
    bool IsNull() const { return m_Offset == 0; }
    T& operator[](size_t index) const { return Get()[index]; }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset;
};

namespace motion
{
namespace memory
{
// The allocator reads of OffsetPtr arrays allocate from on this thread.
class TransferAllocatorScope
{
public:
    explicit TransferAllocatorScope(Allocator& allocator);
    ~TransferAllocatorScope();
    TransferAllocatorScope(const TransferAllocatorScope&) = delete;
    TransferAllocatorScope& operator=(const TransferAllocatorScope&) = delete;

private:
    Allocator* m_Previous;
};

// The innermost scope's allocator, or null outside any scope.
Allocator* GetTransferAllocator();
}
}

// Logs a read of an OffsetPtr array outside any TransferAllocatorScope.
void ReportMissingTransferAllocator();

// Frees the arrays an element owns; element types with arrays of their own
// overload it (found by argument-dependent lookup).
template<class T>
inline void ReleaseOffsetPtrElement(T&, motion::memory::Allocator&)
{
}

// Allocates `count` default elements (none for 0) through `allocator`; null
// when the allocator fails.
template<class T>
T* AllocateOffsetPtrElements(size_t count, motion::memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(uint64_t(count) * sizeof(T), alignof(T)));
    if (elements == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    return elements;
}

// Releases `count` elements and the array itself; a null array is ignored.
template<class T>
void FreeOffsetPtrElements(OffsetPtr<T>& array, size_t count, motion::memory::Allocator& allocator)
{
    T* elements = array.Get();
    if (elements == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        ReleaseOffsetPtrElement(elements[i], allocator);
        elements[i].~T();
    }
    allocator.Deallocate(elements);
    array.Set(nullptr);
}

// A counted OffsetPtr array seen as the container the passes expect. Its
// length is the count field; `resize` (only the reading passes call it)
// replaces the array with one of default elements and stores the count.
template<class T>
class OffsetPtrArrayRef
{
public:
    typedef T value_type;

    OffsetPtrArrayRef(OffsetPtr<T>& array, uint32_t& count, motion::memory::Allocator* allocator)
        : m_Array(array), m_Count(count), m_Allocator(allocator) {}

    size_t size() const { return m_Array.IsNull() ? 0 : m_Count; }
    bool empty() const { return size() == 0; }
    T* data() const { return m_Array.Get(); }
    T* begin() const { return data(); }
    T* end() const { return data() + size(); }
    T& operator[](size_t index) const { return data()[index]; }

    void clear() { resize(0); }
    void resize(size_t count)
    {
        if (m_Allocator == nullptr)
        {
            if (count > 0)
                ReportMissingTransferAllocator();
            return;
        }
        FreeOffsetPtrElements(m_Array, size(), *m_Allocator);
        m_Count = 0;
        if (count > UINT32_MAX)
            return;
        T* elements = AllocateOffsetPtrElements<T>(count, *m_Allocator);
        if (elements == nullptr)
            return;
        m_Array.Set(elements);
        m_Count = uint32_t(count);
    }

private:
    OffsetPtr<T>& m_Array;
    uint32_t& m_Count;
    motion::memory::Allocator* m_Allocator;
};

template<class T>
struct SerializeTraits<OffsetPtrArrayRef<T> > : SerializeTraitsForArray<OffsetPtrArrayRef<T> >
{
    static const char* GetTypeString(const OffsetPtrArrayRef<T>* = nullptr) { return "vector"; }
};

// One routine for every pass and element type: unsigned and float arrays,
// and arrays of records that transfer themselves.
template<class TransferFunction, class T>
void OffsetPtrArrayTransfer(TransferFunction& transfer, OffsetPtr<T>& array, uint32_t& count, const char* name,
                            TransferMetaFlags metaFlags = kNoTransferFlags)
{
    motion::memory::Allocator* allocator = motion::memory::GetTransferAllocator();
    // The checked reader fills whatever length it asked for, so it never
    // enters an array that could not be allocated.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (allocator == nullptr)
        {
            ReportMissingTransferAllocator();
            return;
        }
    }
    OffsetPtrArrayRef<T> ref(array, count, allocator);
    transfer.Transfer(ref, name, metaFlags);
}
