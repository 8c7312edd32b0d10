// UTF-16 text for the text and GUI code: either owned (converted from UTF-8,
// or copied) or borrowed from a script string without copying. Borrowed text
// is valid only while that script string lives.
//
// Threading: a plain value, no lock; one thread at a time.
// Limits: at most 2,147,483,647 code units; a longer UTF-8 text is refused
// with an error and gives the empty text. Characters above U+FFFF become
// U+FFFD; a text holding an illegal UTF-8 sequence gives 0 code units.
//
//   UTF16String label("Score: 10");            // owned, label UTF16String
//   UTF16String name;
//   name = scriptString;                       // borrows the script string's characters
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/ScriptingStringHooks.h"

class UTF16String
{
public:
    UTF16String() : data(nullptr), length(0), owns(false), label(kMemUTF16String) {}
    // A null or empty text gives no data.
    explicit UTF16String(const char* utf8, MemLabelIdentifier label = kMemUTF16String);
    UTF16String(const UTF16String& other, MemLabelIdentifier label = kMemUTF16String);
    ~UTF16String();

    // An owned copy under this text's label.
    UTF16String& operator=(const UTF16String& other);
    // Borrows the script string's characters; a null or empty string gives no
    // data. Needs the scripting bridge's string hooks (no data and an error
    // without them).
    UTF16String& operator=(ScriptingStringObject* scriptString);

    const uint16_t* GetData() const { return data; }
    int32_t GetLength() const { return length; }
    bool OwnsData() const { return owns; }
    MemLabelIdentifier GetLabel() const { return label; }

private:
    void FreeOwnedData();
    void CopyUnits(const uint16_t* units, int32_t count);

    const uint16_t* data;
    int32_t length;
    bool owns;
    MemLabelIdentifier label;
};
