/*
 * Google Test cases for the colour code. They cover float-to-byte rounding and clamping, the
 * memory layout and packed word of ColorRGBA32, and the byte-to-float round trip. They also sample
 * the kelvin-to-tint fits around their 6.57 kK switch and at the clamped ends. Finally they check
 * the name and hexadecimal forms of ParseHtmlColor and texts it must refuse, always expecting
 * opaque white after a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorParsing.h"

namespace
{
::testing::AssertionResult ColorBytesAre(const ColorRGBA32& actual, int r, int g, int b, int a)
{
    if (actual.r == r && actual.g == g && actual.b == b && actual.a == a)
        return ::testing::AssertionSuccess();
    // Bytes are widened to int so the failure message prints numbers rather than characters.
    return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
                                         << ", " << int(actual.a) << ") instead of (" << r << ", " << g << ", " << b
                                         << ", " << a << ")";
}
}

TEST(ColorRGBA32, FloatToByteClampsRoundsAndTruncates)
{
    struct Case
    {
        float value;
        int expected;
    };
    // Worked values: 0.5·255 + 0.5 = 128.0 gives 128; 0.0019·255 + 0.5 ≈ 0.98 truncates to 0;
    // 0.0021 gives ≈ 1.04, so 1. Positive infinity clamps to 1, giving 255.
    const Case cases[] = {
        { 0.5f, 128 },
        { -0.2f, 0 },
        { 1.7f, 255 },
        { 1.0f, 255 },
        { 0.0f, 0 },
        { -0.0f, 0 },
        // 0.5 / 255 lands exactly on the rounding step; just below it truncates to 0.
        { 1.0f / 255.0f, 1 },
        { 0.0019f, 0 },
        { 0.0021f, 1 },
        { std::numeric_limits<float>::infinity(), 255 },
        { -std::numeric_limits<float>::infinity(), 0 },
        { std::nanf(""), 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.expected, int(NormalizedToByte(c.value)));
    }
    // 0.2·255 + 0.5 = 51.5 truncates to 51; −1 gives 0 and 2 clamps to 255.
    EXPECT_TRUE(ColorBytesAre(ColorRGBA32::FromFloatColor(ColorRGBAf(0.5f, -1.0f, 2.0f, 0.2f)), 128, 0, 255, 51));
}

TEST(ColorRGBA32, MemoryOrderPackedWordAndFloatConversion)
{
    const ColorRGBA32 color(0x11, 0x22, 0x33, 0x44);
    unsigned char bytes[4];
    // Copying the raw bytes checks that r is first and a last in memory, the order GetPacked reads
    // as a little-endian word.
    std::memcpy(bytes, &color, sizeof(bytes));
    EXPECT_EQ(0x11, bytes[0]);
    EXPECT_EQ(0x44, bytes[3]);
    EXPECT_EQ(0x44332211u, color.GetPacked());
    EXPECT_EQ(color, ColorRGBA32::FromPacked(0x44332211u));

    const ColorRGBAf asFloat = ColorRGBA32(255, 0, 51, 128).ToFloatColor();
    // Exact equality holds because 51 / 255 is exactly 0.2 in real numbers, and the correctly
    // rounded division gives the same float as 0.2f.
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.2f, 128.0f / 255.0f), asFloat);
    // Every byte survives the trip through float and back.
    for (int value = 0; value < 256; ++value)
    {
        // Each byte v becomes v / 255; times 255 plus 0.5 truncates back to v, since the 0.5
        // absorbs the division's rounding error.
        const ColorRGBA32 original(uint8_t(value), uint8_t(255 - value), uint8_t(value), uint8_t(value / 2));
        ASSERT_EQ(original, ColorRGBA32::FromFloatColor(original.ToFloatColor())) << value;
    }
}

TEST(CorrelatedColorTemperatureToRGB, SamplesAcrossTheFormulaBoundaries)
{
    struct Case
    {
        float kelvin;
        float r, g, b;
    };
    // Reference values of the rational fits computed in double precision.
    const Case cases[] = {
        { 1000.0f, 1.0f, 0.0416116f, 0.0033367f },
        { 1500.0f, 1.0f, 0.1469382f, 0.0f },        // blue below 0 is clamped
        { 3000.0f, 1.0f, 0.4577983f, 0.1478392f },
        { 6500.0f, 1.0f, 0.9433625f, 0.9827903f },
        { 6570.0f, 1.0f, 0.9517204f, 0.9983156f },  // second red (above 1, clamped) and green fits, rational blue
        { 6600.0f, 0.9968940f, 0.9477433f, 1.0f },
        { 10000.0f, 0.6028888f, 0.7100564f, 1.0f },
        { 40000.0f, 0.3291131f, 0.5027520f, 1.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kelvin);
        const ColorRGBAf tint = CorrelatedColorTemperatureToRGB(c.kelvin);
        // The 2e-5 tolerance allows for single-precision evaluation against the double-precision
        // reference.
        EXPECT_NEAR(c.r, tint.r, 2e-5f);
        EXPECT_NEAR(c.g, tint.g, 2e-5f);
        EXPECT_NEAR(c.b, tint.b, 2e-5f);
        EXPECT_EQ(1.0f, tint.a);
    }

    // Any kelvin below 1000 gives t = 1 and any above 40000 gives t = 40, so these results equal
    // the bound results exactly.
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(1000.0f), CorrelatedColorTemperatureToRGB(500.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(1000.0f), CorrelatedColorTemperatureToRGB(-20.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(40000.0f), CorrelatedColorTemperatureToRGB(50000.0f));
}

TEST(ParseHtmlColor, NamesInAnyCase)
{
    struct Case
    {
        const char* text;
        int r, g, b;
    };
    const Case cases[] = {
        { "Red", 255, 0, 0 },
        { "RED", 255, 0, 0 },
        { "cyan", 0, 255, 255 },
        { "DarkBlue", 0, 0, 160 },
        { "lightblue", 173, 216, 230 },
        { "grey", 128, 128, 128 },
        { "orange", 255, 165, 0 },
        { "brown", 165, 42, 42 },
        { "Aqua", 0, 255, 255 },
        { "MAGENTA", 255, 0, 255 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The bytes start at values no case expects, so a match must overwrite all four.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_TRUE(ParseHtmlColor(c.text, out));
        EXPECT_TRUE(ColorBytesAre(out, c.r, c.g, c.b, 255));
    }
}

TEST(ParseHtmlColor, HexadecimalForms)
{
    struct Case
    {
        const char* text;
        int r, g, b, a;
    };
    const Case cases[] = {
        { "#f00", 255, 0, 0, 255 },
        { "#f008", 255, 0, 0, 136 },
        { "#1234", 17, 34, 51, 68 },
        { "#12345678", 18, 52, 86, 120 },
        { "#A0b1C2", 160, 177, 194, 255 },
        { "#FFFFFF00", 255, 255, 255, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ColorRGBA32 out;
        EXPECT_TRUE(ParseHtmlColor(c.text, out));
        EXPECT_TRUE(ColorBytesAre(out, c.r, c.g, c.b, c.a));
    }
}

TEST(ParseHtmlColor, RefusedTextLeavesOpaqueWhite)
{
    const char* texts[] = {
        "gray",         // only the "grey" spelling is a name
        "",
        "re",
        "redd",
        " red",
        "#",
        "#1",
        "#12",
        "#12345",
        "#1234567",
        "#1234567890",
        "#12g",
        "#ff00zz",
        "#-12",
        "#12 4",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // Non-white starting bytes prove that a refusal resets `out` to white rather than leaving
        // it as it was. "#1234567890" is refused by the length bound, "#12345" and "#1234567" by
        // the length switch, and " red" because names must match the whole text.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_FALSE(ParseHtmlColor(text, out));
        EXPECT_TRUE(ColorBytesAre(out, 255, 255, 255, 255));
    }

    // A NUL inside the text is not the end of a name.
    ColorRGBA32 out;
    // The explicit lengths keep the NUL inside the string. "red\0x" has five characters and cannot
    // equal "red", and "#f0\0" has a NUL where a hex digit is required.
    EXPECT_FALSE(ParseHtmlColor(core::string("red\0x", 5), out));
    EXPECT_FALSE(ParseHtmlColor(core::string("#f0\0", 4), out));
}
