/*
 * Exercises the Metal texture layer on a real device through the resource-test fixture. Each test
 * wraps its ids in Id so TearDown can remove them and check that the record pool is empty. Tests
 * upload or register textures, then read them back with getBytes and compare bytes. Failed and
 * refused uploads are checked through the log or console captures. The last test drives the record
 * pool on its own, outside the fixture and the process-wide map.
 */
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/PVRTCDecoder.h"

namespace
{
class MetalTexturesTest : public MetalResourceTest
{
protected:
    // Every id is removed before the pool check, so a record still held by any test would show up
    // as a nonzero used count. Ids whose upload failed are still removed, which unregistered ids
    // ignore.
    void TearDown() override
    {
        for (uint32_t id : m_Ids)
            MetalTextures::Remove(id);
        EXPECT_EQ(GetMetalTextureRecordPool()->GetUsedCount(), 0u) << "every record went back to the pool";
        MetalResourceTest::TearDown();
    }

    // Records the id for TearDown and returns it unchanged, so it can wrap the first use of an id
    // inside a call.
    uint32_t Id(uint32_t id)
    {
        m_Ids.push_back(id);
        return id;
    }

    // A level's size is the base size shifted right and clamped to 1, so a 4x4 texture reads 2x2
    // at level 1. The 0xEE fill makes bytes that getBytes did not write stand out. The slice
    // argument selects a cube face or an array slice.
    std::vector<uint8_t> Read(MTLTexture* texture, size_t bytesPerPixel, size_t slice = 0, size_t level = 0)
    {
        const size_t w = std::max<size_t>(1, texture->width() >> level), h = std::max<size_t>(1, texture->height() >> level);
        std::vector<uint8_t> bytes(w * h * bytesPerPixel, 0xEE);
        texture->getBytes(bytes.data(), w * bytesPerPixel, w * h * bytesPerPixel, MTLRegionMake2D(0, 0, w, h), level, slice);
        return bytes;
    }

    // The pixel-format-view usage lets MakePair build a view of the texture in another format. The
    // caller owns the new texture, and the tests adopt it into an MTLRef.
    MTLTexture* NewTexture(MTLPixelFormat format, size_t width, size_t height)
    {
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
        d.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget | MTLTextureUsagePixelFormatView;
        return m_Device->newTexture(d);
    }

    std::vector<uint32_t> m_Ids;
};

TEST_F(MetalTexturesTest, FormatsWithoutAMetalPixelFormatAreConvertedOnUpload)
{
    struct Case { int format; std::vector<uint8_t> pixel; MTLPixelFormat stored; std::vector<uint8_t> expected; };
    const Case cases[] = {
        { 3, { 10, 20, 30 }, MTLPixelFormatRGBA8Unorm, { 10, 20, 30, 255 } },            // RGB24
        { 5, { 40, 10, 20, 30 }, MTLPixelFormatRGBA8Unorm, { 10, 20, 30, 40 } },         // ARGB32
        { 8, { 30, 20, 10 }, MTLPixelFormatRGBA8Unorm, { 10, 20, 30, 255 } },            // BGR24
        { 2, { 0x34, 0x12 }, MTLPixelFormatABGR4Unorm, { 0x41, 0x23 } },                 // ARGB4444 0x1234 -> RGBA4444 0x2341
        { 4, { 1, 2, 3, 4 }, MTLPixelFormatRGBA8Unorm, { 1, 2, 3, 4 } },
    };
    // The pre-increment makes the first id 201.
    uint32_t id = 200;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data;
        // Four copies of one pixel fill the 2x2 image, and each copy is checked below.
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), c.pixel.begin(), c.pixel.end());
        // For a 2D texture, bytesPerFace is the whole data. ARGB32's {40,10,20,30} must read back
        // as {10,20,30,40}, with alpha moved from the first byte to the last.
        ASSERT_TRUE(MetalTextures::Upload(Id(++id), kTexDim2D, c.format, data.data(), data.size(), data.size(), 2, 2, 1, 1, 0)) << c.format;
        MTLTexture* texture = MetalTextures::Lookup(id);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->pixelFormat(), c.stored) << c.format;
        const std::vector<uint8_t> read = Read(texture, c.expected.size());
        for (size_t p = 0; p < 4; ++p)
            EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), read.begin() + p * c.expected.size())) << "format " << c.format << " pixel " << p;
    }

    // A 1x1 RGB24 upload with colour space 1 checks only the chosen format, not the pixels.
    ASSERT_TRUE(MetalTextures::Upload(Id(++id), kTexDim2D, 3, cases[0].pixel.data(), 3, 3, 1, 1, 1, 1, 1));
    EXPECT_EQ(MetalTextures::Lookup(id)->pixelFormat(), MTLPixelFormatRGBA8Unorm_sRGB) << "colour space 1 picks the sRGB format";
}

