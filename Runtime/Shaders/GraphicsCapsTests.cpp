#include <gtest/gtest.h>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
class GraphicsCapsTest : public ::testing::Test
{
protected:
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
    void (*listener)() = [] { ++s_CapsFinished; };
    GlobalCallbacks::Get().graphicsCapsFinished.Register(listener);
    s_CapsFinished = 0;
    FinishGraphicsCaps(11);
    GlobalCallbacks::Get().graphicsCapsFinished.Unregister(listener);
    EXPECT_EQ(1, s_CapsFinished);

    GraphicsCaps& caps = GetGraphicsCaps();
    caps.formatUsageFlags[8] = kFormatUsageSample | kFormatUsageRender;
    caps.formatUsageFlags[9] = kFormatUsageRandomWrite;
    caps.formatUsageFlags[0] = 0xFF;
    EXPECT_TRUE(IsTextureFormatSupported(8));
    EXPECT_TRUE(IsRenderTextureFormatSupported(8));
    EXPECT_FALSE(IsRandomWriteFormatSupported(8));
    EXPECT_TRUE(IsRandomWriteFormatSupported(9));
    EXPECT_FALSE(IsTextureFormatSupported(0));
    EXPECT_FALSE(IsTextureFormatSupported(146));
    EXPECT_FALSE(IsTextureFormatSupported(-1));
}
}
