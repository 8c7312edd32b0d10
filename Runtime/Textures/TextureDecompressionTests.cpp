/*
 * Checks the software decoders and the decompression entry point against blocks built bit by bit,
 * so each decoded pixel can be worked out exactly. It covers ETC, ETC2 punch-through and EAC alpha
 * through the block decoders, normal-map unpacking, PVRTC modulation modes and block order, and
 * ASTC against the codec's own decoding. Blocks are written with DecompTestPutBigEndian or
 * DecompTestPvrtcWord and read back pixel by pixel with DecompTestPixel. Output buffers are often
 * pre-filled with 0xAB, so bytes left at that value after a call show that nothing was written
 * past the requested size. The last test also covers refusals, warning texts and the capability
 * query, and it restores the global graphics caps it changes.
 */
#include <gtest/gtest.h>

#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Textures/ASTCDecoder.h"
#include "Runtime/Textures/ETCDecoders.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/PVRTCDecoder.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Stores the 64-bit block word most significant byte first, so bit 63 is the top bit of p[0] and
// the shifts in the tests name block bits directly.
void DecompTestPutBigEndian(uint8_t* p, uint64_t word)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
}

// Copies the four RGBA bytes of pixel (x, y) from a tightly packed buffer whose rows hold
// rowLength pixels; for (3, 3) with row length 4 that is bytes 60 to 63.
std::vector<uint8_t> DecompTestPixel(const std::vector<uint8_t>& rgba, int rowLength, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * rowLength + x) * 4;
    return std::vector<uint8_t>(rgba.begin() + at, rgba.begin() + at + 4);
}

