/*
 * Checks GUID text and creation: GUIDToString prints each of the four 32-bit words lowest nibble
 * first, unlike the byte-wise hash text of the same memory, and CreateGUID gives nonzero values
 * that differ between calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Utilities/Guid.h"
#include "Runtime/Utilities/Hash128.h"

TEST(GUIDToString, WritesEachWordLeastSignificantNibbleFirst)
{
    const MiruxGUID guid = { { 0x12345678u, 0u, 0u, 0u } };
    EXPECT_EQ("87654321" + std::string(24, '0'), GUIDToString(guid).c_str());

    const MiruxGUID mixed = { { 0x0123abcdu, 0xffffffffu, 0x10u, 0x80000000u } };
    // 0x10 prints as 01000000 and 0x80000000 as 00000008, because the lowest nibble leads each
    // 8-digit group.
    EXPECT_EQ("dcba3210ffffffff0100000000000008", std::string(GUIDToString(mixed).c_str()));
}

TEST(GUIDToString, DiffersFromTheHashTextOfTheSameBytes)
{
    // The same 16 bytes stored little-endian: the hash text shows each byte
    // high nibble first, the GUID text low nibble first.
    const MiruxGUID guid = { { 0x12345678u, 0u, 0u, 0u } };
    Hash128 hash;
    memcpy(hash.bytes, guid.data, sizeof(hash.bytes));
    EXPECT_EQ("78563412" + std::string(24, '0'), Hash128ToString(hash).c_str());
}

TEST(CreateGUID, GivesFreshRandomValues)
{
    const MiruxGUID zero = {};
    const MiruxGUID a = CreateGUID();
    const MiruxGUID b = CreateGUID();
    EXPECT_NE(0, memcmp(&a, &zero, sizeof(a)));
    EXPECT_NE(0, memcmp(&a, &b, sizeof(a)));
}
