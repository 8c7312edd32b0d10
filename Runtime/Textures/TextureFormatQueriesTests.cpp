/*
 * Pins the block edge, smallest level edge and group membership of chosen format numbers,
 * including values right at and just outside each range.
 */
#include <gtest/gtest.h>

#include "Runtime/Textures/TextureFormatQueries.h"

namespace
{
TEST(TextureFormatQueriesTest, BlockEdgesAndSmallestLevels)
{
    // Each row gives a format, its expected block edge and its expected smallest level edge; 28
    // checks a format stored in 4x4 blocks that still allows 1-pixel levels.
    const struct
    {
        int format, blockSize, minimumMip;
    } cases[] = {
        { 48, 1, 1 }, { 59, 1, 1 }, { 34, 4, 4 }, { 10, 4, 4 }, { 28, 4, 1 }, { 30, 1, 16 }, { 31, 1, 16 },
        { 32, 1, 8 }, { 60, 1, 8 }, { 61, 1, 8 }, { 47, 4, 4 }, { 4, 1, 1 }, { 37, 1, 1 }, { 25, 4, 4 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.blockSize, GetTextureFormatBlockSize(c.format)) << c.format;
        EXPECT_EQ(c.minimumMip, GetMinimumMipSizeForFormat(c.format)) << c.format;
    }
}

TEST(TextureFormatQueriesTest, ReadPixelsHdrDepthAndFloatGroups)
{
    EXPECT_TRUE(IsValidReadPixelsFormat(1, 16));
    // Format 1 is readable only by renderer types 8, 11 and 16, so 17 is refused.
    EXPECT_FALSE(IsValidReadPixelsFormat(1, 17));
    EXPECT_FALSE(IsValidReadPixelsFormat(14, 16));
    EXPECT_TRUE(IsValidReadPixelsFormat(17, 0));
    EXPECT_TRUE(IsHDRTextureFormat(22));
    EXPECT_TRUE(IsHDRTextureFormat(24));
    EXPECT_TRUE(IsHDRTextureFormat(6));
    EXPECT_FALSE(IsHDRTextureFormat(4));
    // 21 sits in the gap between the ranges 15-20 and 22-24.
    EXPECT_FALSE(IsHDRTextureFormat(21));
    EXPECT_TRUE(IsDepthRenderTextureFormat(3));
    EXPECT_FALSE(IsDepthRenderTextureFormat(2));
    for (int f : { 2, 11, 12, 13, 14, 15, 22 })
        EXPECT_TRUE(IsFloatRenderTextureFormat(f)) << f;
    for (int f : { 0, 1, 3, 16, 23 })
        EXPECT_FALSE(IsFloatRenderTextureFormat(f)) << f;
}
}
