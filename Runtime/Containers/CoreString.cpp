/*
 * Implements the char string over storage that holds its text in one of three ways: inline in
 * m_buffer, in a heap block allocated under the string's memory label, or as a reference to bytes
 * owned elsewhere. Setting m_data to null returns a string to its inline buffer. Every write goes
 * through assign, grow or make_writable, which turn a reference into owned text first. Appends and
 * inserts grow the capacity by doubling. Length and position errors are reported through
 * ErrorString, and the call returns without changing the string.
 */
#include "Runtime/Containers/CoreString.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kCoreStringTooLongMessage = "String length exceeds the largest supported size.";
const char* const kCoreStringPositionMessage = "String position is past the end of the string.";

// memcpy and memmove must not see a null pointer, even for zero bytes.
inline void CoreStringMove(char* destination, const char* source, size_t count)
{
    if (count != 0)
        memmove(destination, source, count);
}

inline bool CoreStringPointsInto(const char* p, const char* begin, size_t count)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin);
    // Unsigned subtraction lets one comparison cover both ends. For begin 1000 and count 5, p 1004
    // gives 4 < 5 (inside) and p 1005 gives 5 (outside); with a count of 0 nothing is inside.
    return address >= first && address - first < count;
}
}

namespace core
{
// ---------------------------------------------------------------------------
// Storage

StringStorageDefault<char>::~StringStorageDefault()
{
    release_heap();
}

void StringStorageDefault<char>::release_heap()
{
    // Only an owned block is freed; inline text and referenced bytes are left alone. m_data is not
    // reset here, so each caller sets it afterwards.
    if (owns_data())
        FreeWithLabel(m_data, m_label);
}

char* StringStorageDefault<char>::allocate_buffer(size_t capacity) const
{
    if (capacity > max_size())
    {
        ErrorString(kCoreStringTooLongMessage);
        return nullptr;
    }
    // The extra byte holds the terminating zero, so capacity counts text bytes only.
    return static_cast<char*>(MallocWithLabel(capacity + 1, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
}

void StringStorageDefault<char>::assign(const char* text, size_t n)
{
    char* current = text_pointer();
    // Shrinking onto a part of our own text needs no storage. A reference is
    // excluded: its bytes belong to someone else and are never written.
    if (!is_reference() && CoreStringPointsInto(text, current, m_size))
    {
        // Clamp to what remains after text, so the move never reads past our own text.
        n = std::min<size_t>(n, m_size - size_t(text - current));
        // Example: the string "hello" with assign(text + 2, 10) clamps n to 3, moves "llo" to the
        // front, and ends with size 3.
        if (text != current)
            CoreStringMove(current, text, n);
        current[n] = 0;
        m_size = n;
        return;
    }

    // A reference always needs new storage because its bytes are never written; owned or inline
    // text needs it only when n exceeds the usable capacity.
    if (is_reference() || usable_capacity() < n)
    {
        if (n <= kInlineCapacity)
        {
            // Only a reference gets here; its text is not freed, so reading it afterwards is safe.
            CoreStringMove(m_buffer, text, n);
            m_data = nullptr;
        }
        else
        {
            // The new block is filled before the old one is freed: the text may lie in it.
            char* buffer = allocate_buffer(n);
            // On allocation failure the string keeps its old text and size.
            if (buffer == nullptr)
                return;
            CoreStringMove(buffer, text, n);
            release_heap();
            m_data = buffer;
            m_capacity = n;
        }
    }
    else
    {
        CoreStringMove(text_pointer(), text, n);
    }
    text_pointer()[n] = 0;
    m_size = n;
}

bool StringStorageDefault<char>::grow(size_t n)
{
    // Growth never goes below the current size, so every byte is kept. An owned block whose
    // request fits inline moves back into m_buffer and is freed.
    n = std::max<size_t>(n, m_size);
    if (is_inline())
    {
        if (n <= kInlineCapacity)
            return true;
        char* buffer = allocate_buffer(n);
        if (buffer == nullptr)
            return false;
        // The copy is m_size + 1 bytes so that the terminator comes along.
        memcpy(buffer, m_buffer, m_size + 1);
        m_data = buffer;
        m_capacity = n;
        return true;
    }

    if (owns_data())
    {
        if (n > kInlineCapacity)
        {
            // This path reallocates directly instead of using allocate_buffer, so the max_size
            // check is repeated here.
            if (n > max_size())
            {
                ErrorString(kCoreStringTooLongMessage);
                return false;
            }
            void* buffer = ReallocWithLabel(m_data, n + 1, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (buffer == nullptr)
                return false;
            m_data = static_cast<char*>(buffer);
            m_capacity = n;
            return true;
        }
        char* heap = m_data;
        memcpy(m_buffer, heap, m_size + 1);
        FreeWithLabel(heap, m_label);
        m_data = nullptr;
        return true;
    }

    // Reference: copy exactly size bytes; the referenced text need not be zero-terminated.
    const char* referenced = m_data;
    if (n <= kInlineCapacity)
    {
        CoreStringMove(m_buffer, referenced, m_size);
        m_buffer[m_size] = 0;
        m_data = nullptr;
        return true;
    }
    char* buffer = allocate_buffer(n);
    if (buffer == nullptr)
        return false;
    CoreStringMove(buffer, referenced, m_size);
    buffer[m_size] = 0;
    m_data = buffer;
    m_capacity = n;
    return true;
}

void StringStorageDefault<char>::assign_reference(const char* text, size_t n)
{
    // Any owned block is freed first. The text is then pointed at without copying, so it must stay
    // alive and unchanged for as long as the string refers to it.
    release_heap();
    if (text == nullptr)
    {
        // Nothing to refer to: the empty inline string.
        m_data = nullptr;
        m_capacity = 0;
        m_size = 0;
        return;
    }
    m_data = const_cast<char*>(text);
    m_capacity = 0;
    m_size = n;
}

bool StringStorageDefault<char>::make_writable()
{
    if (!is_reference())
        return true;
    // grow(m_size) copies the referenced bytes into inline or heap storage of the string's own.
    if (grow(m_size))
        return true;
    // Never hand out someone else's bytes for writing.
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
    return false;
}

// ---------------------------------------------------------------------------
// Construction and assignment

basic_string<char, StringStorageDefault<char> >::basic_string(const char* text)
    : StringStorageDefault<char>(kMemString)
{
    // strlen requires text to be non-null and zero-terminated.
    assign(text, strlen(text));
}

basic_string<char, StringStorageDefault<char> >::basic_string(const char* text, MemLabelIdentifier label)
    : StringStorageDefault<char>(label)
{
    assign(text, strlen(text));
}

basic_string<char, StringStorageDefault<char> >::basic_string(const char* text, size_t length, MemLabelIdentifier label)
    : StringStorageDefault<char>(label)
{
    assign(text, length);
}

basic_string<char, StringStorageDefault<char> >::basic_string(const std::string& text, MemLabelIdentifier label)
    : StringStorageDefault<char>(label)
{
    assign(text.data(), text.size());
}

// Starts empty under other's label; copy assignment then copies the text, or shares the same
// outside bytes if other is a reference.
basic_string<char, StringStorageDefault<char> >::basic_string(const basic_string& other)
    : StringStorageDefault<char>(other.m_label)
{
    *this = other;
}

basic_string<char, StringStorageDefault<char> >::basic_string(basic_string&& other) noexcept
    : StringStorageDefault<char>(other.m_label)
{
    // The pointer and inline bytes are taken over as they are, so owned, inline and referenced
    // strings all transfer. other ends with size 0 and no heap pointer, so its destructor frees
    // nothing.
    m_data = other.m_data;
    memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_size = 0;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::operator=(const basic_string& other)
{
    if (this == &other)
        return *this;
    // A copy of a reference is another reference to the same outside bytes.
    if (other.is_reference())
        assign_reference(other.m_data, other.m_size);
    else
        assign(other.c_str(), other.m_size);
    return *this;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::operator=(basic_string&& other) noexcept
{
    if (this == &other)
        return *this;
    // A buffer may only change hands when it will be freed with the label it was allocated under.
    if (other.owns_data() && other.m_label != m_label)
        return assign(other.c_str(), other.m_size);
    // Our own block is released before other's pointer and inline bytes are taken over.
    release_heap();
    m_data = other.m_data;
    memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_size = 0;
    return *this;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::operator=(const char* text)
{
    return assign(text, strlen(text));
}

// ---------------------------------------------------------------------------
// Access

char* basic_string<char, StringStorageDefault<char> >::data()
{
    // data and the non-const end turn a reference into owned text even when the caller only reads;
    // if that copy fails, the string is emptied.
    make_writable();
    return text_pointer();
}

char* basic_string<char, StringStorageDefault<char> >::end()
{
    make_writable();
    return text_pointer() + m_size;
}

// ---------------------------------------------------------------------------
// Modification

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::append(const char* text, size_t length)
{
    if (length == 0)
        return *this;
    // Comparing length against max_size() - m_size avoids the overflow that adding the two could
    // cause.
    if (length > max_size() - m_size)
    {
        ErrorString(kCoreStringTooLongMessage);
        return *this;
    }
    const size_t newSize = m_size + length;
    if (is_reference() || newSize > usable_capacity())
    {
        const char* current = text_pointer();
        // The source may lie inside our own text, and grow can move or free that text, so its
        // offset is saved and the pointer rebuilt after growing.
        const bool fromSelf = CoreStringPointsInto(text, current, m_size);
        const size_t offset = fromSelf ? size_t(text - current) : 0;
        // Doubling keeps repeated appends linear.
        const size_t doubled = std::min<size_t>(usable_capacity() * 2, max_size());
        if (!grow(std::max(newSize, doubled)))
            return *this;
        if (fromSelf)
            text = text_pointer() + offset;
    }
    char* p = text_pointer();
    CoreStringMove(p + m_size, text, length);
    m_size = newSize;
    p[m_size] = 0;
    return *this;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::append(size_t count, char c)
{
    if (count == 0)
        return *this;
    if (count > max_size() - m_size)
    {
        ErrorString(kCoreStringTooLongMessage);
        return *this;
    }
    const size_t newSize = m_size + count;
    if (is_reference() || newSize > usable_capacity())
    {
        const size_t doubled = std::min<size_t>(usable_capacity() * 2, max_size());
        if (!grow(std::max(newSize, doubled)))
            return *this;
    }
    char* p = text_pointer();
    memset(p + m_size, static_cast<unsigned char>(c), count);
    m_size = newSize;
    p[m_size] = 0;
    return *this;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::insert(size_t pos, const char* text, size_t length)
{
    if (pos > m_size)
    {
        ErrorString(kCoreStringPositionMessage);
        return *this;
    }
    if (length == 0)
        return *this;
    if (length > max_size() - m_size)
    {
        ErrorString(kCoreStringTooLongMessage);
        return *this;
    }
    if (CoreStringPointsInto(text, text_pointer(), m_size))
    {
        // The text moves while we open the gap; insert a copy instead.
        const basic_string copy(text, length, m_label);
        // The copy owns separate storage, so the second call skips this branch and goes straight
        // to opening the gap.
        return insert(pos, copy.c_str(), copy.size());
    }
    const size_t newSize = m_size + length;
    if (is_reference() || newSize > usable_capacity())
    {
        const size_t doubled = std::min<size_t>(usable_capacity() * 2, max_size());
        if (!grow(std::max(newSize, doubled)))
            return *this;
    }
    char* p = text_pointer();
    // The move shifts the tail and its terminator, m_size - pos + 1 bytes, and then the text fills
    // the gap. For example, "abcd" with insert(1, "XY") moves "bcd" plus the terminator to index 3
    // and gives "aXYbcd".
    memmove(p + pos + length, p + pos, m_size - pos + 1);
    memcpy(p + pos, text, length);
    m_size = newSize;
    return *this;
}

basic_string<char, StringStorageDefault<char> >& basic_string<char, StringStorageDefault<char> >::erase(size_t pos, size_t count)
{
    if (pos > m_size)
    {
        ErrorString(kCoreStringPositionMessage);
        return *this;
    }
    // Example: with size 5, erase(3, 100) removes 2 characters.
    count = std::min(count, size_t(m_size - pos));
    if (count == 0 || !make_writable())
        return *this;
    char* p = text_pointer();
    // The move includes the terminator, so no separate write of the zero is needed.
    memmove(p + pos, p + pos + count, m_size - pos - count + 1);
    m_size -= count;
    return *this;
}

void basic_string<char, StringStorageDefault<char> >::resize(size_t n, char c)
{
    // Growing appends copies of c; shrinking only moves the terminator and keeps the capacity.
    if (n > m_size)
    {
        append(n - m_size, c);
        return;
    }
    if (n == m_size || !make_writable())
        return;
    text_pointer()[n] = 0;
    m_size = n;
}

void basic_string<char, StringStorageDefault<char> >::reserve(size_t n)
{
    if (n > max_size())
    {
        ErrorString(kCoreStringTooLongMessage);
        return;
    }
    // Never shrinks. A reference is turned into owned text even when n is small.
    if (is_reference() || n > usable_capacity())
        grow(n);
}

void basic_string<char, StringStorageDefault<char> >::clear()
{
    // A reference is dropped to the empty inline string; an owned heap block stays allocated with
    // its capacity.
    if (is_reference())
    {
        m_data = nullptr;
        m_capacity = 0;
    }
    text_pointer()[0] = 0;
    m_size = 0;
}

void basic_string<char, StringStorageDefault<char> >::swap(basic_string& other) noexcept
{
    // No state points into the object itself, so the fields swap as they are.
    std::swap(m_data, other.m_data);
    char buffer[sizeof(m_buffer)];
    memcpy(buffer, m_buffer, sizeof(m_buffer));
    memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
    memcpy(other.m_buffer, buffer, sizeof(m_buffer));
    std::swap(m_size, other.m_size);
    // The labels swap along with the buffers, so each block is still freed under the label it was
    // allocated with.
    std::swap(m_label, other.m_label);
}

void basic_string<char, StringStorageDefault<char> >::set_memory_label(MemLabelIdentifier label)
{
    if (label == m_label)
        return;
    // Only an owned block moves to a new allocation under the new label; inline text and
    // references just take the new label. If that allocation fails, the old label stays.
    if (owns_data())
    {
        char* buffer = static_cast<char*>(MallocWithLabel(m_capacity + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return;
        memcpy(buffer, m_data, m_size + 1);
        FreeWithLabel(m_data, m_label);
        m_data = buffer;
    }
    m_label = label;
}

// ---------------------------------------------------------------------------
// Search and comparison

basic_string<char, StringStorageDefault<char> > basic_string<char, StringStorageDefault<char> >::substr(size_t pos, size_t length) const
{
    // pos equal to the size is allowed and gives an empty string; the length is clamped to what
    // remains.
    if (pos > m_size)
    {
        ErrorString(kCoreStringPositionMessage);
        return basic_string(m_label);
    }
    return basic_string(text_pointer() + pos, std::min(length, size_t(m_size - pos)), m_label);
}

size_t basic_string<char, StringStorageDefault<char> >::find(const char* text, size_t pos, size_t length) const
{
    // An empty needle matches at pos whenever pos is at most the size.
    if (pos > m_size || length > m_size - pos)
        return npos;
    if (length == 0)
        return pos;
    const char* p = text_pointer();
    const size_t last = m_size - length;
    for (size_t i = pos; i <= last; i++)
    {
        // memchr looks for the needle's first byte only at positions where a full match still
        // fits. For example, with size 10 and a needle of length 3, last is 7.
        const void* hit = memchr(p + i, text[0], last - i + 1);
        if (hit == nullptr)
            return npos;
        // i jumps to the candidate, and the loop's i++ resumes the search just after it.
        i = size_t(static_cast<const char*>(hit) - p);
        if (memcmp(p + i, text, length) == 0)
            return i;
    }
    return npos;
}

size_t basic_string<char, StringStorageDefault<char> >::find(char c, size_t pos) const
{
    if (pos >= m_size)
        return npos;
    const char* p = text_pointer();
    const void* hit = memchr(p + pos, c, m_size - pos);
    return hit != nullptr ? size_t(static_cast<const char*>(hit) - p) : npos;
}

size_t basic_string<char, StringStorageDefault<char> >::rfind(const char* text, size_t pos, size_t length) const
{
    if (length > m_size)
        return npos;
    const char* p = text_pointer();
    // The i-- > 0 form runs i from the start position down to 0 inclusive without unsigned
    // wraparound. A pos of npos starts at m_size - length.
    for (size_t i = std::min(pos, size_t(m_size - length)) + 1; i-- > 0;)
    {
        if (memcmp(p + i, text, length) == 0)
            return i;
    }
    return npos;
}

size_t basic_string<char, StringStorageDefault<char> >::rfind(char c, size_t pos) const
{
    if (m_size == 0)
        return npos;
    const char* p = text_pointer();
    for (size_t i = std::min(pos, size_t(m_size - 1)) + 1; i-- > 0;)
    {
        if (p[i] == c)
            return i;
    }
    return npos;
}

size_t basic_string<char, StringStorageDefault<char> >::find_first_of(const char* set, size_t pos) const
{
    // setLength excludes the set's terminator, so a zero byte in the string never matches.
    const size_t setLength = strlen(set);
    const char* p = text_pointer();
    for (size_t i = pos; i < m_size; i++)
    {
        if (memchr(set, p[i], setLength) != nullptr)
            return i;
    }
    return npos;
}

size_t basic_string<char, StringStorageDefault<char> >::find_last_of(const char* set, size_t pos) const
{
    if (m_size == 0)
        return npos;
    const size_t setLength = strlen(set);
    const char* p = text_pointer();
    for (size_t i = std::min(pos, size_t(m_size - 1)) + 1; i-- > 0;)
    {
        if (memchr(set, p[i], setLength) != nullptr)
            return i;
    }
    return npos;
}

int basic_string<char, StringStorageDefault<char> >::compare(const char* text, size_t length) const
{
    const size_t common = std::min(size_t(m_size), length);
    // Bytes are compared up to the shorter length, and then the shorter string sorts first. For
    // example, "ab" against "abc" finds a common prefix of 2 and returns -1.
    const int result = common != 0 ? memcmp(text_pointer(), text, common) : 0;
    if (result != 0)
        return result;
    if (m_size == length)
        return 0;
    return m_size < length ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Building

basic_string<char, StringStorageDefault<char> > basic_string<char, StringStorageDefault<char> >::ConcatCStrings(const char* a, const char* b)
{
    const size_t lengthA = strlen(a);
    const size_t lengthB = strlen(b);
    basic_string result(kMemString);
    // Reserving the total first means the two appends do not reallocate.
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

string operator+(const string& a, const string& b)
{
    // The result is always under kMemString, whatever the operands' labels.
    string result(kMemString);
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

string operator+(const string& a, const char* b)
{
    const size_t lengthB = strlen(b);
    string result(kMemString);
    result.reserve(a.size() + lengthB);
    result.append(a);
    result.append(b, lengthB);
    return result;
}

string operator+(const char* a, const string& b)
{
    const size_t lengthA = strlen(a);
    string result(kMemString);
    result.reserve(lengthA + b.size());
    result.append(a, lengthA);
    result.append(b);
    return result;
}

string operator+(const string& a, char b)
{
    string result(kMemString);
    result.reserve(a.size() + 1);
    result.append(a);
    result.push_back(b);
    return result;
}
}

void ToLowerInPlace(core::string& text)
{
    // Calling data() turns a reference into owned text before the bytes are written. Only ASCII A
    // to Z change; all other bytes, including UTF-8 sequences, stay as they are.
    char* p = text.data();
    for (size_t i = 0, n = text.size(); i < n; i++)
    {
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] - 'A' + 'a');
    }
}

void ConvertBackslashesToSlashes(core::string& text)
{
    char* p = text.data();
    for (size_t i = 0, n = text.size(); i < n; i++)
    {
        if (p[i] == '\\')
            p[i] = '/';
    }
}

size_t std::hash<core::string>::operator()(const core::string& text) const noexcept
{
    // FNV-1a, 64-bit.
    uint64_t hash = 14695981039346656037ull;
    // Exactly size bytes are hashed, so embedded zeros count, and equal texts hash equally however
    // they are stored.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    for (size_t i = 0, n = text.size(); i < n; i++)
    {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    // Where size_t is 32 bits, only the low 32 bits of the hash are kept.
    return size_t(hash);
}
