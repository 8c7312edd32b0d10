// A headless shell for the Metal device's tests and benchmarks: the layer's device on the
// test display, a queue, a presentable layer of the given size and the main
// display's two engine surfaces (a back-buffer colour record that fetches
// the layer's drawable when a pass first draws into it, and a depth record
// with Depth32Float and Stencil8 textures). It presents the frame's drawable
// on the device's command buffer, as the application shell does.
#pragma once

#include <cstdlib>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDisplayHooks.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

// Tests construct one per fixture; it registers itself as the display shell, so only one should be
// live at a time.
class GfxDeviceMetalTestShell : public IMetalDisplayShell
{
public:
    // The environment variable is set before the device is created so that it applies to that
    // creation. If no device can be made, the shell stays empty and HasLayer reports false.
    // framebufferOnly is turned off so ReadPresented can copy the presented texture back with
    // getBytes.
    GfxDeviceMetalTestShell(int width, int height) : m_Width(width), m_Height(height)
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        m_LayerDevice = MTLCreateSystemDefaultDevice();
        if (m_LayerDevice == nullptr)
            return;
        m_Queue = m_LayerDevice->newCommandQueue();
        m_Layer = MetalLayer::create();
        m_Layer->setDevice(m_LayerDevice);
        m_Layer->setFramebufferOnly(false);
        m_Layer->setDrawableSize(size_t(width), size_t(height));
        SetMetalDisplayShell(this);
    }

    // The device is destroyed while this shell is still registered. The Metal objects are released
    // afterwards, with the device they were made from going last.
    ~GfxDeviceMetalTestShell() override
    {
        DestroyDevice();
        SetMetalDisplayShell(nullptr);
        MTLRelease(m_Drawable);
        MTLRelease(m_Presented);
        MTLRelease(m_Layer);
        MTLRelease(m_Queue);
        MTLRelease(m_LayerDevice);
    }

    bool HasLayer() const { return m_LayerDevice != nullptr; }

    // The device with the shell's surfaces as its back buffer and targets.
    GfxDeviceMetal* CreateDevice()
    {
        // The underlying device is set before the surfaces are made, because MakeSurfaces
        // allocates through m_Device. The back buffer is installed before SetRenderTargets, which
        // reads it back.
        m_Device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        if (m_Device == nullptr)
            return nullptr;
        SetUnderlyingGfxDevice(m_Device);
        MakeSurfaces();
        m_Device->SetBackBufferColorDepthSurface(m_Color, m_Depth);
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = m_Device->GetBackBufferColorSurface();
        setup.colorCount = 1;
        setup.depth = m_Device->GetBackBufferDepthSurface();
        m_Device->SetRenderTargets(setup);
        return m_Device;
    }

    // Ownership is taken first so teardown works even when a test last used the device from
    // another thread. The surfaces are freed through the device before it is deleted, and the
    // layer device's context is released last. A second call is a no-op.
    void DestroyDevice()
    {
        if (m_Device == nullptr)
            return;
        m_Device->AcquireThreadOwnership();
        m_Device->DeallocRenderSurface(m_Color);
        m_Device->DeallocRenderSurface(m_Depth);
        m_Color = m_Depth = nullptr;
        MIRUX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        SetUnderlyingGfxDevice(nullptr);
        if (m_LayerDevice != nullptr)
            m_LayerDevice->releaseContext();
    }

    // The bytes (BGRA, rows from the top) of the last presented drawable.
    std::vector<uint8_t> ReadPresented() const
    {
        std::vector<uint8_t> bytes;
        if (m_Presented == nullptr)
            return bytes;
        // Each pixel takes 4 bytes and each row width*4 bytes, so the 64x400 test layer gives
        // 102400 bytes.
        bytes.assign(m_Presented->width() * m_Presented->height() * 4, 0xEE);
        m_Presented->getBytes(bytes.data(), m_Presented->width() * 4, MTLRegionMake2D(0, 0, m_Presented->width(), m_Presented->height()), 0);
        return bytes;
    }

    // Zero when the layer was never created.
    uint64_t PresentCount() const { return m_Layer != nullptr ? m_Layer->presentCount() : 0; }
    int DrawablesFetched() const { return m_DrawablesFetched; }
    MTLDevice* GetLayerDevice() const { return m_LayerDevice; }
    MTLCommandQueue* GetQueue() const { return m_Queue; }
    MetalLayer* GetLayer() const { return m_Layer; }

    // IMetalDisplayShell
    MTLDevice* InitMainDisplayMetal() override { return m_LayerDevice; }
    MTLCommandQueue* GetMainDisplayCommandQueue() override { return m_Queue; }
    // Both main-display queues are the same single queue.
    MTLCommandQueue* GetMainDisplaySecondCommandQueue() override { return m_Queue; }
    RenderSurfaceBase* GetMainDisplayColorSurface() override { return m_Color; }
    RenderSurfaceBase* GetMainDisplayDepthSurface() override { return m_Depth; }
    // Each fetch replaces the previously held drawable, which stays retained until
    // EndFrameRendering presents it. The drawable's texture becomes the colour record's target.
    // When the layer has no drawable, null is returned and the held drawable is kept.
    MTLTexture* AcquireNextDrawable(void*) override
    {
        MetalDrawable* next = m_Layer->nextDrawable();
        if (next == nullptr)
            return nullptr;
        MTLRelease(m_Drawable);
        m_Drawable = static_cast<MetalDrawable*>(next->retain());
        ++m_DrawablesFetched;
        return next->texture();
    }
    // Does nothing if no drawable was fetched this frame. Otherwise it schedules the present on
    // the device's current command buffer and keeps the drawable's texture as m_Presented for
    // ReadPresented.
    void EndFrameRendering() override
    {
        if (m_Drawable == nullptr)
            return;
        if (MTLCommandBuffer* commands = GetCurrentMetalCommandBuffer())
            commands->presentDrawable(m_Drawable);
        MTLRelease(m_Presented);
        m_Presented = static_cast<MTLTexture*>(m_Drawable->texture()->retain());
        MTLRelease(m_Drawable);
        m_Drawable = nullptr;
    }
    // Re-arms the colour record so that the next pass drawing into it asks this shell for a fresh
    // drawable.
    void StartFrameRendering() override
    {
        if (m_Color != nullptr)
            static_cast<RenderSurfaceMetal*>(m_Color)->pendingDisplaySurface = this;
    }
    int GetOSVersion() override { return 100000; }

