/*
 * Tests the base texture class against a recording device that keeps every parameter push and name
 * push, so each test checks behaviour by counting or reading those records. The fixture installs
 * the recording device as both the main and the underlying device and creates the texture-wide
 * state. It forces the non-power-of-two capability and clears the forgotten-id list, because both
 * are process-wide and would otherwise carry over from other tests. TearDown undoes these steps in
 * reverse order: it clears the hook, cleans up the texture state, restores the capability and then
 * puts back the saved devices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A texture of fixed size whose device storage is only counted.
class TextureBaseTestTexture : public Texture
{
public:
    // Writes the size and mip count straight into the base fields, so tests can build any shape
    // without image data, such as 100x64, which is not a power of two.
    TextureBaseTestTexture(int width, int height, int mipCount)
    {
        m_Width = width;
        m_Height = height;
        m_MipCount = mipCount;
    }
    // A non-empty stream path sends AwaitStreamedUpload and CreateStreamedUploadCommand into their
    // streamed branch; without one, both return false in the tests below.
    void SetStreamPath(const char* path) { m_StreamData.path = path; }
    void SetReadable(bool readable) { m_Readable = readable; }
    // Lets a test turn readability off so that ShouldSkipImageData can be checked both ways; it
    // starts true.
    bool IsReadable() const override { return m_Readable; }

    bool m_Readable = true;
};

// This is a global because the forget hook is a plain function pointer with no context; SetUp
// empties it before each test.
std::vector<uint32_t> g_TextureBaseForgotten;
void TextureBaseRecordForgotten(uint32_t id)
{
    g_TextureBaseForgotten.push_back(id);
}

// The recording device as the main thread's and the real one, the texture
// state made, and full NPOT and mirror-once support unless a test lowers them.
class TextureBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both pointers are saved before they are replaced, so TearDown can restore whatever
        // device the rest of the process was using.
        m_PreviousDevice = GetGfxDevicePtr();
        m_PreviousUnderlying = GetUnderlyingGfxDevicePtr();
        SetGfxDevice(&m_Device);
        SetUnderlyingGfxDevice(&m_Device);
        // Each test gets fresh texture-wide state, which TearDown cleans up while the recording
        // device is still installed.
        Texture::InitializeTextureState();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The capabilities are process-wide, so the old value is saved; a test may lower it (to 1
        // below), and TearDown puts it back.
        m_Npot = caps.npotSupport;
        caps.npotSupport = 2;
        g_TextureBaseForgotten.clear();
    }
    void TearDown() override
    {
        // The hook is cleared before the state clean-up, so a hook installed by a test does not
        // outlive that test.
        Texture::SetGlobalPropertiesForgetHook(nullptr);
        Texture::CleanupTextureState();
        GetGraphicsCaps().npotSupport = m_Npot;
        SetGfxDevice(m_PreviousDevice);
        SetUnderlyingGfxDevice(m_PreviousUnderlying);
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousUnderlying = nullptr;
    int m_Npot = 0;
};
}

TEST_F(TextureBaseTest, ConstructionTakesADeviceIdAndTheDefaults)
{
    TextureBaseTestTexture a(4, 4, 1), b(4, 4, 1);
    // Each texture gets its own non-zero device id when it is constructed; 0 is what the id
    // becomes after clean-up, as shown further down.
    EXPECT_NE(0u, a.GetTextureID());
    EXPECT_NE(a.GetTextureID(), b.GetTextureID());
    EXPECT_EQ(1, a.GetFilterMode());
    EXPECT_EQ(1, a.GetAnisoLevel());
    EXPECT_EQ(1.0f, a.GetTexelSizeX());
    EXPECT_EQ(2, a.GetShadowSamplingMode());
    EXPECT_FALSE(a.HasMipMap());
}

TEST_F(TextureBaseTest, SettersApplyOnlyWhenTheValueChanged)
{
    // With 7 mips the pushed parameters report hasMipMaps 1, whereas the 1-mip texture in the
    // previous test reports HasMipMap false.
    TextureBaseTestTexture texture(64, 32, 7);
    texture.SetFilterMode(2);
    // Setting the same value again pushes nothing, so the record count stays at 1.
    texture.SetFilterMode(2);
    EXPECT_EQ(1u, m_Device.textureParams.size());
    // Each of these four calls passes the value the texture already holds, so none of them reaches
    // the device.
    texture.SetAnisoLevel(1);   // the default
    texture.SetMipMapBias(0.0f);
    texture.SetUsageMode(0);
    texture.SetStoredColorSpace(0);
    EXPECT_EQ(1u, m_Device.textureParams.size());
    texture.SetAnisoLevel(4);
    texture.SetMipMapBias(-1.0f);
    // Only the aniso level and the bias changed, giving 1 + 2 = 3 pushes; the last push carries
    // the whole parameter set, not just the field that changed.
    EXPECT_EQ(3u, m_Device.textureParams.size());
    const GfxTextureParams& p = m_Device.textureParams.back().params;
    EXPECT_EQ(texture.GetTextureID(), m_Device.textureParams.back().textureID);
    EXPECT_EQ(2, p.filterMode);
    EXPECT_EQ(4, p.anisoLevel);
    EXPECT_EQ(-1.0f, p.mipBias);
    EXPECT_EQ(1, p.hasMipMaps);
    EXPECT_EQ(2, p.shadowSamplingMode);
    EXPECT_EQ(0, p.colorSpace) << "no player settings: gamma";
}

TEST_F(TextureBaseTest, WrapModeSetsEveryAxisAndAppliesWhenAnyDiffered)
{
    TextureBaseTestTexture texture(8, 8, 1);
    // U and V are already 1 and W is still 0, so SetWrapMode(1) differs only on W, and that one
    // difference is enough for a single push.
    texture.GetSettings().m_WrapU = 1;
    texture.GetSettings().m_WrapV = 1;
    texture.SetWrapMode(1);
    ASSERT_EQ(1u, m_Device.textureParams.size()) << "W was 0";
    EXPECT_EQ(1, m_Device.textureParams[0].params.wrapW);
    // All three axes are now 1, so nothing differs and nothing is pushed.
    texture.SetWrapMode(1);
    EXPECT_EQ(1u, m_Device.textureParams.size());
}

TEST_F(TextureBaseTest, NonPowerOfTwoTexturesAreClampedOnRestrictedDevices)
{
    // With the capability lowered to 1, the 100-wide texture is pushed with wrap 1 on U and W,
    // while the 128x64 texture keeps wrap 0.
    GetGraphicsCaps().npotSupport = 1;
    TextureBaseTestTexture npot(100, 64, 1), pot(128, 64, 1);
    // ApplySettings pushes on each call even though no setting changed, which gives one record per
    // texture.
    npot.ApplySettings();
    pot.ApplySettings();
    ASSERT_EQ(2u, m_Device.textureParams.size());
    EXPECT_EQ(1, m_Device.textureParams[0].params.wrapU);
    EXPECT_EQ(1, m_Device.textureParams[0].params.wrapW);
    EXPECT_EQ(0, m_Device.textureParams[1].params.wrapU);
}

TEST_F(TextureBaseTest, TheIdMapKeepsTheFirstTextureAndCleanupForgetsTheIdEverywhere)
{
    // The hook records every id that the clean-up below forgets.
    Texture::SetGlobalPropertiesForgetHook(&TextureBaseRecordForgotten);
    TextureBaseTestTexture first(4, 4, 1), second(4, 4, 1);
    const uint32_t id = first.GetTextureID();
    Texture::TextureIdMap& map = *Texture::GetTextureIdMap();
    // A second Insert with the same id returns false and keeps the first texture as the entry.
    EXPECT_TRUE(map.Insert(id, &first));
    EXPECT_FALSE(map.Insert(id, &second));
    EXPECT_EQ(&first, Texture::FindTextureWithID(id));
    // An id that is not in the map gives null.
    EXPECT_EQ(nullptr, Texture::FindTextureWithID(id + 1000));

    // Clean-up sets the id to 0, removes the map entry and passes the old id to the hook exactly
    // once.
    first.MainThreadCleanup();
    EXPECT_EQ(0u, first.GetTextureID());
    EXPECT_EQ(nullptr, Texture::FindTextureWithID(id));
    EXPECT_EQ(std::vector<uint32_t>{ id }, g_TextureBaseForgotten);
    first.MainThreadCleanup();
    EXPECT_EQ(1u, g_TextureBaseForgotten.size()) << "a second clean-up has nothing to forget";
}

TEST_F(TextureBaseTest, RenamingReachesTheDeviceOnlyWithAnIdAndANewName)
{
    TextureBaseTestTexture texture(4, 4, 1);
    // The first call pushes {id, name} to the device; the identical second call pushes nothing.
    texture.SetName("Bricks");
    texture.SetName("Bricks");
    ASSERT_EQ(1u, m_Device.textureNames.size());
    EXPECT_EQ(texture.GetTextureID(), m_Device.textureNames[0].first);
    EXPECT_EQ("Bricks", m_Device.textureNames[0].second);
    // Once the id is 0, a rename is stored only on the texture and never reaches the device.
    texture.MainThreadCleanup();
    texture.SetName("Stones");
    EXPECT_EQ(1u, m_Device.textureNames.size());
    EXPECT_STREQ("Stones", texture.GetName());
}

TEST_F(TextureBaseTest, ConsistencyAndResetKeepToTheirFields)
{
    TextureBaseTestTexture texture(4, 4, 1);
    // These values are out of range; CheckConsistency brings the filter mode from 5 to 2 and wrap
    // U from -1 to 0, but leaves aniso 40 unchanged.
    texture.GetSettings().m_FilterMode = 5;
    texture.GetSettings().m_WrapU = -1;
    texture.GetSettings().m_Aniso = 40;
    texture.CheckConsistency();
    EXPECT_EQ(2, texture.GetFilterMode());
    EXPECT_EQ(0, texture.GetWrapModeU());
    EXPECT_EQ(40, texture.GetAnisoLevel());
    // The NoDirtyNoApply setter records no device push; Reset then brings the colour space back to
    // 0.
    texture.SetStoredColorSpaceNoDirtyNoApply(1);
    EXPECT_TRUE(m_Device.textureParams.empty());
    texture.Reset();
    EXPECT_EQ(0, texture.GetStoredColorSpace());
}

TEST_F(TextureBaseTest, StreamedUploadsNeedAPathAndReportAMissingCommand)
{
    TextureBaseTestTexture inlineData(4, 4, 1);
    EXPECT_FALSE(inlineData.AwaitStreamedUpload());

    TextureBaseTestTexture streamed(4, 4, 3);
    streamed.SetStreamPath("sharedassets0.resource");
    LogCapture log;
    // Once a stream path is set, the wait returns true even though no upload command was ever
    // made; it logs exactly one error and leaves the texture registered under its id.
    EXPECT_TRUE(streamed.AwaitStreamedUpload());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("No texture data available. Please mark the texture readable or don't instantiate it.", log.Entries()[0].message);
    EXPECT_EQ(&streamed, Texture::FindTextureWithID(streamed.GetTextureID()));
}

TEST_F(TextureBaseTest, TheStreamedRequestCarriesThePackedSettings)
{
    AsyncUploadRequest request(kMemTexture);
    TextureBaseTestTexture inlineData(4, 4, 1);
    // A texture without a stream path builds no request and records no upload command.
    EXPECT_FALSE(inlineData.CreateStreamedUploadCommand(request, 1, 0));
    EXPECT_FALSE(inlineData.HasUploadCommand());

    TextureBaseTestTexture streamed(16, 8, 5);
    streamed.SetStreamPath("sharedassets0.resource");
    streamed.SetName("Packed");
    streamed.GetSettings().m_FilterMode = 2;
    streamed.GetSettings().m_Aniso = 9;
    streamed.GetSettings().m_WrapU = 1;
    streamed.GetSettings().m_WrapW = 3;
    streamed.GetSettings().m_MipBias = 0.5f;
    // The id, name, width, height and bias are copied into plain request fields, while the mip
    // count, aniso level, dimension, filter mode and wraps are packed and read back with
    // ReadAsyncUploadTextureDesc; wrap V stays 0 because it was never set.
    ASSERT_TRUE(streamed.CreateStreamedUploadCommand(request, 1, 0));
    EXPECT_TRUE(streamed.HasUploadCommand());
    EXPECT_EQ(streamed.GetTextureID(), request.textureID);
    EXPECT_EQ("Packed", request.name);
    EXPECT_EQ(16, request.width);
    EXPECT_EQ(8, request.height);
    EXPECT_EQ(0.5f, request.mipBias);
    const AsyncUploadTextureDesc desc = ReadAsyncUploadTextureDesc(request);
    EXPECT_EQ(5, desc.mipCount);
    EXPECT_EQ(9, desc.anisoLevel);
    EXPECT_EQ(2, desc.dimension);
    EXPECT_EQ(2, desc.filterMode);
    EXPECT_EQ(1, desc.wrapU);
    EXPECT_EQ(0, desc.wrapV);
    EXPECT_EQ(3, desc.wrapW);
}

TEST_F(TextureBaseTest, ImageDataIsSkippedForUnreadableTexturesOutsideTheBuiltinResources)
{
    TextureBaseTestTexture texture(4, 4, 1);
    StreamReader plain(0, kMemTempAlloc);
    StreamReader builtin(kIsBuiltinResourcesFile, kMemTempAlloc);
    EXPECT_FALSE(texture.ShouldSkipImageData(plain));
    texture.SetReadable(false);
    // Image data is skipped only when the texture is unreadable and the reader is not the built-in
    // resources file.
    EXPECT_TRUE(texture.ShouldSkipImageData(plain));
    EXPECT_FALSE(texture.ShouldSkipImageData(builtin));
}

TEST_F(TextureBaseTest, AnisotropicModesSetTheLimitsAndAnUnchangedModeDoesNothing)
{
    struct Case
    {
        int mode, minimum, maximum;
    };
    // The order of cases matters: each case changes the mode, so each set takes effect, and the
    // last case leaves mode 1 in place for the check below.
    for (const Case& c : { Case{ 0, 1, 1 }, Case{ 2, 9, 16 }, Case{ 1, 1, 16 } })
    {
        SCOPED_TRACE(c.mode);
        Texture::SetAnisotropicFilteringMode(c.mode, false);
        EXPECT_EQ(c.mode, Texture::GetAnisotropicFilteringMode());
        int minimum = 0, maximum = 0;
        GetAnisoLimits(minimum, maximum);
        EXPECT_EQ(c.minimum, minimum);
        EXPECT_EQ(c.maximum, maximum);
    }
    // This changes the limits directly; repeating mode 1 without force leaves the maximum at 4,
    // while forcing recomputes it to 16.
    SetAnisoLimits(1, 4);
    Texture::SetAnisotropicFilteringMode(1, false);
    int minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(4, maximum) << "the same mode without force changes nothing";
    Texture::SetAnisotropicFilteringMode(1, true);
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(16, maximum);
}
