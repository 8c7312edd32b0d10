/*
 * Tests the Metal plug-in interface against a device built by the test shell: retain counts of
 * autoreleased answers, the current command buffer and encoder across a pass, the textures each
 * surface kind answers, handle resolution through a client device, and a call made from a threaded
 * client's plug-in event.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsMetalInterface.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalTestShell.h"

namespace
{
MiruxGraphicsMetalInterface& MetalInterface()
{
    return *static_cast<MiruxGraphicsMetalInterface*>(GetMiruxInterfaces()->GetInterface(kMiruxGraphicsMetalInterfaceGUID));
}

MTLTexture* SurfaceTexture(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceMetal*>(surface)->texture;
}

MTLTexture* SecondTexture(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceMetal*>(surface)->secondTexture;
}

class MetalPluginInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test needs a layer; a failed assertion here skips the test body.
        ASSERT_TRUE(m_Shell.HasLayer());
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override { m_Shell.DestroyDevice(); }

    GfxDeviceMetalTestShell m_Shell{ 64, 64 };
    GfxDeviceMetal* m_Device = nullptr;
};

TEST_F(MetalPluginInterfaceTest, TheDeviceAndItsCommandsAreAnsweredAutoreleased)
{
    MiruxGraphicsMetalInterface& metal = MetalInterface();
    EXPECT_EQ(&MetalBundle::Shared(), metal.GetMetalBundle());

    MTLDevice* layerDevice = GetMetalSharedState().device;
    // The count is read first so the checks below can show one retain inside the pool and its
    // release when the pool drains.
    const uint32_t references = layerDevice->retainCount();
    {
        MTLAutoreleasePool pool;
        EXPECT_EQ(layerDevice, metal.GetMetalDevice());
        EXPECT_EQ(references + 1, layerDevice->retainCount());
    }
    EXPECT_EQ(references, layerDevice->retainCount());

    // This pool stays open to the end of the test and holds every object the interface answers
    // from here on.
    MTLAutoreleasePool pool;
    m_Device->BeginFrame();
    // EnsureRenderPass opens the pass whose encoder the interface should answer.
    m_Device->EnsureRenderPass();
    ASSERT_NE(nullptr, m_Device->GetRenderEncoder());
    EXPECT_EQ(m_Device->GetRenderEncoder(), metal.GetCurrentCommandEncoder());
    EXPECT_EQ(m_Device->GetCurrentCommandBuffer(), metal.GetCurrentCommandBuffer());
    EXPECT_NE(nullptr, metal.GetCurrentCommandBuffer());

    // Ending the encoder through the interface must close the pass while the back buffer stays the
    // active target.
    metal.EndCurrentCommandEncoder();
    EXPECT_EQ(nullptr, metal.GetCurrentCommandEncoder());
    EXPECT_FALSE(m_Device->IsRenderPassOpen());
    EXPECT_TRUE(m_Device->IsActiveRenderTargetBackBuffer());

    // Committed, and nothing has asked for the next command buffer yet.
    m_Device->Flush();
    EXPECT_EQ(nullptr, metal.GetCurrentCommandBuffer());
    m_Device->EndFrame();
}

TEST_F(MetalPluginInterfaceTest, SurfacesAnswerTheirOwnTexturesAndNilForTheOtherKind)
{
    MiruxGraphicsMetalInterface& metal = MetalInterface();
    MTLAutoreleasePool pool;
    // Samples 1 and 4 give a colour surface without and with a resolve texture.
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 4, 1, kTexDim2D, 0, 0);
    // Depth format 2 also makes a stencil texture, held as the surface's second texture.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 16, 16, 1, kTexDim2D, 2, 0);
    ASSERT_NE(nullptr, SurfaceTexture(color));
    ASSERT_NE(nullptr, SecondTexture(multisampled));
    ASSERT_NE(nullptr, SecondTexture(depth));

    EXPECT_EQ(SurfaceTexture(color), metal.GetTextureFromRenderBuffer(color));
    EXPECT_EQ(nullptr, metal.GetResolveTextureFromRenderBuffer(color));
    EXPECT_EQ(nullptr, metal.GetStencilTextureFromRenderBuffer(color));
    EXPECT_EQ(SecondTexture(multisampled), metal.GetResolveTextureFromRenderBuffer(multisampled));
    EXPECT_EQ(nullptr, metal.GetStencilTextureFromRenderBuffer(multisampled));
    EXPECT_EQ(SurfaceTexture(depth), metal.GetTextureFromRenderBuffer(depth));
    EXPECT_EQ(SecondTexture(depth), metal.GetStencilTextureFromRenderBuffer(depth));
    EXPECT_EQ(nullptr, metal.GetResolveTextureFromRenderBuffer(depth));
    EXPECT_EQ(nullptr, metal.GetTextureFromRenderBuffer(nullptr));

    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(multisampled);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(MetalPluginInterfaceTest, HandlesOfTheClientResolveToTheRealSurfaces)
{
    GfxDevice* previous = GetGfxDevicePtr();
    // A non-threaded client over the real device; it becomes the current device so the interface
    // resolves handles through it.
    GfxDevice* client = CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, 0, 0x100000);
    ASSERT_NE(nullptr, client);
    SetGfxDevice(client);
    RenderSurfaceHandle handle = client->CreateRenderColorSurface(client->CreateTextureID(), 8, 8, 1, 1, kTexDim2D, 0, 0);
    // The client's handle wraps the real surface the interface should return.
    RenderSurfaceBase* real = static_cast<ClientRenderSurface*>(handle)->realSurface;
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(real, MetalInterface().GetRenderBufferFromHandle(handle));
    EXPECT_EQ(nullptr, MetalInterface().GetRenderBufferFromHandle(nullptr));
    client->DestroyRenderSurface(handle);
    // The previous device is restored before the client is deleted.
    SetGfxDevice(previous);
    MIRUX_DELETE(client, kMemGfxDevice);
}

// Atomics, since the callback writes them on the render thread and the test reads them on its own
// thread.
std::atomic<MTLDevice*> s_DeviceSeenOnRenderThread{ nullptr };
std::atomic<bool> s_PoolOnRenderThread{ false };

void AskForTheDevice(int, void*)
{
    s_PoolOnRenderThread = MTLAutoreleasePool::IsActiveOnThisThread();
    s_DeviceSeenOnRenderThread = MetalInterface().GetMetalDevice();
}

TEST_F(MetalPluginInterfaceTest, APluginEventOnTheRenderThreadReachesTheInterface)
{
    // A threaded client runs plug-in events on its render thread.
    GfxDevice* client = CreateGfxDeviceClient(*m_Device, kGfxRendererMetal, kGfxCreateThreaded, 0x100000);
    ASSERT_NE(nullptr, client);
    client->InvokePluginEventCallback(&AskForTheDevice, 1, nullptr);
    // Waits for the render thread, so the callback has run before the values are checked.
    client->FinishRendering();
    MIRUX_DELETE(client, kMemGfxDevice);
    EXPECT_TRUE(s_PoolOnRenderThread.load());
    EXPECT_EQ(GetMetalSharedState().device, s_DeviceSeenOnRenderThread.load());
}
}
