/*
 * Unit tests that pin the single-pixel codecs, coordinate addressing and texture-data reads
 * declared in PixelCodecs.h. Decode tables give the stored bytes and the expected RGBA32 bytes.
 * Encode checks read packed bit fields and float round trips. The unsupported-format checks
 * capture the log and confirm that the destination keeps its earlier bytes. The last test decodes
 * random ETC2 blocks once with the whole-image decoder, then uses that image as the reference for
 * single-pixel reads and for a rectangle decode followed by a copy-out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/RGB9e5.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ETCDecoders.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/PixelCodecs.h"

namespace
{
// Lists the channels in r, g, b, a order, so a whole pixel compares as one vector and a failure
// prints all four values.
std::vector<uint8_t> CodecTestBytes(const ColorRGBA32& c)
{
    return { c.r, c.g, c.b, c.a };
}

TEST(PixelCodecsTest, DecodersWidenAndOrderChannels)
{
    // Each case holds a format number, the stored bytes of one pixel and the RGBA32 channels the
    // decoder must give.
    const struct
    {
        int format;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
    } cases[] = {
        { 7, { 0x00, 0xF8 }, { 255, 0, 0, 255 } }, { 7, { 0xE0, 0x07 }, { 0, 255, 0, 255 } },
        { 2, { 0x0F, 0xF0 }, { 0, 0, 255, 255 } }, { 13, { 0x0F, 0xF0 }, { 255, 0, 0, 255 } },
        { 1, { 9 }, { 255, 255, 255, 9 } }, { 5, { 4, 1, 2, 3 }, { 1, 2, 3, 4 } }, { 14, { 3, 2, 1, 4 }, { 1, 2, 3, 4 } },
        { 1000, { 4, 3, 2, 1 }, { 1, 2, 3, 4 } }, { 8, { 3, 2, 1 }, { 1, 2, 3, 255 } }, { 1001, { 77 }, { 77, 77, 77, 255 } },
        { 1002, { 0x1F, 0x80 }, { 0, 0, 255, 255 } }, { 1002, { 0x00, 0x7C }, { 255, 0, 0, 0 } },
    };
    // The 16-bit cases are read little-endian. The bytes 0x00, 0xF8 form 0xF800, whose top five
    // bits are all set, so format 7 gives red 255. The bytes 0x0F, 0xF0 give blue under format 2
    // and red under format 13, so those two formats differ only in channel order.
    for (const auto& c : cases)
    {
        ColorRGBA32 color;
        DecodePixelToColor32(c.stored.data(), c.format, color);
        EXPECT_EQ(c.expected, CodecTestBytes(color)) << c.format;
    }
    // The float decoder widens a full 5-bit channel to exactly 1, so == comparisons hold.
    ColorRGBAf f;
    const uint8_t red565[2] = { 0x00, 0xF8 };
    DecodePixelToColor(red565, 7, f);
    EXPECT_EQ(1.0f, f.r);
    EXPECT_EQ(0.0f, f.g);
    EXPECT_EQ(1.0f, f.a);
    // The value 0.25 is exact in half precision, so the decoded red compares with ==.
    const uint16_t rhalf = FloatToHalf(0.25f);
    DecodePixelToColor(reinterpret_cast<const uint8_t*>(&rhalf), 15, f);
    EXPECT_EQ(0.25f, f.r);
    EXPECT_EQ(1.0f, f.g) << "missing channels read as 1";
    EXPECT_EQ(1.0f, f.b);
    // Format 6 stores alpha first, so this array is a, r, g, b.
    const float argb[4] = { 0.4f, 0.1f, 0.2f, 0.3f };
    DecodePixelToColor(reinterpret_cast<const uint8_t*>(argb), 6, f);
    EXPECT_EQ(0.1f, f.r);
    EXPECT_EQ(0.4f, f.a);
    ColorRGBA32 fromFloat;
    // Float to 8-bit clamps to 0..1 and rounds: -1 becomes 0, 1.5 becomes 255, and 0.5 x 255 =
    // 127.5 becomes 128.
    const float rgbaFloat[4] = { -1.0f, 1.5f, 0.5f, 1.0f };
    DecodePixelToColor32(reinterpret_cast<const uint8_t*>(rgbaFloat), 20, fromFloat);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 255, 128, 255 }), CodecTestBytes(fromFloat));
}

TEST(PixelCodecsTest, EncodersTruncateBytesAndRoundFloats)
{
    uint8_t p[16] = {};
    // Encoding to 565 truncates rather than rounds: 200 >> 3 = 25, 100 >> 2 = 25 and 50 >> 3 = 6.
    EncodePixelFromColor32(p, ColorRGBA32(200, 100, 50, 255), 7);
    uint16_t w;
    memcpy(&w, p, 2);
    EXPECT_EQ(25, w >> 11);
    EXPECT_EQ(25, (w >> 5) & 63);
    EXPECT_EQ(6, w & 31);
    // The single alpha bit of format 1002 is set from byte 128 and from float 0.5 upward; 127 and
    // 0.49 leave it clear.
    EncodePixelFromColor32(p, ColorRGBA32(0, 0, 0, 127), 1002);
    memcpy(&w, p, 2);
    EXPECT_EQ(0, w & 0x8000);
    EncodePixelFromColor32(p, ColorRGBA32(0, 0, 0, 128), 1002);
    memcpy(&w, p, 2);
    EXPECT_NE(0, w & 0x8000);
    EncodePixelFromColor(p, ColorRGBAf(0, 0, 0, 0.5f), 1002);
    memcpy(&w, p, 2);
    EXPECT_NE(0, w & 0x8000);
    EncodePixelFromColor(p, ColorRGBAf(0, 0, 0, 0.49f), 1002);
    memcpy(&w, p, 2);
    EXPECT_EQ(0, w & 0x8000);

    // Float to byte clamps and rounds the same way: 0.5 x 255 + 0.5 = 128.
    EncodePixelFromColor(p, ColorRGBAf(-0.5f, 1.5f, 0.5f, 1.0f), 4);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 255, 128, 255 }), std::vector<uint8_t>(p, p + 4));
    // In format 2, alpha sits in the top nibble and red in the one below it, so alpha 8 and red 15
    // pack to 0x8F00.
    EncodePixelFromColor(p, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f), 2);
    memcpy(&w, p, 2);
    EXPECT_EQ(0x8F00, w) << "alpha 0.5 x 15 + 0.5 = 8";

    // Float formats keep what they store.
    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    EncodePixelFromColor(p, color, 6);
    ColorRGBAf back;
    DecodePixelToColor(p, 6, back);
    EXPECT_EQ(color.r, back.r);
    EXPECT_EQ(color.a, back.a);
    // Byte 51 is 0.2, which half precision cannot hold exactly, so the expected value is 0.2 after
    // a half round trip.
    EncodePixelFromColor32(p, ColorRGBA32(51, 102, 0, 0), 16);
    DecodePixelToColor(p, 16, back);
    EXPECT_EQ(HalfToFloat(FloatToHalf(0.2f)), back.r);

    // Shared exponent: powers of two and halves come back exactly.
    EncodePixelFromColor(p, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 22);
    DecodePixelToColor(p, 22, back);
    EXPECT_EQ(1.0f, back.r);
    EXPECT_EQ(0.5f, back.g);
    EXPECT_EQ(0.0f, back.b);
    // The mask keeps the low 27 bits, which are the three 9-bit mantissas; a negative channel
    // encodes as mantissa zero.
    EXPECT_EQ(0u, EncodeRGB9e5(ColorRGBAf(-1.0f, 0.0f, 0.0f, 1.0f)) & 0x7FFFFFFu);
    EncodePixelFromColor(p, ColorRGBAf(1e9f, 0, 0, 1), 22);
    DecodePixelToColor(p, 22, back);
    EXPECT_EQ(65408.0f, back.r) << "clamped to the largest value";

    LogCapture log;
    // The buffer starts as 7s, so any write by a refused encode would show.
    uint8_t untouched[4] = { 7, 7, 7, 7 };
    EncodePixelFromColor32(untouched, ColorRGBA32(1, 2, 3, 4), 6);
    EncodePixelFromColor(untouched, ColorRGBAf(1, 2, 3, 4), 63);
    EXPECT_EQ(7, untouched[0]);
    EXPECT_TRUE(log.HasMessageContaining("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    // A refused decode leaves the colour as it was, here all 9s.
    ColorRGBA32 kept(9, 9, 9, 9);
    DecodePixelToColor32(untouched, 62, kept);
    EXPECT_EQ(9, kept.r);
    EXPECT_TRUE(log.HasMessageContaining("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."));
}

TEST(PixelCodecsTest, SetPixelAddressesByRepeatOrClamp)
{
    EXPECT_EQ(3, AddressPixelCoordinate(-1, 4, false));
    EXPECT_EQ(0, AddressPixelCoordinate(-1, 4, true));
    EXPECT_EQ(1, AddressPixelCoordinate(9, 4, false));
    EXPECT_EQ(3, AddressPixelCoordinate(9, 4, true));
    EXPECT_EQ(0, AddressPixelCoordinate(-4, 4, false));
    EXPECT_EQ(3, AddressPixelCoordinate(-5, 4, false));
    EXPECT_EQ(0, AddressPixelCoordinate(5, 0, false));
    EXPECT_EQ(0, AddressPixelCoordinate(5, 0, true));

    uint8_t alpha[4] = {};
    const ImageReference image(1, 4, 1, 4, alpha);
    image.SetPixel(-1, 0, false, false, ColorRGBAf(0, 0, 0, 1));
    image.SetPixel(-1, 0, true, true, ColorRGBAf(0, 0, 0, 0.5f));
    image.SetPixel(9, 0, false, false, ColorRGBAf(0, 0, 0, 0.2f));
    EXPECT_EQ((std::vector<uint8_t>{ 128, 51, 0, 255 }), std::vector<uint8_t>(alpha, alpha + 4));
    EXPECT_FLOAT_EQ(128 / 255.0f, image.GetPixel(0, 0).a);
}

TEST(PixelCodecsTest, TextureDataPixelsOfCompressedAndPlainFormats)
{
    // ETC2 RGB 8x8: the pixel equals the block decoder's.
    std::mt19937 random(5);
    // Four 8-byte blocks cover an 8x8 image. Seed 5 makes the random block bytes repeat from run
    // to run.
    std::vector<uint8_t> blocks(4 * 8);
    for (uint8_t& b : blocks)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> rgba(8 * 8 * 4);
    DecompressETC(rgba.data(), blocks.data(), 8, 8, 8, 8);
    // Pixels 0, 3 and 6 on each axis sample both blocks in each direction. After the loop, (13,
    // -2) reaches (5, 6) by repeat, since 13 mod 8 = 5 and -2 wraps to 6.
    for (int y = 0; y < 8; y += 3)
        for (int x = 0; x < 8; x += 3)
        {
            const ColorRGBAf c = GetTextureDataPixel(blocks.data(), 8, 8, 45, true, true, x, y);
            EXPECT_EQ(rgba[(y * 8 + x) * 4 + 1] / 255.0f, c.g) << x << "," << y;
        }
    // Repeat addressing reaches the same pixel from outside.
    EXPECT_EQ(GetTextureDataPixel(blocks.data(), 8, 8, 45, true, true, 5, 6).r, GetTextureDataPixel(blocks.data(), 8, 8, 45, false, false, 13, -2).r);

    // A rectangle straddling blocks decodes the covering blocks; copy-out
    // starts inside the first one.
    DecodedCompressedRect rect = DecodeCompressedRect(blocks.data(), 8, 8, 45, 3, 2, 2, 3);
    // The rectangle covers x 3..4 and y 2..4, which touches all four 4x4 blocks. The whole 8x8 is
    // therefore decoded, with rows 8 pixels long.
    ASSERT_NE(nullptr, rect.pixels);
    EXPECT_EQ(4, rect.blockSize);
    EXPECT_EQ(8, rect.rowLength);
    ColorRGBA32 out[6];
    // Copy-out starts at (3 mod 4, 2 mod 4) = (3, 2) in the buffer. The destination is 2 wide, so
    // out[i] is pixel (3 + i % 2, 2 + i / 2).
    CopyDecodedRectToColor32(rect.pixels, out, 3, 2, rect.blockSize, rect.rowLength, 2, 3);
    for (int i = 0; i < 6; ++i)
    {
        const int x = 3 + i % 2, y = 2 + i / 2;
        EXPECT_EQ(rgba[(y * 8 + x) * 4], out[i].r) << i;
    }
    // Frees the temporary buffer that DecodeCompressedRect allocated.
    FreeDecodedCompressedRect(rect);

    LogCapture log;
    std::vector<uint8_t> dxt5(64, 0);
    // The reader refuses format 12, so an all-zero level gives white together with the logged
    // error.
    const ColorRGBAf white = GetTextureDataPixel(dxt5.data(), 8, 8, 12, true, true, 1, 1);
    EXPECT_EQ(1.0f, white.r);
    EXPECT_EQ(1.0f, white.a);
    EXPECT_TRUE(log.HasMessageContaining("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."));
    // Formats 9, 60 and 61 also fall back to white.
    for (int format : { 9, 60, 61 })
        EXPECT_EQ(1.0f, GetTextureDataPixel(dxt5.data(), 4, 4, format, true, true, 0, 0).g) << format;

    const uint8_t plain[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
    // Two RGBA32 pixels in one row: x = 3 repeats to 1, whose red byte is 50.
    EXPECT_FLOAT_EQ(50 / 255.0f, GetTextureDataPixel(plain, 2, 1, 4, false, false, 3, 0).r);
}
}
