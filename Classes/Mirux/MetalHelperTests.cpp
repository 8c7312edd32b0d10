#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Platform/Metal/Metal.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellWindow.h"

namespace
{
TEST(MetalSurface, ColourFormatFollowsWideColourAndSRGB)
{
    EXPECT_EQ(MetalSurfaceColorFormat(true, true), 555u);
    EXPECT_EQ(MetalSurfaceColorFormat(true, false), 554u);
    EXPECT_EQ(MetalSurfaceColorFormat(false, true), 81u);
    EXPECT_EQ(MetalSurfaceColorFormat(false, false), 80u);
}

TEST(MetalSurface, SampleCountsWithoutADeviceAnswerOneAndFour)
{
    EXPECT_TRUE(DeviceSupportsSampleCount(nullptr, 1));
    EXPECT_FALSE(DeviceSupportsSampleCount(nullptr, 2));
    EXPECT_TRUE(DeviceSupportsSampleCount(nullptr, 4));
    EXPECT_EQ(AcquireNextDrawable(nullptr), nullptr);
}

class MetalSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ASSERT_NE(GetMiruxMetalDevice(), nullptr);
        InitRenderingMTL();
        SetDisplayRenderingAPI(apiMetal);
        DisplayManager::Initialize();
        m_View.SetContentScaleFactor(ScreenScale(&ShellScreen::Main()));
        DisplayManager::Instance().GetMainDisplay()->CreateWithWindowAndView(&m_Window, &m_View);
    }

    void TearDown() override
    {
        DisplayManager::Destroy();
        SetDisplayRenderingAPI(apiOpenGLES3);
    }

    MiruxDisplaySurfaceMTL* Recreate(int32_t msaa, int32_t width, int32_t height)
    {
        DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
        const RenderingSurfaceParams params = { msaa, width, height, 0, 0, 0, 0, 0 };
        main->RecreateSurface(params);
        return main->GetSurfaceMTL();
    }

    MTLAutoreleasePool m_Pool;
    ShellWindow m_Window { 32.0f, 16.0f };
    ShellView m_View { 32.0f, 16.0f };
};

TEST_F(MetalSurfaceTest, FramesStartOnAProxyAndPresentTheAcquiredDrawable)
{
    MiruxDisplaySurfaceMTL* surface = Recreate(0, -1, -1);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->api, apiMetal);
    EXPECT_EQ(GetMiruxMetalDevice(), surface->device);
    EXPECT_NE(GetMiruxMetalCommandQueue(), nullptr);
    for (MTLTexture* proxy : surface->drawableProxyRT)
        ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(surface->proxySlotState[2].load(), -1);
    ASSERT_NE(surface->depthRB, nullptr);
    EXPECT_EQ(surface->depthRB->pixelFormat(), MTLPixelFormatDepth32Float);
    EXPECT_EQ(surface->stencilRB->pixelFormat(), MTLPixelFormatStencil8);
    EXPECT_EQ(surface->targetColorRT, nullptr) << "system size, no cache: no offscreen target";

    DisplayManager::Instance().StartFrameRendering();
    EXPECT_EQ(surface->systemColorRB, surface->drawableProxyRT[0]);
    EXPECT_EQ(surface->engineColorBuffer->metalTexture, surface->systemColorRB) << "the engine follows the system texture";
    MTLTexture* drawn = AcquireNextDrawable(surface);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(surface->systemColorRB, drawn);
    EXPECT_EQ(drawn->width(), surface->systemWidth);
    const uint64_t presents = surface->layer->presentCount();
    DisplayManager::Instance().Present();
    EXPECT_EQ(surface->layer->presentCount(), presents + 1);
    DisplayManager::Instance().EndFrameRendering();
    EXPECT_EQ(surface->systemColorRB, nullptr);
    EXPECT_EQ(surface->drawable, nullptr);
}

TEST_F(MetalSurfaceTest, WithoutADrawableTheProxyStays)
{
    MiruxDisplaySurfaceMTL* surface = Recreate(0, -1, -1);
    ASSERT_NE(surface, nullptr);
    DisplayManager::Instance().StartFrameRendering();
    MTLTexture* proxy = surface->systemColorRB;
    // All three drawables held elsewhere: the layer has none to give.
    MetalDrawable* held[3] = { surface->layer->nextDrawable(), surface->layer->nextDrawable(), surface->layer->nextDrawable() };
    for (MetalDrawable* d : held)
        ASSERT_NE(d, nullptr);
    EXPECT_EQ(AcquireNextDrawable(surface), nullptr);
    EXPECT_EQ(surface->systemColorRB, proxy);
    DisplayManager::Instance().EndFrameRendering();
}

TEST_F(MetalSurfaceTest, OtherSizeAndMultisampleMakeTheirTargets)
{
    MiruxDisplaySurfaceMTL* surface = Recreate(2, 16, 8);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->targetColorRT, nullptr);
    EXPECT_EQ(surface->targetColorRT->label(), "targetColorRT");
    ASSERT_NE(surface->targetAAColorRT, nullptr);
    EXPECT_EQ(surface->targetAAColorRT->sampleCount(), 2u) << "the device answers 2 itself";
    EXPECT_EQ(surface->depthRB->sampleCount(), 2u);
    EXPECT_EQ(surface->engineColorBuffer->metalTexture, surface->targetAAColorRT);
    EXPECT_EQ(surface->engineColorBuffer->metalResolveTexture, surface->targetColorRT);
    EXPECT_EQ(surface->engineDepthBuffer->metalResolveTexture, surface->stencilRB);
}
}
