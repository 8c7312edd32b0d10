// The engine's immutable, reference-counted name string: one pointer, either
// into the common-string block (shared, never counted or freed) or to the
// characters of a heap copy laid out as [int32 count][int32 label][text][NUL]
// that records its own reference count and memory label. A text equal to a
// common string costs no allocation.
//
// Threading: one InternedString is a plain value; copies of one heap text
// may be released on different threads (the count changes atomically).
//
//   InternedString name;                       // the shared empty text
//   name.Assign("m_Name", kMemString);          // points into the block
//   name.Assign("Player", kMemBaseObject);      // a counted heap copy
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class InternedString
{
public:
    InternedString();
    InternedString(const char* text, MemLabelIdentifier label);
    InternedString(const InternedString& other);
    InternedString& operator=(const InternedString& other);
    ~InternedString();

    // A null text makes the empty text.
    void Assign(const char* text, MemLabelIdentifier label);
    // The block's empty text.
    void Clear();

    // Never null: a string without text reads as empty.
    const char* c_str() const { return m_Text != nullptr ? m_Text : ""; }
    bool IsShared() const;
    // The count of a heap text; 0 for a shared or absent text.
    int32_t GetRefCount() const;
    // The label a heap text was allocated under; kMemString otherwise.
    MemLabelIdentifier GetLabel() const;

    bool operator==(const InternedString& other) const;
    bool operator!=(const InternedString& other) const { return !(*this == other); }

private:
    void Release();
    int32_t* HeapHeader() const;

    const char* m_Text;
};
