// Containers: the engine string `core::string` and the growable array
// `dynamic_array` (DynamicArray.h). Both allocate through the memory manager
// under a memory label that travels with the value, and both can stand on
// memory they do not own.
//
// A string is in one of three states:
//   inline    - no heap pointer; up to 15 characters live in the object itself;
//   owned     - a heap buffer of capacity + 1 bytes, allocated (alignment 16)
//               and freed under the string's label;
//   reference - points at someone else's text with capacity 0; that text must
//               outlive the string and is copied into inline or owned storage
//               before the first modification (mutable data(), end(), writes).
// The character at position size() is always a zero byte.
//
// Threading: a string is a plain value; share one between threads only for
// reading. Limits: max_size() characters; a larger request, or an allocation
// the memory manager cannot serve, logs an error and leaves the string as it
// was.
//
//   core::string name("Player", kMemSerialization);
//   name += ".prefab";
//   core::string view;
//   view.assign_reference(someText, someLength); // no copy until written
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryLabels.h"

namespace core
{
template<class TChar> class StringStorageDefault;

// The three-state storage: fields, allocation and the state rules.
template<>
class StringStorageDefault<char>
{
public:
    enum { kInlineCapacity = 15 };

    explicit StringStorageDefault(MemLabelIdentifier label) : m_data(nullptr), m_size(0), m_label(label) { m_capacity = 0; }
    ~StringStorageDefault();

    StringStorageDefault(const StringStorageDefault&) = delete;
    StringStorageDefault& operator=(const StringStorageDefault&) = delete;

    bool is_inline() const { return m_data == nullptr; }
    bool owns_data() const { return m_data != nullptr && m_capacity != 0; }
    bool is_reference() const { return m_data != nullptr && m_capacity == 0; }
    static size_t max_size() { return size_t(INT64_MAX) - 1; }

    // Replaces the text with (text, n); text may lie inside the string's own text.
    void assign(const char* text, size_t n);
    // Storage of the string's own for at least n characters (n >= size()).
    bool grow(size_t n);
    // Refers to outside text without copying it.
    void assign_reference(const char* text, size_t n);

    MemLabelIdentifier get_memory_label() const { return m_label; }

protected:
    const char* text_pointer() const { return m_data != nullptr ? m_data : m_buffer; }
    char* text_pointer() { return m_data != nullptr ? m_data : m_buffer; }
    size_t usable_capacity() const { return m_data == nullptr ? size_t(kInlineCapacity) : m_capacity; }
    // A reference becomes owned or inline; false when that failed and the string is now empty.
    bool make_writable();
    void release_heap();
    char* allocate_buffer(size_t capacity) const;

    char* m_data;
    union
    {
        uint64_t m_capacity;
        char m_buffer[kInlineCapacity + 1];
    };
    uint64_t m_size;
    MemLabelIdentifier m_label;
};

template<class TChar, class TStorage> class basic_string;

template<>
class basic_string<char, StringStorageDefault<char> > : public StringStorageDefault<char>
{
public:
    typedef char value_type;
    typedef size_t size_type;
    typedef char* iterator;
    typedef const char* const_iterator;
    static const size_t npos = size_t(-1);

    basic_string() : StringStorageDefault<char>(kMemString) {}
    explicit basic_string(MemLabelIdentifier label) : StringStorageDefault<char>(label) {}
    basic_string(const char* text);
    basic_string(const char* text, MemLabelIdentifier label);
    basic_string(const char* text, size_t length, MemLabelIdentifier label = kMemString);
    explicit basic_string(const std::string& text, MemLabelIdentifier label = kMemString);
    basic_string(const basic_string& other);
    basic_string(basic_string&& other) noexcept;

    basic_string& operator=(const basic_string& other);
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const char* text);

    basic_string& assign(const char* text, size_t length) { StringStorageDefault<char>::assign(text, length); return *this; }
    basic_string& assign(const char* text) { return assign(text, strlen(text)); }
    basic_string& assign(const basic_string& other) { return *this = other; }

    // Never copies; the text is zero-terminated in every state.
    const char* c_str() const { return text_pointer(); }
    const char* data() const { return text_pointer(); }
    // Makes a reference owned first.
    char* data();

