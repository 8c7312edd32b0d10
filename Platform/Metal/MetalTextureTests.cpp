/*
 * Tests texture copies through the device of the MetalTest fixture: byte round trips per format,
 * channel order seen through a view, refusal of out-of-range regions, failed creation leaving no
 * GL error behind, and a few device and buffer queries. LogCapture counts logged errors, so
 * refusals are checked both by entry counts and by untouched memory.
 */
#include "Platform/Metal/MetalTestHelpers.h"

#include "Runtime/Testing/LogCapture.h"

namespace
{
class MetalTextureTest : public MetalTest {};

// Each case writes a 5x3 image with tight rows and reads it back; the output has 8 extra 0xEE
// bytes so any write past the region shows. bytesPerPixel is the client size, e.g. 2 for the
// 16-bit packed formats.
TEST_F(MetalTextureTest, ReplaceRegionAndGetBytesRoundTripInThePlatformLayout)
{
    struct Case { MTLPixelFormat format; size_t bytesPerPixel; };
    const Case cases[] = {
        { MTLPixelFormatRGBA8Unorm, 4 }, { MTLPixelFormatBGRA8Unorm, 4 }, { MTLPixelFormatBGR5A1Unorm, 2 },
        { MTLPixelFormatB5G6R5Unorm, 2 }, { MTLPixelFormatBGR10A2Unorm, 4 }, { MTLPixelFormatR8Unorm, 1 },
        { MTLPixelFormatRG16Float, 4 }, { MTLPixelFormatRGBA32Float, 16 },
    };
    for (const Case& c : cases)
    {
        MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(NewTexture(c.format, 5, 3));
        ASSERT_NE(texture.get(), nullptr) << c.format;
        std::vector<uint8_t> in(5 * 3 * c.bytesPerPixel);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t(i * 37 + 11);
        // Alternating 0x00 and 0x3C makes each little-endian 16-bit element 0x3C00, the half
        // FloatToHalf gives for 1.0f.
        if (c.format == MTLPixelFormatRG16Float || c.format == MTLPixelFormatRGBA32Float)
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = (i % 2) ? 0x3C : 0x00;   // finite values that survive the round trip
        texture->replaceRegion(MTLRegionMake2D(0, 0, 5, 3), 0, in.data(), 5 * c.bytesPerPixel);
        std::vector<uint8_t> out(in.size() + 8, 0xEE);
        texture->getBytes(out.data(), 5 * c.bytesPerPixel, MTLRegionMake2D(0, 0, 5, 3), 0);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin())) << "format " << c.format;
        EXPECT_EQ(out[in.size()], 0xEE) << "nothing past the region is written";
    }
}

// Writes one BGRA pixel with 255 in its first byte and reads it through an RGBA view of the same
// storage, where the test expects it in the third byte, the order GL holds.
TEST_F(MetalTextureTest, BGRABytesAreSwappedForGLAndBack)
{
    MTLRef<MTLTexture> bgra = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatBGRA8Unorm, 1, 1));
    const uint8_t blue[4] = { 255, 0, 0, 255 };
    bgra->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 0, blue, 4);
    // A view of the same storage as RGBA shows the channel GL holds.
    MTLRef<MTLTexture> asRGBA = MTLRef<MTLTexture>::adopt(bgra->newTextureView(MTLPixelFormatRGBA8Unorm));
    ASSERT_NE(asRGBA.get(), nullptr);
    uint8_t stored[4] = {};
    asRGBA->getBytes(stored, 4, MTLRegionMake2D(0, 0, 1, 1), 0);
    EXPECT_EQ(stored[2], 255) << "blue is GL's third channel";
    EXPECT_EQ(stored[0], 0);
}

