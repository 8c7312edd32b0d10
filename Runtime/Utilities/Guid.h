// Engine GUIDs: four 32-bit words (serialized as "data[0]" to "data[3]"), new
// ones made of 16 random bytes, and their text form.
//
// Plain data; every function is reentrant.
//
//   MiruxGUID guid = CreateGUID();
//   core::string text = GUIDToString(guid);      // 32 lower-case hex digits
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

struct MiruxGUID
{
    uint32_t data[4];
};

// Each word in order as 8 digits, least significant nibble first, so the 16
// bytes of a little-endian machine appear in memory order, each as its low
// nibble then its high nibble. Label kMemString.
core::string GUIDToString(const MiruxGUID& guid);

// 16 bytes from the kernel's random source, stored in memory order. Should no
// random source answer, the error is logged and the all-zero GUID returned.
MiruxGUID CreateGUID();
