// The display surface when the rendering API is Metal: the layer's three
// proxy textures the engine renders into before the layer hands out a
// drawable, the optional offscreen and multisample colour textures, the
// depth and stencil textures, and the drawable of the frame, with the
// operations the display connection calls. Also the process' Metal device
// and queues that the shell's entry points hand out.
//
// Threading: main thread, except that the proxy bookkeeping fields are
// shared with the graphics device (atomics, reset under the layer's lock)
// and AcquireNextDrawable is called from the thread that renders.
//
//   MiruxDisplaySurfaceMTL surface = {};
//   surface.api = apiMetal;
//   surface.layer = layer;
//   surface.device = GetMiruxMetalDevice();
//   CreateSystemBufferMTL(&surface);
//   ...
//   StartFrameMTL(&surface);   // each frame
//   MTLTexture* target = AcquireNextDrawable(&surface);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "Classes/Mirux/DisplaySurface.h"

class MTLCommandBuffer;
class MTLCommandQueue;
class MTLDevice;
class MTLTexture;
class MetalDrawable;
class MetalFinalBlit;
class MetalLayer;
struct RenderSurfaceBase;

struct MiruxDisplaySurfaceMTL : MiruxDisplaySurfaceBase
{
    MetalLayer* layer;
    MTLDevice* device;
    MTLCommandQueue* commandQueue;
    MTLCommandQueue* drawableCommandQueue;
    MetalDrawable* drawable;            // retained while it is the frame's
    MTLTexture* drawableProxyRT[3];
    std::atomic<int32_t> proxyState0;
    std::atomic<int32_t> proxyIndex;
    std::atomic<int32_t> proxyState1;
    std::atomic<int32_t> proxySlotState[3];
    MTLTexture* systemColorRB;          // not retained: a proxy or the drawable's texture
    MTLTexture* targetColorRT;
    MTLTexture* targetAAColorRT;
    MTLTexture* depthRB;
    MTLTexture* stencilRB;
    uint32_t colorFormat;
    uint32_t reserved;
    int32_t framebufferOnly;
    // The Metal graphics device's records of the engine buffers, while one runs.
    RenderSurfaceBase* deviceColorSurface;
    RenderSurfaceBase* deviceDepthSurface;
    // Scales the offscreen target into the drawable; made on the first
    // present at another size, on the thread that executes the device.
};

// The engine colour and depth surfaces of a display surface as the graphics
// device knows them: the Metal device's records on Metal, else the buffers.
RenderSurfaceBase* EngineColorSurfaceOf(const MiruxDisplaySurfaceBase* surface);
RenderSurfaceBase* EngineDepthSurfaceOf(const MiruxDisplaySurfaceBase* surface);

// Set by InitRenderingMTL.
extern bool textureUsageSupported;
// The display manager's hook: cameras stop rendering into these buffers.
extern std::function<void(RenderSurfaceBase* color, RenderSurfaceBase* depth)> g_MetalDetachRenderBuffers;

// The process' device, made on first use (null when the layer cannot make
// one), and its two queues.
MTLDevice* GetMiruxMetalDevice();
MTLCommandQueue* GetMiruxMetalCommandQueue();
MTLCommandQueue* GetMiruxMetalDrawableCommandQueue();

// The graphics device's current command buffer (until the Metal device
// fills it, PresentMTL makes one of its own on the drawable queue).
void SetCurrentMetalCommandBufferProvider(const std::function<MTLCommandBuffer*()>& provider);

// Pixel format of the layer and every colour texture.
uint32_t MetalSurfaceColorFormat(bool wideColor, bool srgb);

void InitRenderingMTL();
// Fills device and queues and sets the layer up; false without a device.
bool InitSurfaceMTL(MiruxDisplaySurfaceMTL* surface, MetalLayer* layer);
void ReleaseSurfaceMTL(MiruxDisplaySurfaceMTL* surface);
void CreateSystemBufferMTL(MiruxDisplaySurfaceMTL* surface);
void DestroySystemBufferMTL(MiruxDisplaySurfaceMTL* surface);
void CreateTargetBuffersMTL(MiruxDisplaySurfaceMTL* surface);
void DestroyTargetBuffersMTL(MiruxDisplaySurfaceMTL* surface);
void CreateDepthBufferMTL(MiruxDisplaySurfaceMTL* surface);
void DestroyDepthBufferMTL(MiruxDisplaySurfaceMTL* surface);
void CreateEngineBuffersMTL(MiruxDisplaySurfaceMTL* surface);
void ReleaseEngineBuffersMTL(MiruxDisplaySurfaceMTL* surface);
void StartFrameMTL(MiruxDisplaySurfaceMTL* surface);
void EndFrameMTL(MiruxDisplaySurfaceMTL* surface);
// With an offscreen target, draws it into the layer's next drawable (taken
// here when the device drew no pass into one), scaled to the drawable's size
// when the sizes differ, on the device's current command buffer.
void PreparePresentMTL(MiruxDisplaySurfaceMTL* surface);
// Draws the source over the whole target, scaled, through the process's one
// final-blit pipeline on the device's current command buffer; false without
// a Metal device or when the pipeline cannot be made.
bool DrawFinalBlitMTL(MTLTexture* source, MTLTexture* target);
// Frees that pipeline (before the device goes; display manager shutdown).
void ReleaseFinalBlitMTL();
void PresentMTL(MiruxDisplaySurfaceMTL* surface);

extern "C" MTLTexture* AcquireNextDrawable(MiruxDisplaySurfaceMTL* surface);
// The device's answer to supportsTextureSampleCount when it gives one,
// else true only for 1 and 4.
bool DeviceSupportsSampleCount(MTLDevice* device, int32_t count);

// The video texture cache: there is no pixel-buffer cache here, so making
// one prints the failure line and answers null.
void* CreateTextureCache();