TEST_F(MetalTexturesTest, CubeFacesAreReadAtFaceTimesBytesPerFaceWithEveryLevel)
{
    // Two levels (4x4 and 2x2) per face, faces 100 bytes apart: padding
    // between faces must be skipped, not read as the next face.
    const size_t level0 = 4 * 4 * 4, level1 = 2 * 2 * 4, bytesPerFace = 100;
    // The last face starts at 5 × 100 = 500 and needs 64 + 16 = 80 bytes, giving 580 in all. The
    // 0xAB fill marks bytes 80 to 99 of each face as padding.
    std::vector<uint8_t> data(5 * bytesPerFace + level0 + level1, 0xAB);
    for (int f = 0; f < 6; ++f)
    {
        std::memset(&data[f * bytesPerFace], 10 + f, level0);
        std::memset(&data[f * bytesPerFace + level0], 100 + f, level1);
    }
    ASSERT_TRUE(MetalTextures::Upload(Id(300), kTexDimCube, 4, data.data(), data.size(), bytesPerFace, 4, 4, 1, 2, 0));
    MTLTexture* cube = MetalTextures::Lookup(300);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->textureType(), MTLTextureTypeCube);
    EXPECT_EQ(cube->mipmapLevelCount(), 2u);
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(Read(cube, 4, f, 0), std::vector<uint8_t>(level0, uint8_t(10 + f))) << "face " << f;
        EXPECT_EQ(Read(cube, 4, f, 1), std::vector<uint8_t>(level1, uint8_t(100 + f))) << "face " << f << " level 1";
    }
}

TEST_F(MetalTexturesTest, ArraysAnd3DTexturesUploadEverySlice)
{
    // Three 2x2 RGBA slices take 48 bytes. i / 16 + 1 tags slices 0, 1 and 2 with 1, 2 and 3.
    std::vector<uint8_t> slices(3 * 2 * 2 * 4);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i] = uint8_t(i / 16 + 1);
    // Here 16 is the slice stride and depth 3 is the slice count.
    ASSERT_TRUE(MetalTextures::Upload(Id(310), kTexDim2DArray, 4, slices.data(), slices.size(), 16, 2, 2, 3, 1, 0));
    MTLTexture* array = MetalTextures::Lookup(310);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->arrayLength(), 3u);
    EXPECT_EQ(Read(array, 4, 2), std::vector<uint8_t>(16, 3));

    // A 3-D texture is one image, so bytesPerFace is the whole data and depth 3 is its depth.
    ASSERT_TRUE(MetalTextures::Upload(Id(311), kTexDim3D, 4, slices.data(), slices.size(), slices.size(), 2, 2, 3, 1, 0));
    MTLTexture* volume = MetalTextures::Lookup(311);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->textureType(), MTLTextureType3D);
    EXPECT_EQ(volume->depth(), 3u);
    std::vector<uint8_t> plane(16, 0);
    // The region origin z = 2 selects depth plane 2. The row stride is 8 (2 × 4) and the image
    // size is 16.
    volume->getBytes(plane.data(), 8, 16, MTLRegion { { 0, 0, 2 }, { 2, 2, 1 } }, 0, 0);
    EXPECT_EQ(plane, std::vector<uint8_t>(16, 3)) << "depth plane 2 holds the third image";
}

