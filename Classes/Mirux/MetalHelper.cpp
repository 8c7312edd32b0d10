/*
 * Owns the Metal side of a display surface: a process-wide device with two queues made once on
 * first use, and per surface the layer set-up, three proxy colour textures, optional offscreen and
 * multisample colour targets, separate depth and stencil textures, and the engine and
 * graphics-device wrappers around them. The Create functions depend on each other: engine buffers
 * wrap whichever target and depth textures exist, so those are made first, and ReleaseSurfaceMTL
 * tears everything down wrappers first. A frame goes through StartFrameMTL, AcquireNextDrawable,
 * PreparePresentMTL and PresentMTL, then EndFrameMTL, which drops the drawable. A command-buffer
 * provider set from outside decides whether copies and presents ride on the graphics device's
 * buffer or on one committed here.
 */
#include "Classes/Mirux/MetalHelper.h"

#include <cstdio>
#include <mutex>

#include "Classes/Mirux/ExternalSurfaceMetal.h"
#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Classes/Mirux/RenderSurfaceScreenshot.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/Logging/LogAssert.h"

// Stays false until InitRenderingMTL finds a usage property on the texture descriptor class; while
// false, Describe leaves each descriptor's usage at its default.
bool textureUsageSupported = false;
// Empty unless set from outside; StartFrameMTL checks it is set and calls it only when the
// selected proxy texture is missing.
std::function<void(RenderSurfaceBase*, RenderSurfaceBase*)> g_MetalDetachRenderBuffers;

namespace
{
// Guards only the one-time creation in GetMiruxMetalDevice; the queue getters read their pointers
// after that call returns.
std::mutex g_DeviceMutex;
MTLDevice* g_Device = nullptr;
MTLCommandQueue* g_Queue = nullptr;
MTLCommandQueue* g_DrawableQueue = nullptr;
bool g_DeviceTried = false;
// Set by SetCurrentMetalCommandBufferProvider; when empty or when it returns null,
// PreparePresentMTL and PresentMTL make and commit command buffers of their own.
std::function<MTLCommandBuffer*()> g_CommandBufferProvider;

// Takes the field by reference so it ends null and a later Destroy or Create call sees no stale
// texture.
void ReleaseTexture(MTLTexture*& texture)
{
    MTLRelease(texture);
    texture = nullptr;
}

// A single-level 2D descriptor; usage is applied only when textureUsageSupported, and the surface
// argument is not read.
MTLTextureDescriptor Describe(const MiruxDisplaySurfaceMTL* surface, MTLPixelFormat format, uint32_t width, uint32_t height, uint32_t usage)
{
    MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
    if (textureUsageSupported)
        d.usage = usage;
    (void)surface;
    return d;
}

// Falls back to 4 samples when the device rejects the request, so an 8 the device refuses becomes
// 4; with no device only 1 and 4 pass DeviceSupportsSampleCount.
void MakeMultisample(MTLTextureDescriptor& d, MTLDevice* device, int32_t samples)
{
    d.textureType = MTLTextureType2DMultisample;
    d.sampleCount = DeviceSupportsSampleCount(device, samples) ? size_t(samples) : 4;
}

// Render-size description; a sample count of 0 or 1 becomes 1, so msaaSampleCount 0 gives 1 and 2
// gives 2.
RenderSurfaceDesc TargetDesc(const MiruxDisplaySurfaceMTL* s)
{
    return { int32_t(s->renderWidth), int32_t(s->renderHeight), 1, s->msaaSampleCount > 1 ? s->msaaSampleCount : 1, 1 };
}

// System (drawable) size, always single-sampled.
RenderSurfaceDesc SystemDesc(const MiruxDisplaySurfaceMTL* s)
{
    return { int32_t(s->systemWidth), int32_t(s->systemHeight), 1, 1, 1 };
}
}

