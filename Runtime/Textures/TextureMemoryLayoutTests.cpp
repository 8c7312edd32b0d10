/*
 * Pins the layout arithmetic and the copy helpers with small cases whose bytes can be counted by
 * hand. It also checks the allocation, fill and per-level views of SharedTextureData against the
 * same layout. Destination buffers pre-filled with 0xAA show which bytes a helper leaves alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
TEST(TextureMemoryLayoutTest, MipCountsLevelSizesAndOffsets)
{
    // Counts are 1 + floor(log2(largest edge)), so 257 still gives 9 and an all-zero size gives 0.
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 256, 1));
    EXPECT_EQ(9, CalculateMipMapCount3D(257, 1, 1));
    EXPECT_EQ(1, CalculateMipMapCount3D(1, 1, 1));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    EXPECT_EQ(4, CalculateMipMapCount3D(1, 1, 8));

    const struct
    {
        int width, height, format;
        uint64_t bytes;
    } sizes[] = {
        { 1, 1, 10, 8 }, { 5, 5, 12, 64 }, { 1, 1, 30, 32 }, { 16, 16, 30, 64 }, { 1, 1, 32, 32 }, { 1, 1, 34, 8 },
        { 5, 5, 49, 16 }, { 6, 6, 49, 64 }, { 6, 6, 55, 64 }, { 3, 2, 21, 12 }, { 1, 1, 61, 16 }, { 2, 3, 3, 18 },
        { 6, 6, 45, 32 }, { 6, 4, 47, 32 }, { 4, 4, 28, 0 }, { 0, 4, 4, 0 }, { 4, -1, 4, 0 }, { 65536, 65536, 20, 68719476736ull },
    };
    // For example, 5x5 at format 12 is 2x2 blocks of 16 bytes, 64 in all; 6x4 at 47 is 2x1 blocks,
    // 32; 1x1 at 30 pads to 16x8 at 2 bits, 32; 65536 squared at 20 is 2^36 bytes, which needs 64
    // bits.
    for (const auto& c : sizes)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format)) << c.format << " " << c.width << "x" << c.height;

    EXPECT_EQ(0u, CalculateMipMapOffset(4, 4, 4, 0));
    EXPECT_EQ(64u, CalculateMipMapOffset(4, 4, 4, 1));
    EXPECT_EQ(84u, CalculateImageMipMapSize(4, 4, 4));
    // A zero width gives offset 0 whatever the level.
    EXPECT_EQ(0u, CalculateMipMapOffset(0, 4, 4, 2));
    // 8x2 RGB24: 48, then 4x1 = 12, then 2x1 = 6, then 1x1 = 3.
    EXPECT_EQ(69u, CalculateImageMipMapSize(8, 2, 3));
    EXPECT_EQ(6u, CalculateMipLevelSize(8, 2, 3, 2));
    EXPECT_EQ(8u, CalculateMipLevelSize(8, 8, 10, 3)) << "a 1x1 DXT1 level is one block";
}

TEST(TextureMemoryLayoutTest, SharedDataAllocatesFillsAndViewsLevels)
{
    SharedTextureData rgb(kMemTexture, 4, 4, 3, 48, 1, 1, 257);
    ASSERT_EQ(51u, rgb.GetDataSize()) << "one spare pixel";
    // Every byte, the spare ones included, carries the 0xCD fill.
    for (size_t i = 0; i < rgb.GetDataSize(); ++i)
        ASSERT_EQ(0xCD, rgb.GetData()[i]);
    EXPECT_EQ(1, rgb.GetRefCount());

    SharedTextureData unfilled(kMemTexture, 4, 4, 4, 84, 2, 3, 256);
    // Two images of 84 bytes plus one 4-byte spare pixel: 2 * 84 + 4 = 172.
    EXPECT_EQ(172u, unfilled.GetDataSize());
    ImageReference level;
    ASSERT_TRUE(unfilled.GetImageReference(1, 2, level));
    EXPECT_EQ(1, level.width);
    EXPECT_EQ(1, level.height);
    EXPECT_EQ(4, level.rowBytes);
    // Image 1 starts at byte 84, and its level 2 follows the 64 + 16 bytes of levels 0 and 1.
    EXPECT_EQ(unfilled.GetData() + 84 + 80, level.pixels);

    SharedTextureData compressed(kMemTexture, 8, 8, 12, 64, 1, 1, 257);
    EXPECT_EQ(64u, compressed.GetDataSize()) << "no padding for blocks";
    // Block-compressed data has no per-pixel view: the call fails, and the overload that returns a
    // reference gives an empty one.
    EXPECT_FALSE(compressed.GetImageReference(0, 0, level));
    EXPECT_EQ(nullptr, compressed.GetImageReference(0, 0).pixels);
    EXPECT_EQ(0, compressed.GetImageReference(0, 0).width);

    SharedTextureData empty(kMemTexture, 4, 4, 4, 64, 1, 1, 0);
    EXPECT_EQ(0u, empty.GetDataSize());
    EXPECT_FALSE(empty.GetImageReference(0, 0, level));
}

TEST(TextureMemoryLayoutTest, BlockRowsCopyWithPaddingAndDxt1Expands)
{
    // A 4x8 DXT5 source (one block wide, two high) into 8x12: the spare block
    // column and the third block row become zero.
    std::vector<uint8_t> source(32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(2 * 3 * 16, 0xAA);
    // Format 12 blocks are 16 bytes. Source rows hold one block and destination rows two, and a
    // height of 12 means three block rows, the last one all padding.
    CopyBlockRowsWithPadding(12, source.data(), 4, 8, destination.data(), 8, 12, true);
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < 32; ++b)
        {
            const uint8_t expected = row < 2 && b < 16 ? static_cast<uint8_t>(row * 16 + b + 1) : 0;
            ASSERT_EQ(expected, destination[row * 32 + b]) << row << " " << b;
        }
    std::vector<uint8_t> unpadded(2 * 3 * 16, 0xAA);
    // Without pad, the spare block at byte 16 keeps 0xAA, while the second source block still
    // lands at the start of the second destination row, byte 32, with value 17.
    CopyBlockRowsWithPadding(12, source.data(), 4, 8, unpadded.data(), 8, 12, false);
    EXPECT_EQ(0xAA, unpadded[16]);
    EXPECT_EQ(17, unpadded[32]);
    // ETC2 RGB blocks are 8 bytes; ASTC 6x6 rows count 6-pixel blocks.
    std::vector<uint8_t> etc(16, 7), etcOut(16, 0xAA);
    CopyBlockRowsWithPadding(45, etc.data(), 8, 4, etcOut.data(), 8, 4, true);
    EXPECT_EQ(etc, etcOut);
    std::vector<uint8_t> astc(2 * 16, 9), astcOut(3 * 2 * 16, 0xAA);
    // With edge 6, a width of 7 is 2 blocks (32 bytes) in the source and a width of 13 is 3 blocks
    // (48 bytes) in the destination. Bytes 32-47 and the whole second row are zeroed.
    CopyBlockRowsWithPadding(50, astc.data(), 7, 6, astcOut.data(), 13, 12, true);
    EXPECT_EQ(9, astcOut[31]);
    EXPECT_EQ(0, astcOut[32]);
    EXPECT_EQ(0, astcOut[95]);

    const uint8_t dxt1[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    std::vector<uint8_t> dxt5(3 * 16, 0xAA);
    // Width 8 reads two DXT1 blocks, and destination width 12 gives a 48-byte row.
    ExpandDXT1BlocksToDXT5(dxt1, 8, 4, dxt5.data(), 12);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(0xFF, dxt5[i]);
        EXPECT_EQ(dxt1[i], dxt5[8 + i]);
        EXPECT_EQ(0xFF, dxt5[16 + i]);
        EXPECT_EQ(dxt1[8 + i], dxt5[24 + i]);
    }
    EXPECT_EQ(0xAA, dxt5[32]) << "the destination's third block is not written";
}

TEST(TextureMemoryLayoutTest, ExtendImageEdgesRepeatsTheLastValidColumnAndRow)
{
    // 4x3 Alpha8, valid 2x2: values 1 2 / 3 4.
    uint8_t pixels[12] = { 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0 };
    ImageReference image(1, 4, 3, 4, pixels);
    // The row pass copies the already-extended second row into the third.
    ExtendImageEdges(image, 2, 2);
    const uint8_t expected[12] = { 1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], pixels[i]) << i;

    uint8_t whole[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    // A valid size equal to the image size leaves every pixel as it was.
    ExtendImageEdges(ImageReference(1, 4, 3, 4, whole), 4, 3);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(i + 1, whole[i]);
}
}