TEST_F(MetalTexturesTest, ShortDataIsRefusedAndLeavesTheRegisteredTexture)
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x55);
    ASSERT_TRUE(MetalTextures::Upload(Id(400), kTexDim2D, 4, pixels.data(), pixels.size(), pixels.size(), 8, 8, 1, 1, 0));
    MTLTexture* before = MetalTextures::Lookup(400);

    struct Case { int dimension; size_t size; size_t bytesPerFace; int width; int mips; };
    // A four-level 8x8 RGBA chain is 256 + 64 + 16 + 4 = 340 bytes. The short cube case gives 6 ×
    // 340 − 1 bytes, so face 5, starting at 1700, lacks one byte.
    const size_t fullChain = 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4;
    const Case cases[] = {
        { kTexDim2D, 8 * 8 * 4 - 1, 8 * 8 * 4, 8, 1 },                   // one byte short of level 0
        { kTexDim2D, 8 * 8 * 4, 8 * 8 * 4, 8, 4 },                       // level 0 only, four levels asked
        { kTexDimCube, 5 * fullChain + fullChain - 1, fullChain, 8, 4 }, // the last face is short
        { kTexDimCube, pixels.size(), std::numeric_limits<size_t>::max() / 4, 8, 1 },   // face offsets past any buffer
    };
    // In the last case, face 4 alone starts near the end of the size_t range, and five faces times
    // max/4 wrap around. The size check has to refuse it either way.
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data(c.size, 0x77);
        LogCapture log;
        EXPECT_FALSE(MetalTextures::Upload(400, c.dimension, 4, data.data(), data.size(), c.bytesPerFace, c.width, c.width, 1, c.mips, 0))
            << c.dimension << " " << c.size;
        EXPECT_FALSE(log.Entries().empty());
        // Pointer identity shows the refused upload did not replace the texture. The read below
        // shows it did not overwrite the contents.
        EXPECT_EQ(MetalTextures::Lookup(400), before) << "a refused upload changes nothing";
    }
    EXPECT_EQ(Read(before, 4), pixels);
}

TEST_F(MetalTexturesTest, MipCountDropsTheLevelsBelowTheUploadFormatsMinimumSize)
{
    struct Case { int dimension; int format; int size; int requested; int expected; };
    // A full 256 chain has 9 levels, from 256 down to 1. A minimum of 8 keeps 256 through 8, which
    // is 6 levels. A minimum of 16 keeps 5, and a minimum of 4 keeps 7. A request of 0 still
    // yields 1.
    const Case cases[] = {
        { kTexDim2D, 32, 256, 9, 6 },      // 4-bit PVRTC: 256 down to 8
        { kTexDimCube, 32, 256, 9, 5 },    // in cubes its minimum is 16
        { kTexDim2D, 30, 256, 9, 5 },      // 2-bit PVRTC: minimum 16
        { kTexDim2D, 45, 256, 9, 7 },      // ETC2: minimum 4
        { kTexDim2D, 48, 256, 9, 9 },      // ASTC: no minimum
        { kTexDim2D, 4, 256, 20, 9 },      // never more than the full chain
        { kTexDim2D, 4, 256, 0, 1 },
        { kTexDim2D, 32, 8, 1, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalTextures::UploadMipCount(c.dimension, c.format, c.size, c.size, 1, c.requested), c.expected)
            << c.format << " dim " << c.dimension;
}

TEST_F(MetalTexturesTest, UnsupportedCompressedFormatsWithoutADecoderAreLeftOut)
{
    // With format 10 marked unsupported and no decoder for it, the upload fails.
    GetGraphicsCaps().supportsTextureFormat[10] = false;
    std::vector<uint8_t> pixels(4 * 4 * 4, 1);
    ASSERT_TRUE(MetalTextures::Upload(Id(450), kTexDim2D, 4, pixels.data(), pixels.size(), pixels.size(), 4, 4, 1, 1, 0));
    std::vector<uint8_t> blocks(8, 0);
    LogCapture log;
    EXPECT_FALSE(MetalTextures::Upload(450, kTexDim2D, 10, blocks.data(), blocks.size(), blocks.size(), 4, 4, 1, 1, 0));
    // The failed upload also drops the texture that id 450 had before, rather than keeping it.
    EXPECT_EQ(MetalTextures::Lookup(450), nullptr) << "the id falls back to the default texture";
    EXPECT_GE(log.Entries().size(), 1u);
}

TEST_F(MetalTexturesTest, PvrtcUploadsDecodedToRgba32WithItsShortenedChain)
{
    // 16x16 PVRTC 4 bpp with all levels asked: level 0 (4x4 blocks, 128
    // bytes) and 8x8 (2x2 blocks, 32 bytes); the chain stops at 8.
    GetGraphicsCaps().supportsTextureFormat[32] = false;
    // The data covers all five requested levels. Only the first 128 + 32 bytes back levels that
    // survive trimming.
    std::vector<uint8_t> blocks(128 + 32 + 32 + 32 + 32);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 13 + 5);
    ConsoleCapture console;
    // Requesting 5 levels yields 2, because the chain stops at 8: 16 and then 8.
    ASSERT_TRUE(MetalTextures::Upload(Id(460), kTexDim2D, 32, blocks.data(), blocks.size(), blocks.size(), 16, 16, 1, 5, 0));
    EXPECT_EQ("WARNING: PVRTC texture format is not supported, decompressing texture\n", console.Text());
    MTLTexture* texture = MetalTextures::Lookup(460);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, texture->pixelFormat());
    EXPECT_EQ(2u, texture->mipmapLevelCount());
    std::vector<uint8_t> level0(16 * 16 * 4), level1(8 * 8 * 4);
    // The expected images come from the same decoder at the same offsets; level 1 starts at byte
    // 128.
    ASSERT_TRUE(DecompressPVRTC(level0.data(), blocks.data(), 16, 16, 16, 16, false));
    ASSERT_TRUE(DecompressPVRTC(level1.data(), blocks.data() + 128, 8, 8, 8, 8, false));
    EXPECT_EQ(level0, Read(texture, 4, 0, 0));
    EXPECT_EQ(level1, Read(texture, 4, 0, 1));
}