// On Metal this is the graphics device's record, which stays null when CreateEngineBuffersMTL ran
// without an active Metal graphics device; a null surface gives null.
RenderSurfaceBase* EngineColorSurfaceOf(const MiruxDisplaySurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    if (surface->api == apiMetal)
        return static_cast<const MiruxDisplaySurfaceMTL*>(surface)->deviceColorSurface;
    return surface->engineColorBuffer;
}

RenderSurfaceBase* EngineDepthSurfaceOf(const MiruxDisplaySurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    if (surface->api == apiMetal)
        return static_cast<const MiruxDisplaySurfaceMTL*>(surface)->deviceDepthSurface;
    return surface->engineDepthBuffer;
}

// The first caller creates the device and both queues under the mutex; g_DeviceTried is set before
// the attempt, so a failed creation is never retried and every later call returns null.
MTLDevice* GetMiruxMetalDevice()
{
    std::lock_guard<std::mutex> lock(g_DeviceMutex);
    if (!g_DeviceTried)
    {
        g_DeviceTried = true;
        g_Device = MTLCreateSystemDefaultDevice();
        if (g_Device != nullptr)
        {
            g_Queue = g_Device->newCommandQueue();
            g_DrawableQueue = g_Device->newCommandQueue();
        }
    }
    return g_Device;
}

// Calls GetMiruxMetalDevice only to make sure creation has been attempted; the queue is null when
// no device exists.
MTLCommandQueue* GetMiruxMetalCommandQueue()
{
    GetMiruxMetalDevice();
    return g_Queue;
}

MTLCommandQueue* GetMiruxMetalDrawableCommandQueue()
{
    GetMiruxMetalDevice();
    return g_DrawableQueue;
}

// Stores a copy of the callable; passing an empty function puts the present paths back on buffers
// of their own.
void SetCurrentMetalCommandBufferProvider(const std::function<MTLCommandBuffer*()>& provider)
{
    g_CommandBufferProvider = provider;
}

// Wide colour picks the extended-range 10-bit BGR formats, otherwise 8-bit BGRA; srgb picks the
// sRGB variant of either.
uint32_t MetalSurfaceColorFormat(bool wideColor, bool srgb)
{
    if (wideColor)
        return srgb ? MTLPixelFormatBGR10_XR_sRGB : MTLPixelFormatBGR10_XR;
    return srgb ? MTLPixelFormatBGRA8Unorm_sRGB : MTLPixelFormatBGRA8Unorm;
}

// Marks multisampling available and probes at run time whether texture descriptors carry a usage
// property.
void InitRenderingMTL()
{
    msaaSupported = true;
    const MetalClass* descriptor = MetalBundle::Shared().classNamed("MTLTextureDescriptor");
    textureUsageSupported = descriptor != nullptr && descriptor->hasProperty("usage");
}

// Without a device it answers for the counts MakeMultisample falls back on: 1 and 4 give true, 2
// gives false.
bool DeviceSupportsSampleCount(MTLDevice* device, int32_t count)
{
    if (device != nullptr)
        return device->supportsTextureSampleCount(size_t(count));
    return count == 1 || count == 4;
}

// Always prints the failure line and returns null, so a surface asking for the cache keeps a null
// textureCache and still gets a plain offscreen texture.
void* CreateTextureCache()
{
    std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", -1);
    return nullptr;
}

// Returns false and leaves the layer untouched when no device exists; on success the device and
// layer are each retained once, matching the releases in ReleaseSurfaceMTL.
bool InitSurfaceMTL(MiruxDisplaySurfaceMTL* surface, MetalLayer* layer)
{
    surface->device = GetMiruxMetalDevice();
    if (surface->device == nullptr)
        return false;
    surface->device->retain();
    surface->layer = layer;
    layer->retain();
    // The surface gets its own two queues, separate from the process queues handed out by
    // GetMiruxMetalCommandQueue.
    surface->commandQueue = surface->device->newCommandQueue();
    surface->drawableCommandQueue = surface->device->newCommandQueue();
    surface->api = apiMetal;
    return true;
}