TEST(TextureDecompressionTest, EtcModesDecodeConstructedBlocks)
{
    // Individual mode, both sub-blocks red 0xF / green 0x8 / blue 0x0, table
    // 0, every index 0 (modifier +2).
    uint8_t block[8];
    // Each 4-bit colour repeats into both nibbles, so 0xF becomes 255, 0x8 becomes 136 and 0 stays
    // 0; adding the +2 modifier gives 255 after clamping, 138 and 2.
    DecompTestPutBigEndian(block, (uint64_t(0xFF) << 56) | (uint64_t(0x88) << 48));
    std::vector<uint8_t> rgba(16 * 4);
    DecompressETC(rgba.data(), block, 4, 4, 4, 4);
    EXPECT_EQ((std::vector<uint8_t>{ 255, 138, 2, 255 }), DecompTestPixel(rgba, 4, 3, 3));

    // Differential mode, flipped: bottom sub-block red one step up; index 3
    // (both bits set) takes -b of table 1 (-17).
    const uint64_t differential = (uint64_t(16) << 59) | (uint64_t(1) << 56) | (uint64_t(1) << 37) | (uint64_t(1) << 34) |
        (uint64_t(1) << 33) | (uint64_t(1) << 32) | 0xFFFFFFFFull;
    // Red 16 in five bits expands to (16 << 3) | (16 >> 2) = 132, and the bottom red 17 expands to
    // 140. Green and blue are 0, so the -17 modifier clamps them to 0. With flip set, row 0 lies
    // in the top sub-block and row 3 in the bottom one.
    DecompTestPutBigEndian(block, differential);
    DecompressETC(rgba.data(), block, 4, 4, 4, 4);
    EXPECT_EQ((std::vector<uint8_t>{ 132 - 17, 0, 0, 255 }), DecompTestPixel(rgba, 4, 0, 0));
    EXPECT_EQ((std::vector<uint8_t>{ 140 - 17, 0, 0, 255 }), DecompTestPixel(rgba, 4, 0, 3));

    // Planar: origin, horizontal and vertical colours equal give a flat block.
    // Bits unused by planar fields keep red and green in range (bit 55) and
    // push blue out (bits 47-45 make the base 31, the delta +1 follows from BO).
    const uint64_t o = 40, go = 70, bo = 26;
    // The six-bit red 40 expands to (40 << 2) | (40 >> 4) = 162, the seven-bit green 70 to (70 <<
    // 1) | (70 >> 6) = 141, and the six-bit blue 26 to 105.
    const uint64_t planar = (o << 57) | ((go >> 6) << 56) | (uint64_t(1) << 55) | ((go & 63) << 49) | ((bo >> 5) << 48) |
        (uint64_t(7) << 45) | (((bo >> 3) & 3) << 43) | ((bo & 7) << 39) | ((o >> 1) << 34) | (uint64_t(1) << 33) | ((o & 1) << 32) |
        (go << 25) | (bo << 19) | (o << 13) | (go << 6) | bo;
    DecompTestPutBigEndian(block, planar);
    DecompressETC(rgba.data(), block, 4, 4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((std::vector<uint8_t>{ 162, 141, 105, 255 }), DecompTestPixel(rgba, 4, x, y)) << x << "," << y;
}

TEST(TextureDecompressionTest, EtcEdgesPunchThroughAndEacAlpha)
{
    // 6x6: four blocks, 4 + 2 columns and rows; nothing after the image.
    std::mt19937 random(7);
    // Four 8-byte blocks cover 6x6, since ceil(6 / 4) = 2 blocks across and 2 down. The fixed seed
    // keeps the random contents the same on every run.
    std::vector<uint8_t> blocks(4 * 8);
    for (uint8_t& b : blocks)
        b = static_cast<uint8_t>(random());
    // 64 sentinel bytes follow the 144 bytes of the image; the right-hand and bottom blocks may
    // write only their first two columns and rows.
    std::vector<uint8_t> rgba(6 * 6 * 4 + 64, 0xAB);
    DecompressETC(rgba.data(), blocks.data(), 6, 6, 6, 6);
    for (size_t i = 6 * 6 * 4; i < rgba.size(); ++i)
        ASSERT_EQ(0xAB, rgba[i]);
    // Plain ETC carries no alpha, so every pixel must come out opaque whatever the random bits
    // are.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(255, rgba[static_cast<size_t>(i) * 4 + 3]);

    // Non-opaque punch-through (bit 33 clear) with every index 2: transparent black.
    uint8_t block[16];
    // Red 16 with delta 0, plus zero green and blue, stays in range, so the block decodes in
    // differential mode. Bits 31-16 set and bits 15-0 clear give every pixel index 2.
    DecompTestPutBigEndian(block, 0xFFFF0000ull | (uint64_t(0x80) << 56));
    std::vector<uint8_t> punched(64, 0x55);
    DecompressETC2PunchThrough(punched.data(), block, 4, 4, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), punched);

    // EAC alpha with multiplier 0 gives the base everywhere.
    DecompTestPutBigEndian(block, (uint64_t(77) << 56) | (uint64_t(5) << 48) | 0x123456789ABull);
    // The colour half is all zero; only the alpha byte of each pixel is checked.
    DecompTestPutBigEndian(block + 8, 0);
    std::vector<uint8_t> alpha(64);
    DecompressETC2RGBA(alpha.data(), block, 4, 4, 4, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(77, alpha[static_cast<size_t>(i) * 4 + 3]);
    // Multiplier 1, table 0, pixel (0, 0) index 7 (+14), the rest index 0 (-3).
    DecompTestPutBigEndian(block, (uint64_t(100) << 56) | (uint64_t(1) << 52) | (uint64_t(7) << 45));
    // 100 + 14 = 114 for pixel (0, 0), and 100 - 3 = 97 for pixel (1, 0), whose index bits are
    // zero.
    DecompressETC2RGBA(alpha.data(), block, 4, 4, 4, 4);
    EXPECT_EQ(114, alpha[3]);
    EXPECT_EQ(97, alpha[7]);
}

TEST(TextureDecompressionTest, NormalMapsUnpackFromGreenAndAlpha)
{
    uint8_t pixels[8] = { 10, 128, 20, 255, 0, 128, 0, 128 };
    // The expectations show alpha moving into red, green staying, alpha ending at 255, and blue
    // rebuilt from the two: 0 for a texel at full red and 254 for one centred at 128.
    UnpackNormalMapAG(ImageReference(4, 2, 1, 8, pixels));
    EXPECT_EQ((std::vector<uint8_t>{ 255, 128, 0, 255, 128, 128, 254, 255 }), std::vector<uint8_t>(pixels, pixels + 8));
}

// PVRTC words: modulation first, then colour, little-endian.
void DecompTestPvrtcWord(uint8_t* p, uint32_t modulation, uint32_t color)
{
    memcpy(p, &modulation, 4);
    memcpy(p + 4, &color, 4);
}

TEST(TextureDecompressionTest, PvrtcUniformBlocksWeightsAndPunchThrough)
{
    // Every block: colour A opaque black, colour B opaque white.
    const uint32_t blackAwhiteB = 0x80000000u | 0xFFFEu;
    // 4 bpp, 8x8: 2x2 blocks; modulation values 0-3 in the first row.
    std::vector<uint8_t> blocks(4 * 8);
    // Two bits per pixel, starting from the lowest bits, so pixels 0 to 3 of a block's first row
    // get values 0, 1, 2 and 3.
    const uint32_t modulation = 0u | (1u << 2) | (2u << 4) | (3u << 6);
    // All four blocks are identical, so blending neighbouring blocks' colours changes nothing, and
    // each pixel depends only on its modulation value.
    for (int b = 0; b < 4; ++b)
        DecompTestPvrtcWord(&blocks[static_cast<size_t>(b) * 8], modulation, blackAwhiteB);
    std::vector<uint8_t> rgba(8 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(rgba.data(), blocks.data(), 8, 8, 8, 8, false));
    // Weights of 0, 3, 5 and 8 eighths toward white: 255 * 3 / 8 = 95 and 255 * 5 / 8 = 159 after
    // truncation.
    const uint8_t expected[4] = { 0, 95, 159, 255 };
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ((std::vector<uint8_t>{ expected[x], expected[x], expected[x], 255 }), DecompTestPixel(rgba, 8, x, 0)) << x;

    // Punch-through mode (colour bit 0): value 2 forces alpha 0, weights 0, 4, 4, 8.
    for (int b = 0; b < 4; ++b)
        DecompTestPvrtcWord(&blocks[static_cast<size_t>(b) * 8], modulation, blackAwhiteB | 1u);
    ASSERT_TRUE(DecompressPVRTC(rgba.data(), blocks.data(), 8, 8, 8, 8, false));
    // Weight 4 of 8 gives 255 * 4 / 8 = 127 in each colour channel.
    EXPECT_EQ((std::vector<uint8_t>{ 127, 127, 127, 255 }), DecompTestPixel(rgba, 8, 1, 0));
    EXPECT_EQ(0, DecompTestPixel(rgba, 8, 2, 0)[3]);
    EXPECT_EQ((std::vector<uint8_t>{ 255, 255, 255, 255 }), DecompTestPixel(rgba, 8, 3, 0));

    // 2 bpp direct mode: one bit per pixel, weight 0 or 8.
    std::vector<uint8_t> two(4 * 8);
    for (int b = 0; b < 4; ++b)
        DecompTestPvrtcWord(&two[static_cast<size_t>(b) * 8], 0x2u, blackAwhiteB);
    // At 2 bpp a block covers 8x4 pixels, so 16x8 is again 2x2 blocks of 8 bytes.
    std::vector<uint8_t> rgba2(16 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(rgba2.data(), two.data(), 16, 8, 16, 8, true));
    EXPECT_EQ(0, DecompTestPixel(rgba2, 16, 0, 0)[0]);
    EXPECT_EQ(255, DecompTestPixel(rgba2, 16, 1, 0)[0]);

    // A 4x4 texture decodes from the 2x2 grid (32 bytes) and writes 4x4 pixels.
    std::vector<uint8_t> small(4 * 4 * 4 + 16, 0xAB);
    // Every modulation value is 3, so each pixel takes the full weight of the colour holding
    // 0x7C00, which is pure red; the byte after the 64 written ones stays 0xAB.
    for (int b = 0; b < 4; ++b)
        DecompTestPvrtcWord(&blocks[static_cast<size_t>(b) * 8], 0xFFFFFFFFu, 0x80000000u | 0x7C00u | 0x8000u);
    ASSERT_TRUE(DecompressPVRTC(small.data(), blocks.data(), 4, 4, 4, 4, false));
    EXPECT_EQ((std::vector<uint8_t>{ 255, 0, 0, 255 }), DecompTestPixel(small, 4, 3, 3));
    EXPECT_EQ(0xAB, small[64]);
}

TEST(TextureDecompressionTest, PvrtcBlocksFollowTheInterleavedOrder)
{
    // 16x8 at 4 bpp: 4x2 blocks. Block (x, y) sits at (y & 1) | (x & 1) << 1 |
    // (x >> 1) << 2; each gets its own colour A, modulation 0, so the pixel at
    // a block's centre is exactly its colour.
    std::vector<uint8_t> blocks(8 * 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // For example, block (3, 1) lands at 1 | 2 | 4 = 7.
            const uint32_t index = static_cast<uint32_t>((y & 1) | ((x & 1) << 1) | ((x >> 1) << 2));
            // The reds are all different, at most 4 * 3 + 16 = 28, so any block read from the
            // wrong place shows a wrong value.
            const uint32_t red = static_cast<uint32_t>(4 * x + 16 * y);
            DecompTestPvrtcWord(&blocks[index * 8], 0, 0x80000000u | (red << 26) | 0x8000u);
        }
    std::vector<uint8_t> rgba(16 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(rgba.data(), blocks.data(), 16, 8, 16, 8, false));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int red = 4 * x + 16 * y;
            // The 5-bit red expands to 8 bits by repeating its top bits, so 28 becomes 224 | 7 =
            // 231.
            EXPECT_EQ((red << 3) | (red >> 2), DecompTestPixel(rgba, 16, 4 * x + 2, 4 * y + 2)[0]) << x << "," << y;
        }

    // Block counts that are not powers of two have no interleaved order.
    std::vector<uint8_t> data(6 * 12 * 8);
    std::vector<uint8_t> out(48 * 48 * 4, 0xAB);
    // At 2 bpp, 48x48 is 6 by 12 blocks, and neither count is a power of two. The call is refused
    // and out[0] keeps its sentinel.
    EXPECT_FALSE(DecompressPVRTC(out.data(), data.data(), 48, 48, 48, 48, true));
    EXPECT_EQ(0xAB, out[0]);
    // A zero height still reports success.
    EXPECT_TRUE(DecompressPVRTC(out.data(), data.data(), 48, 0, 48, 48, true));
}

