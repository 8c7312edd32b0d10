/*
 * Checks the format tables against fixed expectations: the mapping from texture format to graphics
 * format, byte and row sizes, mip and image sizes, descriptive names, predicates and single
 * descriptor fields. Each test only reads the constant tables, so the tests need no setup and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
TEST(GraphicsFormatTest, TextureFormatsMapToTheirGraphicsFormats)
{
    // Texture format 4 gives the sRGB entry 4 when sRGB is asked for, and the linear entry 8
    // otherwise.
    EXPECT_EQ(4, GetGraphicsFormat(4, true));
    EXPECT_EQ(8, GetGraphicsFormat(4, false));
    EXPECT_EQ(53, GetGraphicsFormat(7, true));
    EXPECT_EQ(118, GetGraphicsFormat(34, true));
    EXPECT_EQ(117, GetGraphicsFormat(34, false));
    // Formats with no graphics format, and 64 (just past the 0-63 range), map to format 0.
    EXPECT_EQ(0, GetGraphicsFormat(38, false));
    EXPECT_EQ(0, GetGraphicsFormat(64, false));
    EXPECT_FALSE(IsCompressedTextureFormat(60));
    EXPECT_TRUE(IsCompressedTextureFormat(47));
    EXPECT_FALSE(IsValidTextureFormat(28));
    EXPECT_FALSE(IsValidTextureFormat(38));
    // 63 is the top of the valid texture format range.
    EXPECT_TRUE(IsValidTextureFormat(63));
    EXPECT_TRUE(HasAlphaTextureFormat(61));
    EXPECT_FALSE(HasAlphaTextureFormat(60));
    EXPECT_TRUE(IsFloatTextureFormat(23));
    EXPECT_TRUE(IsHalfTextureFormat(16));
    const struct
    {
        int format;
        int bytes;
    } bytes[] = { { 1001, 1 }, { 1002, 2 }, { 1000, 4 }, { 37, 0 }, { 6, 16 }, { 10, 0 }, { 63, 1 }, { 2000, 0 } };
    for (const auto& c : bytes)
        EXPECT_EQ(c.bytes, GetBytesFromTextureFormat(c.format)) << c.format;
    // Three pixels of 4 bytes each give 12 bytes.
    EXPECT_EQ(12, GetRowBytesFromWidthAndFormat(3, 4));
}

TEST(GraphicsFormatTest, MipSizesCountWholeBlocksAndPaddedMinimums)
{
    const struct
    {
        int width, height, format;
        size_t bytes;
    } cases[] = {
        { 1, 1, 98, 16 }, { 5, 3, 98, 32 }, { 1, 1, 108, 64 }, { 8, 8, 110, 32 }, { 3, 1, 8, 12 }, { 1, 1, 117, 8 },
        { 0, 4, 8, 0 }, { 4, 0, 98, 0 }, { 4, 4, 126, 16 }, { 6, 6, 130, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, ComputeGraphicsFormatMipSize(c.width, c.height, c.format)) << c.format << " " << c.width << "x" << c.height;
    // The image size is the depth times the mip size: 3 slices of 12 bytes.
    EXPECT_EQ(3u * 12u, ComputeGraphicsFormatImageSize(3, 1, 3, 8));
    // Format 108 has a padded minimum, so a 1x1 mip of it takes 64 bytes rather than one block.
    EXPECT_EQ(16, GetGraphicsFormatMinimumSize(108));
    EXPECT_EQ(1, GetGraphicsFormatMinimumSize(98));
}

TEST(GraphicsFormatTest, DescriptiveNamesComeFromTheDescriptor)
{
    const struct
    {
        int format;
        const char* name;
    } cases[] = {
        { 0, "None" }, { 1, "R8 sRGB" }, { 8, "RGBA8 UNorm" }, { 37, "R32 UInt" }, { 45, "R16 SFloat" }, { 59, "RGB9E5 UFloat" },
        { 61, "Alpha8 UNorm" }, { 66, "BGRA8 UNorm" }, { 73, "B5G6B5 UNorm" }, { 85, "ARGB8 UNorm" }, { 89, "D24 UInt S8 UInt" },
        { 92, "S8 UInt" }, { 94, "RGB Compressed DXT1 UNorm" }, { 120, "RGBA Compressed ETC2 punchthrough sRGB" }, { 143, "RGBA4" },
        { 145, "YUV" }, { 100, "R Compressed BC4 SNorm" }, { 103, "RGB Compressed BC6H UFloat" },
    };
    // The name is compared as a std::string so that a mismatch prints as text.
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.name), GetGraphicsFormatName(c.format).c_str()) << c.format;
}

TEST(GraphicsFormatTest, PredicatesReadTheFlagsAndComponentSizes)
{
    EXPECT_TRUE(IsGraphicsFormatHalf(48));
    EXPECT_TRUE(IsGraphicsFormatFloat32(52));
    // Format 59 (RGB9E5) is not reported as half.
    EXPECT_FALSE(IsGraphicsFormatHalf(59));
    EXPECT_TRUE(IsGraphicsFormatStencil(89));
    EXPECT_TRUE(IsGraphicsFormatDepth(90));
    // The depth-only format 90 reports depth but not stencil.
    EXPECT_FALSE(IsGraphicsFormatStencil(90));
    EXPECT_TRUE(IsGraphicsFormatAlphaOnly(61));
    EXPECT_TRUE(IsGraphicsFormatSRGB(4));
    EXPECT_TRUE(GetGraphicsFormatIsCompressed(139));
    EXPECT_TRUE(IsGraphicsFormatUnnormalized(16));
    EXPECT_FALSE(IsGraphicsFormatUnnormalized(8));
    const GraphicsFormatDesc& dxt1 = GetGraphicsFormatDesc(94);
    EXPECT_EQ(8, dxt1.blockBytes);
    EXPECT_EQ(98, dxt1.alphaFormat);
    EXPECT_EQ(8, dxt1.fallbackFormat);
    // The DXT1 descriptor links to an alpha variant (98), an uncompressed fallback (8) and its
    // texture format (10).
    EXPECT_EQ(10, dxt1.textureFormat);
    EXPECT_EQ(52, GetGraphicsFormatDesc(48).fallbackFormat);
    // A fallback of 0 means the format has none.
    EXPECT_EQ(0, GetGraphicsFormatDesc(40).fallbackFormat);
    EXPECT_EQ(8, GetGraphicsFormatDesc(5).fallbackFormat);
    EXPECT_EQ(63, GetGraphicsFormatTextureFormat(5));
    // The render texture format 0 is a real value. A format with no render texture format reads
    // 28, kRenderTextureFormatNone.
    EXPECT_EQ(0, GetGraphicsFormatDesc(8).renderTextureFormat);
    EXPECT_EQ(28, GetGraphicsFormatDesc(7).renderTextureFormat);
    EXPECT_EQ(0x400u, GetGraphicsFormatDesc(117).flags & 0x400u);
    // Out of range reads as "None".
    EXPECT_EQ(0u, GetGraphicsFormatDesc(146).flags);
}
}
