/*
 * Exercises the Metal readback paths on a device with a 64x64 back buffer. It covers the aspect
 * fit of MetalFitInto and the letterboxed final blit with its pipeline reuse. It also covers
 * ReadbackImage's row flip, its converted write at an offset and its refusal of rectangles that do
 * not fit. Further tests check the image format ReadPixels reports for each pixel format, its
 * refusal of framebuffer-only textures, and the CPU conversion path of GrabIntoRenderTexture. The
 * fixture wraps plain Metal textures in render surfaces it owns and makes them current through
 * MakeCurrent, and TearDown sets the back buffer as the target again before freeing those
 * surfaces, so none is freed while bound.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalDeviceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalReadback.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
class GfxDeviceMetalReadbackTest : public MetalDeviceTest
{
protected:
    // The base fixture gets 64 by 64, and the grab test sizes its source to match because the back
    // buffer's depth joins every pass MakeCurrent sets up.
    GfxDeviceMetalReadbackTest() : MetalDeviceTest(64, 64) {}

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
            setup.color[0] = m_Device->GetBackBufferColorSurface();
            setup.colorCount = 1;
            setup.depth = m_Device->GetBackBufferDepthSurface();
            m_Device->SetRenderTargets(setup);
            for (RenderSurfaceBase* surface : m_Owned)
                m_Device->DeallocRenderSurface(surface);
        }
        MetalDeviceTest::TearDown();
    }

    MTLTexture* Texture(MTLPixelFormat format, size_t width, size_t height)
    {
        // Every test texture is usable as a render target and for shader reads, and the restricted
        // case builds its own descriptor instead.
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
        d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        return m_Shell.GetLayerDevice()->newTexture(d);
    }

    // A colour target of our own over the texture, made current.
    RenderSurfaceBase* Target(MTLTexture* texture)
    {
        // The surface only mirrors the texture's size, one sample and 2D, and it is recorded in
        // m_Owned so TearDown frees it.
        RenderSurfaceBase* surface = m_Device->AllocRenderSurface(true);
        surface->width = int32_t(texture->width());
        surface->height = int32_t(texture->height());
        surface->depth = 1;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        // The surface keeps its own reference: freeing it releases one.
        static_cast<RenderSurfaceMetal*>(surface)->texture = MTLRetain(texture);
        m_Owned.push_back(surface);
        return surface;
    }

    void MakeCurrent(RenderSurfaceBase* color)
    {
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = m_Device->GetBackBufferDepthSurface();
        m_Device->SetRenderTargets(setup);
    }

    // Every surface made by Target, freed in TearDown once the back buffer is bound again.
    std::vector<RenderSurfaceBase*> m_Owned;
};

std::vector<uint8_t> Bytes(MTLTexture* texture)
{
    // Four bytes a pixel are assumed, which suits only the 8-bit RGBA and BGRA textures it reads.
    std::vector<uint8_t> bytes(texture->width() * texture->height() * 4);
    texture->getBytes(bytes.data(), texture->width() * 4, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
    return bytes;
}

TEST(MetalFitTest, TheSourceAspectIsKeptAndCentred)
{
    // 40x30 into 160x90 scales by 90 / 30 = 3 to 120x90, centred at x = (160 - 120) / 2 = 20.
    const MetalFitRect wide = MetalFitInto(40, 30, 160, 90);
    EXPECT_EQ(20, wide.x);
    EXPECT_EQ(0, wide.y);
    EXPECT_EQ(120, wide.width);
    EXPECT_EQ(90, wide.height);
    EXPECT_FALSE(wide.covers);
    // 160x90 into 40x30 scales by a quarter to 40x22.5, kept as 22 rows and centred at y = (30 -
    // 22) / 2 = 4.
    const MetalFitRect tall = MetalFitInto(160, 90, 40, 30);
    EXPECT_EQ(0, tall.x);
    EXPECT_EQ(4, tall.y);
    EXPECT_EQ(40, tall.width);
    EXPECT_EQ(22, tall.height);
    // 32x18 has the target's own 16:9 aspect, so the fit fills the whole target.
    EXPECT_TRUE(MetalFitInto(32, 18, 160, 90).covers);
}

TEST_F(GfxDeviceMetalReadbackTest, AFourByThreeSourceLandsBetweenOpaqueBlackBarsOfASixteenByNineTarget)
{
    MTLRef<MTLTexture> source = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatRGBA8Unorm, 40, 30));
    std::vector<uint8_t> red(40 * 30 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    source->replaceRegion(MTLRegionMake2D(0, 0, 40, 30), 0, red.data(), 160);
    MTLRef<MTLTexture> target = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatRGBA8Unorm, 160, 90));
    // The target starts white, so any bar left undrawn fails the black checks below.
    std::vector<uint8_t> white(160 * 90 * 4, 255);
    target->replaceRegion(MTLRegionMake2D(0, 0, 160, 90), 0, white.data(), 640);

    MetalFinalBlit blit;
    ASSERT_TRUE(blit.Prepare(target.get()));
    // With true as the last argument, the red source is expected in columns 20 to 139 as the fit
    // test predicts, with opaque black bars on both sides.
    blit.Blit(*m_Device, source.get(), 0, 0, 0, 0, true);
    m_Device->FinishRendering();
    const std::vector<uint8_t> bytes = Bytes(target.get());
    auto pixel = [&](int x, int y) { return std::vector<uint8_t>(bytes.begin() + (y * 160 + x) * 4, bytes.begin() + (y * 160 + x) * 4 + 4); };
    for (int y : { 0, 45, 89 })
    {
        EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0, 255 }), pixel(0, y));
        EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0, 255 }), pixel(19, y));
        EXPECT_EQ((std::vector<uint8_t>{ 255, 0, 0, 255 }), pixel(20, y));
        EXPECT_EQ((std::vector<uint8_t>{ 255, 0, 0, 255 }), pixel(139, y));
        EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0, 255 }), pixel(140, y));
    }

    // Another target of the format reuses the pipeline; another format makes one.
    MTLRef<MTLTexture> same = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatRGBA8Unorm, 32, 32));
    MTLRef<MTLTexture> other = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatBGRA8Unorm, 32, 32));
    blit.Prepare(same.get());
    // One pipeline so far, because the 160x90 target and this one share the RGBA8 format.
    EXPECT_EQ(1, blit.GetPipelinesMade());
    blit.Prepare(other.get());
    EXPECT_EQ(2, blit.GetPipelinesMade());
}

TEST_F(GfxDeviceMetalReadbackTest, AFourByFourReadAtTheOriginOfAHundredRowTargetReadsTheLastRowsFlipped)
{
    // Each pixel stores its row in red, its column in green and 7 in blue, so every byte read back
    // shows where it came from.
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatRGBA8Unorm, 8, 100));
    std::vector<uint8_t> rows(8 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = &rows[size_t(y * 8 + x) * 4];
            p[0] = uint8_t(y);
            p[1] = uint8_t(x);
            p[2] = 7;
            p[3] = 255;
        }
    texture->replaceRegion(MTLRegionMake2D(0, 0, 8, 100), 0, rows.data(), 32);
    MakeCurrent(Target(texture.get()));

    std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
    ImageReference image(4, 4, 4, 16, pixels.data());
    // The read counts from the bottom, so it takes rows 96 to 99 of the 100-row texture and image
    // row 0 holds row 99.
    ASSERT_TRUE(m_Device->ReadbackImage(&image, 0, 0, 4, 4, 0, 0));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(99 - row, pixels[size_t(row) * 16]) << "image row " << row;
    // Byte 1 of pixel 3 in row 0 is its green, which is column 3.
    EXPECT_EQ(3, pixels[3 * 4 + 1]) << "columns keep their order";

    // Into a BGRA image of another size, at an offset, converted.
    std::vector<uint8_t> bgra(6 * 6 * 4, 0xEE);
    // Image format 14 with 24-byte rows, which is six 4-byte pixels a row.
    ImageReference wide(14, 6, 6, 24, bgra.data());
    ASSERT_TRUE(m_Device->ReadbackImage(&wide, 0, 0, 4, 4, 2, 2));
    // At (2, 2) the first byte is blue (7) and the third is red (row 99), so the channels arrived
    // swapped.
    EXPECT_EQ(7, bgra[(2 * 6 + 2) * 4 + 0]);
    EXPECT_EQ(99, bgra[(2 * 6 + 2) * 4 + 2]);
    EXPECT_EQ(0xEE, bgra[(1 * 6 + 2) * 4]) << "nothing outside the rectangle";

    // A rectangle that does not fit the image is refused, the image untouched.
    LogCapture log;
    const std::vector<uint8_t> before = bgra;
    // 3 exceeds 6 - 4 = 2 and -1 is negative, so both calls are refused before any byte is
    // written.
    EXPECT_FALSE(m_Device->ReadbackImage(&wide, 0, 0, 4, 4, 3, 0));
    EXPECT_FALSE(m_Device->ReadbackImage(&wide, 0, 0, 4, 4, -1, 0));
    EXPECT_EQ(before, bgra);
    EXPECT_TRUE(log.HasMessageContaining("does not fit"));
}

TEST_F(GfxDeviceMetalReadbackTest, ReadsComeInTheFormatOfThePixelFormatAndRestrictedBuffersAreRefused)
{
    struct Case
    {
        MTLPixelFormat format;
        int expected;
    };
    // The expected codes are the ones WritableImageFormat maps these pixel formats to.
    for (const Case& c : { Case{ MTLPixelFormatRGBA8Unorm, 4 }, Case{ MTLPixelFormatRGBA16Float, 17 }, Case{ MTLPixelFormatRGBA32Float, 20 },
             Case{ MTLPixelFormatBGRA8Unorm, 14 } })
    {
        MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(Texture(c.format, 4, 4));
        std::vector<uint8_t> pixels;
        ImageReference image;
        EXPECT_TRUE(MetalReadback::ReadPixels(*m_Device, Target(texture.get()), 0, 0, 2, 2, pixels, image));
        EXPECT_EQ(c.expected, image.format) << c.format;
    }

    MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatBGRA8Unorm, 4, 4, false);
    d.usage = MTLTextureUsageRenderTarget;
    // Unlike the earlier textures this one is flagged framebuffer-only, so ReadPixels must fail
    // and log the restricted-buffer error.
    MTLRef<MTLTexture> restricted = MTLRef<MTLTexture>::adopt(m_Shell.GetLayerDevice()->newTexture(d));
    restricted->setFramebufferOnly(true);   // as a drawable of a restricted layer
    ASSERT_TRUE(restricted->isFramebufferOnly());
    LogCapture log;
    std::vector<uint8_t> pixels;
    ImageReference image;
    EXPECT_FALSE(MetalReadback::ReadPixels(*m_Device, Target(restricted.get()), 0, 0, 2, 2, pixels, image));
    EXPECT_TRUE(log.HasMessageContaining("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings."));
}

TEST_F(GfxDeviceMetalReadbackTest, AGrabIntoAnotherFormatIsConvertedIntoTheDestinationsFormat)
{
    // The size of the back buffer's depth, which the pass takes with it.
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatRGBA8Unorm, 64, 64));
    // Opaque green in every pixel, so any grab position gives the same bytes.
    std::vector<uint8_t> green(64 * 64 * 4, 0);
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = green[i + 3] = 255;
    texture->replaceRegion(MTLRegionMake2D(0, 0, 64, 64), 0, green.data(), 256);
    MakeCurrent(Target(texture.get()));
    // A sub-rectangle into a BGRA destination takes the CPU path.
    MTLRef<MTLTexture> destinationTexture = MTLRef<MTLTexture>::adopt(Texture(MTLPixelFormatBGRA8Unorm, 4, 4));
    // The pixel formats differ and x is 2, so neither the blit copy nor the CopyTexture path
    // applies.
    RenderSurfaceBase* destination = Target(destinationTexture.get());
    // The 4x4 rectangle at (2, 2), counted from the bottom, lies inside the 64x64 source and fills
    // the whole destination.
    m_Device->GrabIntoRenderTexture(destination, nullptr, 2, 2, 4, 4);
    m_Device->FinishRendering();
    const std::vector<uint8_t> bytes = Bytes(destinationTexture.get());
    EXPECT_EQ((std::vector<uint8_t>{ 0, 255, 0, 255 }), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)) << "BGRA green, not half floats";
}
}
