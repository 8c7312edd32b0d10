// A 128-bit hash value: 16 bytes in memory order (all zero by default), its
// text form, and a 32-bit hash of it.
//
// Plain data; reentrant.
//
//   Hash128 hash;
//   core::string text = Hash128ToString(hash);   // 32 lower-case hex digits
//   uint32_t key = hash.GetHash32();
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Containers/CoreString.h"

struct Hash128
{
    uint8_t bytes[16] = {};

    // The XOR of the four 32-bit words.
    uint32_t GetHash32() const
    {
        uint32_t words[4];
        memcpy(words, bytes, sizeof(words));
        return words[0] ^ words[1] ^ words[2] ^ words[3];
    }
};

// Byte by byte in memory order, high nibble first; label kMemString.
core::string Hash128ToString(const Hash128& hash);
