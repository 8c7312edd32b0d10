// A 128-bit hash value: 16 bytes in memory order, and its text form.
//
// Plain data; reentrant.
//
//   Hash128 hash = {};
//   core::string text = Hash128ToString(hash);   // 32 lower-case hex digits
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

struct Hash128
{
    uint8_t bytes[16];
};

// Byte by byte in memory order, high nibble first; label kMemString.
core::string Hash128ToString(const Hash128& hash);
