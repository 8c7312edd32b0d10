// CRC-32 as ISO-HDLC and IEEE 802.3 define it (reflected polynomial
// 0xEDB88320, initial value and final XOR 0xFFFFFFFF), fed incrementally.
// CRC32OfScriptString is the identifier scripts use for shader property names.
//
// Threading: pure functions (CRC32OfScriptString reads the script string, so
// it runs where the string may be read).
//
//   uint32_t state = CRC32Begin();
//   state = CRC32Update(state, "1234", 4);
//   state = CRC32Update(state, "56789", 5);
//   uint32_t crc = CRC32End(state);                 // 0xCBF43926
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/ScriptingStringHooks.h"

inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}

uint32_t CRC32Update(uint32_t state, const void* bytes, size_t count);

inline uint32_t CRC32End(uint32_t state)
{
    return ~state;
}

// 0 for a null string. An all-ASCII string is hashed by the low bytes of its
// UTF-16 code units, any other by its UTF-8 form, so both give the CRC of the
// UTF-8 text. Needs the scripting bridge's string hooks (0 and an error
// without them).
uint32_t CRC32OfScriptString(ScriptingStringObject* text);
