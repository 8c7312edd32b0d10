/*
 * Reference-counted immutable text. A value points either into the common string table's buffer,
 * which is never counted or freed, or just past a heap block header of two int32: an atomic
 * reference count, then the memory label used to allocate it. Copies share a heap block and bump
 * its count. Release frees the block with its stored label when the count reaches zero. Assign
 * reuses a table entry when Find knows the text, else makes a new counted copy.
 */
#include "Runtime/BaseClasses/InternedString.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CommonStringTable.h"

namespace
{
// The count and the label precede the characters of a heap text.
const size_t kInternedStringHeaderSize = 2 * sizeof(int32_t);
}

InternedString::InternedString()
    : m_Text(CommonStringTable::GetEmptyString())
{
}

InternedString::InternedString(const char* text, MemLabelIdentifier label)
    : m_Text(nullptr)
{
    Assign(text, label);
}

InternedString::InternedString(const InternedString& other)
    : m_Text(other.m_Text)
{
    if (int32_t* header = HeapHeader())
        __atomic_add_fetch(&header[0], 1, __ATOMIC_SEQ_CST);
}

InternedString& InternedString::operator=(const InternedString& other)
{
    // Counted before the old text is released, so that assigning a string to
    // itself (or to another copy of its only reference) keeps the text alive.
    if (int32_t* header = other.HeapHeader())
        __atomic_add_fetch(&header[0], 1, __ATOMIC_SEQ_CST);
    const char* text = other.m_Text;
    Release();
    m_Text = text;
    return *this;
}

InternedString::~InternedString()
{
    Release();
}

bool InternedString::IsShared() const
{
    return m_Text != nullptr && CommonStringTable::IsInBuffer(m_Text);
}

int32_t* InternedString::HeapHeader() const
{
    if (m_Text == nullptr || CommonStringTable::IsInBuffer(m_Text))
        return nullptr;
    // The header sits eight bytes before the characters.
    return reinterpret_cast<int32_t*>(const_cast<char*>(m_Text) - kInternedStringHeaderSize);
}

int32_t InternedString::GetRefCount() const
{
    const int32_t* header = HeapHeader();
    return header != nullptr ? __atomic_load_n(&header[0], __ATOMIC_SEQ_CST) : 0;
}

MemLabelIdentifier InternedString::GetLabel() const
{
    const int32_t* header = HeapHeader();
    return header != nullptr ? MemLabelIdentifier(header[1]) : kMemString;
}

void InternedString::Assign(const char* text, MemLabelIdentifier label)
{
    if (text == nullptr)
    {
        Clear();
        return;
    }
    // The new text is made before the old is released: `text` may be the
    // characters of the current heap copy.
    const char* shared = CommonStringTable::Find(text);
    const char* made = shared;
    if (made == nullptr)
    {
        const size_t length = std::strlen(text);
        // Header plus characters plus terminator: "abc" takes 8 + 3 + 1 = 12 bytes, with the
        // characters at offset 8.
        char* block = static_cast<char*>(MallocWithLabel(length + kInternedStringHeaderSize + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
        {
            // A failed allocation leaves the empty text, never a null pointer.
            Clear();
            return;
        }
        int32_t* header = reinterpret_cast<int32_t*>(block);
        header[0] = 1;
        header[1] = int32_t(label);
        std::memcpy(block + kInternedStringHeaderSize, text, length + 1);
        made = block + kInternedStringHeaderSize;
    }
    Release();
    m_Text = made;
}

void InternedString::Clear()
{
    Release();
    m_Text = CommonStringTable::GetEmptyString();
}

void InternedString::Release()
{
    if (int32_t* header = HeapHeader())
    {
        if (__atomic_sub_fetch(&header[0], 1, __ATOMIC_SEQ_CST) == 0)
            FreeWithLabel(header, MemLabelIdentifier(header[1]));
    }
    // Leaves the pointer null; every caller except the destructor stores a new text right after.
    m_Text = nullptr;
}

bool InternedString::operator==(const InternedString& other) const
{
    // Equal pointers settle it at once; otherwise bytes are compared, so a heap copy equals a
    // table entry with the same text.
    return m_Text == other.m_Text || std::strcmp(c_str(), other.c_str()) == 0;
}
