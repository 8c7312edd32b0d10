/*
 * Unit tests that drive the blit kernels one pixel or one short row at a time and compare exact
 * bytes. Integer conversions go through BlitKernelsConvert, which builds a BlitConverter as the
 * blitter would and falls back to two kernels through ARGB32 when the table has no direct one. The
 * other tests fetch kernels from the getters and fill a BlitLine by hand. Scaler source rows carry
 * one extra zero pixel, because bilinear kernels read the pixel after the sampled one. The
 * half-float test builds the table with InitializeFloatToHalfTable before it converts anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Math/FloatToHalfTable.h"
#include "Runtime/Textures/BlitKernels.h"
#include "Runtime/Textures/HalfConversion.h"

namespace
{
// Runs the direct converter, or the two kernels through ARGB32 as the blitter would.
std::vector<uint8_t> BlitKernelsConvert(int source, const std::vector<uint8_t>& pixel, int destination, int destinationBytes)
{
    const int s = GetIntegerBlitFormatIndex(source);
    const int d = GetIntegerBlitFormatIndex(destination);
    // Filled with 0xEE so that a byte the kernel leaves unwritten shows up in the comparison
    // instead of matching a zero expectation.
    std::vector<uint8_t> out(destinationBytes, 0xEE);
    BlitLine line;
    line.destination = out.data();
    line.source0 = pixel.data();
    line.count = 1;
    BlitConverter pair;
    pair.first = GetIntegerBlitConverter(s, d);
    // With no direct kernel, first converts to ARGB32 (format 5) and second converts from ARGB32
    // to the destination, through the pair's scratch line.
    if (pair.first == nullptr)
    {
        pair.twoStep = true;
        pair.first = GetIntegerBlitConverter(s, GetIntegerBlitFormatIndex(5));
        pair.second = GetIntegerBlitConverter(GetIntegerBlitFormatIndex(5), d);
    }
    EXPECT_NE(nullptr, pair.first);
    RunBlitConverter(pair, line);
    // A two-step pair keeps its scratch line allocated until FreeBlitScratchLine, so each case
    // releases it before the next case builds a fresh pair.
    FreeBlitScratchLine(pair);
    return out;
}

TEST(BlitKernelsTest, IntegerConvertersTruncateWidenAndWeighGrey)
{
    // Each case gives the source format, one source pixel as bytes, the destination format and the
    // exact bytes expected; the output is sized from the expectation. Worked values: white ARGB32
    // gives grey 254, the sum of the three weight tables; 16-bit white widens as (31 << 3) | (31
    // >> 2) = 255; the three-byte 7, 3, 7 narrows to 0, because 5 and 6 bits drop the low 3 and 2
    // bits; ARGB4444 alpha nibble 8 widens to 8 * 17 = 136.
    const struct
    {
        int source;
        std::vector<uint8_t> pixel;
        int destination;
        std::vector<uint8_t> expected;
    } cases[] = {
        { 5, { 255, 255, 255, 255 }, 1001, { 254 } },         // white to grey
        { 5, { 255, 0, 0, 0 }, 1001, { 0 } },
        { 7, { 0xFF, 0xFF }, 5, { 255, 255, 255, 255 } },
        { 3, { 255, 255, 255 }, 7, { 0xFF, 0xFF } },
        { 3, { 7, 3, 7 }, 7, { 0, 0 } },
        { 2, { 0x00, 0x8F }, 5, { 136, 255, 0, 0 } },         // ARGB4444 0x8F00
        { 1, { 200 }, 5, { 200, 0, 0, 0 } },
        { 1001, { 0xFF }, 7, { 0xFF, 0xFF } },
        { 1001, { 0x80 }, 2, { 0x88, 0xF8 } },                 // alpha 15, L >> 4 in each colour
        { 5, { 0x80, 0xFF, 0x00, 0xF8 }, 1002, { 0x1F, 0xFC } }, // top bit of alpha, top five of each colour
        { 7, { 0xFF, 0xFF }, 2, { 0xFF, 0xFF } },
        { 7, { 0x00, 0xF8 }, 2, { 0x00, 0xFF } },             // pure red: alpha 15, red 15
        { 2, { 0xFF, 0x0F }, 7, { 0xFF, 0xFF } },             // 4-bit white widens to 5 and 6 bits
        { 1002, { 0x00, 0x80 }, 4, { 0, 0, 0, 255 } },
        { 5, { 1, 2, 3, 4 }, 4, { 2, 3, 4, 1 } },
        { 5, { 1, 2, 3, 4 }, 1000, { 1, 4, 3, 2 } },
        { 5, { 1, 2, 3, 4 }, 14, { 4, 3, 2, 1 } },
        { 5, { 1, 2, 3, 4 }, 8, { 4, 3, 2 } },
        { 13, { 0x4F, 0x12 }, 5, { 0xFF, 0x11, 0x22, 0x44 } },
        { 4, { 10, 20, 30, 40 }, 1, { 40 } },                  // two steps through ARGB32
        { 8, { 1, 2, 3 }, 3, { 3, 2, 1 } },
        { 1, { 9 }, 1001, { 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, BlitKernelsConvert(c.source, c.pixel, c.destination, static_cast<int>(c.expected.size())))
            << c.source << " -> " << c.destination;
}

TEST(BlitKernelsTest, TheTablesHoldTheListedKernelsOnly)
{
    int direct = 0;
    for (int s = 0; s < kIntegerBlitFormatCount; ++s)
        for (int d = 0; d < kIntegerBlitFormatCount; ++d)
            direct += GetIntegerBlitConverter(s, d) != nullptr ? 1 : 0;
    // The count covers the full 13 by 13 table, index 0 included even though list positions start
    // at 1, so 41 fixes exactly how many pairs have a direct kernel.
    EXPECT_EQ(41, direct);
    // This pair has no direct kernel, which is why the 4 -> 1 case above runs in two steps through
    // ARGB32.
    EXPECT_EQ(nullptr, GetIntegerBlitConverter(GetIntegerBlitFormatIndex(4), GetIntegerBlitFormatIndex(1)));
    EXPECT_EQ(-1, GetIntegerBlitFormatIndex(63));
    EXPECT_EQ(-1, GetIntegerBlitFormatIndex(21));
    EXPECT_EQ(nullptr, GetBilinearBlitScaler(GetIntegerBlitFormatIndex(1002)));
    // Equal float positions have no kernel, while RGBAHalf to RFloat (positions 7 and 0) has one.
    EXPECT_EQ(nullptr, GetFloatBlitConverter(3, 3));
    EXPECT_NE(nullptr, GetFloatBlitConverter(7, 0));
    // Point scalers are looked up by bytes per pixel, and five bytes has none.
    EXPECT_EQ(nullptr, GetPointBlitScaler(5));
    // Format 3 is outside the four 4-byte layouts tested below, and the shuffle getter returns
    // null for it.
    EXPECT_EQ(nullptr, GetByteShuffleBlitConverter(GetIntegerBlitFormatIndex(4), GetIntegerBlitFormatIndex(3)));

    // The byte-moving kernels between the 4-byte layouts equal the pair through ARGB32.
    const int layouts[4] = { 5, 1000, 14, 4 };
    // Distinct byte values make any misplaced byte visible.
    const std::vector<uint8_t> pixel = { 11, 22, 33, 44 };
    for (int s : layouts)
        for (int d : layouts)
        {
            if (s == d)
                continue;
            std::vector<uint8_t> viaArgb(4, 0), direct(4, 0);
            BlitLine line;
            line.source0 = pixel.data();
            line.count = 1;
            BlitConverter pair;
            // 7 is ARGB32's position in the integer list. When ARGB32 is at either end one kernel
            // gives the reference; otherwise the reference is the two-step pair through ARGB32.
            pair.twoStep = s != 5 && d != 5;
            pair.first = s == 5 ? GetIntegerBlitConverter(7, GetIntegerBlitFormatIndex(d)) : GetIntegerBlitConverter(GetIntegerBlitFormatIndex(s), 7);
            pair.second = pair.twoStep ? GetIntegerBlitConverter(7, GetIntegerBlitFormatIndex(d)) : nullptr;
            if (d == 5)
                pair.twoStep = false;
            line.destination = viaArgb.data();
            RunBlitConverter(pair, line);
            FreeBlitScratchLine(pair);
            // The direct shuffle must match that reference for all twelve ordered pairs of
            // different layouts.
            BlitKernel shuffle = GetByteShuffleBlitConverter(GetIntegerBlitFormatIndex(s), GetIntegerBlitFormatIndex(d));
            ASSERT_NE(nullptr, shuffle);
            line.destination = direct.data();
            shuffle(line);
            EXPECT_EQ(viaArgb, direct) << s << " -> " << d;
        }
}

TEST(BlitKernelsTest, PointAndBilinearScalersStepInSixteenSixteen)
{
    const uint8_t row[5] = { 10, 20, 30, 40, 0 };
    uint8_t out[2] = {};
    BlitLine point;
    point.destination = out;
    point.source0 = row;
    point.count = 2;
    // 65536 is source x 1.0 and 131072 is a step of 2.0, so the two outputs sample source pixels 1
    // and 3, giving 20 and 40.
    point.position = 65536;
    point.step = 131072;
    GetPointBlitScaler(1)(point);
    EXPECT_EQ(20, out[0]);
    EXPECT_EQ(40, out[1]);

    // ARGB32 at fx = 128, fy = 0 between red 0 and red 255: 127.
    const uint8_t argb[3 * 4] = { 255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0 };
    uint8_t result[4] = {};
    BlitLine bilinear;
    bilinear.destination = result;
    bilinear.source0 = argb;
    // Both rows are the same and verticalFraction stays 0, so only the horizontal weight matters.
    bilinear.source1 = argb;
    bilinear.count = 1;
    // 128 << 8 is 0x8000, half a pixel. Red halfway between 0 and 255 truncates to 127, and alpha
    // is 255 in both pixels. The third pixel is the readable one after the sample.
    bilinear.position = 128 << 8;
    GetBilinearBlitScaler(GetIntegerBlitFormatIndex(5))(bilinear);
    EXPECT_EQ(255, result[0]);
    EXPECT_EQ(127, result[1]);

    // RGB565 interpolates at five bits: halfway between red 0 and red 31, and
    // vertically halfway between green 0 and 63.
    const uint16_t top[3] = { 0x0000, 0xF800, 0 };
    const uint16_t bottom[3] = { 0x07E0, 0xFFE0, 0 };
    uint16_t mixed = 0;
    BlitLine rgb565;
    rgb565.destination = reinterpret_cast<uint8_t*>(&mixed);
    rgb565.source0 = reinterpret_cast<const uint8_t*>(top);
    rgb565.source1 = reinterpret_cast<const uint8_t*>(bottom);
    rgb565.count = 1;
    // 0x8000 is one half in both directions. Red halfway between 0 and 31 truncates to 15, and
    // green, 0 in the top row and 63 in the bottom, becomes 31; both are checked in their packed
    // 5-6-5 fields.
    rgb565.position = 0x8000;
    rgb565.verticalFraction = 0x8000;
    GetBilinearBlitScaler(GetIntegerBlitFormatIndex(7))(rgb565);
    EXPECT_EQ(15, mixed >> 11);
    EXPECT_EQ(31, (mixed >> 5) & 63);
}

TEST(BlitKernelsTest, HalfConversionsRoundTiesAwayFromZero)
{
    // The table is built before it is read; entry 127 is pinned in both its low 16 bits and the
    // bits above them.
    InitializeFloatToHalfTable();
    EXPECT_EQ(0x7800u, FloatToHalfTable[127] & 0xFFFF);
    EXPECT_EQ(12u, FloatToHalfTable[127] >> 16);
    // 65504 is the largest finite half and 65520 lies halfway to the next step, so rounding ties
    // away from zero gives infinity while 65519.99 stays 0x7BFF. 1 + 2^-11 lies halfway between
    // 0x3C00 and 0x3C01 and rounds up, which ties-to-even would not. 2^-25 is half the smallest
    // subnormal 2^-24 and rounds to 0x0001, while a value just below it gives 0.
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        { 1.0f, 0x3C00 }, { 65504.0f, 0x7BFF }, { 65520.0f, 0x7C00 }, { 65519.99f, 0x7BFF }, { -0.0f, 0x8000 },
        { 1.0f + std::ldexp(1.0f, -11), 0x3C01 }, { 1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02 },
        { std::ldexp(1.0f, -25), 0x0001 }, { std::ldexp(0.99f, -25), 0x0000 }, { std::ldexp(1.0f, -24), 0x0001 },
        { std::ldexp(1.0f, -14), 0x0400 }, { -2.0f, 0xC000 }, { 1e10f, 0x7C00 },
        { std::numeric_limits<float>::infinity(), 0x7C00 }, { std::numeric_limits<float>::quiet_NaN(), 0x7F00 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.value;

    EXPECT_EQ(1.0f, HalfToFloat(0x3C00));
    EXPECT_EQ(std::ldexp(1.0f, -24), HalfToFloat(0x0001));
    EXPECT_EQ(std::ldexp(1023.0f, -24), HalfToFloat(0x03FF));
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_TRUE(std::isinf(HalfToFloat(0xFC00)));
    // 0x7E01 widens to 0x7FC02000: an all-ones exponent plus the mantissa bits 0x201 shifted left
    // by 13.
    float nan = HalfToFloat(0x7E01);
    uint32_t bits;
    memcpy(&bits, &nan, 4);
    EXPECT_EQ(0x7FC02000u, bits) << "a NaN keeps its mantissa bits";
    // Every half below 0x7C00 (zero, subnormal and normal) must come back unchanged from a round
    // trip.
    for (uint32_t h = 0; h < 0x7C00; ++h)
        ASSERT_EQ(h, FloatToHalf(HalfToFloat(static_cast<uint16_t>(h)))) << h;
}

TEST(BlitKernelsTest, FloatFamilyClampsFillsAndInterpolates)
{
    // RGBAFloat (-0.5, 1.5, 0.5, 1) to ARGB32.
    const float rgba[4] = { -0.5f, 1.5f, 0.5f, 1.0f };
    uint8_t argb[4] = {};
    BlitLine line;
    line.destination = argb;
    line.source0 = reinterpret_cast<const uint8_t*>(rgba);
    line.count = 1;
    // ARGB32 stores alpha first: alpha 1 gives 255, red -0.5 clamps to 0, green 1.5 clamps to 255,
    // and blue 0.5 gives 128, so 127.5 rounds up.
    GetFloatToARGB32BlitConverter(GetFloatBlitFormatIndex(20))(line);
    EXPECT_EQ(255, argb[0]);
    EXPECT_EQ(0, argb[1]);
    EXPECT_EQ(255, argb[2]);
    EXPECT_EQ(128, argb[3]);

    const float r[1] = { 0.5f };
    line.source0 = reinterpret_cast<const uint8_t*>(r);
    // The single-channel float fills alpha, green and blue with 255, and red 0.5 gives 128.
    GetFloatToARGB32BlitConverter(GetFloatBlitFormatIndex(18))(line);
    EXPECT_EQ((std::vector<uint8_t>{ 255, 128, 255, 255 }), std::vector<uint8_t>(argb, argb + 4));

    const float nan[1] = { std::numeric_limits<float>::quiet_NaN() };
    line.source0 = reinterpret_cast<const uint8_t*>(nan);
    // A NaN red converts to 0.
    GetFloatToARGB32BlitConverter(GetFloatBlitFormatIndex(18))(line);
    EXPECT_EQ(0, argb[1]);

    const uint8_t bytes[4] = { 255, 0, 51, 255 };
    float toFloat[4] = {};
    line.source0 = bytes;
    line.destination = reinterpret_cast<uint8_t*>(toFloat);
    // ARGB32 to RGBAFloat moves alpha to the end. The exact comparison with 51 * (1 / 255) pins
    // that float product bit for bit, not just its value within a tolerance.
    GetARGB32ToFloatBlitConverter(GetFloatBlitFormatIndex(20))(line);
    EXPECT_EQ(0.0f, toFloat[0]);
    EXPECT_EQ(51.0f * (1.0f / 255.0f), toFloat[1]);
    EXPECT_EQ(1.0f, toFloat[3]);

    // RHalf to RGBAHalf fills with 0x3C00; RFloat to ARGBFloat with 1.0.
    const uint16_t rhalf = 0x3555;
    uint16_t rgbaHalf[4] = {};
    line.source0 = reinterpret_cast<const uint8_t*>(&rhalf);
    line.destination = reinterpret_cast<uint8_t*>(rgbaHalf);
    // The red half passes through bit for bit.
    GetFloatBlitConverter(GetFloatBlitFormatIndex(15), GetFloatBlitFormatIndex(17))(line);
    EXPECT_EQ((std::vector<uint16_t>{ 0x3555, 0x3C00, 0x3C00, 0x3C00 }), std::vector<uint16_t>(rgbaHalf, rgbaHalf + 4));
    const float rf = 0.25f;
    float argbFloat[4] = {};
    line.source0 = reinterpret_cast<const uint8_t*>(&rf);
    line.destination = reinterpret_cast<uint8_t*>(argbFloat);
    // ARGBFloat holds alpha first, so 0.25 lands at element 1, between fills of 1.0.
    GetFloatBlitConverter(GetFloatBlitFormatIndex(18), GetFloatBlitFormatIndex(6))(line);
    EXPECT_EQ((std::vector<float>{ 1.0f, 0.25f, 1.0f, 1.0f }), std::vector<float>(argbFloat, argbFloat + 4));

    const float rowA[3] = { 0.0f, 1.0f, 0.0f };
    const float rowB[3] = { 2.0f, 3.0f, 0.0f };
    float lerped = 0.0f;
    BlitLine bilinear;
    bilinear.destination = reinterpret_cast<uint8_t*>(&lerped);
    bilinear.source0 = reinterpret_cast<const uint8_t*>(rowA);
    bilinear.source1 = reinterpret_cast<const uint8_t*>(rowB);
    bilinear.count = 1;
    // 0x4000 is a quarter pixel: row A gives 0.25 and row B gives 2.25, and the vertical half
    // between them gives 1.25.
    bilinear.position = 0x4000;
    bilinear.verticalFractionFloat = 0.5f;
    GetBilinearFloatBlitScaler(GetFloatBlitFormatIndex(18))(bilinear);
    EXPECT_FLOAT_EQ(1.25f, lerped);
}

TEST(BlitKernelsTest, ScratchLineGrowsOnlyAndRowsSwap)
{
    BlitConverter pair;
    // At the default 4 bytes per pixel this asks for 100 pixels; the test reads byte 400, just
    // past them, and expects it to be zero.
    EnsureBlitScratchLine(pair, 100);
    uint8_t* first = pair.scratch;
    EXPECT_EQ(0, first[400]);
    // A smaller request keeps the same buffer and the same capacity.
    EnsureBlitScratchLine(pair, 50);
    EXPECT_EQ(first, pair.scratch);
    EXPECT_EQ(100u, pair.scratchCapacity);
    FreeBlitScratchLine(pair);
    EXPECT_EQ(nullptr, pair.scratch);

    uint8_t a[6] = { 1, 2, 3, 4, 5, 6 };
    uint8_t b[6] = { 7, 8, 9, 10, 11, 12 };
    // Two 3-byte elements cover all six bytes, so the two rows swap completely.
    SwapRowElements(a, b, 2, 3);
    EXPECT_EQ(7, a[0]);
    EXPECT_EQ(12, a[5]);
    EXPECT_EQ(1, b[0]);
    // Element size 5 is outside 1-4, so both rows stay as they were.
    SwapRowElements(a, b, 1, 5);
    EXPECT_EQ(7, a[0]);
}
}
