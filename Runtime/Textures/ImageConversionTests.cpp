#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Textures/ETCDecoders.h"
#include "Runtime/Textures/ImageConversion.h"

namespace
{
TEST(ImageConversionTest, CompressedSourcesDecodeEverySlice)
{
    // Two 4x4 ETC2 RGB slices (graphics format 119) into RGBA8 (8).
    std::mt19937 random(11);
    std::vector<uint8_t> blocks(16);
    for (uint8_t& b : blocks)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> expected(2 * 64);
    DecompressETC(expected.data(), blocks.data(), 4, 4, 4, 4);
    DecompressETC(expected.data() + 64, blocks.data() + 8, 4, 4, 4, 4);
    std::vector<uint8_t> converted(2 * 64, 0xAB);
    ASSERT_TRUE(ConvertImageFormatPacked(119, blocks.data(), 8, converted.data(), 4, 4, 2));
    EXPECT_EQ(expected, converted);

    // Into BGRA8 (66) through a decoded copy.
    std::vector<uint8_t> bgra(64);
    ASSERT_TRUE(ConvertImageFormatPacked(119, blocks.data(), 66, bgra.data(), 4, 4, 1));
    EXPECT_EQ(expected[0], bgra[2]);
    EXPECT_EQ(expected[2], bgra[0]);

    // ATC has no decoder: refused, so the caller uploads nothing.
    std::vector<uint8_t> atc(64, 0xAB);
    EXPECT_FALSE(ConvertImageFormatPacked(115, blocks.data(), 8, atc.data(), 4, 4, 1));
}

TEST(ImageConversionTest, UncompressedSlicesConvertThroughTheBlitter)
{
    // RGBA8 (8) to BGRA8 (66), two 1x1 slices; rows of 8 bytes in the destination.
    const uint8_t rgba[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    std::vector<uint8_t> bgra(8);
    ASSERT_TRUE(ConvertImageFormatPacked(8, rgba, 66, bgra.data(), 1, 1, 2));
    EXPECT_EQ((std::vector<uint8_t>{ 3, 2, 1, 4, 7, 6, 5, 8 }), bgra);
    std::vector<uint8_t> padded(8, 0xAB);
    ASSERT_TRUE(ConvertImageFormat(8, rgba, 66, padded.data(), 8, 1, 1, 1));
    EXPECT_EQ(0xAB, padded[4]);

    // R8 has no conversion to RGB565.
    EXPECT_FALSE(ConvertImageFormatPacked(5, rgba, 53, bgra.data(), 1, 1, 1));
}
}
