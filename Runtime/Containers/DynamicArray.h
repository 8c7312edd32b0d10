// The engine's growable array of plain data. Storage comes from the memory
// manager under the array's label, with the alignment `align`. An array can
// wrap an outside buffer (assign_external): bit 63 of m_capacity then marks
// storage the array does not own; it is never freed, reallocated or written
// past its capacity, and the first growth copies it into an owned block.
//
// Elements are moved bytewise and never destroyed: only trivially copyable
// types. Threading: a plain value, no locking. Limits: max_size() elements; a
// larger request, or an allocation the memory manager cannot serve, logs an
// error and leaves the array as it was.
//
//   dynamic_array<int> ids(kMemSerialization);
//   ids.push_back(3);
//   ids.resize_uninitialized(100);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

template<class T, size_t align = alignof(T)>
class dynamic_array
{
    static_assert(std::is_trivially_copyable<T>::value, "dynamic_array moves elements bytewise; use a type without copy or destroy logic");
    static_assert(align != 0 && (align & (align - 1)) == 0, "alignment must be a power of two");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelIdentifier label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}

    dynamic_array(const dynamic_array& other) : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        if (other.m_size != 0 && reserve_exact(other.m_size))
        {
            copy_elements(m_data, other.m_data, other.m_size);
            m_size = other.m_size;
        }
    }

    dynamic_array(dynamic_array&& other) noexcept : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~dynamic_array() { free_storage(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this == &other)
            return *this;
        if (other.m_size > capacity() && !reserve_exact(other.m_size))
            return *this;
        copy_elements(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
        return *this;
    }

    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        // Owned storage changes hands only when it will be freed with the label it was allocated under.
        if (other.owns_data() && other.m_data != nullptr && other.m_label != m_label)
            return *this = static_cast<const dynamic_array&>(other);
        free_storage();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_capacity & kNotOwnedBit) == 0; }
    static size_t max_size() { return (~kNotOwnedBit) / sizeof(T); }

    MemLabelIdentifier get_memory_label() const { return m_label; }
    // Moves owned storage to the new label so it is freed with the label it was allocated under.
    void set_memory_label(MemLabelIdentifier label)
    {
        if (label == m_label)
            return;
        if (m_data != nullptr && owns_data())
        {
            T* block = allocate_block(capacity(), label);
            if (block == nullptr)
                return;
            copy_elements(block, m_data, m_size);
            FreeWithLabel(m_data, m_label);
            m_data = block;
        }
        m_label = label;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }

    // Afterwards the array owns its storage unless it already held n elements.
    void reserve(size_t n)
    {
        if (n > capacity())
            reserve_exact(n);
    }

    // New elements are not initialised. Growth doubles unless exact is set.
    void resize_uninitialized(size_t n, bool exact = false)
    {
        if (n > capacity() && !reserve_exact(grown_capacity(n, exact)))
            return;
        m_size = n;
    }

    void resize_initialized(size_t n, const T& value = T(), bool exact = false)
    {
        const T copy = value; // value may be an element that growth moves
        const size_t oldSize = m_size;
        resize_uninitialized(n, exact);
        for (size_t i = oldSize; i < m_size; i++)
            new (&m_data[i]) T(copy);
    }

    void resize(size_t n) { resize_initialized(n, T()); }

    void push_back(const T& value)
    {
        const T copy = value;
        if (m_size + 1 > capacity() && !reserve_exact(capacity() == 0 ? 1 : grown_capacity(m_size + 1, false)))
            return;
        new (&m_data[m_size]) T(copy);
        m_size++;
    }

    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        const T value = T(static_cast<Args&&>(args)...);
        push_back(value);
        return back();
    }

    void pop_back() { m_size--; }

    iterator insert(iterator position, const T& value) { return insert(position, &value, &value + 1); }

    // [first, last) may lie inside the array.
    iterator insert(iterator position, const T* first, const T* last)
    {
        const size_t index = size_t(position - m_data);
        const size_t count = size_t(last - first);
        if (count == 0)
            return m_data + index;
        if (count > max_size() - m_size)
        {
            report_too_large();
            return m_data + index;
        }
        if (points_into_elements(first))
        {
            // Opening the gap (or growing) would move the source; insert a copy of it.
            dynamic_array copy(m_label);
            copy.assign(first, last);
            if (copy.size() != count)
                return m_data + index;
            return insert(position, copy.begin(), copy.end());
        }
        if (m_size + count > capacity() && !reserve_exact(grown_capacity(m_size + count, false)))
            return m_data + index;
        open_gap(index, count);
        copy_elements(m_data + index, first, count);
        m_size += count;
        return m_data + index;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }

    iterator erase(iterator first, iterator last)
    {
        const size_t index = size_t(first - m_data);
        const size_t count = size_t(last - first);
        move_elements(m_data + index, m_data + index + count, m_size - index - count);
        m_size -= count;
        return m_data + index;
    }

    // Order is not kept: the last element fills the hole.
    iterator erase_swap_back(iterator position)
    {
        const size_t index = size_t(position - m_data);
        if (index != m_size - 1)
            m_data[index] = m_data[m_size - 1];
        m_size--;
        return m_data + index;
    }

    void assign(const T* first, const T* last)
    {
        const size_t count = size_t(last - first);
        if (count > capacity())
        {
            // The source may be our own storage, which reserving would free.
            dynamic_array copy(m_label);
            if (!copy.reserve_exact(count))
                return;
            copy_elements(copy.m_data, first, count);
            copy.m_size = count;
            swap(copy);
            return;
        }
        move_elements(m_data, first, count);
        m_size = count;
    }

    // Wraps [begin, end) without taking ownership; owned storage is freed first.
    void assign_external(T* begin, T* end)
    {
        free_storage();
        m_data = begin;
        m_size = size_t(end - begin);
        m_capacity = m_size | kNotOwnedBit;
    }

    void clear() { m_size = 0; }

    void clear_dealloc()
    {
        free_storage();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    void swap(dynamic_array& other) noexcept
    {
        T* data = m_data;
        m_data = other.m_data;
        other.m_data = data;
        const MemLabelIdentifier label = m_label;
        m_label = other.m_label;
        other.m_label = label;
        const size_t size = m_size;
        m_size = other.m_size;
        other.m_size = size;
        const size_t capacity = m_capacity;
        m_capacity = other.m_capacity;
        other.m_capacity = capacity;
    }

private:
    static constexpr size_t kNotOwnedBit = size_t(1) << 63;

    static void copy_elements(T* destination, const T* source, size_t count)
    {
        if (count != 0)
            memcpy(static_cast<void*>(destination), source, count * sizeof(T));
    }

    static void move_elements(T* destination, const T* source, size_t count)
    {
        if (count != 0 && destination != source)
            memmove(static_cast<void*>(destination), source, count * sizeof(T));
    }

    bool points_into_elements(const T* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const uintptr_t first = reinterpret_cast<uintptr_t>(m_data);
        return m_data != nullptr && address >= first && address - first < m_size * sizeof(T);
    }

    static void report_too_large() { ErrorString("Array size exceeds the largest supported size."); }

    static T* allocate_block(size_t count, MemLabelIdentifier label)
    {
        return static_cast<T*>(MallocWithLabel(count * sizeof(T), align, label, kAllocateOptionNone, __FILE__, __LINE__));
    }

    size_t grown_capacity(size_t n, bool exact) const
    {
        const size_t doubled = capacity() > max_size() / 2 ? max_size() : capacity() * 2;
        return exact || n >= doubled ? n : doubled;
    }

    // Storage for exactly n elements, the array owning it afterwards. False leaves the array unchanged.
    bool reserve_exact(size_t n)
    {
        if (n > max_size())
        {
            report_too_large();
            return false;
        }
        T* block;
        if (owns_data() && m_data != nullptr)
            block = static_cast<T*>(ReallocWithLabel(m_data, n * sizeof(T), align, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        else
        {
            block = allocate_block(n, m_label);
            if (block != nullptr)
                copy_elements(block, m_data, m_size);
        }
        if (block == nullptr)
            return false;
        m_data = block;
        m_capacity = n;
        return true;
    }

    void open_gap(size_t index, size_t count)
    {
        move_elements(m_data + index + count, m_data + index, m_size - index);
    }

    void free_storage()
    {
        if (m_data != nullptr && owns_data())
            FreeWithLabel(m_data, m_label);
    }

    T* m_data;
    MemLabelIdentifier m_label;
    size_t m_size;
    size_t m_capacity;
};
