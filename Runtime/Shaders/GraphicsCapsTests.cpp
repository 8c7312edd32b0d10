/*
 * Checks the process-wide capability record through its free functions: the defaults after Reset,
 * the two deferred flags FinishGraphicsCapsSetup derives, the caps-finished callbacks, the format
 * usage queries with and without fallback chains, and the refusals of
 * CheckGraphicsAPIRequirements. Every test writes into the one shared record, so the fixture
 * resets it around each test.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTestColorSpace.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
class GraphicsCapsTest : public ::testing::Test
{
protected:
    // Resetting both before and after keeps a field a test sets, such as shaderCaps or a
    // formatUsageFlags word, from reaching the next test.
    void SetUp() override { GetGraphicsCaps().Reset(); }
    void TearDown() override { GetGraphicsCaps().Reset(); }
};

TEST_F(GraphicsCapsTest, DefaultsOfADeviceThatHasNotStarted)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(8, caps.maxTexUnits);
    EXPECT_EQ(1, caps.maxMRTs);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_FALSE(caps.hasNativeQuads);
    EXPECT_FALSE(caps.usesReverseZ);
    EXPECT_TRUE(caps.deviceName.empty());
}

TEST_F(GraphicsCapsTest, DeferredFlagsNeedTheRequirementDepthTexturesAndMemory)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // 0x81 is the baseline bit 1 plus the 0x80 requirement bit. With depth textures and four
    // render targets, only memory and renderer decide: 449 MB refuses both flags, while 450 MB and
    // 0 (unknown) allow both. Metal (16) without store-and-resolve keeps legacy deferred but loses
    // deferred shading.
    caps.shaderCaps = 0x81;
    caps.hasDepthTexture = true;
    caps.maxMRTs = 4;
    const struct
    {
        int memoryMB;
        int renderer;
        bool legacy;
        bool shading;
    } cases[] = {
        { 449, 11, false, false }, { 450, 11, true, true }, { 0, 11, true, true }, { 2048, 16, true, false },
    };
    for (const auto& c : cases)
    {
        FinishGraphicsCapsSetup(caps, c.renderer, c.memoryMB);
        EXPECT_EQ(c.legacy, caps.legacyDeferredAllowed) << c.memoryMB;
        EXPECT_EQ(c.shading, caps.deferredShadingAllowed) << c.memoryMB;
    }
    caps.metal.hasStoreAndResolve = true;
    FinishGraphicsCapsSetup(caps, 16, 2048);
    EXPECT_TRUE(caps.deferredShadingAllowed);
    // Three is not more than three, so deferred shading is refused even with store-and-resolve.
    caps.maxMRTs = 3;
    FinishGraphicsCapsSetup(caps, 16, 2048);
    EXPECT_FALSE(caps.deferredShadingAllowed);
    caps.shaderCaps = 1;
    FinishGraphicsCapsSetup(caps, 11, 2048);
    EXPECT_FALSE(caps.legacyDeferredAllowed);
}

int s_CapsFinished = 0;

TEST_F(GraphicsCapsTest, FinishingRunsTheCapsListenersAndFormatQueriesReadUsageBits)
{
    // A lambda without captures converts to the plain function pointer the callback list takes,
    // which is why the counter lives at namespace scope.
    void (*listener)() = [] { ++s_CapsFinished; };
    GlobalCallbacks::Get().graphicsCapsFinished.Register(listener);
    s_CapsFinished = 0;
    FinishGraphicsCaps(11);
    // Unregistering before the checks keeps the listener from counting in later tests that finish
    // caps.
    GlobalCallbacks::Get().graphicsCapsFinished.Unregister(listener);
    EXPECT_EQ(1, s_CapsFinished);

    GraphicsCaps& caps = GetGraphicsCaps();
    caps.formatUsageFlags[8] = kFormatUsageSample | kFormatUsageRender;
    caps.formatUsageFlags[9] = kFormatUsageRandomWrite;
    // Format 0 is None, so even with every bit set the queries below refuse it.
    caps.formatUsageFlags[0] = 0xFF;
    EXPECT_TRUE(IsTextureFormatSupported(8));
    EXPECT_TRUE(IsRenderTextureFormatSupported(8));
    EXPECT_FALSE(IsRandomWriteFormatSupported(8));
    EXPECT_TRUE(IsRandomWriteFormatSupported(9));
    EXPECT_FALSE(IsTextureFormatSupported(0));
    EXPECT_FALSE(IsTextureFormatSupported(146));
    EXPECT_FALSE(IsTextureFormatSupported(-1));
}

TEST_F(GraphicsCapsTest, RequirementsRefuseDriversBelowTheDeviceLevel)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceName = "llvmpipe";
    const struct
    {
        int renderer, level, major, minor;
        const char* expected;
    } cases[] = {
        { 11, 2, 3, 0, "" },
        { 11, 2, 2, 1, "OpenGL ES 3.0 is required. Your GPU (llvmpipe) or OpenGL ES drivers only supports OpenGL 2.1" },
        { 11, 2, 0, 0, "Your GPU (llvmpipe) or driver doesn't support OpenGL ES 3" },
        { 11, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (llvmpipe) or OpenGL ES drivers only supports OpenGL 3.0" },
        { 11, 4, 3, 2, "" },
        { 8, 1, 1, 9, "OpenGL ES 2.0 is required. Your GPU (llvmpipe) or OpenGL ES drivers only supports OpenGL 1.9" },
        { 8, 1, 2, 0, "" },
        { 11, 7, 0, 0, "" },
        { 16, 2, 0, 0, "" },   // not an OpenGL ES device
    };
    // By the table, level 2 needs ES 3.0 and level 3 needs 3.1, and on renderer 8 level 1 needs
    // 2.0. A version of 0.0 gets the no-ES-3 message instead of the version one, and level 7 with
    // 0.0 passes.
    for (const auto& c : cases)
    {
        caps.gles.glLevel = c.level;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        EXPECT_EQ(c.expected, CheckGraphicsAPIRequirements(caps, c.renderer)) << c.renderer << " level " << c.level;
    }
}

TEST_F(GraphicsCapsTest, LinearProjectsNeedLinearRendering)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceName = "Apple GPU";
    caps.hasLinearRendering = false;
    EXPECT_EQ("", CheckGraphicsAPIRequirements(caps, 16));   // no player settings: not linear
    // While linear is in scope the checks see a linear project, so the Metal check without linear
    // rendering now refuses.
    ShaderTestColorSpace linear(1);
    EXPECT_EQ("Your GPU (Apple GPU) or driver doesn't support linear rendering", CheckGraphicsAPIRequirements(caps, 16));
    EXPECT_EQ("", CheckGraphicsAPIRequirements(caps, 4));    // the null device never refuses
    caps.hasLinearRendering = true;
    EXPECT_EQ("", CheckGraphicsAPIRequirements(caps, 16));
}

TEST_F(GraphicsCapsTest, FormatQueriesFollowTheFallbackChainInModeOne)
{
    // Find a format with a fallback, support only the fallback.
    int format = 1;
    // The chain depends on the format table, so the test searches for a format with a fallback
    // instead of naming one. ASSERT ends the test if none exists.
    while (format < kGraphicsFormatCount && GetGraphicsFormatDesc(format).fallbackFormat == 0)
        ++format;
    ASSERT_LT(format, kGraphicsFormatCount);
    const int fallback = GetGraphicsFormatDesc(format).fallbackFormat;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.formatUsageFlags[fallback] = kFormatUsageRender | kFormatUsageRandomWrite;

    // Only the fallback's word has bits. The format resolves to its fallback for render, and the
    // fallback resolves to itself; neither has the sample bit.
    EXPECT_EQ(0, GetSupportedRenderTextureFormat(0, kFormatUsageRender));
    EXPECT_EQ(fallback, GetSupportedRenderTextureFormat(format, kFormatUsageRender));
    EXPECT_EQ(fallback, GetSupportedRenderTextureFormat(fallback, kFormatUsageRender));
    EXPECT_EQ(0, GetSupportedRenderTextureFormat(format, kFormatUsageSample));
    // Mode 0 reads only the format's own zero word, while mode 1 accepts the fallback's render and
    // random-write bits.
    EXPECT_FALSE(IsRenderTextureFormatSupported(format, 0));
    EXPECT_TRUE(IsRenderTextureFormatSupported(format, 1));
    EXPECT_TRUE(IsRandomWriteFormatSupported(format, 1));
    EXPECT_FALSE(IsRenderTextureFormatSupported(0, 1));
    EXPECT_TRUE(IsFormatSupportedForUsage(format, 3, 1));    // usage 3: render
    EXPECT_FALSE(IsFormatSupportedForUsage(format, 1, 1));   // usage 1: sample
    EXPECT_FALSE(IsFormatSupportedForUsage(format, 4, 1));
}
}
