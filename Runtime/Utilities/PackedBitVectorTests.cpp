/*
 * The tests pin down the bit layout with exact bytes and codes, then check round trips within
 * quantisation error. The corrupt cases edit the public fields after packing to imitate bad stored
 * data, and check that unpackers write only what the bytes hold. The quaternion width tests build
 * 32-bit items by hand, so they fail if the packer and the reader disagree on field order.
 */
#include "Runtime/Utilities/PackedBitVector.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

TEST(PackedBitVector, FloatsQuantiseOverTheirRangeAndComeBackOnTheGrid)
{
    PackedBitVectorFloat packed;
    const float values[] = { 0.0f, 0.5f, 1.0f };
    // Range 1 over 2 bits gives codes 0, 2 and 3 at bits 0-1, 2-3 and 4-5, so the byte is 0x08 |
    // 0x30 = 0x38.
    packed.PackFloats(values, 1, sizeof(float), 3, 2, false);
    EXPECT_EQ(3u, packed.m_NumItems);
    EXPECT_EQ(2, packed.m_BitSize);
    EXPECT_EQ(1.0f, packed.m_Range);
    EXPECT_EQ(0.0f, packed.m_Start);
    ASSERT_EQ(1u, packed.m_Data.size());
    EXPECT_EQ(0x38, packed.m_Data[0]); // codes 0, 2, 3

    float back[3] = {};
    EXPECT_EQ(3u, packed.UnpackFloats(back, 1, sizeof(float), 0, -1));
    EXPECT_FLOAT_EQ(0.0f, back[0]);
    // Code 2 of 3 decodes to 2/3, not back to 0.5.
    EXPECT_NEAR(0.6667f, back[1], 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, back[2]);
}

TEST(PackedBitVector, FloatsOfOneValueKeepOnlyTheStart)
{
    PackedBitVectorFloat packed;
    const float values[] = { 2.5f, 2.5f, 2.5f, 2.5f };
    // Two chunks of two equal values: the 12 requested bits drop to 0 because minimum equals
    // maximum.
    packed.PackFloats(values, 2, 2 * sizeof(float), 2, 12, false);
    EXPECT_EQ(0, packed.m_BitSize);
    EXPECT_TRUE(packed.m_Data.empty());
    float back[4] = {};
    EXPECT_EQ(4u, packed.UnpackFloats(back, 2, 2 * sizeof(float), 0, -1));
    for (float v : back)
        EXPECT_EQ(2.5f, v);
}

TEST(PackedBitVector, AdaptiveBitSizeIsCappedAt24)
{
    PackedBitVectorFloat packed;
    const float values[] = { 0.0f, 300.0f };
    packed.PackFloats(values, 1, sizeof(float), 2, 16, true);
    EXPECT_EQ(24, packed.m_BitSize); // 16 + ⌈log2 300⌉ = 25
    EXPECT_EQ(6u, packed.m_Data.size());
}

TEST(PackedBitVector, FloatsUnpackIntoStridedChunksFromAnItem)
{
    // Three chunks of two components packed from a stride of three floats.
    const float source[] = { 0, 1, -9, 2, 3, -9, 4, 5, -9 };
    PackedBitVectorFloat packed;
    // The six items are the first two floats of each chunk, skipping the -9 fillers, over range 5
    // in 16 bits.
    packed.PackFloats(source, 2, 3 * sizeof(float), 3, 16, false);
    EXPECT_EQ(6u, packed.m_NumItems);

    float out[6] = { -1, -1, -1, -1, -1, -1 };
    EXPECT_EQ(4u, packed.UnpackFloats(out, 1, 2 * sizeof(float), 2, 4));
    const float expected[] = { 2, -1, 3, -1, 4, -1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], out[i], 1e-3f) << i;
}

TEST(PackedBitVector, IntegersUseTheBitLengthOfTheLargest)
{
    // For example, 5 needs 3 bits and 9 bits need 2 bytes, while 0x80000000 needs all 32 bits, so
    // two items take 8 bytes.
    const struct
    {
        std::vector<uint32_t> values;
        int bits;
        size_t bytes;
    } cases[] = {
        { { 0, 1, 5 }, 3, 2 },
        { { 0, 0, 0 }, 0, 0 },
        { { 255 }, 8, 1 },
        { { 1, 0x80000000u }, 32, 8 },
        { {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        PackedBitVectorInt packed;
        packed.PackInts(c.values.data(), c.values.size());
        EXPECT_EQ(c.bits, packed.m_BitSize);
        EXPECT_EQ(c.bytes, packed.m_Data.size());
        // Prefilling with 77 shows that every packed item, zeros included, is written back.
        std::vector<uint32_t> back(c.values.size(), 77);
        EXPECT_EQ(c.values.size(), packed.UnpackInts(back.data()));
        EXPECT_EQ(c.values, back);
    }
}

TEST(PackedBitVector, SixteenBitIntegersRoundTrip)
{
    const uint16_t values[] = { 0, 65535, 12, 300 };
    PackedBitVectorInt packed;
    packed.PackInts(values, 4);
    // 65535 sets the width to the full 16 bits.
    EXPECT_EQ(16, packed.m_BitSize);
    uint16_t back[4] = {};
    EXPECT_EQ(4u, packed.UnpackInts(back));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], back[i]);
}

