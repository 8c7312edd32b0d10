/*
 * Unit tests of GfxDeviceStats and the shared device helpers: screen-memory arithmetic and
 * negative-size handling, save/reset/restore of frame counters through RecordingGfxDevice, the
 * requirement-mask to shader-level table, the aspect-fit and flip rectangles, the uniform-array
 * name test, the device's live buffer list and default vertex buffers, base-class bodies, the
 * refusal of main-thread shader setting, and the order of resource reloads. Tests that change
 * process-wide state (the graphics caps, the reload hook) put it back before they end, because
 * later tests read the same globals.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
TEST(GfxDeviceStatsTest, ScreenParamsKeepNegativeSizes)
{
    GfxDeviceStats stats;
    // A fresh record starts at width 64 with the byte count asserted on the next line, before any
    // SetScreenParams call.
    EXPECT_EQ(64, stats.GetScreenWidth());
    EXPECT_EQ(0xc000, stats.GetScreenBytes());
    // 1920 x 1080 x (4 + 4 + 4) = 2073600 x 12 = 24883200 bytes.
    stats.SetScreenParams(1920, 1080, 4, 4, 4);
    EXPECT_EQ(24883200, stats.GetScreenBytes());
    // Colour -1 keeps the previous 4 and the third size 0 is taken as given, so the sum is 0 + 4 +
    // 4 = 8 per pixel.
    stats.SetScreenParams(1920, 1080, 4, -1, 0);
    EXPECT_EQ(1920 * 1080 * 8, stats.GetScreenBytes());
    // All three sizes negative keep 4, 4 and 0 from the call before, so the sum per pixel stays 8
    // while only the screen size changes.
    stats.SetScreenParams(100, 10, -1, -1, -1);
    EXPECT_EQ(100 * 10 * 8, stats.GetScreenBytes());
}

TEST(GfxDeviceStatsTest, ResetSaveAndRestoreTouchOnlyTheFrameCounters)
{
    // Set-pass counts go through the device so that SaveStats, ResetFrameStats and RestoreStats
    // act on the device's own current record.
    RecordingGfxDevice device;
    device.GetFrameStats().SetScreenParams(200, 100, 4, 4, 4);
    device.CountSetPassCall();
    device.CountSetPassCall();
    device.SaveStats();
    // The reset zeroes the counters but leaves the screen parameters: width still reads 200 on the
    // next checks.
    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetFrameStats().GetCounters().setPassCalls);
    EXPECT_EQ(200, device.GetFrameStats().GetScreenWidth());
    device.RestoreStats();
    EXPECT_EQ(2, device.GetFrameStats().GetCounters().setPassCalls);

    // Begin/End toggle the inside-frame flag; only a non-negative render time is checked, since
    // the elapsed ticks vary from run to run.
    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().IsInsideFrame());
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().IsInsideFrame());
    EXPECT_GE(device.GetFrameStats().GetRenderSeconds(), 0.0f);
}

TEST(GfxDeviceUtilitiesTest, ShaderLevelFromRequirements)
{
    const struct
    {
        uint32_t mask;
        int level;
    } cases[] = {
        { 0, 30 }, { 1, 20 }, { 0x21, 25 }, { 0xe3, 30 }, { 0xff7, 35 }, { 0x1ff7, 40 },
        { 0xcff7, 45 }, { 0x31ff7, 46 }, { 0x3dff7, 50 }, { 0x40000, 50 }, { 0x24000, 50 },
        { 0x11, 30 }, { 0x1001, 40 }, { 0x4001, 45 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, SystemInfo::GetGraphicsShaderLevel(c.mask)) << std::hex << c.mask;
}

TEST(GfxDeviceUtilitiesTest, AspectFitCentresTheImage)
{
    // 1920x1080 into 1000x1000 is wider than the target, so width 1000, height 1080*1000/1920 =
    // 562 (truncated), y = (1000-562)/2 = 219.
    GfxViewport wide = AspectFitRect(1920, 1080, 1000, 1000);
    EXPECT_EQ(1000, wide.width);
    EXPECT_EQ(562, wide.height);
    EXPECT_EQ(0, wide.x);
    EXPECT_EQ(219, wide.y);
    GfxViewport tall = AspectFitRect(100, 200, 400, 300);
    EXPECT_EQ(150, tall.width);
    EXPECT_EQ(300, tall.height);
    EXPECT_EQ(125, tall.x);
    // A zero source falls into the full-width branch; the height divides only when the source
    // width is non-zero, so it comes out 0.
    GfxViewport empty = AspectFitRect(0, 0, 400, 300);
    EXPECT_EQ(0, empty.height);
}

TEST(GfxDeviceUtilitiesTest, RectangleFlipStaysInsideTheTarget)
{
    // bottom = 100-10-30 = 60, top = 90: the rectangle keeps y 60 and height 30; x is not touched.
    GfxViewport flipped = FlipRectForTarget(GfxViewport{ 5, 10, 50, 30 }, 100);
    EXPECT_EQ(60, flipped.y);
    EXPECT_EQ(30, flipped.height);
    EXPECT_EQ(5, flipped.x);
    // bottom = 100-90-30 = -20 and top = 10; y is clamped to 0 and the height shrinks to 10, what
    // is left inside the target.
    GfxViewport clamped = FlipRectForTarget(GfxViewport{ 0, 90, 10, 30 }, 100);
    EXPECT_EQ(0, clamped.y);
    EXPECT_EQ(10, clamped.height);
}

TEST(GfxDeviceUtilitiesTest, UniformArrayNames)
{
    bool suffix = false;
    EXPECT_TRUE(IsUniformArray("_Colors[0]", 10, 1, suffix));
    EXPECT_TRUE(suffix);
    EXPECT_FALSE(IsUniformArray("_Color", 6, 1, suffix));
    EXPECT_FALSE(suffix);
    EXPECT_TRUE(IsUniformArray("_Color", 6, 4, suffix));
    // "[0]" alone is refused because the suffix test needs a name of at least four characters.
    EXPECT_FALSE(IsUniformArray("[0]", 3, 1, suffix));
}

TEST(GfxBufferTest, LiveListAndDefaultVertexBuffers)
{
    RecordingGfxDevice device;
    EXPECT_EQ(0u, device.GetLiveBufferCount());
    GfxBufferDesc desc = {};
    desc.size = 16;
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* a = device.CreateBuffer(desc);
    GfxBuffer* b = device.CreateBuffer(desc);
    EXPECT_EQ(2u, device.GetLiveBufferCount());
    device.DeleteBuffer(a);
    EXPECT_EQ(1u, device.GetLiveBufferCount());
    // Adding a buffer that is already listed leaves the count unchanged.
    device.AddBufferToList(b);
    EXPECT_EQ(1u, device.GetLiveBufferCount());
    device.DeleteBuffer(b);
    EXPECT_EQ(0u, device.GetLiveBufferCount());

    int stride = 0;
    // Three vertices give a buffer sized for four and a later request for four returns the same
    // buffer; five give a new one sized for eight.
    GfxBuffer* normals = device.GetDefaultVertexBuffer(kDefaultVertexNormalTangent, 3, stride);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(28, stride);
    EXPECT_EQ(4u * 28u, normals->GetBufferSize());
    // Offset 28 is the start of the second vertex (one stride); indexes 2, 3 and 6 are floats
    // within that 28-byte vertex.
    const float* values = reinterpret_cast<const float*>(static_cast<RecordingGfxBuffer*>(normals)->contents.data() + 28);
    EXPECT_EQ(-1.0f, values[2]);
    EXPECT_EQ(1.0f, values[3]);
    EXPECT_EQ(-1.0f, values[6]);
    EXPECT_EQ(normals, device.GetDefaultVertexBuffer(kDefaultVertexNormalTangent, 4, stride));
    GfxBuffer* grown = device.GetDefaultVertexBuffer(kDefaultVertexNormalTangent, 5, stride);
    EXPECT_EQ(8u * 28u, grown->GetBufferSize());

    GfxBuffer* colors = device.GetDefaultVertexBuffer(kDefaultVertexColorTexCoord, 0, stride);
    EXPECT_EQ(8, stride);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(static_cast<RecordingGfxBuffer*>(colors)->contents.data());
    EXPECT_EQ(0x00FF0000u, words[0]);
    EXPECT_EQ(0x000000FFu, words[1]);
    // Two live buffers at the end (the grown normal buffer and the colour buffer) means the buffer
    // replaced on growth no longer counts as live.
    EXPECT_EQ(2u, device.GetLiveBufferCount());
}

TEST(GfxDeviceBaseTest, BaseBodiesThatDoMoreThanReturnAConstant)
{
    RecordingGfxDevice device;
    // The size limit is read from the global caps, which the test resets at the end so later tests
    // see defaults.
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    EXPECT_TRUE(device.IsRenderTextureSizeSupported(4096, 4096));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(4097, 16));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(16, 4097));
    device.SetPlatformCapsValue(0x55);
    EXPECT_EQ(0x55u, GetGraphicsCaps().shaderCapsExtra);
    GetGraphicsCaps().Reset();

    device.SetUserFrontFaceInverted(true);
    device.SetForcedCullMode(2);
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    // BeginPluginEvent puts back the defaults checked below: front face not inverted, forced cull
    // mode -1 and an immediate colour with alpha 1.
    device.BeginPluginEvent();
    EXPECT_FALSE(device.GetBuiltinParamValues().userFrontFaceInverted);
    EXPECT_EQ(-1, device.GetBuiltinParamValues().forcedCullMode);
    EXPECT_EQ(1.0f, device.GetImmediateState().currentColor.a);
    EXPECT_EQ(128, device.GetMaxInstanceCount());

    void* slot = nullptr;
    int target = 0;
    device.SetProxyHandleTarget(&slot, &target, 0);
    EXPECT_EQ(&target, slot);
    // Releasing a proxy handle clears the slot the handle lives in.
    device.ReleaseProxyHandle(&slot);
    EXPECT_EQ(nullptr, slot);
}

TEST(GfxDeviceBaseTest, ShadersFromTheMainThreadAreRefusedOnAThreadableDevice)
{
    RecordingGfxDevice device;
    LogCapture log;
    device.SetShadersMainThread(nullptr, nullptr, nullptr, nullptr);
    device.SetShadersMainThread(nullptr, nullptr, nullptr, nullptr);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // Two calls give two log entries; only the second message is compared.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", entries[1].message);
}
}

namespace
{
std::vector<uint32_t> s_Reloads;

TEST(GfxDeviceBaseTest, ResourceReloadDoesTexturesThenRefusesShadersThenRenderTextures)
{
    // The hook records each reload flag in turn, so the vector shows both which kinds ran and in
    // what order.
    SetGfxResourceReloadHook([](uint32_t flags) { s_Reloads.push_back(flags); });
    LogCapture log;
    ReloadShadersUnsupported(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    // The hook is cleared before the checks so a failing assertion does not leave it installed for
    // later tests.
    SetGfxResourceReloadHook(nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ kReloadTextures, kReloadRenderTextures }), s_Reloads);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Cannot reload shaders on this platform", log.Entries()[0].message);
}
}