// Fills a 4x4 texture with ones, then tries three regions outside level 0: one past x = 4, one
// starting at y = 4, and one whose origin size_t(-1) would wrap if added. Each gives a
// replaceRegion and a getBytes log, plus one for the missing level 1, so at least seven; the last
// read shows the texture unchanged.
TEST_F(MetalTextureTest, RegionsOutsideTheTextureAreRefusedAndNothingIsWritten)
{
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    std::vector<uint8_t> ones(4 * 4 * 4, 1);
    texture->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, ones.data(), 16);
    std::vector<uint8_t> big(64 * 4, 9);
    LogCapture log;
    const MTLRegion outside[] = { MTLRegionMake2D(2, 0, 3, 1), MTLRegionMake2D(0, 4, 1, 1), MTLRegionMake2D(size_t(-1), 0, 2, 1) };
    for (const MTLRegion& r : outside)
    {
        texture->replaceRegion(r, 0, big.data(), 64);
        std::vector<uint8_t> out(64 * 4, 7);
        texture->getBytes(out.data(), 64, r, 0);
        EXPECT_EQ(out[0], 7);
    }
    texture->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 1, big.data(), 4);   // no level 1
    EXPECT_GE(log.Entries().size(), 7u);
    std::vector<uint8_t> out(64);
    texture->getBytes(out.data(), 16, MTLRegionMake2D(0, 0, 4, 4), 0);
    EXPECT_EQ(out, ones);
}

// Each failed creation logs once: nine descriptors and two buffers give 11 entries, and the good
// texture afterwards adds none. mipmapLevelCount 9 is past the 4 levels an 8x8 texture has (8, 4,
// 2, 1).
TEST_F(MetalTextureTest, BadDescriptorsGiveNilWithoutLeavingAGLError)
{
    LogCapture log;
    auto make = [&](void (*edit)(MTLTextureDescriptor&)) {
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatRGBA8Unorm, 8, 8, false);
        edit(d);
        return m_Device->newTexture(d);
    };
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.pixelFormat = MTLPixelFormat(9999); }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.pixelFormat = MTLPixelFormatPVRTC_RGBA_4BPP; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.pixelFormat = MTLPixelFormatGBGR422; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.pixelFormat = MTLPixelFormatBGR10_XR; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.width = 1 << 20; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.height = 0; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.mipmapLevelCount = 9; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.sampleCount = 3; d.textureType = MTLTextureType2DMultisample; }), nullptr);
    EXPECT_EQ(make([](MTLTextureDescriptor& d) { d.textureType = MTLTextureTypeCube; d.width = 4; }), nullptr);
    EXPECT_EQ(m_Device->newBuffer(0, 0), nullptr);
    EXPECT_EQ(m_Device->newBuffer(MTLDevice::kMaxBufferLength + 1, 0), nullptr);
    EXPECT_EQ(log.Entries().size(), 11u);
    // A good texture afterwards: no error was left pending.
    MTLRef<MTLTexture> good = MTLRef<MTLTexture>::adopt(make([](MTLTextureDescriptor&) {}));
    EXPECT_NE(good.get(), nullptr);
    EXPECT_EQ(log.Entries().size(), 11u);
}

// Families 2 and 3 of the first version are answered yes and family 3 version 2 no; sample counts
// 1 and 4 yes, 3 no.
TEST_F(MetalTextureTest, DeviceAnswersItsFamiliesAndSampleCounts)
{
    EXPECT_TRUE(m_Device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily2_v1));
    EXPECT_TRUE(m_Device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1));
    EXPECT_FALSE(m_Device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v2));
    EXPECT_TRUE(m_Device->supportsTextureSampleCount(1));
    EXPECT_TRUE(m_Device->supportsTextureSampleCount(4));
    EXPECT_FALSE(m_Device->supportsTextureSampleCount(3));
    EXPECT_FALSE(m_Device->name().empty());
    EXPECT_GE(m_Device->maxThreadsPerThreadgroupTotal(), 128u);
}

// A buffer made from bytes holds a copy of them, one made by length reads as zero, and a private
// buffer has no CPU contents but keeps its length.
TEST_F(MetalTextureTest, BufferContentsAreTheBytesGivenAndZeroOtherwise)
{
    const uint32_t values[3] = { 7, 8, 9 };
    MTLRef<MTLBuffer> given = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(values, sizeof(values), 0));
    MTLRef<MTLBuffer> zero = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(64, 0));
    MTLRef<MTLBuffer> hidden = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(64, MTLResourceStorageModePrivate));
    EXPECT_EQ(std::memcmp(given->contents(), values, sizeof(values)), 0);
    EXPECT_EQ(static_cast<uint8_t*>(zero->contents())[63], 0);
    EXPECT_EQ(hidden->contents(), nullptr);
    EXPECT_EQ(hidden->length(), 64u);
}
}
