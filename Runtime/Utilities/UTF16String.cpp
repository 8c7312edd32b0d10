/*
 * Holds UTF-16 text that is either owned, allocated under the object's label with 16-byte
 * alignment, or borrowed from a script string through the scripting string hooks. The owns flag
 * decides whether FreeOwnedData releases the buffer. Every assignment calls FreeOwnedData before
 * taking new data, and borrowed characters are never freed. Copies always go through CopyUnits and
 * come out owned, even when the source is borrowed.
 */
#include "Runtime/Utilities/UTF16String.h"

#include <climits>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
const size_t kUTF16StringAlignment = 16;
}

UTF16String::UTF16String(const char* utf8, MemLabelIdentifier textLabel)
    : data(nullptr)
    , length(0)
    , owns(false)
    , label(textLabel)
{
    const size_t byteLength = utf8 != nullptr ? strlen(utf8) : 0;
    if (byteLength == 0)
        return;
    // length is an int32_t and the conversion can produce as many units as there are bytes, so
    // more than INT32_MAX bytes are refused.
    if (byteLength > size_t(INT32_MAX))
    {
        ErrorString(FormatString("UTF16String: a text of %zu bytes is longer than the %d code units a UTF-16 text can hold.", byteLength, INT32_MAX).c_str());
        return;
    }

    // UTF-8 never needs more than one UTF-16 unit per byte.
    uint16_t* units = static_cast<uint16_t*>(MallocWithLabel(byteLength * sizeof(uint16_t), kUTF16StringAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (units == nullptr)
        return;
    size_t count = 0;
    ConvertUtf8ToUtf16Buffer(utf8, byteLength, units, count);
    data = units;
    length = int32_t(count);
    // The buffer is kept even when the conversion yields no units, so the text then owns data of
    // length 0.
    owns = true;
}

UTF16String::UTF16String(const UTF16String& other, MemLabelIdentifier textLabel)
    : data(nullptr)
    , length(0)
    , owns(false)
    , label(textLabel)
{
    // The copy is allocated under the label passed in, not under other's label.
    CopyUnits(other.data, other.length);
}

UTF16String::~UTF16String()
{
    FreeOwnedData();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this check, FreeOwnedData would free the source's buffer before CopyUnits reads it.
    if (this != &other)
    {
        FreeOwnedData();
        // The text keeps its own label; only the units come from other.
        CopyUnits(other.data, other.length);
    }
    return *this;
}

UTF16String& UTF16String::operator=(ScriptingStringObject* scriptString)
{
    FreeOwnedData();
    if (scriptString == nullptr)
        return *this;
    const ScriptingStringHooks* hooks = GetScriptingStringHooks();
    if (hooks == nullptr)
    {
        ReportMissingScriptingStringHooks("UTF16String");
        return *this;
    }
    const int32_t count = hooks->ScriptingStringLength(scriptString);
    if (count <= 0)
        return *this;
    data = hooks->ScriptingStringChars(scriptString);
    // A null character pointer from the hooks leaves the text empty, with owns still false from
    // FreeOwnedData.
    length = data != nullptr ? count : 0;
    return *this;
}

void UTF16String::FreeOwnedData()
{
    if (owns)
        FreeWithLabel(const_cast<uint16_t*>(data), label);
    data = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::CopyUnits(const uint16_t* units, int32_t count)
{
    // On null or empty input, or a failed allocation, the text stays empty, since each caller has
    // already emptied it.
    if (units == nullptr || count <= 0)
        return;
    uint16_t* copy = static_cast<uint16_t*>(MallocWithLabel(size_t(count) * sizeof(uint16_t), kUTF16StringAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (copy == nullptr)
        return;
    memcpy(copy, units, size_t(count) * sizeof(uint16_t));
    data = copy;
    length = count;
    owns = true;
}
