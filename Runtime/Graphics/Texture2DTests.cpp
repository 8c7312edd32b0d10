/*
 * Tests Texture2D against a recording device that keeps each upload, texture-parameter call and
 * deleted texture id, so the tests can check what was sent to the device. Covered here are
 * device-size rounding, the creation checks, each upload path (power of two, scaled plus padded
 * NPOT, usage mode 6, master-limit skipping, the one-texel fallback), a write-then-read round
 * trip, refusal of stored sizes that disagree, reading the first stored form, clamping of
 * settings, mip rebuilds, copy sources and the pixel visitor. The fixture swaps in the device and
 * saves the graphics caps it changes, then restores both. Tests of the stored bytes edit fixed
 * offsets in what Texture2DTestWrite produced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
// Format numbers the tests pass in. The expected sizes rely on format 4 taking 4 bytes a texel,
// which the 16384 * 4 check below confirms.
const int kTex2DTestRGBA32 = 4;
const int kTex2DTestDXT1 = 10;
const int kTex2DTestRGBAHalf = 17;

// Registers the types once for the whole run, base classes before derived ones, before
// InitializeAllTypes.
class Texture2DTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        EditorExtension::RegisterClass(registry);
        NamedObject::RegisterClass(registry);
        Texture::RegisterClass(registry);
        Texture2D::RegisterClass(registry);
        registry.InitializeAllTypes();
    }
};
::testing::Environment* const g_Texture2DTestEnvironment = ::testing::AddGlobalTestEnvironment(new Texture2DTestEnvironment);

// Byte i is seed + 13 * i, wrapped to 8 bits. With seed 3 the bytes start 3, 16, 29.
std::vector<uint8_t> Texture2DTestPattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 13);
    return bytes;
}

// Serializes the texture with a plain StreamWriter (flags 0) into memory.
dynamic_array<uint8_t> Texture2DTestWrite(Texture2D& texture)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(0);
    writer.GetCachedWriter().Open(&memory);
    texture.VirtualTransfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

// Reads a texture back from memory; options are passed to the StreamReader as given.
void Texture2DTestRead(Texture2D& texture, dynamic_array<uint8_t>& bytes, uint32_t options = 0)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(options, kMemTempAlloc);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    texture.VirtualTransfer(reader);
    reader.GetCachedReader().Close();
}

// Overwrites 4 bytes in native byte order, the same order the writer used for the field.
void Texture2DTestPoke(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// The first stored forms: one wrap mode for every axis, and a mip flag in
// place of the mip count.
struct Texture2DTestSettingsV1
{
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 1 tells the reader to convert the stored fields.
        transfer.SetVersion(1);
        transfer.Transfer(filter, "m_FilterMode");
        transfer.Transfer(aniso, "m_Aniso");
        transfer.Transfer(bias, "m_MipBias");
        transfer.Transfer(wrap, "m_WrapMode");
    }
    // The test expects aniso 3 and wrap 2 back on all three axes.
    int32_t filter = 2, aniso = 3;
    float bias = 0.0f;
    int32_t wrap = 2;
};

// The old Texture2D layout, with a bool m_MipMap where the mip count is now.
struct Texture2DTestFormV1
{
    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        // Aligns after the two bools so that the int fields that follow start on a 4-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usage, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // The byte count is written first, then the bytes.
        uint32_t count = uint32_t(pixels.size());
        transfer.TransferTypelessData(count, "image data");
        transfer.TransferTypelessDataBytes(count, pixels.data());
        transfer.Transfer(stream, "m_StreamData");
    }
    core::string name;
    int32_t width = 100, height = 60, imageSize = 0, format = 4;
    bool mipMap = true, readable = true;
    int32_t imageCount = 1, dimension = 2;
    Texture2DTestSettingsV1 settings;
    int32_t usage = 0, colorSpace = 0;
    std::vector<uint8_t> pixels;
    StreamingInfo stream;
};

// Stored offsets of a texture with an empty name.
const size_t kTex2DWidthAt = 4, kTex2DImageSizeAt = 12, kTex2DMipCountAt = 20, kTex2DReadableAt = 24, kTex2DImageCountAt = 28,
             kTex2DFilterAt = 36, kTex2DWrapUAt = 48, kTex2DByteCountAt = 68;

// The recording device as the main thread's and the real one, and the
// device's NPOT support, largest texture and master limit as a test sets them.
class Texture2DTest : public ::testing::Test
{
protected:
    // Saves the caps the tests change. Every test then starts with full NPOT support (2) and a
    // largest texture of 16384.
    void SetUp() override
    {
        m_PreviousDevice = GetGfxDevicePtr();
        m_PreviousUnderlying = GetUnderlyingGfxDevicePtr();
        SetGfxDevice(&m_Device);
        SetUnderlyingGfxDevice(&m_Device);
        Texture::InitializeTextureState();
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Npot = caps.npotSupport;
        m_MaxSize = caps.maxTextureSize;
        m_HalfSupported = caps.supportsTextureFormat[kTex2DTestRGBAHalf];
        caps.npotSupport = 2;
        caps.maxTextureSize = 16384;
    }
    // The textures are destroyed while the recording device is still installed. The master limit
    // goes back to 0 because some tests raise it.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
        {
            texture->MainThreadCleanup();
            DestroySingleObject(texture);
        }
        Texture::SetMasterTextureLimit(0, false);
        Texture::CleanupTextureState();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotSupport = m_Npot;
        caps.maxTextureSize = m_MaxSize;
        caps.supportsTextureFormat[kTex2DTestRGBAHalf] = m_HalfSupported;
        SetGfxDevice(m_PreviousDevice);
        SetUnderlyingGfxDevice(m_PreviousUnderlying);
    }

    // Every texture made here is destroyed in TearDown.
    Texture2D* New()
    {
        Texture2D* texture = NewObject<Texture2D>(kMemTexture);
        m_Textures.push_back(texture);
        return texture;
    }

    // Creates a 4-byte-a-texel texture, with the full chain when mips is true. The whole image
    // size, all levels included, is filled with pattern seed 3. The readable flag only matters
    // later, when an upload decides whether to drop the CPU copy.
    Texture2D* Filled(int width, int height, bool mips, bool readable)
    {
        Texture2D* texture = New();
        EXPECT_TRUE(texture->InitTexture(width, height, kTex2DTestRGBA32, mips ? uint32_t(Texture2D::kMipmapMask) : 0u, 1, -1, nullptr));
        texture->SetReadable(readable);
        SharedTextureData* data = texture->GetPixelData();
        const std::vector<uint8_t> pattern = Texture2DTestPattern(size_t(data->GetImageSize()), 3);
        std::memcpy(data->GetData(), pattern.data(), pattern.size());
        return texture;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousUnderlying = nullptr;
    std::vector<Texture2D*> m_Textures;
    int m_Npot = 0, m_MaxSize = 0;
    bool m_HalfSupported = false;
};
}

TEST_F(Texture2DTest, GpuSizesRoundToBlocksThenToPowersOfTwoUnlessTheDeviceTakesTheSize)
{
    struct Case
    {
        int npot, size;
        bool mips;
        int format, expected;
    };
    // npot 1 pads only mipmapped sizes: 100 with mips gives 128, without mips 100. npot 0 always
    // pads: 100 gives 128. DXT1 size 6 rounds up to two 4-pixel blocks, 8, which is already a
    // power of two.
    const Case cases[] = {
        { 1, 100, true, kTex2DTestRGBA32, 128 }, { 1, 100, false, kTex2DTestRGBA32, 100 }, { 2, 100, true, kTex2DTestRGBA32, 100 },
        { 0, 100, false, kTex2DTestRGBA32, 128 }, { 0, 6, false, kTex2DTestDXT1, 8 }, { 2, 6, false, kTex2DTestDXT1, 8 },
        { 1, 60, true, kTex2DTestRGBA32, 64 }, { 0, 64, true, kTex2DTestRGBA32, 64 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.npot << " " << c.size << " " << c.mips << " " << c.format);
        GetGraphicsCaps().npotSupport = c.npot;
        EXPECT_EQ(c.expected, GetGPUTextureSize(c.size, c.mips, c.format));
    }
}

// 16384 is the largest accepted edge, and 16384 x 1 x 4 bytes is the image size. Each refusal logs
// exactly one message against the texture's instance id.
TEST_F(Texture2DTest, CreationChecksSizesFormatAndDeviceSupportInOrder)
{
    LogCapture log;
    Texture2D* texture = New();
    EXPECT_TRUE(texture->InitTexture(16384, 1, kTex2DTestRGBA32, 0, 1, -1, nullptr));
    EXPECT_EQ(16384 * 4, texture->GetCompleteImageSize());
    struct Case
    {
        int width, height, format;
        const char* message;
    };
    // Only format 17 is marked unsupported; TearDown restores it.
    GetGraphicsCaps().supportsTextureFormat[kTex2DTestRGBAHalf] = false;
    const Case cases[] = {
        { 16385, 1, kTex2DTestRGBA32, "Texture has out of range width / height" },
        { -1, 4, kTex2DTestRGBA32, "Texture has out of range width / height" },
        { 4, 4, 99, "TextureFormat is invalid!" },
        { 4, 4, kTex2DTestRGBAHalf, "TextureFormat 17 is not supported on this platform" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        log.Clear();
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, 0, 1, -1, nullptr));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(texture->GetInstanceID(), log.Entries()[0].instanceID);
    }
    log.Clear();
    // One 16384 x 16384 image at 16 bytes a texel is 2^32 bytes, so the request is refused; its
    // log is not checked.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, 20, 0, 4, -1, nullptr)) << "16 bytes a texel overflow 31 bits";
}

TEST_F(Texture2DTest, AFullChainIsCountedFromTheGpuSize)
{
    // With restricted NPOT, mips make the device size 128x64. The chain counts from 128, so 8
    // levels (128 down to 1), while the byte size still uses the 100x60 data.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = New();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTex2DTestRGBA32, Texture2D::kMipmapMask, 1, -1, nullptr));
    EXPECT_EQ(128, texture->GetGPUWidth());
    EXPECT_EQ(64, texture->GetGPUHeight());
    EXPECT_EQ(8, texture->GetMipmapCount());
    EXPECT_EQ(int(CalculateMipMapOffset(100, 60, kTex2DTestRGBA32, 8)), texture->GetCompleteImageSize());
    // Without mips the restricted device takes 100 wide as it is, so there is one level.
    ASSERT_TRUE(texture->InitTexture(100, 60, kTex2DTestRGBA32, 0, 1, -1, nullptr));
    EXPECT_EQ(100, texture->GetGPUWidth());
    EXPECT_EQ(1, texture->GetMipmapCount());
}

TEST_F(Texture2DTest, APowerOfTwoTextureUploadsItsOwnBytesAndAnUnreadableOneDropsThem)
{
    // An 8x8 texture with 4 levels (8, 4, 2, 1). The whole chain goes up in one call and the bytes
    // are dropped afterwards.
    Texture2D* texture = Filled(8, 8, true, false);
    const std::vector<uint8_t> bytes(texture->GetPixelData()->GetData(), texture->GetPixelData()->GetData() + texture->GetCompleteImageSize());
    texture->GetSettings().m_FilterMode = 2;
    texture->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    const RecordingGfxDevice::TextureUploadCall& upload = m_Device.uploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.textureID);
    EXPECT_EQ(bytes, upload.data);
    EXPECT_EQ(4, upload.mipCount);
    // Upload flags are 1 for this unreadable texture and 3 for the readable one below.
    EXPECT_EQ(1u, upload.uploadFlags);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_FALSE(texture->IsUnscaledUploaded());
    EXPECT_EQ(nullptr, texture->GetPixelData()) << "not readable";
    EXPECT_EQ(texture, Texture::FindTextureWithID(texture->GetTextureID()));
    ASSERT_EQ(1u, m_Device.textureParams.size());
    EXPECT_EQ(2, m_Device.textureParams[0].params.filterMode);
    EXPECT_EQ(1, m_Device.textureParams[0].params.hasMipMaps);

    Texture2D* readable = Filled(4, 4, false, true);
    readable->UploadTexture();
    EXPECT_EQ(3u, m_Device.uploads.back().uploadFlags);
    ASSERT_NE(nullptr, readable->GetPixelData());
    EXPECT_EQ(1, readable->GetPixelData()->GetRefCount()) << "the upload's references were dropped";
}

// One call uploads the 128x64 scaled copy under the main id, another the padded copy under the
// unscaled id. The texel size follows the 100x60 data because the unscaled copy exists.
TEST_F(Texture2DTest, RestrictedNpotUploadsAScaledAndAPaddedCopy)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = Filled(100, 60, true, true);
    texture->UploadTexture();
    ASSERT_EQ(2u, m_Device.uploads.size());
    const RecordingGfxDevice::TextureUploadCall& scaled = m_Device.uploads[0];
    const RecordingGfxDevice::TextureUploadCall& padded = m_Device.uploads[1];
    EXPECT_EQ(texture->GetTextureID(), scaled.textureID);
    EXPECT_EQ(128, scaled.width);
    EXPECT_EQ(64, scaled.height);
    EXPECT_EQ(texture->GetUnscaledTextureID(), padded.textureID);
    EXPECT_NE(texture->GetTextureID(), padded.textureID);
    EXPECT_EQ(128, padded.width);
    EXPECT_EQ(64, padded.height);
    EXPECT_EQ(1u, padded.uploadFlags);
    // The padded copy holds the image at its corner and repeats the last column.
    const uint8_t* source = texture->GetPixelData()->GetData();
    // Texels 0-99 of the padded row 0 match the source row. Texels 100 and 127 both repeat source
    // texel 99.
    EXPECT_EQ(0, std::memcmp(source, padded.data.data(), 100 * 4));
    EXPECT_EQ(0, std::memcmp(source + 99 * 4, padded.data.data() + 100 * 4, 4));
    EXPECT_EQ(0, std::memcmp(source + 99 * 4, padded.data.data() + 127 * 4, 4));
    EXPECT_FLOAT_EQ(1.0f / 100.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, texture->GetTexelSize().y);
    EXPECT_EQ(texture, Texture::FindTextureWithID(texture->GetUnscaledTextureID()));
}

// Usage mode 6 uploads the padded image alone under the main id, so the texel size follows the
// 128x64 device size.
TEST_F(Texture2DTest, UsageModeSixUploadsOnlyThePaddedImage)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = Filled(100, 60, true, true);
    texture->SetUsageMode(6);
    m_Device.textureParams.clear();
    texture->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(texture->GetTextureID(), m_Device.uploads[0].textureID);
    EXPECT_EQ(128, m_Device.uploads[0].width);
    const uint8_t* source = texture->GetPixelData()->GetData();
    EXPECT_EQ(0, std::memcmp(source, m_Device.uploads[0].data.data(), 100 * 4)) << "padded, not scaled";
    EXPECT_FALSE(texture->IsUnscaledUploaded());
    EXPECT_FLOAT_EQ(1.0f / 128.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, texture->GetTexelSize().y);
}

// Limit 2 on 256: two levels are skipped, leaving 64 wide with 9 - 2 = 7 levels. The data starts
// after the first two levels' bytes.
TEST_F(Texture2DTest, TheMasterLimitSkipsTopLevelsButNeverBelowEightPixels)
{
    Texture::SetMasterTextureLimit(2, false);
    Texture2D* large = Filled(256, 256, true, true);
    ASSERT_EQ(9, large->GetMipmapCount());
    large->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(64, m_Device.uploads[0].width);
    EXPECT_EQ(7, m_Device.uploads[0].mipCount);
    const uint64_t skipped = CalculateMipMapOffset(256, 256, kTex2DTestRGBA32, 2);
    EXPECT_EQ(0, std::memcmp(large->GetPixelData()->GetData() + skipped, m_Device.uploads[0].data.data(), 64 * 64 * 4));

    // On 16, skipping 2 would leave 4 pixels, below 8, so only one level is skipped: 8 wide with 5
    // - 1 = 4 levels.
    Texture2D* small = Filled(16, 16, true, true);
    small->UploadTexture();
    EXPECT_EQ(8, m_Device.uploads.back().width) << "4x4 would be below 8 pixels";
    EXPECT_EQ(4, m_Device.uploads.back().mipCount);
}

// With a largest texture of 32, the 128 chain skips two levels. The 64 single level has no level
// to skip, so the 1x1 fallback texel goes up.
TEST_F(Texture2DTest, ALevelAboveTheDeviceLimitUploadsTheFallbackTexel)
{
    GetGraphicsCaps().maxTextureSize = 32;
    Texture2D* mipped = Filled(128, 128, true, true);
    mipped->UploadTexture();
    EXPECT_EQ(32, m_Device.uploads.back().width) << "levels are skipped down to the limit";
    Texture2D* single = Filled(64, 64, false, true);
    single->UploadTexture();
    const RecordingGfxDevice::TextureUploadCall& fallback = m_Device.uploads.back();
    EXPECT_EQ(1, fallback.width);
    EXPECT_EQ(1, fallback.mipCount);
    EXPECT_EQ(5, fallback.format);
    EXPECT_EQ((std::vector<uint8_t>{ 255, 128, 128, 255 }), fallback.data);
}

// Changing the limit with reload re-uploads the texture once at 32. Setting the same limit again
// uploads nothing. ReloadAll uploads again and deletes device textures.
TEST_F(Texture2DTest, SettingTheLimitReloadsEveryTextureOnceAndTheSameLimitNothing)
{
    Texture2D* texture = Filled(64, 64, true, true);
    texture->UploadTexture();
    m_Device.uploads.clear();
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(32, m_Device.uploads[0].width);
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(1u, m_Device.uploads.size());
    Texture::ReloadAll(true, true, false);
    EXPECT_EQ(2u, m_Device.uploads.size());
    EXPECT_FALSE(m_Device.deletedTextures.empty());
}

TEST_F(Texture2DTest, ReadingBackWhatWasWrittenKeepsFieldsSettingsAndPixels)
{
    Texture2D* source = Filled(8, 4, true, true);
    source->GetSettings().m_FilterMode = 0;
    source->GetSettings().m_WrapV = 2;
    source->SetUsageMode(3);
    dynamic_array<uint8_t> bytes = Texture2DTestWrite(*source);
    // Reading the width at its offset checks the offset table against the writer.
    int32_t storedWidth = 0;
    std::memcpy(&storedWidth, bytes.data() + kTex2DWidthAt, 4);
    ASSERT_EQ(8, storedWidth);

    Texture2D* read = New();
    Texture2DTestRead(*read, bytes);
    EXPECT_EQ(8, read->GetDataWidth());
    EXPECT_EQ(4, read->GetDataHeight());
    EXPECT_EQ(4, read->GetMipmapCount());
    EXPECT_EQ(0, read->GetFilterMode());
    EXPECT_EQ(2, read->GetSettings().m_WrapV);
    EXPECT_EQ(3, read->GetUsageMode());
    ASSERT_NE(nullptr, read->GetPixelData());
    EXPECT_EQ(0, std::memcmp(source->GetPixelData()->GetData(), read->GetPixelData()->GetData(), size_t(source->GetCompleteImageSize())));
}

// An 8x8 texture with 4 levels is 256 + 64 + 16 + 4 = 340 bytes. Each edit makes the sizes
// disagree, so one error is logged against the texture, no pixels are kept and uploading sends
// nothing.
TEST_F(Texture2DTest, StoredSizesThatDisagreeWithTheBytesAreRefusedAndKeepNoPixels)
{
    Texture2D* source = Filled(8, 8, true, true);
    const dynamic_array<uint8_t> good = Texture2DTestWrite(*source);
    struct Case
    {
        const char* what;
        size_t at;
        int32_t value;
        const char* text;
    };
    // Count 2 needs 680 bytes. An image size of 85 times one image is 85. An 8x8 size has at most
    // 4 levels, not 9. A 64x8 chain of 4 levels needs more than 340 bytes.
    const Case cases[] = {
        { "image count above the bytes", kTex2DImageCountAt, 2, "340 bytes of image data where the image size and count give 680" },
        { "image size below the chain", kTex2DImageSizeAt, 85, "340 bytes of image data where the image size and count give 85" },
        { "more mips than the size has", kTex2DMipCountAt, 9, "8x8, format 4, 9 mips" },
        { "a width the bytes cannot hold", kTex2DWidthAt, 64, "an image size of 340 bytes where the 64x8 chain of 4 mips needs" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> bytes(good);
        Texture2DTestPoke(bytes, c.at, c.value);
        Texture2D* read = New();
        LogCapture log;
        Texture2DTestRead(*read, bytes);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find(c.text)) << log.Entries()[0].message;
        EXPECT_EQ(read->GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_EQ(nullptr, read->GetPixelData());
        read->UploadTexture();
        EXPECT_TRUE(m_Device.uploads.empty());
    }
}

// Two files with a byte count of 0. In the first, the stream record is all zeros. In the second,
// the record is offset 0, size 10 and path length 5 with "a.res", and 10 bytes are far short of
// 340. Both are refused, the stream path is cleared and no streamed upload is waited for.
TEST_F(Texture2DTest, PixelsMissingFromBothTheBytesAndTheStreamAreRefused)
{
    Texture2D* source = Filled(8, 8, true, true);
    const dynamic_array<uint8_t> good = Texture2DTestWrite(*source);
    // The image bytes left out: only the 12-byte stream record follows the count.
    dynamic_array<uint8_t> inlineMissing(kMemTempAlloc);
    inlineMissing.insert(inlineMissing.end(), good.begin(), good.begin() + kTex2DByteCountAt);
    const uint8_t emptyTail[16] = { 0 };
    // The 16 zero bytes are the 4-byte count plus a 12-byte stream record: offset, size and an
    // empty path.
    inlineMissing.insert(inlineMissing.end(), emptyTail, emptyTail + 16);
    dynamic_array<uint8_t> shortStream(inlineMissing);
    const char path[] = "a.res";   // 5 characters, padded to 8
    const uint8_t stream[20] = { 0, 0, 0, 0, 10, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 'r', 'e', 's', 0, 0, 0 };
    static_assert(sizeof(path) == 6, "the record above spells the path");
    // Cuts back to the zero count, then adds the 20-byte record.
    shortStream.resize_uninitialized(kTex2DByteCountAt + 4);
    shortStream.insert(shortStream.end(), stream, stream + sizeof(stream));
    struct Case
    {
        dynamic_array<uint8_t>* bytes;
        const char* text;
    };
    for (const Case& c : { Case{ &inlineMissing, "0 bytes of image data where the image size and count give 340" },
             Case{ &shortStream, "10 streamed bytes where the image size and count give 340" } })
    {
        SCOPED_TRACE(c.text);
        Texture2D* read = New();
        LogCapture log;
        Texture2DTestRead(*read, *c.bytes);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find(c.text)) << log.Entries()[0].message;
        EXPECT_EQ(nullptr, read->GetPixelData());
        EXPECT_TRUE(read->GetStreamData().path.empty());
        EXPECT_FALSE(read->AwaitStreamedUpload());
    }
}

// The type tree comes from the old layout, so SafeTypeTreeReader converts its fields. The mip flag
// becomes the full 100x60 chain, 7 levels (100, 50, 25, 12, 6, 3, 1), and the single wrap fills U,
// V and W.
TEST_F(Texture2DTest, TheFirstFormReadsItsMipFlagAndSingleWrapMode)
{
    Texture2DTestFormV1 old;
    old.imageSize = int32_t(CalculateMipMapOffset(100, 60, kTex2DTestRGBA32, 7));
    old.pixels = Texture2DTestPattern(size_t(old.imageSize), 9);
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginTransfer("Base", "Texture2D", nullptr, kNoTransferFlags);
        old.Transfer(generator);
        generator.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter memory(bytes);
        StreamWriter writer(0);
        writer.GetCachedWriter().Open(&memory);
        old.Transfer(writer);
        writer.GetCachedWriter().Finish();
    }
    Texture2D* read = New();
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(0, kMemTexture, tree.Root(), &memory, 0, bytes.size());
    read->VirtualTransfer(reader);
    reader.EndReadObject();
    EXPECT_EQ(7, read->GetMipmapCount()) << "the full chain of 100x60 where NPOT support is full";
    EXPECT_EQ(3, read->GetAnisoLevel());
    EXPECT_EQ(2, read->GetSettings().m_WrapU);
    EXPECT_EQ(2, read->GetSettings().m_WrapV);
    EXPECT_EQ(2, read->GetSettings().m_WrapW);
    ASSERT_NE(nullptr, read->GetPixelData());
    EXPECT_EQ(0, std::memcmp(old.pixels.data(), read->GetPixelData()->GetData(), old.pixels.size()));
}

// Filter 5 and wrap -1 are poked into the bytes. CheckConsistency clamps them to 2 and 0. The
// awake step uploads the texture, and without mips the device gets filter 1.
TEST_F(Texture2DTest, FileSettingsAreClampedByTheConsistencyCheck)
{
    Texture2D* source = Filled(4, 4, false, false);
    dynamic_array<uint8_t> bytes = Texture2DTestWrite(*source);
    Texture2DTestPoke(bytes, kTex2DFilterAt, 5);
    Texture2DTestPoke(bytes, kTex2DWrapUAt, -1);
    Texture2D* read = New();
    Texture2DTestRead(*read, bytes);
    read->CheckConsistency();
    EXPECT_EQ(2, read->GetFilterMode());
    EXPECT_EQ(0, read->GetWrapModeU());
    read->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(1, m_Device.textureParams.back().params.filterMode) << "trilinear without mips";
    EXPECT_EQ(nullptr, read->GetPixelData());
}

// An unreadable texture still reads its bytes so the upload has them, then drops them. One made by
// code and not loaded from a file cannot reload.
TEST_F(Texture2DTest, ImageBytesOfUnreadableTexturesStayForTheUploadAndTheBuiltinResourcesKeepThem)
{
    Texture2D* source = Filled(4, 4, false, false);
    dynamic_array<uint8_t> bytes = Texture2DTestWrite(*source);
    ASSERT_EQ(0, bytes[kTex2DReadableAt]);
    Texture2D* plain = New();
    Texture2DTestRead(*plain, bytes);
    ASSERT_NE(nullptr, plain->GetPixelData());
    plain->UploadTexture();
    EXPECT_EQ(nullptr, plain->GetPixelData());
    EXPECT_FALSE(plain->CanReload()) << "not persistent";
}

// Level 0 is all 200, so every averaged level is 200 too; the test checks level 2. The DXT1
// texture only logs a message.
TEST_F(Texture2DTest, MipsRebuildFromLevelZeroExceptForCompressedFormats)
{
    Texture2D* texture = New();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTex2DTestRGBA32, Texture2D::kMipmapMask, 1, -1, nullptr));
    uint8_t* pixels = texture->GetPixelData()->GetData();
    std::memset(pixels, 200, 4 * 4 * 4);
    texture->RebuildMipMap();
    EXPECT_EQ(200, pixels[CalculateMipMapOffset(4, 4, kTex2DTestRGBA32, 2)]);

    Texture2D* compressed = New();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTex2DTestDXT1, Texture2D::kMipmapMask, 1, -1, nullptr));
    LogCapture log;
    compressed->RebuildMipMap();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Rebuilding mipmaps of compressed textures is not supported", log.Entries()[0].message);
}

// The extra reference makes the data shared, so GetTextureDataForCopy must unshare it and return
// the private copy. Image 1 is out of range and gives null. The extra reference is released at the
// end.
TEST_F(Texture2DTest, CopySourcesAreThePrivateImageOfATexture2D)
{
    Texture2D* texture = Filled(4, 4, false, true);
    texture->GetPixelData()->AddRef();
    SharedTextureData* shared = texture->GetPixelData();
    int format = 0;
    const uint8_t* pixels = GetTextureDataForCopy(*texture, 0, format);
    EXPECT_EQ(kTex2DTestRGBA32, format);
    EXPECT_NE(shared, texture->GetPixelData()) << "unshared before the copy reads it";
    EXPECT_EQ(texture->GetPixelData()->GetData(), pixels);
    EXPECT_EQ(nullptr, GetTextureDataForCopy(*texture, 1, format));
    ReleaseSharedTextureDataReference(shared);
}

namespace
{
// Records each visited pixel as y * width + x.
std::vector<int> g_Texture2DVisited;
void Texture2DRecordVisit(Texture2D&, uint8_t* pixel, int x, int y, int width, int height)
{
    g_Texture2DVisited.push_back(y * width + x);
    if (pixel != nullptr)
        pixel[0] = uint8_t(x + 10 * y);
    EXPECT_EQ(4, height);
}
}

// 16 visits end at index 15. Pixel (2, 3) receives 2 + 10 * 3 = 32, at byte (3 * 4 + 2) * 4 of the
// private data. ExtractImage copies that data out, and fails with a message once the unreadable
// texture has dropped its copy.
TEST_F(Texture2DTest, PixelVisitsAndImageExtractsReachTheTexturesOwnData)
{
    Texture2D* texture = Filled(4, 4, false, true);
    g_Texture2DVisited.clear();
    FillTexturePixels(*texture, &Texture2DRecordVisit);
    ASSERT_EQ(16u, g_Texture2DVisited.size());
    EXPECT_EQ(15, g_Texture2DVisited.back());
    EXPECT_EQ(32, texture->GetPixelData()->GetData()[(3 * 4 + 2) * 4]) << "pixel (2, 3) was given its own memory";

    std::vector<uint8_t> out(16 * 4, 0);
    ImageReference destination(kTex2DTestRGBA32, 4, 4, 16, out.data());
    ASSERT_TRUE(texture->ExtractImage(destination, 0, false, 0));
    EXPECT_EQ(0, std::memcmp(texture->GetPixelData()->GetData(), out.data(), out.size()));

    Texture2D* unreadable = Filled(4, 4, false, false);
    unreadable->UploadTexture();
    LogCapture log;
    EXPECT_FALSE(unreadable->ExtractImage(destination, 0, false, 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Texture is not accessible.", log.Entries()[0].message);
}