// Wrappers go first because they reference the textures released after them; the device is
// released last, after everything made from it.
void ReleaseSurfaceMTL(MiruxDisplaySurfaceMTL* surface)
{
    ReleaseEngineBuffersMTL(surface);
    DestroyDepthBufferMTL(surface);
    DestroyTargetBuffersMTL(surface);
    DestroySystemBufferMTL(surface);
    for (MTLTexture*& proxy : surface->drawableProxyRT)
        ReleaseTexture(proxy);
    MTLRelease(surface->drawable);
    surface->drawable = nullptr;
    MTLRelease(surface->commandQueue);
    MTLRelease(surface->drawableCommandQueue);
    MTLRelease(surface->layer);
    MTLRelease(surface->device);
    surface->commandQueue = surface->drawableCommandQueue = nullptr;
    surface->layer = nullptr;
    surface->device = nullptr;
}

// Configures the layer for the surface's format and system size and remakes the three proxy
// textures at that size; the engine renders into a proxy until a real drawable is taken.
void CreateSystemBufferMTL(MiruxDisplaySurfaceMTL* surface)
{
    surface->systemColorRB = nullptr;
    surface->colorFormat = MetalSurfaceColorFormat(surface->wideColor != 0, surface->srgb != 0);
    MetalLayer* layer = surface->layer;
    layer->setDevice(surface->device);
    layer->setPresentsWithTransaction(false);
    layer->setDrawsAsynchronously(true);
    // When setPixelFormat reports failure the layer keeps its previous format and only an error is
    // logged; the proxies below still use colorFormat.
    if (!layer->setPixelFormat(MTLPixelFormat(surface->colorFormat)))
        ErrorString("The Metal layer keeps its pixel format: this device has no wide-colour formats");
    layer->setFramebufferOnly(surface->framebufferOnly != 0);
    layer->setDrawableSize(surface->systemWidth, surface->systemHeight);
    const MTLTextureDescriptor d = Describe(surface, MTLPixelFormat(surface->colorFormat), surface->systemWidth, surface->systemHeight,
        MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget);
    // The proxy state and textures are shared with the graphics device, so they are reset only
    // while the layer's lock is held.
    std::lock_guard<std::mutex> lock(layer->lock());
    surface->proxyState1.store(0);
    // Each slot goes back to -1 and its old texture is released before the new one replaces it, so
    // repeated calls do not keep old proxies.
    for (int i = 0; i < 3; ++i)
    {
        surface->proxySlotState[i].store(-1);
        ReleaseTexture(surface->drawableProxyRT[i]);
        surface->drawableProxyRT[i] = surface->device->newTexture(d);
    }
}

// Only forgets the borrowed pointer; the proxies themselves stay until ReleaseSurfaceMTL.
void DestroySystemBufferMTL(MiruxDisplaySurfaceMTL* surface)
{
    surface->systemColorRB = nullptr;
}

// Destroys first so a resize never leaves old targets alive; an offscreen colour target exists
// only when the render size differs from the system size or a cache is requested.
void CreateTargetBuffersMTL(MiruxDisplaySurfaceMTL* surface)
{
    DestroyTargetBuffersMTL(surface);
    const bool otherSize = surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight;
    if (otherSize || surface->useTextureCache)
    {
        if (surface->useTextureCache)
            surface->textureCache = CreateTextureCache();
        // Without a cache the target is a plain texture.
        MTLTextureDescriptor d = Describe(surface, MTLPixelFormat(surface->colorFormat), surface->renderWidth, surface->renderHeight,
            MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget);
        surface->targetColorRT = surface->device->newTexture(d);
        if (surface->targetColorRT != nullptr)
            surface->targetColorRT->setLabel("targetColorRT");
    }
    // The multisample target resolves into the offscreen target or, without one, into the proxy
    // that StartFrameMTL picks each frame.
    if (surface->msaaSampleCount > 1)
    {
        MTLTextureDescriptor d = Describe(surface, MTLPixelFormat(surface->colorFormat), surface->renderWidth, surface->renderHeight, MTLTextureUsageRenderTarget);
        MakeMultisample(d, surface->device, surface->msaaSampleCount);
        surface->targetAAColorRT = surface->device->newTexture(d);
        if (surface->targetAAColorRT != nullptr)
            surface->targetAAColorRT->setLabel("targetAAColorRT");
    }
}