TEST(PackedBitVector, CorruptVectorsDecodeOnlyWhatTheyHold)
{
    PackedBitVectorInt ints;
    const uint32_t values[] = { 5, 6, 7, 4 };
    ints.PackInts(values, 4);  // 3 bits each: 12 bits in 2 bytes
    // The 2 bytes still hold five 3-bit items: the four packed ones, plus one read from the zero
    // padding bits 12-14.
    ints.m_NumItems = 1000000; // a count the bytes do not hold
    uint32_t back[8] = {};
    EXPECT_EQ(5u, ints.UnpackInts(back)); // 16 bits hold five 3-bit items
    EXPECT_EQ(4u, back[3]);

    // A width above 32 makes the unpacker return 0 before reading any bytes.
    ints.m_BitSize = 200;
    EXPECT_EQ(0u, ints.UnpackInts(back));

    PackedBitVectorFloat floats;
    const float source[] = { 0, 1, 2, 3 };
    floats.PackFloats(source, 1, sizeof(float), 4, 8, false);
    // Two bytes of 8-bit codes hold only items 0 and 1, so out[2] keeps its -1.
    floats.m_Data.resize_uninitialized(2);
    float out[4] = { -1, -1, -1, -1 };
    EXPECT_EQ(2u, floats.UnpackFloats(out, 1, sizeof(float), 0, -1));
    EXPECT_EQ(-1.0f, out[2]);
    // firstItem 7 lies past the 4 stored items, and 0 components is rejected outright.
    EXPECT_EQ(0u, floats.UnpackFloats(out, 1, sizeof(float), 7, 1));
    EXPECT_EQ(0u, floats.UnpackFloats(out, 0, sizeof(float), 0, -1));
}

TEST(PackedBitVector, QuaternionsKeepTheLargestComponentImplicit)
{
    const float h = std::sqrt(0.5f);
    const float quats[][4] = {
        { 0.0f, 0.0f, 0.0f, 1.0f },
        { 0.0f, 0.0f, 0.0f, -1.0f },
        { h, 0.0f, h, 0.0f },  // a tie: x, the earlier one, is left out
        { 0.1f, -0.9f, 0.3f, 0.2976f },
    };
    PackedQuatVector packed;
    packed.PackQuats(&quats[0][0], 4);
    EXPECT_EQ(4u, packed.m_NumItems);
    ASSERT_EQ(16u, packed.m_Data.size());
    // Each item is exactly 4 bytes, so item i's code sits in the low 3 bits of byte 4i: 3 for +w,
    // 7 for -w, 0 for x and 5 for -y.
    EXPECT_EQ(3u, packed.m_Data[0] & 7u);
    EXPECT_EQ(7u, packed.m_Data[4] & 7u);
    EXPECT_EQ(0u, packed.m_Data[8] & 7u);
    EXPECT_EQ(5u, packed.m_Data[12] & 7u);

    float back[4][4] = {};
    EXPECT_EQ(4u, packed.UnpackQuats(&back[0][0]));
    for (int q = 0; q < 4; ++q)
    {
        // The tolerance covers truncation to 9 or 10 bits and the square root that rebuilds the
        // left-out component.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(quats[q][c], back[q][c], 0.003f) << q << " " << c;
    }
}

TEST(PackedBitVector, QuaternionComponentWidthsFollowTheLeftOutIndex)
{
    // Header 3 (w left out, positive): x in 9 bits, y and z in 10 each.
    // x = 511 (1.0), y = 511 (about 0), z = 0 (-1): squares pass 1, w = 0.
    uint32_t word = 3u | (511u << 3) | (511u << 12) | (0u << 22);
    PackedQuatVector packed;
    packed.m_NumItems = 2;
    packed.m_Data.resize_initialized(4, 0);
    for (int i = 0; i < 4; ++i)
        packed.m_Data[i] = uint8_t(word >> (8 * i));
    float q[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    EXPECT_EQ(1u, packed.UnpackQuats(q)); // the second item has no bytes
    EXPECT_FLOAT_EQ(1.0f, q[0]);
    // Code 511 of 10 bits decodes to 511 / 511.5 − 1, about −0.001, not exactly 0.
    EXPECT_NEAR(0.0f, q[1], 0.002f);
    EXPECT_FLOAT_EQ(-1.0f, q[2]);
    EXPECT_EQ(0.0f, q[3]);
    EXPECT_EQ(9.0f, q[4]);

    // Header 1 (y left out): z in 9 bits, x and w in 10 each; x = w = 0 and
    // z at its middle code leave y at the square root of what is left.
    word = 1u | (511u << 3) | (255u << 13) | (511u << 22);
    for (int i = 0; i < 4; ++i)
        packed.m_Data[i] = uint8_t(word >> (8 * i));
    packed.m_NumItems = 1;
    EXPECT_EQ(1u, packed.UnpackQuats(q));
    EXPECT_NEAR(0.0f, q[0], 0.002f);
    EXPECT_NEAR(0.0f, q[2], 0.004f);
    EXPECT_NEAR(0.0f, q[3], 0.002f);
    // x, z and w each decode within about 0.002 of 0, so their squares sum to about 6e-6, and y =
    // √(1 − that) stays within 1e-4 of 1.
    EXPECT_NEAR(1.0f, q[1], 1e-4f);
}
