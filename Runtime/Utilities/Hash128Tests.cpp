/*
 * Checks Hash128's all-zero default, its byte-order hex text with the kMemString label, and
 * GetHash32 as the XOR of its four words.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/Hash128.h"

TEST(Hash128ToString, WritesBytesInMemoryOrderHighNibbleFirst)
{
    const Hash128 zero = {};
    EXPECT_EQ(std::string(32, '0'), Hash128ToString(zero).c_str());

    Hash128 hash;
    // i * 17 gives 0x00, 0x11, ..., 0xFF, so each byte shows as a doubled digit.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(i * 17);
    const core::string text = Hash128ToString(hash);
    EXPECT_EQ("00112233445566778899aabbccddeeff", std::string(text.c_str()));
    EXPECT_EQ(kMemString, text.get_memory_label());
}

TEST(Hash128, DefaultsToZeroAndFoldsToTheXorOfItsWords)
{
    const Hash128 zero;
    EXPECT_EQ(std::string(32, '0'), Hash128ToString(zero).c_str());
    EXPECT_EQ(0u, zero.GetHash32());

    Hash128 hash;
    const uint32_t words[4] = { 0x11111111u, 0x22222222u, 0x44444444u, 0x88888889u };
    memcpy(hash.bytes, words, sizeof(words));
    // In each nibble 1^2^4^8 is F, and in the lowest nibble 1^2^4^9 is E.
    EXPECT_EQ(0xFFFFFFFEu, hash.GetHash32());
}
