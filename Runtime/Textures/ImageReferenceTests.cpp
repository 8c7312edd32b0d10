/*
 * Checks image views, the blitter, the high-quality resampler and the owning Image against small
 * hand-built buffers whose expected bytes are worked out by hand. Each test wraps stack arrays or
 * vectors in ImageReference views by format number, pitch and pointer, blits or edits them, then
 * compares raw bytes. Several cases check that an operation leaves memory untouched, for invalid
 * views, missing converters or unsupported float paths. LogCapture records the warnings those
 * refusals emit, so the tests can assert on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/ImageResample.h"

namespace
{
// An Alpha8 image whose pixel (x, y) holds 16 y + x + 1.
std::vector<uint8_t> ImageRefTestRamp(int width, int height)
{
    // For a 4x4 ramp, pixel (2, 3) holds 16 * 3 + 2 + 1 = 51; the uint8_t cast would wrap above
    // 255, which the sizes used here (at most 4x4) never reach.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(16 * y + x + 1);
    return pixels;
}

TEST(ImageReferenceTest, InvalidViewsHaveNoPixelsAndDoNothing)
{
    uint8_t pixels[16] = {};
    // Construction validates format, size and pixels, and a rejected view keeps a null pointer;
    // the internal format 1002 is accepted while 1001 and 12 are not.
    EXPECT_EQ(nullptr, ImageReference(9, 2, 2, 4, pixels).pixels) << "Alpha16 is not blittable";
    EXPECT_EQ(nullptr, ImageReference(12, 4, 4, 16, pixels).pixels);
    EXPECT_EQ(nullptr, ImageReference(4, 0, 2, 0, pixels).pixels);
    EXPECT_EQ(nullptr, ImageReference(1001, 2, 2, 2, pixels).pixels);
    EXPECT_NE(nullptr, ImageReference(1002, 2, 2, 4, pixels).pixels);
    uint8_t source[4] = { 1, 2, 3, 4 };
    // The destination view is invalid (Alpha16), so the blit writes nothing and pixels[0] keeps
    // its zero.
    ImageReference::BlitImage(ImageReference(9, 2, 2, 4, pixels), ImageReference(1, 2, 2, 2, source), 0);
    EXPECT_EQ(0, pixels[0]);
}

TEST(ImageReferenceTest, PlainBlitsConvertTheCommonRegionAndPlaceAtOffsets)
{
    // Mode 0 between sizes: only the common 2x2 top-left changes.
    std::vector<uint8_t> small = ImageRefTestRamp(2, 2);
    std::vector<uint8_t> big(9, 0xEE);
    // The source ramp is {1, 2, 17, 18}; the 3x3 destination has pitch 3, so only indices 0, 1, 3
    // and 4 change and the rest keep 0xEE.
    ImageReference::BlitImage(ImageReference(1, 3, 3, 3, big.data()), ImageReference(1, 2, 2, 2, small.data()), 0);
    EXPECT_EQ((std::vector<uint8_t>{ 1, 2, 0xEE, 17, 18, 0xEE, 0xEE, 0xEE, 0xEE }), big);

    // Offset (-2, -3): the destination's 2x1 top-left gets the source's (2, 3)-(3, 3).
    std::vector<uint8_t> source = ImageRefTestRamp(4, 4);
    std::vector<uint8_t> destination(64, 0);
    // With offset (-2, -3), source pixel (2, 3) lands on destination (0, 0): 51, then 52. Only two
    // columns and one row overlap, so destination[2] and row 1 (index 8) stay 0.
    ImageReference::BlitImage(ImageReference(1, 8, 8, 8, destination.data()), -2, -3, ImageReference(1, 4, 4, 4, source.data()));
    EXPECT_EQ(16 * 3 + 2 + 1, destination[0]);
    EXPECT_EQ(16 * 3 + 3 + 1, destination[1]);
    EXPECT_EQ(0, destination[2]);
    EXPECT_EQ(0, destination[8]);

    // Offset placement with flip reads the source bottom-up; out-of-range offsets do nothing.
    std::vector<uint8_t> flipped(64, 0);
    // At (6, 7) only a 2x1 area fits; with flip the destination's top row takes the source's
    // bottom row 3, giving 16 * 3 + 0 + 1 = 49 and 50.
    ImageReference::BlitImage(ImageReference(1, 8, 8, 8, flipped.data()), 6, 7, ImageReference(1, 4, 4, 4, source.data()), false, 0, true);
    EXPECT_EQ(16 * 3 + 1, flipped[7 * 8 + 6]);
    EXPECT_EQ(16 * 3 + 2, flipped[7 * 8 + 7]);
    std::vector<uint8_t> untouched(64, 0);
    // x = 8 starts past the 8-wide destination and x = -4 ends the 4-wide source before column 0,
    // so neither blit overlaps.
    ImageReference::BlitImage(ImageReference(1, 8, 8, 8, untouched.data()), 8, 0, ImageReference(1, 4, 4, 4, source.data()));
    ImageReference::BlitImage(ImageReference(1, 8, 8, 8, untouched.data()), -4, 0, ImageReference(1, 4, 4, 4, source.data()));
    EXPECT_EQ(std::vector<uint8_t>(64, 0), untouched);

    // RGBA32 to RGB565 converts through ARGB32; a format without a converter is refused.
    uint8_t rgba[8] = { 255, 0, 0, 255, 0, 0, 255, 255 };
    uint16_t rgb565[2] = {};
    // Red (255, 0, 0) packs to 5 red bits at the top, 0xF800; blue (0, 0, 255) packs to the low 5
    // bits, 0x001F.
    ImageReference::BlitImage(ImageReference(7, 2, 1, 4, reinterpret_cast<uint8_t*>(rgb565)), ImageReference(4, 2, 1, 8, rgba), 0);
    EXPECT_EQ(0xF800, rgb565[0]);
    EXPECT_EQ(0x001F, rgb565[1]);
    uint8_t r8[2] = { 7, 7 };
    // Neither this blit nor the next one writes: r8 keeps 7 and rgba keeps its 255.
    ImageReference::BlitImage(ImageReference(63, 2, 1, 2, r8), ImageReference(4, 2, 1, 8, rgba), 0);
    ImageReference::BlitImage(ImageReference(4, 2, 1, 8, rgba), ImageReference(22, 1, 1, 4, r8), 3);
    EXPECT_EQ(7, r8[0]);
    EXPECT_EQ(255, rgba[0]);
}

TEST(ImageReferenceTest, ScaledBlitsStepAsDocumented)
{
    // Point 4 -> 2 samples columns 1 and 3.
    const uint8_t row[4] = { 10, 20, 30, 40 };
    uint8_t point[2] = {};
    // Point sampling 4 -> 2 takes the second pixel of each pair: 20 and 40.
    ImageReference::BlitImage(ImageReference(1, 2, 1, 2, point), ImageReference(1, 4, 1, 4, const_cast<uint8_t*>(row)), 1);
    EXPECT_EQ(20, point[0]);
    EXPECT_EQ(40, point[1]);

    // Bilinear 4 -> 2: the first pixel blends columns 0 and 1 equally.
    uint8_t halved[2] = {};
    // Each destination pixel sits halfway between a source pair: (10 + 20) / 2 = 15 and (30 + 40)
    // / 2 = 35.
    ImageReference::BlitImage(ImageReference(1, 2, 1, 2, halved), ImageReference(1, 4, 1, 4, const_cast<uint8_t*>(row)), 2);
    EXPECT_EQ(15, halved[0]);
    EXPECT_EQ(35, halved[1]);

    // Bilinear 2 -> 5 aligns the corners: the last pixel is the last source pixel.
    const uint8_t two[2] = { 0, 200 };
    uint8_t five[5] = {};
    // Corner alignment steps (2 - 1) / (5 - 1) = 0.25 source pixels per output, so pixel 2 samples
    // position 0.5: 100.
    ImageReference::BlitImage(ImageReference(1, 5, 1, 5, five), ImageReference(1, 2, 1, 2, const_cast<uint8_t*>(two)), 2);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 50, 100, 150, 200 }), std::vector<uint8_t>(five, five + 5));

    // Bilinear between formats: RGB24 to ARGB32 goes through the priority's ARGB32.
    uint8_t rgb[2 * 3] = { 0, 0, 0, 254, 100, 50 };
    uint8_t argb[3 * 4] = {};
    // The middle of three outputs is halfway between (0, 0, 0) and (254, 100, 50): (127, 50, 25).
    // RGB24 has no alpha, so ARGB32 gets 255 in its leading alpha byte.
    ImageReference::BlitImage(ImageReference(5, 3, 1, 12, argb), ImageReference(3, 2, 1, 6, rgb), 2);
    EXPECT_EQ((std::vector<uint8_t>{ 255, 127, 50, 25 }), std::vector<uint8_t>(argb + 4, argb + 8));

    // RHalf of different sizes with mode 1 still interpolates bilinearly.
    const uint16_t halves[2] = { FloatToHalf(0.0f), FloatToHalf(1.0f) };
    uint16_t three[3] = {};
    // The middle of three samples from {0, 1} is exactly 0.5 in half precision.
    ImageReference::BlitImage(ImageReference(15, 3, 1, 6, reinterpret_cast<uint8_t*>(three)),
        ImageReference(15, 2, 1, 4, reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(halves))), 1);
    EXPECT_EQ(0.5f, HalfToFloat(three[1]));

    // Vertical 2 -> 1 (Alpha8 columns): centre sampling blends both rows.
    const uint8_t column[2] = { 100, 200 };
    uint8_t one = 0;
    // One output row sampled at the centre of two rows: (100 + 200) / 2 = 150.
    ImageReference::BlitImage(ImageReference(1, 1, 1, 1, &one), ImageReference(1, 1, 2, 1, const_cast<uint8_t*>(column)), 2);
    EXPECT_EQ(150, one);
}

TEST(ImageReferenceTest, FloatBlitsConvertAndRefuseMixedBilinear)
{
    const float rgbaFloat[4] = { -0.5f, 1.5f, 0.5f, 1.0f };
    uint8_t rgba[4] = {};
    // Each float is clamped to [0, 1] and scaled: -0.5 -> 0, 1.5 -> 255, 0.5 -> 128 (rounded), 1.0
    // -> 255.
    ImageReference::BlitImage(ImageReference(4, 1, 1, 4, rgba), ImageReference(20, 1, 1, 16, reinterpret_cast<uint8_t*>(const_cast<float*>(rgbaFloat))), 0);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 255, 128, 255 }), std::vector<uint8_t>(rgba, rgba + 4));

    // Integer to float while scaling: converted at the source size, then bilinear.
    const uint8_t gray[2] = { 0, 255 };
    float scaled[3] = {};
    // Gray values go into Alpha8's only channel, so the red-only float destination reads 0.
    ImageReference::BlitImage(ImageReference(18, 3, 1, 12, reinterpret_cast<uint8_t*>(scaled)), ImageReference(1, 2, 1, 2, const_cast<uint8_t*>(gray)), 2);
    EXPECT_EQ(0.0f, scaled[0]) << "Alpha8 has no red: RFloat gets 0";

    LogCapture log;
    float a[4] = { 1, 2, 3, 4 };
    float b[2] = {};
    // Mode 0 with different sizes converts; only scaling needs equal formats.
    ImageReference::BlitImage(ImageReference(19, 1, 1, 8, reinterpret_cast<uint8_t*>(b)), ImageReference(20, 1, 1, 16, reinterpret_cast<uint8_t*>(a)), 0);
    EXPECT_EQ(1.0f, b[0]);
    EXPECT_EQ(2.0f, b[1]);
    EXPECT_FALSE(log.HasMessageContaining("Bilinear floating-point blitter"));
    float c[8] = {};
    // Bilinear scaling between two different float formats is refused: a warning is logged and c
    // stays zero.
    ImageReference::BlitImage(ImageReference(19, 4, 1, 32, reinterpret_cast<uint8_t*>(c)), ImageReference(20, 1, 1, 16, reinterpret_cast<uint8_t*>(a)), 2);
    EXPECT_TRUE(log.HasMessageContaining("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(0.0f, c[0]);
}

TEST(ImageReferenceTest, ClearFlipAndClip)
{
    uint16_t rgb565[4] = { 0x1234, 0x1234, 0x1234, 0x1234 };
    ImageReference image565(7, 2, 2, 4, reinterpret_cast<uint8_t*>(rgb565));
    // Clearing only alpha on RGB565 changes nothing, because the format has no alpha bits.
    image565.ClearImage(ColorRGBA32(255, 0, 0, 255), kImageClearAlpha);
    EXPECT_EQ(0x1234, rgb565[0]) << "RGB565 has no alpha mask";
    // All four pixels are cleared. 200 >> 3 = 25 fills red bits 11-15, green 0 fills nothing and
    // blue 255 >> 3 = 0x1F fills bits 0-4.
    image565.ClearImage(ColorRGBA32(200, 0, 255, 0), kImageClearColor);
    EXPECT_EQ((25 << 11) | 0x1F, rgb565[3]);

    uint8_t argb[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // ARGB32 keeps alpha in byte 0 of each pixel, so only bytes 0 and 4 become 40.
    ImageReference(5, 2, 1, 8, argb).ClearImage(ColorRGBA32(10, 20, 30, 40), kImageClearAlpha);
    EXPECT_EQ((std::vector<uint8_t>{ 40, 2, 3, 4, 40, 6, 7, 8 }), std::vector<uint8_t>(argb, argb + 8));
    uint8_t rgb[3] = {};
    // RGB24 has no alpha, so both masks together write only the colour bytes.
    ImageReference(3, 1, 1, 3, rgb).ClearImage(ColorRGBA32(10, 20, 30, 40), kImageClearColor | kImageClearAlpha);
    EXPECT_EQ((std::vector<uint8_t>{ 10, 20, 30 }), std::vector<uint8_t>(rgb, rgb + 3));

    LogCapture log;
    float f = 0.5f;
    // Mask 3 (colour and alpha) on a float image is refused with a log, and the value stays 0.5.
    ImageReference(18, 1, 1, 4, reinterpret_cast<uint8_t*>(&f)).ClearImage(ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_EQ(0.5f, f);
    EXPECT_TRUE(log.HasMessageContaining("Clearing float images not supported in player"));

    std::vector<uint8_t> rows = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // Flipping three rows swaps rows 0 and 2 while the middle row stays put; a one-row view has
    // nothing to swap.
    ImageReference(3, 1, 3, 3, rows.data()).FlipImageY();
    EXPECT_EQ((std::vector<uint8_t>{ 7, 8, 9, 4, 5, 6, 1, 2, 3 }), rows);
    ImageReference(3, 1, 1, 3, rows.data()).FlipImageY();
    EXPECT_EQ(7, rows[0]);
    uint16_t halfRows[4] = { 1, 2, 3, 4 };
    // Here each 4-byte row holds two uint16 values, and the flip swaps whole rows.
    ImageReference(16, 1, 2, 4, reinterpret_cast<uint8_t*>(halfRows)).FlipImageY();
    EXPECT_EQ((std::vector<uint16_t>{ 3, 4, 1, 2 }), std::vector<uint16_t>(halfRows, halfRows + 4));

    std::vector<uint8_t> pixels(64);
    // The view is 8x2 RGBA32 with a 32-byte pitch; a clip starting at x = 10 lies past the right
    // edge and gets width 0.
    const ImageReference whole(4, 8, 2, 32, pixels.data());
    EXPECT_EQ(0, whole.ClipImage(10, 0, 4, 2).width);
    // The clip starts on row 1 (32 bytes in), and its height is cut to the single row that
    // remains.
    const ImageReference clipped = whole.ClipImage(-3, 1, 5, 5);
    EXPECT_EQ(5, clipped.width);
    EXPECT_EQ(1, clipped.height);
    EXPECT_EQ(pixels.data() + 32, clipped.pixels);
    // Clipping an invalid view keeps its format and still has no pixels.
    const ImageReference none = ImageReference(4, 0, 0, 0, nullptr).ClipImage(0, 0, 1, 1);
    EXPECT_EQ(4, none.format);
    EXPECT_EQ(nullptr, none.pixels);
}

TEST(ImageReferenceTest, HighQualityResizeKeepsFlatImagesFlat)
{
    // A flat RGBA32 image stays flat through the resizer, both ways.
    Image source(8, 8, 4);
    // Mask 3 clears colour and alpha together.
    source.ClearImage(ColorRGBA32(200, 100, 50, 255), 3);
    Image smaller(3, 5, 4);
    // Mode 3 shrinks 8x8 to 3x5; normalised filters keep every pixel at the flat colour.
    ImageReference::BlitImage(smaller, 0, 0, source, false, 3, false);
    for (int i = 0; i < 3 * 5 * 4; i += 4)
        ASSERT_EQ((std::vector<uint8_t>{ 200, 100, 50, 255 }), std::vector<uint8_t>(smaller.pixels + i, smaller.pixels + i + 4));
    // RGB565 works in RGB24 and converts back.
    Image rgb565(4, 4, 7);
    rgb565.ClearImage(ColorRGBA32(255, 255, 255, 255), 1);
    Image bigger565(9, 9, 7);
    // The byte offset 4 * 2 * 9 is row 4, column 0 of the 9-wide, 2-bytes-per-pixel result, and it
    // must stay pure white.
    ImageReference::BlitImage(bigger565, 0, 0, rgb565, false, 3, false);
    uint16_t word;
    memcpy(&word, bigger565.pixels + 4 * 2 * 9, 2);
    EXPECT_EQ(0xFFFF, word);

    // Alpha8 4x4 to 2x2 keeps one channel; float images resample too.
    std::vector<uint8_t> alpha(16, 80);
    uint8_t alpha2[4] = {};
    // ResampleImage takes Alpha8 as one channel; a flat 80 stays 80.
    EXPECT_TRUE(ResampleImage(ImageReference(1, 4, 4, 4, alpha.data()), ImageReference(1, 2, 2, 2, alpha2), false));
    EXPECT_EQ(80, alpha2[3]);
    std::vector<float> floats(4 * 4 * 4, 2.5f);
    std::vector<float> floats2(2 * 3 * 4, 0.0f);
    // Float formats take the local two-pass filter; its normalised weights keep a flat 2.5 to
    // within rounding.
    EXPECT_TRUE(ResampleImage(ImageReference(20, 4, 4, 64, reinterpret_cast<uint8_t*>(floats.data())),
        ImageReference(20, 2, 3, 32, reinterpret_cast<uint8_t*>(floats2.data())), false));
    for (float v : floats2)
        ASSERT_NEAR(2.5f, v, 1e-5f);
    // Format 7 has no resample layout, so ResampleImage returns false.
    EXPECT_FALSE(ResampleImage(ImageReference(7, 4, 4, 8, alpha.data()), ImageReference(7, 2, 2, 4, alpha2), false));

    // Flip with mode 3 flips the destination after resizing.
    uint8_t column[2] = { 10, 20 };
    uint8_t same[2] = {};
    // A same-size mode-3 blit copies the column, then flips the destination: 20 on top, 10 below.
    ImageReference::BlitImage(ImageReference(1, 1, 2, 1, same), 0, 0, ImageReference(1, 1, 2, 1, column), false, 3, true);
    EXPECT_EQ(20, same[0]);
    EXPECT_EQ(10, same[1]);
}

TEST(ImageReferenceTest, ImagesOwnReinitAndReformat)
{
    // A 4x4 RGBA32 image has a 16-byte pitch and 64 pixel bytes; bytes 64-79 are the zeroed spare.
    Image image(4, 4, 4);
    ASSERT_NE(nullptr, image.pixels);
    EXPECT_EQ(16, image.rowBytes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, image.pixels[64 + i]) << "the 16 spare bytes are zero";
    uint8_t* buffer = image.pixels;
    // The buffer is reused when it is big enough; with exact, the pitch is cut to 2 * 4 = 8.
    // Alpha16 (9) is not blittable, so the last Reinit leaves no pixels.
    image.Reinit(2, 2, 4);
    EXPECT_EQ(buffer, image.pixels) << "a smaller image keeps the buffer";
    image.Reinit(2, 2, 4, true);
    EXPECT_EQ(8, image.rowBytes);
    image.Reinit(2, 2, 9);
    EXPECT_EQ(nullptr, image.pixels);

    Image reformatted(2, 1, 4);
    uint8_t rgba[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Reformatting RGBA32 to ARGB32 moves alpha to the front: {1, 2, 3, 4} becomes {4, 1, 2, 3}.
    reformatted.SetImage(ImageReference(4, 2, 1, 8, rgba));
    reformatted.ReformatImage(2, 1, 5, 0);
    EXPECT_EQ(5, reformatted.format);
    EXPECT_EQ((std::vector<uint8_t>{ 4, 1, 2, 3, 8, 5, 6, 7 }), std::vector<uint8_t>(reformatted.pixels, reformatted.pixels + 8));
}
}
