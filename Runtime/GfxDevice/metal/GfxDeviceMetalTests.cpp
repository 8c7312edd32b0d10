/*
 * Exercises the Metal device through the headless shell on a 64x400 layer, with a fresh device
 * built in SetUp and destroyed in TearDown. The tests check published constants, how clears become
 * load actions or draws, when target changes open or keep a pass, cube-face and mip clamping,
 * multisampled depth stores, viewport flipping, and frame pacing with four tokens. They also cover
 * FinishRendering blocking, thread ownership moving the layer's context, and a frame through the
 * threaded client. Records a test makes with Surface must be freed through ReleaseOwned, which
 * first moves the targets off them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The back buffer's height drives the flip checks: a viewport at y 0 and 50 high lands at 400 - 0
// - 50 = 350.
const int kWidth = 64;
const int kHeight = 400;

RenderTargetSetup Targets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    return setup;
}

// BGRA bytes of the drawable against an RGBA colour.
void ExpectEveryPixel(const std::vector<uint8_t>& bgra, uint8_t r, uint8_t g, uint8_t b)
{
    ASSERT_EQ(size_t(kWidth) * kHeight * 4, bgra.size());
    size_t wrong = 0;
    // Counts pixels whose blue, green and red bytes (offsets 0, 1 and 2) differ and ignores alpha.
    // The failure message prints the first pixel in r,g,b order.
    for (size_t i = 0; i < bgra.size(); i += 4)
        wrong += (bgra[i] != b || bgra[i + 1] != g || bgra[i + 2] != r) ? 1 : 0;
    EXPECT_EQ(0u, wrong) << "first pixel " << int(bgra[2]) << "," << int(bgra[1]) << "," << int(bgra[0]);
}

class GfxDeviceMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT ends SetUp, so a missing layer or device skips the test body.
        ASSERT_TRUE(m_Shell.HasLayer());
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(m_Device, nullptr);
    }

    void TearDown() override
    {
        // Held completions are released first so any command buffers a test kept waiting can
        // finish before the device is destroyed.
        MetalHoldCompletions(false);
        m_Shell.DestroyDevice();
    }

    // A record of our own over a layer texture.
    RenderSurfaceBase* Surface(bool color, MTLTexture* texture)
    {
        // The texture is stored without an extra retain, and the record is tracked for
        // ReleaseOwned. Its sample count and dimension come from the texture, so a cube texture
        // gives a cube record.
        RenderSurfaceBase* surface = m_Device->AllocRenderSurface(color);
        surface->width = int32_t(texture->width());
        surface->height = int32_t(texture->height());
        surface->depth = 1;
        surface->samples = int32_t(texture->sampleCount());
        surface->dim = texture->textureType() == MTLTextureTypeCube ? kTexDimCube : kTexDim2D;
        static_cast<RenderSurfaceMetal*>(surface)->texture = texture;
        m_Owned.push_back(surface);
        return surface;
    }

    MTLTexture* Texture(MTLPixelFormat format, size_t size, MTLTextureType type = MTLTextureType2D, size_t samples = 1)
    {
        // The descriptor is square, size by size, with one mip level.
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(format, size, size, false);
        d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        d.textureType = type;
        d.sampleCount = samples;
        return m_Shell.GetLayerDevice()->newTexture(d);
    }

    void ReleaseOwned()
    {
        // The back buffer is bound and the pass ended before freeing, so no current target or open
        // pass still refers to a freed record.
        m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
        m_Device->EndCurrentRenderPass(false);
        for (RenderSurfaceBase* surface : m_Owned)
            m_Device->DeallocRenderSurface(surface);
        m_Owned.clear();
    }

    // Declared first, the shell outlives the device pointer. Its destructor's DestroyDevice is a
    // no-op once TearDown has run.
    GfxDeviceMetalTestShell m_Shell { kWidth, kHeight };
    GfxDeviceMetal* m_Device = nullptr;
    std::vector<RenderSurfaceBase*> m_Owned;
};
}

TEST(GfxDeviceMetalCreation, WithoutAShellDeviceNothingIsMade)
{
    // With no registered shell there is no layer device, so creation fails and the shared state
    // keeps no device.
    SetMetalDisplayShell(nullptr);
    EXPECT_EQ(nullptr, CreateGfxDeviceMetal());
    EXPECT_EQ(nullptr, GetMetalSharedState().device);
}

TEST_F(GfxDeviceMetalTest, ConstructionPublishesTheRendererAndFourFrameTokens)
{
    EXPECT_EQ(kGfxRendererMetal, m_Device->GetRenderer());
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(4, m_Device->GetMaxBufferedFrames());
    EXPECT_EQ(4, m_Device->GetFrameSemaphore().GetCount());
    EXPECT_EQ(GfxDeviceMetal::kFragmentRemapPlaceholder, m_Device->GetFragmentRemap());
    EXPECT_EQ(64u, GfxDeviceMetal::RenderSurfaceStructSize(true));
    EXPECT_EQ(80u, GfxDeviceMetal::RenderSurfaceStructSize(false));
    EXPECT_EQ(0, m_Device->GetDefaultRTFormat());
    EXPECT_EQ(2, m_Device->GetDefaultHDRRTFormat());
    EXPECT_EQ(static_cast<void*>(m_Shell.GetLayerDevice()), m_Device->GetNativeGfxDevice());
}

// SetRenderTargets alone opens no pass; the clear opens one and clears through load actions. A
// requested depth of 0.25 becomes clearDepth 0.75 (1 - 0.25) under reversed depth. Because the
// pass targets the display, one drawable is fetched. After the present exactly one frame is still
// in flight.
TEST_F(GfxDeviceMetalTest, AClearBeforeAnyDrawClearsThroughLoadActionsWithReversedDepth)
{
    m_Device->BeginFrame();
    m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
    EXPECT_FALSE(m_Device->IsRenderPassOpen());
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.25f, 7);
    ASSERT_TRUE(m_Device->IsRenderPassOpen());
    const MTLRenderPassDescriptor& pass = m_Device->GetCurrentPassDescriptor();
    EXPECT_EQ(MTLLoadActionClear, pass.colorAttachments[0].loadAction);
    EXPECT_DOUBLE_EQ(1.0, pass.colorAttachments[0].clearColor.red);
    EXPECT_EQ(MTLLoadActionClear, pass.depthAttachment.loadAction);
    EXPECT_DOUBLE_EQ(0.75, pass.depthAttachment.clearDepth);
    EXPECT_EQ(MTLLoadActionClear, pass.stencilAttachment.loadAction);
    EXPECT_EQ(7u, pass.stencilAttachment.clearStencil);
    EXPECT_TRUE(m_Device->IsDisplayPass());
    EXPECT_EQ(1, m_Shell.DrawablesFetched());
    m_Device->EndFrame();
    m_Device->PresentFrame(-1);

    EXPECT_EQ(1u, m_Shell.PresentCount());
    ExpectEveryPixel(m_Shell.ReadPresented(), 255, 0, 0);
    EXPECT_EQ(1, GetMetalCurrentFrame() - GetMetalLastCompletedFrame());
}

TEST_F(GfxDeviceMetalTest, AClearInsideAnOpenPassIsDrawnAndThePassGoesOn)
{
    // The first clear opens the pass. The second clear, which touches depth only, must be drawn
    // into that same encoder, and the colour stays blue.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    MTLRenderCommandEncoder* encoder = m_Device->GetRenderEncoder();
    m_Device->Clear(kGfxClearDepth, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(encoder, m_Device->GetRenderEncoder()) << "no new pass";
    EXPECT_EQ(MTLLoadActionClear, m_Device->GetCurrentPassDescriptor().colorAttachments[0].loadAction);
    m_Device->PresentFrame(-1);
    ExpectEveryPixel(m_Shell.ReadPresented(), 0, 0, 255);
}

TEST_F(GfxDeviceMetalTest, TargetChangesOpenNoPassAndActionOnlyChangesAreIgnored)
{
    RenderSurfaceBase* color = Surface(true, Texture(MTLPixelFormatRGBA8Unorm, 32));
    RenderSurfaceBase* back = m_Device->GetBackBufferColorSurface();
    RenderSurfaceBase* depth = m_Device->GetBackBufferDepthSurface();
    const int changes = m_Device->GetFrameStats().GetCounters().renderTextureChanges;

    // Three real target switches bump the counter three times without opening a pass.
    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->SetRenderTargets(Targets(back, depth));
    m_Device->SetRenderTargets(Targets(color, depth));
    EXPECT_FALSE(m_Device->IsRenderPassOpen());
    EXPECT_EQ(changes + 3, m_Device->GetFrameStats().GetCounters().renderTextureChanges);

    m_Device->EnsureRenderPass();
    ASSERT_TRUE(m_Device->IsRenderPassOpen());
    // Once a pass is open, a setup that differs only in load and store actions neither restarts
    // the pass nor counts as a change, and the pass keeps its Store action.
    RenderTargetSetup otherActions = Targets(color, depth);
    otherActions.colorLoadAction[0] = kSurfaceClear;
    otherActions.colorStoreAction[0] = kSurfaceStoreDontCare;
    m_Device->SetRenderTargets(otherActions);
    EXPECT_TRUE(m_Device->IsRenderPassOpen());
    EXPECT_EQ(changes + 3, m_Device->GetFrameStats().GetCounters().renderTextureChanges);
    EXPECT_EQ(MTLStoreActionStore, m_Device->GetCurrentPassDescriptor().colorAttachments[0].storeAction);
    ReleaseOwned();
}

TEST_F(GfxDeviceMetalTest, CubeFacesAndMipLevelsAreClampedToTheTexture)
{
    RenderSurfaceBase* cube = Surface(true, Texture(MTLPixelFormatRGBA8Unorm, 16, MTLTextureTypeCube));
    struct Case { int face; int mip; size_t slice; };
    // Faces clamp to the cube's six slices: 7 becomes 5, -1 becomes 0, and 3 stays 3. Mip 2 on a
    // one-level texture becomes level 0.
    for (const Case& c : { Case{ 7, 0, 5 }, Case{ -1, 0, 0 }, Case{ 3, 2, 3 } })
    {
        RenderTargetSetup setup = Targets(cube, m_Device->GetBackBufferDepthSurface());
        setup.cubemapFace = c.face;
        setup.mipLevel = c.mip;
        m_Device->SetRenderTargets(setup);
        m_Device->EnsureRenderPass();
        const MTLRenderPassColorAttachmentDescriptor& attachment = m_Device->GetCurrentPassDescriptor().colorAttachments[0];
        EXPECT_EQ(c.slice, attachment.slice) << "face " << c.face;
        EXPECT_EQ(0u, attachment.level) << "one level only";
        m_Device->EndCurrentRenderPass(false);
    }
    ReleaseOwned();
}

TEST_F(GfxDeviceMetalTest, AMultisampledDepthTargetNeverStoresForTheRestOfItsSetup)
{
    ASSERT_TRUE(m_Shell.GetLayerDevice()->supportsTextureSampleCount(4));
    RenderSurfaceBase* color = Surface(true, Texture(MTLPixelFormatRGBA8Unorm, 32, MTLTextureType2DMultisample, 4));
    RenderSurfaceBase* depth = Surface(false, Texture(MTLPixelFormatDepth32Float, 32, MTLTextureType2DMultisample, 4));
    RenderTargetSetup setup = Targets(color, depth);
    // A requested depth Store becomes DontCare both in the pass and in the device's current
    // targets, and it stays so after a clear inside the pass.
    setup.depthStoreAction = kSurfaceStore;
    m_Device->SetRenderTargets(setup);
    m_Device->EnsureRenderPass();
    EXPECT_EQ(MTLStoreActionDontCare, m_Device->GetCurrentPassDescriptor().depthAttachment.storeAction);
    EXPECT_EQ(kSurfaceStoreDontCare, m_Device->GetCurrentTargets().depthStoreAction);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(MTLStoreActionDontCare, m_Device->GetCurrentPassDescriptor().depthAttachment.storeAction);
    ReleaseOwned();
}

TEST_F(GfxDeviceMetalTest, ViewportsAndScissorsFlipOnTheBackBufferOnly)
{
    // On the 400-high back buffer, y 0 with height 50 flips to 350, while GetViewport keeps the
    // unflipped 0. A scissor at y 20, 40 high flips to 400 - 20 - 40 = 340. Disabling the scissor
    // widens it to the full height.
    m_Device->SetViewport({ 0, 0, 100, 50 });
    EXPECT_EQ(350, m_Device->GetCurrentViewport().y);
    EXPECT_EQ(0, m_Device->GetViewport().y);
    m_Device->SetScissorRect({ 10, 20, 30, 40 });
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(400 - 20 - 40, m_Device->GetCurrentScissor().y);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    EXPECT_EQ(kHeight, m_Device->GetCurrentScissor().height);

    RenderSurfaceBase* color = Surface(true, Texture(MTLPixelFormatRGBA8Unorm, 128));
    // Binding a 128-square offscreen target resets the viewport to its full 128 height, and
    // viewports set there are not flipped.
    m_Device->SetRenderTargets(Targets(color, m_Device->GetBackBufferDepthSurface()));
    EXPECT_EQ(128, m_Device->GetCurrentViewport().height);
    m_Device->SetViewport({ 0, 0, 100, 50 });
    EXPECT_EQ(0, m_Device->GetCurrentViewport().y);
    ReleaseOwned();
}

TEST_F(GfxDeviceMetalTest, TheFifthPresentWaitsForTheFirstFrameToComplete)
{
    // With completions held, four presents use all four frame tokens. The fifth present, on
    // another thread, must block until the first held completion is released 150 ms later.
    // Releasing the rest then brings the last completed frame to first + 4 (five frames) and the
    // token count back to four.
    MetalHoldCompletions(true);
    const int32_t first = GetMetalCurrentFrame();
    for (int i = 0; i < 4; ++i)
    {
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        m_Device->PresentFrame(-1);
    }
    EXPECT_EQ(0, m_Device->GetFrameSemaphore().GetCount());
    EXPECT_EQ(4u, MetalHeldCompletionCount());

    std::atomic<bool> presented { false };
    std::thread fifth([&] {
        m_Device->AcquireThreadOwnership();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        m_Device->PresentFrame(-1);
        presented = true;
        m_Device->ReleaseThreadOwnership();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(presented.load());
    EXPECT_EQ(1u, MetalReleaseHeldCompletions(1));
    fifth.join();
    EXPECT_TRUE(presented.load());
    EXPECT_EQ(first, GetMetalLastCompletedFrame());
    m_Device->AcquireThreadOwnership();
    MetalHoldCompletions(false);
    EXPECT_EQ(first + 4, GetMetalLastCompletedFrame());
    EXPECT_EQ(4, m_Device->GetFrameSemaphore().GetCount());
}

TEST_F(GfxDeviceMetalTest, FinishRenderingReturnsOnlyOnceTheWorkHasRun)
{
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    MTLCommandBuffer* work = m_Device->GetCurrentCommandBuffer();
    ASSERT_NE(work, nullptr);
    // The buffer is retained so its status can still be read after the device has moved on to a
    // new one.
    work->retain();
    MetalHoldCompletions(true);
    std::atomic<bool> finished { false };
    // FinishRendering must not return while completions are held. Once it returns, the old buffer
    // has completed and the device holds a different, non-null buffer.
    std::thread finisher([&] {
        m_Device->AcquireThreadOwnership();
        m_Device->FinishRendering();
        finished = true;
        m_Device->ReleaseThreadOwnership();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(finished.load());
    MetalHoldCompletions(false);
    finisher.join();
    EXPECT_EQ(MTLCommandBufferStatusCompleted, work->status());
    EXPECT_NE(work, m_Device->GetCurrentCommandBuffer());
    EXPECT_NE(nullptr, m_Device->GetCurrentCommandBuffer());
    work->release();
    m_Device->AcquireThreadOwnership();
}

TEST_F(GfxDeviceMetalTest, OwnershipMovesTheLayerContextBetweenThreads)
{
    // Acquiring makes the layer device's context current on the calling thread, and releasing
    // clears it. The same holds on a second thread, which draws and presents before the main
    // thread takes ownership back to read the result.
    GlesContext* context = m_Shell.GetLayerDevice()->executingContext();
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(context, GetCurrentGlesContext());
    m_Device->ReleaseThreadOwnership();
    EXPECT_EQ(nullptr, GetCurrentGlesContext());

    bool currentThere = false, releasedThere = false;
    std::thread other([&] {
        m_Device->AcquireThreadOwnership();
        currentThere = GetCurrentGlesContext() == context && m_Shell.GetLayerDevice()->isOwnerThread();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        m_Device->PresentFrame(-1);
        m_Device->ReleaseThreadOwnership();
        releasedThere = GetCurrentGlesContext() == nullptr;
    });
    other.join();
    EXPECT_TRUE(currentThere);
    EXPECT_TRUE(releasedThere);
    m_Device->AcquireThreadOwnership();
    ExpectEveryPixel(m_Shell.ReadPresented(), 0, 0, 255);
}

TEST_F(GfxDeviceMetalTest, AFrameThroughTheThreadedClientReachesTheDrawable)
{
    // The client forwards commands to m_Device on its own thread. FinishRendering waits for them
    // before the client is deleted, so the present count and pixels are final.
    GfxDevice* client = CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, kGfxCreateThreaded, 0x100000);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->IsThreadedRendering());
    client->BeginFrame();
    client->SetRenderTargets(Targets(client->GetBackBufferColorSurface(), client->GetBackBufferDepthSurface()));
    client->Clear(kGfxClearAll, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    client->EndFrame();
    client->PresentFrame(-1);
    client->FinishRendering();
    MIRUX_DELETE(client, kMemGfxDevice);
    EXPECT_EQ(1u, m_Shell.PresentCount());
    ExpectEveryPixel(m_Shell.ReadPresented(), 0, 255, 0);
}
