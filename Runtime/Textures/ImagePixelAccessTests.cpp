/*
 * Checks the pixel access functions against logged messages and buffers. It covers bounds texts,
 * channel decoding for several formats, which compressed reads are refused, wrap and clamp in the
 * sampler, the order of write checks, and shared-exponent decoding. Each failure case runs inside
 * a LogCapture and expects exactly one message. The output or image buffer is then checked to be
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ImagePixelAccess.h"

namespace
{
// Format numbers as the functions under test receive them.
const int kPixelAccessAlpha8 = 1, kPixelAccessRGBA32 = 4, kPixelAccessRGB565 = 7, kPixelAccessBGRA32 = 14, kPixelAccessDXT5 = 12,
          kPixelAccessPVRTC4 = 32, kPixelAccessETC2 = 45;

// Returns the only captured message, or a count such as (0 messages), so a test expecting one
// error fails visibly when none or several are logged.
std::string PixelAccessOnlyMessage(const LogCapture& log)
{
    const std::vector<LogCapture::Entry> entries = log.Entries();
    return entries.size() == 1 ? entries[0].message : "(" + std::to_string(entries.size()) + " messages)";
}
}

TEST(ImagePixelAccess, OutOfBoundsRectanglesNameTheLastFailingBound)
{
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    // Filled with a nonzero colour, so any write by a refused call would show in out[0].r.
    std::vector<ColorRGBA32> out(16, ColorRGBA32(1, 2, 3, 4));
    struct Case
    {
        int x, y, w, h;
        const char* text;
    };
    // The first case has both x and y negative; y is checked later, so its text wins. The fourth
    // fails on x and on the top bound, and the top bound is reported last. The zero-width case
    // hits the size check before any bound.
    const Case cases[] = {
        { -1, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)" },
        { -1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)" },
        { 3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)" },
        { -1, 3, 1, 2, "Texture rectangle is out of bounds (3 + 2 > 4)" },
        { 0, 0, 0, 1, "Width and height must be positive" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(data.data(), 4, 4, kPixelAccessRGBA32, c.x, c.y, c.w, c.h, out.data()));
        EXPECT_EQ(c.text, PixelAccessOnlyMessage(log));
        EXPECT_EQ(1, out[0].r) << "the output stays untouched";
    }
}

TEST(ImagePixelAccess, FormatsReadAsTheirChannelsSay)
{
    // The second byte, 0xF8, holds the top five bits of the 16-bit word; the test expects them to
    // read as full red with opaque alpha.
    const uint8_t rgb565[2] = { 0x00, 0xF8 };
    ColorRGBA32 red;
    ASSERT_TRUE(GetImagePixels32(rgb565, 1, 1, kPixelAccessRGB565, 0, 0, 1, 1, &red));
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(0, red.g);
    EXPECT_EQ(0, red.b);
    EXPECT_EQ(255, red.a);
    // Byte 0 reads as blue and byte 2 as red, so r is 30 and b is 10.
    const uint8_t bgra[4] = { 10, 20, 30, 40 };
    ColorRGBAf color;
    ASSERT_TRUE(GetImagePixels(bgra, 1, 1, kPixelAccessBGRA32, 0, 0, 1, 1, &color));
    EXPECT_FLOAT_EQ(30.0f / 255.0f, color.r);
    EXPECT_FLOAT_EQ(10.0f / 255.0f, color.b);
    // A single-alpha pixel reads with full red and the byte as alpha.
    const uint8_t alpha = 51;
    ASSERT_TRUE(GetImagePixels32(&alpha, 1, 1, kPixelAccessAlpha8, 0, 0, 1, 1, &red));
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(51, red.a);
    LogCapture log;
    // Format 9 is outside the readable list, and the read-unsupported text is expected.
    EXPECT_FALSE(GetImagePixels(bgra, 1, 1, 9, 0, 0, 1, 1, &color));
    EXPECT_NE(std::string::npos, PixelAccessOnlyMessage(log).find("Unsupported texture format - needs to be ARGB32"));
}

TEST(ImagePixelAccess, CompressedReadsNeedAPartialDecoderOrTheWholePvrtcImage)
{
    // At four bits per pixel, an 8x8 image takes 32 bytes.
    const std::vector<uint8_t> pvrtc(8 * 8 / 2, 0);
    std::vector<ColorRGBA32> out(64);
    EXPECT_TRUE(GetImagePixels32(pvrtc.data(), 8, 8, kPixelAccessPVRTC4, 0, 0, 8, 8, out.data()));
    const char crunch[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
    {
        LogCapture log;
        // A 4x4 block of the same PVRTC image is refused, because only whole-image reads pass.
        EXPECT_FALSE(GetImagePixels32(pvrtc.data(), 8, 8, kPixelAccessPVRTC4, 0, 0, 4, 4, out.data()));
        EXPECT_EQ(crunch, PixelAccessOnlyMessage(log));
    }
    {
        // DXT5 lies outside the partial-decode ranges, so both the block read and the sampler
        // refuse it; the sampler's refusal yields white.
        const std::vector<uint8_t> dxt5(16, 0);
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(dxt5.data(), 4, 4, kPixelAccessDXT5, 0, 0, 4, 4, out.data()));
        EXPECT_EQ(crunch, PixelAccessOnlyMessage(log));
        const ColorRGBAf white = GetImagePixelBilinear(dxt5.data(), 4, 4, kPixelAccessDXT5, 0, 0, 0.5f, 0.5f);
        EXPECT_EQ(1.0f, white.r);
        EXPECT_EQ(1.0f, white.a);
    }
    // Format 45 is in a partial-decode range, so an interior 2x2 block of a 4x4 image reads.
    const std::vector<uint8_t> etc2(8, 0);
    EXPECT_TRUE(GetImagePixels32(etc2.data(), 4, 4, kPixelAccessETC2, 1, 1, 2, 2, out.data())) << "ETC2 decodes partially";
}

TEST(ImagePixelAccess, BilinearSamplingRepeatsOrClampsPerAxis)
{
    // One row of two columns: black and white.
    const uint8_t data[8] = { 0, 0, 0, 255, 255, 255, 255, 255 };
    // Width 2 and u 0.75 give x 1.5, which blends columns 1 and 2. In repeat mode column 2 wraps
    // to column 0, the black one.
    const ColorRGBAf repeat = GetImagePixelBilinear(data, 2, 1, kPixelAccessRGBA32, 0, 1, 1.0f - 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, repeat.r) << "u = 0.75: halfway from the last column back to the first";
    // With clamp, column 2 pins to column 1, so both texels are white.
    const ColorRGBAf clamped = GetImagePixelBilinear(data, 2, 1, kPixelAccessRGBA32, 1, 1, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, clamped.r);
    // u 1 gives x 2 and fx 0, so only the texel at column 2 counts: repeat turns it into column 0,
    // clamp into column 1.
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(data, 2, 1, kPixelAccessRGBA32, 0, 1, 1.0f, 0.0f).r) << "u = 1 repeats onto the first column";
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelBilinear(data, 2, 1, kPixelAccessRGBA32, 1, 1, 1.0f, 0.0f).r);
}

TEST(ImagePixelAccess, WritesCheckFormatSizesAndBoundsInOrder)
{
    std::vector<uint8_t> alpha(4, 7);
    const ColorRGBAf colors[2] = { ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f / 255.0f), ColorRGBAf(0.0f, 1.0f, 0.0f, 2.0f) };
    // Writes the second row of a 2x2 single-byte image and leaves the first row's 7s.
    ASSERT_TRUE(SetImagePixels(alpha.data(), 2, 2, kPixelAccessAlpha8, 0, 1, 2, 1, 2, colors));
    EXPECT_EQ((std::vector<uint8_t>{ 7, 7, 1, 255 }), alpha) << "0.5/255 rounds up; above 1 clamps";
    struct Case
    {
        int format, x, w, count;
        const char* text;
    };
    // Ordered as SetImagePixels checks. A compressed format fails first, then zero width, then too
    // few colours (1 for 2), then x 1 plus width 2 past width 2. The last is a format that passes
    // every earlier check but is not writable.
    const Case cases[] = {
        { kPixelAccessDXT5, 0, 1, 1, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats" },
        { kPixelAccessRGBA32, 0, 0, 1, "Width and height must be positive" },
        { kPixelAccessRGBA32, 0, 2, 1, "Array size must be at least width*height" },
        { kPixelAccessRGBA32, 1, 2, 2, "Texture rectangle is out of bounds" },
        { kPixelAccessBGRA32, 0, 1, 1, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats" },
    };
    std::vector<uint8_t> data(2 * 2 * 4, 9);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        EXPECT_FALSE(SetImagePixels(data.data(), 2, 2, c.format, c.x, 0, c.w, 1, c.count, colors));
        EXPECT_EQ(c.text, PixelAccessOnlyMessage(log));
        // No refusal may touch the image.
        EXPECT_EQ(std::vector<uint8_t>(16, 9), data);
    }
}

TEST(ImagePixelAccess, SharedExponentWordsDecodeToBytes)
{
    // Exponent 15: each channel times 2^(15 - 24), so r = 256 / 512 and b = 511 / 512.
    const uint32_t word = (256u << 0) | (0u << 9) | (511u << 18) | (15u << 27);
    uint8_t bytes[4];
    // The decoder reads the word's bytes as they lie in memory.
    std::memcpy(bytes, &word, 4);
    const ColorRGBA32 color = DecodeRGB9e5ToColor32(bytes);
    EXPECT_EQ(128, color.r);
    EXPECT_EQ(0, color.g);
    EXPECT_EQ(255, color.b);
    EXPECT_EQ(255, color.a);
}