TEST(TextureDecompressionTest, AstcMatchesTheCodecsOwnDecoding)
{
    // A 7x7 image encoded with 6x6 blocks by the codec, then decoded by both.
    const int size = 7;
    std::vector<uint8_t> image(size * size * 4);
    std::mt19937 random(3);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>((i * 37) % 256 ^ (random() & 15));
    astcenc_config config;
    // LDR blocks of 6x6x1 at the fastest preset. 7x7 needs ceil(7 / 6) = 2 blocks each way, which
    // is the 4 * 16 bytes allocated for blocks.
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config));
    astcenc_context* context = nullptr;
    // One thread, which matches the thread index 0 passed to the compress and decompress calls.
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    void* slices[1] = { image.data() };
    astcenc_image view{ static_cast<unsigned>(size), static_cast<unsigned>(size), 1, ASTCENC_TYPE_U8, slices };
    const astcenc_swizzle identity = { ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    std::vector<uint8_t> blocks(4 * 16);
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &view, &identity, blocks.data(), blocks.size(), 0));
    std::vector<uint8_t> reference(image.size());
    void* referenceSlices[1] = { reference.data() };
    astcenc_image referenceView{ static_cast<unsigned>(size), static_cast<unsigned>(size), 1, ASTCENC_TYPE_U8, referenceSlices };
    // The codec's own decoding of the same blocks is the reference, so the comparison tests the
    // decoding path and not compression quality.
    ASSERT_EQ(ASTCENC_SUCCESS, astcenc_decompress_image(context, blocks.data(), blocks.size(), &referenceView, &identity, 0));
    astcenc_context_free(context);

    // Row length 8: seven rows of seven pixels, the eighth column and row untouched.
    std::vector<uint8_t> decoded(8 * 8 * 4, 0xAB);
    // Destination row length 8 and height 8 exceed the 7x7 image, leaving one untouched column and
    // row in which to catch stray writes.
    ASSERT_TRUE(DecompressNativeTextureFormat(56, 4, size, size, blocks.data(), 8, 8, decoded.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const std::vector<uint8_t> got = DecompTestPixel(decoded, 8, x, y);
            if (x < size && y < size)
                ASSERT_EQ(DecompTestPixel(reference, size, x, y), got) << x << "," << y;
            else
                ASSERT_EQ(std::vector<uint8_t>(4, 0xAB), got) << x << "," << y;
        }
}

