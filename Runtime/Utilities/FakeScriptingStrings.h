// Test support: script strings made of plain UTF-16 units, and hooks that read
// them, installed for the lifetime of a FakeScriptingStringHooksScope.
// Only tests include this.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Utilities/ScriptingStringHooks.h"
#include "Runtime/Utilities/UnicodeConversion.h"

struct ScriptingStringObject
{
    ScriptingStringObject(std::initializer_list<uint16_t> list) : units(list) {}
    // Copies units up to the zero terminator, which is not stored in units.
    explicit ScriptingStringObject(const char16_t* text)
    {
        while (*text != 0)
            units.push_back(uint16_t(*text++));
    }

    std::vector<uint16_t> units;
    // How often the UTF-8 conversion was asked for.
    int conversions = 0;
};

// The pointer stays valid only while units is not changed.
inline const uint16_t* FakeScriptingStringChars(ScriptingStringObject* text)
{
    return text->units.data();
}

inline int32_t FakeScriptingStringLength(ScriptingStringObject* text)
{
    return int32_t(text->units.size());
}

inline core::string FakeScriptingStringToCoreStringByRef(ScriptingStringObject* const& text)
{
    // A null string gives an empty result and does not count as a conversion.
    if (text == nullptr)
        return core::string();
    ++text->conversions;
    // Four bytes per UTF-16 unit, plus one, is enough room for any UTF-8 output of these units.
    std::vector<char> bytes(text->units.size() * 4 + 1);
    size_t count = 0;
    // count receives the number of bytes written, which sets the length of the result.
    ConvertUtf16ToUtf8Buffer(text->units.data(), text->units.size(), bytes.data(), count);
    return core::string(bytes.data(), count, kMemString);
}

class FakeScriptingStringHooksScope
{
public:
    FakeScriptingStringHooksScope()
    {
        // The three fake readers go in the order the fields of ScriptingStringHooks take them.
        const ScriptingStringHooks hooks = { &FakeScriptingStringChars, &FakeScriptingStringLength, &FakeScriptingStringToCoreStringByRef };
        InstallScriptingStringHooks(hooks);
    }
    // Default-constructed hooks are put back; copying is deleted so only one object resets each
    // install.
    ~FakeScriptingStringHooksScope() { InstallScriptingStringHooks(ScriptingStringHooks()); }

    FakeScriptingStringHooksScope(const FakeScriptingStringHooksScope&) = delete;
    FakeScriptingStringHooksScope& operator=(const FakeScriptingStringHooksScope&) = delete;
};