TEST_F(MetalTexturesTest, RecordsKeepSettingsAcrossReplacementAndUnregisteredIdsAreIgnored)
{
    // adopt takes over the reference that newTexture returns, so each MTLRef holds the only count.
    MTLRef<MTLTexture> first = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MTLRef<MTLTexture> resolve = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MTLRef<MTLTexture> second = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MetalTextures::Register(Id(500), first.get());
    MetalTextures::SetResolveTexture(500, resolve.get());
    MetalTextures::SetParams(500, 2, 1, 0, 1, 8, true);
    {
        // Lookups autorelease; the inner pool keeps the counts below exact.
        MTLAutoreleasePool inner;
        EXPECT_EQ(MetalTextures::LookupForCopy(500), resolve.get());
        MetalTextures::Register(500, second.get());
        EXPECT_EQ(MetalTextures::Lookup(500), second.get());
        EXPECT_EQ(MetalTextures::LookupForCopy(500), second.get()) << "a replaced texture loses its resolve texture";
    }
    // A count of 1 means the record released both the replaced texture and its resolve texture.
    // The inner pool has drained the autoreleased lookups by this point.
    EXPECT_EQ(resolve->retainCount(), 1u);
    EXPECT_EQ(first->retainCount(), 1u);
    const MetalTextureRecord* record;
    {
        // Finding a record takes the map's read lock, as the layer's own lookups do.
        ReadWriteSpinLock::AutoReadLock shared(GetTextureIdMap()->GetLock());
        record = static_cast<const MetalTextureRecord*>(GetTextureIdMap()->Find(500));
    }
    ASSERT_NE(record, nullptr);
    const uint8_t expected[12] = { 0, 0, 0, 0, 2, 1, 0, 1, 8, 1, 0, 0 };
    // The settings are compared as raw bytes, so this expectation depends on the settings struct's
    // layout.
    EXPECT_EQ(std::memcmp(&record->sampler, expected, 12), 0) << "the settings survive the new texture";

    // Unregistered ids: nothing is made, changed or read.
    const uint8_t pixel[4] = { 9, 9, 9, 9 };
    // None of these calls on the unregistered id 501 may create a record, or the pool check in
    // TearDown would fail.
    MetalTextures::SetParams(501, 1, 1, 1, 1, 1, true);
    MetalTextures::SetResolveTexture(501, resolve.get());
    MetalTextures::UploadSubRect(501, pixel, 4, 0, 0, 1, 1, 4);
    MetalTextures::Remove(501);
    EXPECT_EQ(MetalTextures::Lookup(501), nullptr);
    // An unchanged count shows that SetResolveTexture on 501 did not retain the texture.
    EXPECT_EQ(resolve->retainCount(), 1u);
}