private:
    // Both records describe one 2D back buffer of the shell's size. The colour record gets no
    // texture here; it receives the drawable's texture only when a pass first draws into it. The
    // depth record gets two textures built from one descriptor, with only the pixel format changed
    // between them.
    void MakeSurfaces()
    {
        m_Color = m_Device->AllocRenderSurface(true);
        m_Depth = m_Device->AllocRenderSurface(false);
        for (RenderSurfaceBase* surface : { m_Color, m_Depth })
        {
            surface->width = m_Width;
            surface->height = m_Height;
            surface->depth = 1;
            surface->dim = kTexDim2D;
            surface->backBuffer = true;
        }
        static_cast<RenderSurfaceMetal*>(m_Color)->pendingDisplaySurface = this;
        RenderSurfaceMetal* depth = static_cast<RenderSurfaceMetal*>(m_Depth);
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatDepth32Float, size_t(m_Width), size_t(m_Height), false);
        d.usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        depth->texture = m_LayerDevice->newTexture(d);
        d.pixelFormat = MTLPixelFormatStencil8;
        depth->secondTexture = m_LayerDevice->newTexture(d);
        depth->depthFormat = 2;
    }

    int m_Width;
    int m_Height;
    MTLDevice* m_LayerDevice = nullptr;
    MTLCommandQueue* m_Queue = nullptr;
    MetalLayer* m_Layer = nullptr;
    // The drawable fetched this frame, held between AcquireNextDrawable and EndFrameRendering.
    MetalDrawable* m_Drawable = nullptr;
    // The texture of the last presented drawable, held until the next present or destruction.
    MTLTexture* m_Presented = nullptr;
    int m_DrawablesFetched = 0;
    GfxDeviceMetal* m_Device = nullptr;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
};
