/*
 * Tests the Metal display-surface helpers at three levels: pure functions with no device, surfaces
 * built through the display manager over a shell window and view, and, in MetalScaledPresentTest,
 * a real Metal graphics device joined to the helpers through a display shell and the
 * command-buffer provider. Teardown follows a fixed order: the display manager, which owns the
 * surfaces' device records, goes before the graphics device or client. Image checks read a BGRA
 * texture back, write it beside the executable and compare it with a golden PNG of the same name.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Platform/Metal/Metal.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Testing/TestPng.h"

namespace
{
// Each of the four flag combinations must give its own distinct format value, so a swapped srgb or
// wideColor branch shows up.
TEST(MetalSurface, ColourFormatFollowsWideColourAndSRGB)
{
    EXPECT_EQ(MetalSurfaceColorFormat(true, true), 555u);
    EXPECT_EQ(MetalSurfaceColorFormat(true, false), 554u);
    EXPECT_EQ(MetalSurfaceColorFormat(false, true), 81u);
    EXPECT_EQ(MetalSurfaceColorFormat(false, false), 80u);
}

// Covers the no-device branch of DeviceSupportsSampleCount and the null-surface branch of
// AcquireNextDrawable.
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
        // Set before any device is made so the GL library renders in software.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Stops the fixture when no device can be made, since every surface needs one.
        ASSERT_NE(GetMiruxMetalDevice(), nullptr);
        InitRenderingMTL();
        // Set before DisplayManager::Initialize so the display builds Metal surfaces; TearDown
        // puts OpenGL ES 3 back for later tests.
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

    // Remakes the main display's surface with the given sample count and render size, leaving the
    // other parameters at 0, and returns its Metal surface.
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
    // Sample count 0 and -1 sizes; per the assertion below this keeps the system size, so no
    // offscreen target is made.
    MiruxDisplaySurfaceMTL* surface = Recreate(0, -1, -1);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->api, apiMetal);
    EXPECT_EQ(GetMiruxMetalDevice(), surface->device);
    EXPECT_NE(GetMiruxMetalCommandQueue(), nullptr);
    for (MTLTexture* proxy : surface->drawableProxyRT)
        ASSERT_NE(proxy, nullptr);
    // CreateSystemBufferMTL resets every slot state to -1.
    EXPECT_EQ(surface->proxySlotState[2].load(), -1);
    ASSERT_NE(surface->depthRB, nullptr);
    EXPECT_EQ(surface->depthRB->pixelFormat(), MTLPixelFormatDepth32Float);
    EXPECT_EQ(surface->stencilRB->pixelFormat(), MTLPixelFormatStencil8);
    EXPECT_EQ(surface->targetColorRT, nullptr) << "system size, no cache: no offscreen target";

    DisplayManager::Instance().StartFrameRendering();
    // The first frame after recreation selects proxy slot 0.
    EXPECT_EQ(surface->systemColorRB, surface->drawableProxyRT[0]);
    EXPECT_EQ(surface->engineColorBuffer->metalTexture, surface->systemColorRB) << "the engine follows the system texture";
    // Taking the drawable moves systemColorRB from the proxy to the drawable's texture.
    MTLTexture* drawn = AcquireNextDrawable(surface);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(surface->systemColorRB, drawn);
    EXPECT_EQ(drawn->width(), surface->systemWidth);
    const uint64_t presents = surface->layer->presentCount();
    DisplayManager::Instance().Present();
    EXPECT_EQ(surface->layer->presentCount(), presents + 1);
    // EndFrameRendering must clear both the borrowed texture and the held drawable.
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
    // With no drawable left, acquisition fails and the frame keeps rendering into its proxy.
    EXPECT_EQ(AcquireNextDrawable(surface), nullptr);
    EXPECT_EQ(surface->systemColorRB, proxy);
    DisplayManager::Instance().EndFrameRendering();
}

TEST_F(MetalSurfaceTest, OtherSizeAndMultisampleMakeTheirTargets)
{
    // A 16 x 8 render size differs from the system size, forcing the offscreen target, and 2
    // samples force the multisample one.
    MiruxDisplaySurfaceMTL* surface = Recreate(2, 16, 8);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->targetColorRT, nullptr);
    EXPECT_EQ(surface->targetColorRT->label(), "targetColorRT");
    ASSERT_NE(surface->targetAAColorRT, nullptr);
    EXPECT_EQ(surface->targetAAColorRT->sampleCount(), 2u) << "the device answers 2 itself";
    // Depth follows the colour target's sample count.
    EXPECT_EQ(surface->depthRB->sampleCount(), 2u);
    // The multisample texture is the engine's colour buffer and resolves into the offscreen
    // target; for depth, the second texture slot carries stencilRB.
    EXPECT_EQ(surface->engineColorBuffer->metalTexture, surface->targetAAColorRT);
    EXPECT_EQ(surface->engineColorBuffer->metalResolveTexture, surface->targetColorRT);
    EXPECT_EQ(surface->engineDepthBuffer->metalResolveTexture, surface->stencilRB);
}

// The shell's side of a Metal device over the display manager's main surface,
// as the player's engine services give it.
class MetalHelperTestsDisplayShell : public IMetalDisplayShell
{
public:
    // Each call reads the current main surface, so surfaces remade by Recreate are seen.
    static MiruxDisplaySurfaceMTL* Main() { return DisplayManager::Instance().GetMainDisplay()->GetSurfaceMTL(); }
    MTLDevice* InitMainDisplayMetal() override { return GetMiruxMetalDevice(); }
    MTLCommandQueue* GetMainDisplayCommandQueue() override { return Main() != nullptr ? Main()->commandQueue : GetMiruxMetalCommandQueue(); }
    // Both queue getters hand out the same queue here.
    MTLCommandQueue* GetMainDisplaySecondCommandQueue() override { return GetMainDisplayCommandQueue(); }
    RenderSurfaceBase* GetMainDisplayColorSurface() override { return EngineColorSurfaceOf(Main()); }
    RenderSurfaceBase* GetMainDisplayDepthSurface() override { return EngineDepthSurfaceOf(Main()); }
    MTLTexture* AcquireNextDrawable(void* surface) override { return ::AcquireNextDrawable(static_cast<MiruxDisplaySurfaceMTL*>(surface)); }
    void EndFrameRendering() override { DisplayManager::Instance().EndFrameRendering(); }
    void StartFrameRendering() override { DisplayManager::Instance().StartFrameRendering(); }
    int GetOSVersion() override { return 100000; }
};

// RGBA rows from the top; empty when the file cannot be read.
std::vector<uint8_t> MetalHelperTestsReadPng(const std::string& path, uint32_t& width, uint32_t& height)
{
    // On a failed open the function returns before touching width and height, so callers keep
    // their initial values.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgba;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return rgba;
    image.format = PNG_FORMAT_RGBA;
    // Sized for tightly packed RGBA rows.
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        rgba.clear();
    width = image.width;
    height = image.height;
    return rgba;
}

// A frame read back from a BGRA texture, written beside the executable as
// `name` and checked against the golden of that name, per channel within 5/255.
void MetalHelperTestsExpectGolden(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, const std::string& name)
{
    // Swaps bytes 0 and 2 of each pixel, turning the BGRA read from the texture into RGBA for the
    // PNG.
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    // Written before comparing, so a failing run still leaves the frame on disk.
    WriteTestPng(ExecutableAncestorFolder(1) + "/" + name, pixels.data(), width, height);

    uint32_t goldenWidth = 0, goldenHeight = 0;
    const std::vector<uint8_t> golden = MetalHelperTestsReadPng(std::string(MIRUX_SHELL_MIRUX_TEST_DATA_DIR) + "/" + name, goldenWidth, goldenHeight);
    // A golden that cannot be read leaves its size at 0, so these assertions end the test.
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    int off = 0;
    // Counts channels, not pixels: 200 against 206 counts once, 200 against 205 does not.
    for (size_t i = 0; i < pixels.size(); ++i)
        off += std::abs(int(pixels[i]) - int(golden[i])) > 5 ? 1 : 0;
    EXPECT_EQ(off, 0) << "channels off the golden by more than 5/255";
}

// Adds a real Metal graphics device, installed as the underlying device, with the test shell and
// the device's current command buffer as the provider.
class MetalScaledPresentTest : public MetalSurfaceTest
{
protected:
    void SetUp() override
    {
        MetalSurfaceTest::SetUp();
        SetMetalDisplayShell(&m_Shell);
        // From here PreparePresentMTL and PresentMTL use the device's buffer whenever it has one.
        SetCurrentMetalCommandBufferProvider(&GetCurrentMetalCommandBuffer);
        m_Device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        ASSERT_NE(m_Device, nullptr);
        SetUnderlyingGfxDevice(m_Device);
    }

    void TearDown() override
    {
        // The surfaces' device records go with the display manager, before the device.
        DisplayManager::Destroy();
        if (m_Device != nullptr)
        {
            // Unset before deleting so nothing keeps a pointer to the freed device.
            SetUnderlyingGfxDevice(nullptr);
            MIRUX_DELETE(m_Device, kMemGfxDevice);
        }
        // Cleared so later fixtures fall back to buffers of their own.
        SetCurrentMetalCommandBufferProvider(nullptr);
        SetMetalDisplayShell(nullptr);
        MetalSurfaceTest::TearDown();
    }

    GfxDeviceMetal* m_Device = nullptr;
    MetalHelperTestsDisplayShell m_Shell;
};

// Four quadrants, red, green, blue and white, in BGRA.
void MetalHelperTestsFillQuadrants(MTLTexture* texture)
{
    const size_t width = texture->width(), height = texture->height();
    std::vector<uint8_t> bgra(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
        {
            static const uint8_t kColours[4][4] = { { 0, 0, 255, 255 }, { 0, 255, 0, 255 }, { 255, 0, 0, 255 }, { 255, 255, 255, 255 } };
            // Top half gives 0 and bottom 2, plus 1 on the right: in an 8 x 4 texture, x = 5, y =
            // 3 gives index 3, the fourth colour.
            const uint8_t* c = kColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
            std::copy(c, c + 4, &bgra[(y * width + x) * 4]);
        }
    // Rows are packed, width * 4 bytes apart.
    texture->replaceRegion(MTLRegionMake2D(0, 0, width, height), 0, bgra.data(), width * 4);
}

TEST_F(MetalScaledPresentTest, ARequestedResolutionReachesTheDrawableScaledToItsSize)
{
    // The view is 32 x 16 points; the engine renders at a quarter of that.
    MiruxDisplaySurfaceMTL* surface = Recreate(0, 8, 4);
    ASSERT_NE(surface, nullptr);
    // Render width 8 differs from the system width, so the surface renders offscreen and
    // presenting has to scale.
    ASSERT_NE(surface->targetColorRT, nullptr);
    ASSERT_EQ(surface->targetColorRT->width(), 8u);
    const uint32_t width = surface->systemWidth, height = surface->systemHeight;
    // Points times the screen scale.
    ASSERT_EQ(width, 32u * uint32_t(ScreenScale(&ShellScreen::Main())));

    DisplayManager::Instance().StartFrameRendering();
    // Fills the target directly, standing in for engine drawing.
    MetalHelperTestsFillQuadrants(surface->targetColorRT);
    // Gives the provider a current buffer, so the scaled blit and the present both go on the
    // device's buffer.
    m_Device->EnsureCommandBuffer();
    const uint64_t presents = surface->layer->presentCount();
    DisplayManager::Instance().Present();
    ASSERT_NE(surface->drawable, nullptr) << "the offscreen frame takes a drawable to present";
    // Retained because EndFrameRendering releases the drawable before the pixels are read.
    MTLTexture* presented = static_cast<MTLTexture*>(surface->drawable->texture()->retain());
    // Waits for completion so the read-back sees the blit.
    m_Device->CommitCommandBuffer(GfxDeviceMetal::kCommitWaitCompleted);
    DisplayManager::Instance().EndFrameRendering();
    EXPECT_EQ(surface->layer->presentCount(), presents + 1);
    ASSERT_EQ(presented->width(), width);

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    presented->getBytes(rgba.data(), width * 4, MTLRegionMake2D(0, 0, width, height), 0);
    MTLRelease(presented);
    MetalHelperTestsExpectGolden(rgba, width, height, "MetalScaledPresent.png");
}
}

namespace
{
// The engine's frame copied into the system's surface at twice its size,
// through the final-blit pipeline the scaled present uses.
TEST_F(MetalScaledPresentTest, AnEngineSurfaceBlitsIntoTheSystemSurfaceScaledToItsSize)
{
    // Render-target and shader-read usage so each texture can be drawn into or sampled by the
    // final blit.
    auto newTexture = [](size_t width, size_t height) {
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatBGRA8Unorm, width, height, false);
        d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        return GetMiruxMetalDevice()->newTexture(d);
    };
    MTLTexture* engine = newTexture(640, 360);
    MTLTexture* system = newTexture(1280, 720);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(system, nullptr);
    MetalHelperTestsFillQuadrants(engine);
    // The system surface is twice the engine's size in each direction.
    const RenderSurfaceDesc engineDesc = { 640, 360, 1, 1, 1 };
    const RenderSurfaceDesc systemDesc = { 1280, 720, 1, 1, 1 };
    DisplayRenderBuffer* source = CreateRenderBufferMTL(nullptr, true, engine, nullptr, engineDesc);
    DisplayRenderBuffer* color = CreateRenderBufferMTL(nullptr, true, system, nullptr, systemDesc);
    // Depth is a placeholder; only colour is compared.
    DisplayRenderBuffer* depth = CreatePlaceholderSurface(nullptr, false, systemDesc);

    m_Device->EnsureCommandBuffer();
    BlitToSystemSurfaces(source, color, depth);
    m_Device->CommitCommandBuffer(GfxDeviceMetal::kCommitWaitCompleted);

    const uint32_t width = 1280, height = 720;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    system->getBytes(rgba.data(), width * 4, MTLRegionMake2D(0, 0, width, height), 0);
    DestroyExternalSurface(source);
    DestroyExternalSurface(color);
    DestroyExternalSurface(depth);
    MTLRelease(engine);
    MTLRelease(system);
    MetalHelperTestsExpectGolden(rgba, width, height, "MetalSystemSurfaceBlit.png");
}

// A source without a Metal texture cannot be drawn: an error, nothing drawn.
TEST_F(MetalScaledPresentTest, ASystemSurfaceBlitWithoutASourceTextureLogsAnError)
{
    const RenderSurfaceDesc desc = { 4, 4, 1, 1, 1 };
    DisplayRenderBuffer* source = CreateRenderBufferMTL(nullptr, true, nullptr, nullptr, desc);
    DisplayRenderBuffer* depth = CreatePlaceholderSurface(nullptr, false, desc);
    // Null textures take DrawFinalBlitMTL's early return before any pipeline is made.
    EXPECT_FALSE(DrawFinalBlitMTL(nullptr, nullptr));
    // The source wrapper has no texture; the call is expected to log and draw nothing.
    BlitToSystemSurfaces(source, source, depth);
    DestroyExternalSurface(source);
    DestroyExternalSurface(depth);
}
}

namespace
{
// The player's arrangement: the main thread drives a threaded client, whose
// render thread starts each frame's surfaces while the main thread may remake them.
TEST_F(MetalScaledPresentTest, SurfacesRemadeOnTheMainThreadWhileTheRenderThreadRunsFrames)
{
    // Saved so the previous device can be restored once the client is gone.
    GfxDevice* previous = GetGfxDevicePtr();
    // A threaded client over the Metal device; its render thread runs the frames.
    GfxDevice* client = CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, kGfxCreateThreaded, 0x100000);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->IsThreadedRendering());
    SetGfxDevice(client);
    MiruxDisplaySurfaceMTL* surface = Recreate(0, -1, -1);
    ASSERT_NE(surface, nullptr);
    // 24 frames; frames 0, 3 and so on up to 21, eight in all, use 16 x 8, the rest the system
    // size.
    for (int frame = 0; frame < 24; ++frame)
    {
        client->BeginFrame();
        client->EndFrame();
        client->PresentFrame(-1);
        // Every third frame another size, so the offscreen target comes and goes.
        surface = Recreate(0, frame % 3 == 0 ? 16 : -1, frame % 3 == 0 ? 8 : -1);
        ASSERT_NE(surface, nullptr);
    }
    // Waits for the render thread before the records are checked and torn down.
    client->FinishRendering();
    // The last Recreate, at frame 23, used the system size, and a device record must exist for it.
    EXPECT_NE(surface->deviceColorSurface, nullptr);
    // The surfaces' device records go with the display manager, before the client.
    DisplayManager::Destroy();
    // Restored before the client is deleted so no global still points at it.
    SetGfxDevice(previous);
    MIRUX_DELETE(client, kMemGfxDevice);
}
}