void DestroyTargetBuffersMTL(MiruxDisplaySurfaceMTL* surface)
{
    ReleaseTexture(surface->targetColorRT);
    ReleaseTexture(surface->targetAAColorRT);
    surface->textureCacheTexture = nullptr;
    surface->textureCachePixelBuffer = nullptr;
    surface->textureCache = nullptr;
}

// Always makes both a Depth32Float and a Stencil8 texture at render size, multisampled like the
// colour target so they can share its passes.
void CreateDepthBufferMTL(MiruxDisplaySurfaceMTL* surface)
{
    DestroyDepthBufferMTL(surface);
    // Made whatever noDepthStencil says, as on the platform.
    MTLTextureDescriptor depth = Describe(surface, MTLPixelFormatDepth32Float, surface->renderWidth, surface->renderHeight, MTLTextureUsageRenderTarget);
    MTLTextureDescriptor stencil = Describe(surface, MTLPixelFormatStencil8, surface->renderWidth, surface->renderHeight, MTLTextureUsageRenderTarget);
    if (surface->msaaSampleCount > 1)
    {
        MakeMultisample(depth, surface->device, surface->msaaSampleCount);
        MakeMultisample(stencil, surface->device, surface->msaaSampleCount);
    }
    surface->depthRB = surface->device->newTexture(depth);
    surface->stencilRB = surface->device->newTexture(stencil);
}

void DestroyDepthBufferMTL(MiruxDisplaySurfaceMTL* surface)
{
    ReleaseTexture(surface->depthRB);
    ReleaseTexture(surface->stencilRB);
}

// Colour is chosen in order: multisample target resolving into the offscreen target, the offscreen
// target alone, or a system-size placeholder that StartFrameMTL replaces each frame. The depth
// wrapper carries stencilRB as its second texture.
void CreateEngineBuffersMTL(MiruxDisplaySurfaceMTL* s)
{
    const RenderSurfaceDesc target = TargetDesc(s);
    const RenderSurfaceDesc system = SystemDesc(s);
    if (s->targetAAColorRT != nullptr)
        s->engineColorBuffer = CreateRenderBufferMTL(s->engineColorBuffer, true, s->targetAAColorRT, s->targetColorRT, target);
    else if (s->targetColorRT != nullptr)
        s->engineColorBuffer = CreateRenderBufferMTL(s->engineColorBuffer, true, s->targetColorRT, nullptr, target);
    else
        s->engineColorBuffer = CreatePlaceholderSurface(s->engineColorBuffer, true, system);
    s->engineDepthBuffer = CreateRenderBufferMTL(s->engineDepthBuffer, false, s->depthRB, s->stencilRB, target);
    s->systemColorBuffer = CreatePlaceholderSurface(s->systemColorBuffer, true, system);
    s->systemDepthBuffer = CreatePlaceholderSurface(s->systemDepthBuffer, false, system);
    // Graphics-device records are made only while the Metal graphics device is active; otherwise
    // they keep whatever value they had.
    if (!IsMetalGfxDeviceActive())
        return;
    if (s->targetAAColorRT != nullptr)
        s->deviceColorSurface = CreateExternalColorSurfaceMetal(s->deviceColorSurface, s->targetAAColorRT, s->targetColorRT, target, nullptr);
    else if (s->targetColorRT != nullptr)
        s->deviceColorSurface = CreateExternalColorSurfaceMetal(s->deviceColorSurface, s->targetColorRT, nullptr, target, nullptr);
    else
        s->deviceColorSurface = CreatePlaceholderSurfaceMetal(s->deviceColorSurface, true, system);
    s->deviceDepthSurface = CreateExternalDepthSurfaceMetal(s->deviceDepthSurface, s->depthRB, s->stencilRB, target);
}

