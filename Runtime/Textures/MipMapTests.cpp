/*
 * Checks CreateMipMap on 2-D, one-pixel-wide and volume chains, its warning and refusal paths, and
 * the decode vectors for each usage mode. The buffers carry a 0xEE sentinel past the chain, which
 * shows that nothing is written beyond the last level.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/MipMap.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
TEST(MipMapTest, BilinearReductionTruncatesWithEightBitWeights)
{
    // 4x4 RGBA32: columns 0 black transparent, 1 opaque white, and so on.
    std::vector<uint8_t> chain(CalculateImageMipMapSize(4, 4, 4) + 4, 0xEE);
    // Odd columns get 255 in every channel and even columns get 0, so each bilinear 2:1 step mixes
    // one of each.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                chain[static_cast<size_t>((y * 4 + x) * 4 + c)] = x % 2 == 1 ? 255 : 0;
    // Level 1 (2x2) starts at byte 64 and level 2 (1x1) at byte 80. Every reduced value is
    // expected to be 127, not 128.
    CreateMipMap(chain.data(), 4, 4, 1, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(127, chain[64 + c]);
    // Level 2 is 1x1 from the four 127s.
    EXPECT_EQ(127, chain[80]);
    EXPECT_EQ(0xEE, chain[84]) << "nothing after the chain";

    // 1x8 keeps its width: levels 1x4, 1x2, 1x1.
    std::vector<uint8_t> tall = { 0, 100, 0, 100, 0, 100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0xEE };
    // An Alpha8 column (format 1) alternating 0 and 100. Bytes 8 to 14 hold the 4-, 2- and 1-byte
    // levels, all 50, and byte 15 is the sentinel.
    CreateMipMap(tall.data(), 1, 8, 1, 1);
    EXPECT_EQ((std::vector<uint8_t>{ 50, 50, 50, 50, 50, 50, 50, 0xEE }), std::vector<uint8_t>(tall.begin() + 8, tall.end()));
}

TEST(MipMapTest, VolumesAverageSlicePairsByFormat)
{
    // 2x2x3 Alpha8: slices 10, 21, 99; level 1 is 1x1x1 from slices 0 and 1 only.
    std::vector<uint8_t> volume(12 + 1, 0);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 4; ++i)
            volume[static_cast<size_t>(s * 4 + i)] = s == 0 ? 10 : s == 1 ? 21 : 99;
    // A 2x2x3 volume has two levels. Level 1 sits at byte 12, and because depth 3 halves to 1,
    // slice 2 (value 99) plays no part.
    CreateMipMap(volume.data(), 2, 2, 3, 1);
    EXPECT_EQ(15, volume[12]) << "(10 + 21) >> 1";

    // RHalf slices 1 and 2: the mean 1.5 goes through FloatToHalf.
    std::vector<uint16_t> halves(2 + 1, 0);
    halves[0] = FloatToHalf(1.0f);
    halves[1] = FloatToHalf(2.0f);
    // Format 15 is a half format here; the 1x1x2 volume reduces to one texel stored at halves[2].
    CreateMipMap(reinterpret_cast<uint8_t*>(halves.data()), 1, 1, 2, 15);
    EXPECT_EQ(FloatToHalf(1.5f), halves[2]);
}

TEST(MipMapTest, BadSizesWarnAndOtherFormatsStay)
{
    LogCapture log;
    std::vector<uint8_t> pixels(16, 3);
    CreateMipMap(pixels.data(), 0, 4, 1, 4);
    EXPECT_TRUE(log.HasMessageContaining("Invalid width (0) or height (4) used for creating mipmaps."));
    EXPECT_EQ(std::vector<uint8_t>(16, 3), pixels);
    std::vector<uint8_t> dxt(32, 7);
    // Format 12 is not blittable, so the buffer stays as it was even though a 4x4 size allows
    // three levels.
    CreateMipMap(dxt.data(), 4, 4, 1, 12);
    EXPECT_EQ(std::vector<uint8_t>(32, 7), dxt);
}

TEST(MipMapTest, DecodeValuesPerUsageMode)
{
    const struct
    {
        int mode;
        bool linear;
        Vector4f expected;
    } cases[] = {
        { 2, true, Vector4f(34.493244f, 2.2f, 0, 1) }, { 3, true, Vector4f(1, 1, 0, 0) }, { 1, false, Vector4f(2, 1, 0, 0) },
        { 7, true, Vector4f(4.594794f, 1, 0, 0) }, { 5, false, Vector4f(5, 1, 0, 1) }, { 4, true, Vector4f(2, 1, -1, 0) },
    };
    // Mode 3 has no case of its own and falls to the default (1, 1, 0, 0).
    for (const auto& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.mode, c.linear);
        EXPECT_FLOAT_EQ(c.expected.x, v.x) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.y, v.y) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.z, v.z) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.w, v.w) << c.mode;
    }
    // With color space 1, intensity 1 stays exactly 1 and 0.5 becomes about 0.214; color space 0
    // keeps 0.5 unchanged. Mode 2 without linear scales 0.5 by 5 to give 2.5.
    EXPECT_FLOAT_EQ(1.0f, GetTextureDecodeValuesWithIntensity(0, false, 1, 1.0f).x);
    EXPECT_NEAR(0.214f, GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f).x, 0.001f);
    EXPECT_FLOAT_EQ(0.5f, GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f).x);
    EXPECT_FLOAT_EQ(4.594794f, GetTextureDecodeValuesWithIntensity(1, true, 1, 1.0f).x) << "2 ^ 2.2";
    EXPECT_FLOAT_EQ(2.5f, GetTextureDecodeValuesWithIntensity(2, false, 0, 0.5f).x);
}
}
