/*
 * Tests that BitArrayWordCount rounds a bit count up to whole 32-bit words, and that the AndNot,
 * Copy and Clear operations write only the words their bit count covers, leaving later words as
 * they were.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/BitArray.h"

TEST(BitArray, WordCountRoundsUpToWholeWords)
{
    // The largest count expects size_t(-1) / 32 + 1 words, so the rounding must not wrap around at
    // the top of the range.
    const size_t cases[][2] = { { 0, 0 }, { 1, 1 }, { 31, 1 }, { 32, 1 }, { 33, 2 }, { 64, 2 }, { 65, 3 }, { size_t(-1), size_t(-1) / 32 + 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(c[1], BitArrayWordCount(c[0])) << c[0];
}

TEST(BitArray, WholeWordOperationsTouchOnlyTheirWords)
{
    uint32_t source[3] = { 0xF0F0F0F0u, 0x00000001u, 0xAAAAAAAAu };
    uint32_t destination[3] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0x12345678u };

    // 33 bits span two words: word 0 becomes 0xFFFFFFFF & ~0xF0F0F0F0 = 0x0F0F0F0F, word 1 becomes
    // 0xFFFFFFFF & ~1 = 0xFFFFFFFE, and word 2 keeps its value.
    BitArrayAndNot(source, 33, destination);
    EXPECT_EQ(0x0F0F0F0Fu, destination[0]);
    EXPECT_EQ(0xFFFFFFFEu, destination[1]);
    EXPECT_EQ(0x12345678u, destination[2]);

    BitArrayCopy(source, 64, destination);
    EXPECT_EQ(0xF0F0F0F0u, destination[0]);
    EXPECT_EQ(0x00000001u, destination[1]);
    EXPECT_EQ(0x12345678u, destination[2]);

    BitArrayClear(destination, 1);
    EXPECT_EQ(0u, destination[0]);
    EXPECT_EQ(0x00000001u, destination[1]);
    // Zero bits cover no word, so neither this clear nor the copy after it changes word 0.
    BitArrayClear(destination, 0);
    BitArrayCopy(source, 0, destination);
    EXPECT_EQ(0u, destination[0]);
}
