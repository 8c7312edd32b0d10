/*
 * Builds a 256-entry byte lookup table at compile time and folds input through it one byte at a
 * time. CRC32Update carries its state across calls, so Begin, any number of Updates, then End give
 * the same result however the input is split. CRC32OfScriptString reads a script string through
 * the installed hooks and feeds ASCII units directly. At the first non-ASCII unit it starts over
 * on the bridge's UTF-8 conversion.
 */
#include "Runtime/Utilities/CRC32.h"

namespace
{
struct CRC32Table
{
    uint32_t words[256];
};

constexpr CRC32Table MakeCRC32Table()
{
    CRC32Table table = {};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table.words[i] = value;
    }
    return table;
}

constexpr CRC32Table kCRC32Table = MakeCRC32Table();

inline uint32_t CRC32UpdateByte(uint32_t state, uint8_t byte)
{
    // The low byte of state XOR input selects the entry, and the rest of the state shifts down
    // eight bits.
    return kCRC32Table.words[(state ^ byte) & 0xFF] ^ (state >> 8);
}
}

uint32_t CRC32Update(uint32_t state, const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        state = CRC32UpdateByte(state, p[i]);
    return state;
}

uint32_t CRC32OfScriptString(ScriptingStringObject* text)
{
    if (text == nullptr)
        return 0;
    const ScriptingStringHooks* hooks = GetScriptingStringHooks();
    if (hooks == nullptr)
    {
        ReportMissingScriptingStringHooks("CRC32OfScriptString");
        return 0;
    }

    const uint16_t* units = hooks->ScriptingStringChars(text);
    // Null characters give length 0, so the result is CRC32End(CRC32Begin()) = 0, the same as for
    // an empty string.
    const int32_t length = units != nullptr ? hooks->ScriptingStringLength(text) : 0;
    uint32_t state = CRC32Begin();
    for (int32_t i = 0; i < length; ++i)
    {
        // Units below 0x80 equal their UTF-8 byte. The partial state is dropped and the converted
        // text is hashed from the start, so conversion happens at most once and only for non-ASCII
        // text.
        if (units[i] >= 0x80)
        {
            const core::string utf8 = hooks->ScriptingStringToCoreStringByRef(text);
            return CRC32End(CRC32Update(CRC32Begin(), utf8.c_str(), utf8.size()));
        }
        state = CRC32UpdateByte(state, uint8_t(units[i]));
    }
    return CRC32End(state);
}