TEST_F(MetalTexturesTest, SubRectanglesWriteLevelZeroAndRefuseShortData)
{
    std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    ASSERT_TRUE(MetalTextures::Upload(Id(600), kTexDim2D, 4, zeros.data(), zeros.size(), zeros.size(), 4, 4, 1, 1, 0));
    const std::vector<uint8_t> patch(2 * 2 * 4, 0xC8);
    // The patch at (1, 2) with size 2x2 covers x 1 to 2 and y 2 to 3. Only each pixel's first byte
    // is checked.
    MetalTextures::UploadSubRect(600, patch.data(), patch.size(), 1, 2, 2, 2, 4);
    const std::vector<uint8_t> read = Read(MetalTextures::Lookup(600), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(read[(y * 4 + x) * 4], (x >= 1 && x <= 2 && y >= 2) ? 0xC8 : 0) << x << "," << y;

    LogCapture log;
    // The data is one byte short of the 16 that a 2x2 RGBA rectangle needs. The call must log and
    // write nothing, so pixel (0, 0) stays 0.
    MetalTextures::UploadSubRect(600, patch.data(), patch.size() - 1, 0, 0, 2, 2, 4);
    EXPECT_FALSE(log.Entries().empty());
    EXPECT_EQ(Read(MetalTextures::Lookup(600), 4)[0], 0) << "short data writes nothing";
}

TEST_F(MetalTexturesTest, PairsOfDifferentFormatsNeedAForcedView)
{
    MTLRef<MTLTexture> rgba = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MTLRef<MTLTexture> bgra = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatBGRA8Unorm, 8, 8));
    MTLRef<MTLTexture> other = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8));
    MetalTextures::Register(Id(700), rgba.get());
    MetalTextures::Register(Id(701), bgra.get());
    MetalTextures::Register(Id(702), other.get());

    {
        // Without force, a pair of different formats is still valid but not usable.
        MetalTexturePair pair = MetalTextures::MakePair(700, 701, false);
        EXPECT_TRUE(pair.valid);
        EXPECT_FALSE(pair.usable) << "a colour-renderable destination of another format is not viewed without force";
    }
    {
        MetalTexturePair pair = MetalTextures::MakePair(700, 701, true);
        EXPECT_TRUE(pair.valid);
        EXPECT_TRUE(pair.usable);
        ASSERT_NE(pair.destination, nullptr);
        // The view takes the source's RGBA format over the BGRA parent. The 8x8 textures have one
        // slice and one level.
        EXPECT_EQ(pair.destination->pixelFormat(), MTLPixelFormatRGBA8Unorm);
        EXPECT_EQ(pair.destination->parentTexture(), bgra.get()) << "the destination is replaced by a view in the source's format";
        EXPECT_EQ(pair.sourceSlices, 1);
        EXPECT_EQ(pair.mipLevels, 1);
    }
    {
        MetalTexturePair pair = MetalTextures::MakePair(700, 702, false);
        EXPECT_TRUE(pair.usable);
        EXPECT_EQ(pair.destination, other.get());
        // Equal formats need no view, so the destination is the registered texture itself.
        // Uncompressed formats report a block size of 1.
        EXPECT_EQ(pair.blockSize, 1);
    }
    // An unregistered id on either side makes the pair invalid, even when forced.
    EXPECT_FALSE(MetalTextures::MakePair(700, 799, true).valid);
    EXPECT_FALSE(MetalTextures::MakePair(798, 700, true).valid);
}

TEST(MetalTextureRecordPoolTest, SlotsComeFromBlocksOf255AndGoBackToTheirOwnBlock)
{
    MetalTextureRecordPool pool;
    std::vector<MetalTextureRecord*> records;
    // At 255 slots per block, 256 allocations need two blocks.
    for (int i = 0; i < 256; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetUsedCount(), 256u);

    // The block that served the last request serves the next while it has
    // room; a slot freed in the first block is used once the second is full.
    MetalTextureRecord* freed = records[17];
    // The marker is never dereferenced; it only makes zeroing on reuse observable.
    freed->texture = reinterpret_cast<MTLTexture*>(uintptr_t(0x10));
    pool.Free(freed);
    for (int i = 0; i < 254; ++i)
    {
        records.push_back(pool.Allocate());
        EXPECT_NE(records.back(), freed);
    }
    MetalTextureRecord* again = pool.Allocate();
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->texture, nullptr) << "records come back zeroed";
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    // Every slot is now taken, so this allocation adds a third block. The used count is 256 − 1 +
    // 254 + 1 + 1 = 511.
    pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 3u) << "a full chain grows by a block";
    EXPECT_EQ(pool.GetUsedCount(), 511u);

    LogCapture log;
    MetalTextureRecord outside {};
    // A record that lives on the stack does not belong to the pool, and freeing it must log
    // exactly one entry.
    pool.Free(&outside);
    EXPECT_EQ(log.Entries().size(), 1u) << "a record the pool did not hand out is refused";
}
}