// Every pointer is nulled so the next Create call receives null and makes fresh wrappers.
void ReleaseEngineBuffersMTL(MiruxDisplaySurfaceMTL* s)
{
    DestroyExternalSurface(s->engineColorBuffer);
    DestroyExternalSurface(s->engineDepthBuffer);
    DestroyExternalSurface(s->systemColorBuffer);
    DestroyExternalSurface(s->systemDepthBuffer);
    s->engineColorBuffer = s->engineDepthBuffer = s->systemColorBuffer = s->systemDepthBuffer = nullptr;
    DestroyExternalSurfaceMetal(s->deviceColorSurface);
    DestroyExternalSurfaceMetal(s->deviceDepthSurface);
    s->deviceColorSurface = s->deviceDepthSurface = nullptr;
}

void StartFrameMTL(MiruxDisplaySurfaceMTL* s)
{
    // Drops any drawable left from the previous frame before the proxy takes over.
    MTLRelease(s->drawable);
    s->drawable = nullptr;
    // The double modulo keeps a negative index in range: proxyIndex -1 gives (-1 % 3 + 3) % 3 = 2,
    // and 4 gives 1.
    s->systemColorRB = s->drawableProxyRT[((s->proxyIndex.load() % 3) + 3) % 3];
    // With no proxy there is nothing to render into, so the hook detaches the engine buffers and
    // the wrappers are left as they were.
    if (s->systemColorRB == nullptr)
    {
        if (g_MetalDetachRenderBuffers)
            g_MetalDetachRenderBuffers(s->engineColorBuffer, s->engineDepthBuffer);
        return;
    }
    const RenderSurfaceDesc system = SystemDesc(s);
    s->systemColorBuffer = CreateRenderBufferMTL(s->systemColorBuffer, true, s->systemColorRB, nullptr, system);
    // Without an offscreen target the engine renders straight into this frame's proxy, so its
    // colour wrappers are rebuilt every frame; with one they stay on the target wrapped by
    // CreateEngineBuffersMTL.
    if (s->targetColorRT == nullptr)
    {
        const RenderSurfaceDesc target = TargetDesc(s);
        if (s->targetAAColorRT != nullptr)
            s->engineColorBuffer = CreateRenderBufferMTL(s->engineColorBuffer, true, s->targetAAColorRT, s->systemColorRB, target);
        else
            s->engineColorBuffer = CreateRenderBufferMTL(s->engineColorBuffer, true, s->systemColorRB, nullptr, target);
        // The device's record fetches the drawable when its first pass opens.
        if (IsMetalGfxDeviceActive())
        {
            if (s->targetAAColorRT != nullptr)
                s->deviceColorSurface = CreateExternalColorSurfaceMetal(s->deviceColorSurface, s->targetAAColorRT, s->systemColorRB, target, s);
            else
                s->deviceColorSurface = CreateExternalColorSurfaceMetal(s->deviceColorSurface, s->systemColorRB, nullptr, target, s);
        }
    }
}

// Null when the surface is null or the layer has no free drawable; in that case systemColorRB
// keeps its proxy.
MTLTexture* AcquireNextDrawable(MiruxDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return nullptr;
    MetalDrawable* next = s->layer != nullptr ? s->layer->nextDrawable() : nullptr;
    if (next == nullptr)
        return nullptr;
    // The previous drawable is released before the new one is retained, so the surface holds at
    // most one.
    MTLRelease(s->drawable);
    s->drawable = static_cast<MetalDrawable*>(next->retain());
    s->systemColorRB = next->texture();
    return s->systemColorRB;
}

void EndFrameMTL(MiruxDisplaySurfaceMTL* s)
{
    // The frame is finished and its drawable still held: a pending capture reads it now.
    if (s->screenshotAllowed && IsScreenshotPending())
        CaptureScreenshotMetal();
    // Clears the borrowed texture and the retained drawable so the next frame starts with neither.
    s->systemColorRB = nullptr;
    MTLRelease(s->drawable);
    s->drawable = nullptr;
}