TEST(TextureDecompressionTest, RefusalsWarningsAndSupport)
{
    std::vector<uint8_t> blocks(64, 1);
    std::vector<uint8_t> out(64, 0xAB);
    // Each of these formats is refused, and the output keeps its 0xAB sentinel.
    for (int format : { 12, 41, 35, 26, 37, 4, 63, 64 })
    {
        EXPECT_FALSE(DecompressNativeTextureFormat(format, 4, 4, 4, blocks.data(), 4, 4, out.data())) << format;
        EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), out) << format;
    }
    // The overload that takes a mip level, here 3, also accepts format 34.
    EXPECT_TRUE(DecompressNativeTextureFormat(34, 4, 4, 4, 3, blocks.data(), 4, 4, out.data()));

    const struct
    {
        int format;
        const char* text;
    } warnings[] = {
        { 11, "WARNING: DXT texture format is not supported, decompressing texture\n" },
        { 31, "WARNING: PVRTC texture format is not supported, decompressing texture\n" },
        { 34, "WARNING: ETC texture format is not supported, decompressing texture\n" },
        { 36, "WARNING: ATC texture format is not supported, decompressing texture\n" },
        { 43, "WARNING: EAC texture format is not supported, decompressing texture\n" },
        { 47, "WARNING: ETC2 texture format is not supported, decompressing texture\n" },
        { 59, "WARNING: ASTC texture format is not supported, decompressing texture\n" },
        { 24, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n" },
        { 27, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n" },
        { 28, "WARNING: Crunch texture format is not supported, decompressing texture\n" },
        { 60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n" },
    };
    for (const auto& w : warnings)
    {
        // A fresh capture for each format, so each check sees exactly one warning.
        ConsoleCapture console;
        PrintTextureDecompressionWarning(w.format);
        EXPECT_EQ(w.text, console.Text());
    }

    // The caps are process-wide, so the two entries changed here are saved and restored at the
    // end. Using EXPECT rather than ASSERT keeps a failure from skipping the restore.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved[2] = { caps.supportsTextureFormat[32], caps.supportsTextureFormat[4] };
    caps.supportsTextureFormat[32] = false;
    caps.supportsTextureFormat[4] = false;
    // With its capability entry cleared, format 32 reports unsupported, and setting the entry
    // again flips the answer; format 4 stays false even with its entry cleared.
    EXPECT_TRUE(IsCompressedFormatUnsupported(32));
    EXPECT_FALSE(IsCompressedFormatUnsupported(4)) << "not compressed";
    EXPECT_FALSE(IsCompressedFormatUnsupported(60));
    caps.supportsTextureFormat[32] = true;
    EXPECT_FALSE(IsCompressedFormatUnsupported(32));
    caps.supportsTextureFormat[32] = saved[0];
    caps.supportsTextureFormat[4] = saved[1];

    ConsoleCapture console;
    // The codec's error hook reports the file and line through the console.
    ASTCCodecInternalError("codec.cpp", 12);
    EXPECT_EQ("ASTCenc: Internal error: File=codec.cpp Line=12\n", console.Text());
}
}