    size_t size() const { return m_size; }
    size_t length() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // 15 when inline, 0 for a reference (it holds no storage of its own).
    size_t capacity() const { return usable_capacity(); }

    const char& operator[](size_t index) const { return text_pointer()[index]; }
    char& operator[](size_t index) { return data()[index]; }
    const char& back() const { return text_pointer()[m_size - 1]; }

    const_iterator begin() const { return text_pointer(); }
    const_iterator end() const { return text_pointer() + m_size; }
    iterator begin() { return data(); }
    // Makes a reference owned first; points at the terminator.
    iterator end();

    basic_string& append(const char* text, size_t length);
    basic_string& append(const char* text) { return append(text, strlen(text)); }
    basic_string& append(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& append(size_t count, char c);
    void push_back(char c) { append(1, c); }
    basic_string& operator+=(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& operator+=(const char* text) { return append(text, strlen(text)); }
    basic_string& operator+=(char c) { return append(1, c); }

    basic_string& insert(size_t pos, const char* text, size_t length);
    basic_string& insert(size_t pos, const char* text) { return insert(pos, text, strlen(text)); }
    basic_string& insert(size_t pos, const basic_string& other) { return insert(pos, other.c_str(), other.size()); }
    basic_string& erase(size_t pos = 0, size_t count = npos);

    basic_string substr(size_t pos = 0, size_t length = npos) const;

    size_t find(const char* text, size_t pos, size_t length) const;
    size_t find(const char* text, size_t pos = 0) const { return find(text, pos, strlen(text)); }
    size_t find(const basic_string& other, size_t pos = 0) const { return find(other.c_str(), pos, other.size()); }
    size_t find(char c, size_t pos = 0) const;
    size_t rfind(const char* text, size_t pos, size_t length) const;
    size_t rfind(const char* text, size_t pos = npos) const { return rfind(text, pos, strlen(text)); }
    size_t rfind(const basic_string& other, size_t pos = npos) const { return rfind(other.c_str(), pos, other.size()); }
    size_t rfind(char c, size_t pos = npos) const;
    size_t find_first_of(const char* set, size_t pos = 0) const;
    size_t find_first_of(char c, size_t pos = 0) const { return find(c, pos); }
    size_t find_last_of(const char* set, size_t pos = npos) const;
    size_t find_last_of(char c, size_t pos = npos) const { return rfind(c, pos); }

    // Byte-wise on unsigned values, then shorter first: < 0, 0 or > 0.
    int compare(const char* text, size_t length) const;
    int compare(const basic_string& other) const { return compare(other.c_str(), other.size()); }
    int compare(const char* text) const { return compare(text, strlen(text)); }

    void resize(size_t n, char c = 0);
    void reserve(size_t n);
    void clear();
    void swap(basic_string& other) noexcept;

    // Moves owned storage to the new label so it is freed with the label it was allocated under.
    void set_memory_label(MemLabelIdentifier label);

    // a + b under the label String, with one reservation.
    static basic_string ConcatCStrings(const char* a, const char* b);
};

typedef basic_string<char, StringStorageDefault<char> > string;

inline bool operator==(const string& a, const string& b) { return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0; }
inline bool operator==(const string& a, const char* b) { return a.compare(b) == 0; }
inline bool operator==(const char* a, const string& b) { return b.compare(a) == 0; }
inline bool operator!=(const string& a, const string& b) { return !(a == b); }
inline bool operator!=(const string& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const string& b) { return !(a == b); }
inline bool operator<(const string& a, const string& b) { return a.compare(b) < 0; }

// Results carry the label String.
string operator+(const string& a, const string& b);
string operator+(const string& a, const char* b);
string operator+(const char* a, const string& b);
string operator+(const string& a, char b);

inline void swap(string& a, string& b) noexcept { a.swap(b); }
}

// Folds 'A'-'Z' only; every other byte stays.
void ToLowerInPlace(core::string& text);
void ConvertBackslashesToSlashes(core::string& text);

namespace std
{
template<>
struct hash<core::string>
{
    size_t operator()(const core::string& text) const noexcept;
};
}