void PreparePresentMTL(MiruxDisplaySurfaceMTL* s)
{
    // With no offscreen target there is nothing to copy into the drawable.
    if (s->targetColorRT == nullptr)
        return;
    // The device drew offscreen, so it never asked for a drawable.
    if (s->drawable == nullptr)
        AcquireNextDrawable(s);
    MTLTexture* system = s->drawable != nullptr ? s->drawable->texture() : nullptr;
    if (system == nullptr)
        return;
    // Scopes the autoreleased objects of this copy.
    MTLAutoreleasePool pool;
    GfxDeviceMetal* device = GetActiveGfxDeviceMetal();
    MTLCommandBuffer* current = g_CommandBufferProvider ? g_CommandBufferProvider() : nullptr;
    // Matching sizes take a raw texture copy; any difference, such as an 8 x 4 target and a 64 x
    // 32 drawable, goes through the scaled final blit.
    const bool sameSize = s->targetColorRT->width() == system->width() && s->targetColorRT->height() == system->height();
    if (!sameSize)
    {
        // Stretched over the whole drawable, as the OpenGL ES copy does.
        DrawFinalBlitMTL(s->targetColorRT, system);
        return;
    }
    // The copy follows the frame's drawing on the device's command buffer;
    // without a device nothing else is queued, so a buffer of its own will do.
    if (device != nullptr)
        device->EndCurrentRenderPass(true);
    // The device's render pass is ended just before because a command buffer takes one encoder at
    // a time and the blit encoder comes after the frame's drawing.
    MTLCommandBuffer* commands = current != nullptr ? current : s->commandQueue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromTexture(s->targetColorRT, 0, 0, MTLOriginMake(0, 0, 0), MTLSizeMake(s->targetColorRT->width(), s->targetColorRT->height(), 1),
        system, 0, 0, MTLOriginMake(0, 0, 0));
    blit->endEncoding();
    // Only a buffer made here is committed; the provider's buffer is committed by its owner.
    if (current == nullptr)
        commands->commit();
}

namespace
{
// Made on the first DrawFinalBlitMTL call that has a device and both textures, and kept until
// ReleaseFinalBlitMTL.
MetalFinalBlit* s_FinalBlit = nullptr;
}

bool DrawFinalBlitMTL(MTLTexture* source, MTLTexture* target)
{
    GfxDeviceMetal* device = GetActiveGfxDeviceMetal();
    if (device == nullptr || source == nullptr || target == nullptr)
        return false;
    if (s_FinalBlit == nullptr)
        s_FinalBlit = MIRUX_NEW(MetalFinalBlit, kMemGfxDevice)();
    // Prepare is given the target on every call; when it fails nothing is encoded and the caller
    // sees false.
    if (!s_FinalBlit->Prepare(target))
        return false;
    s_FinalBlit->Blit(*device, source, 0, 0, 0, 0, false);
    return true;
}

// Nulling after the delete lets a later DrawFinalBlitMTL make a new one.
void ReleaseFinalBlitMTL()
{
    if (s_FinalBlit != nullptr)
        MIRUX_DELETE(s_FinalBlit, kMemGfxDevice);
    s_FinalBlit = nullptr;
}

// Nothing is presented without an acquired drawable.
void PresentMTL(MiruxDisplaySurfaceMTL* s)
{
    if (s->drawable == nullptr)
        return;
    if (g_CommandBufferProvider)
    {
        // The present is attached to the device's current buffer and goes out when that buffer is
        // committed; without one, a buffer on the drawable queue is committed here.
        if (MTLCommandBuffer* current = g_CommandBufferProvider())
        {
            current->presentDrawable(s->drawable);
            return;
        }
    }
    MTLAutoreleasePool pool;
    MTLCommandBuffer* commands = s->drawableCommandQueue->commandBuffer();
    commands->presentDrawable(s->drawable);
    commands->commit();
}
