// The Metal interface of the plug-in registry: the engine's Metal objects
// for plug-ins that render with the Metal layer (Platform/Metal).
//
// Every object answered is retained and autoreleased: the caller does not own
// it, and the calling thread needs an autorelease pool. Nil when absent.
// Valid only while the Metal device exists, and only on the thread that
// executes it (inside plug-in render callbacks).
//
//   MiruxGraphicsMetalInterface* metal = (MiruxGraphicsMetalInterface*)
//       interfaces->GetInterface(kMiruxGraphicsMetalInterfaceGUID);
//   MTLRenderCommandEncoder* encoder = metal->GetCurrentCommandEncoder();
#pragma once

#include "Runtime/GfxDevice/PluginInterfaces/MiruxInterfaces.h"

class MetalBundle;
class MTLCommandBuffer;
class MTLDevice;
class MTLRenderCommandEncoder;
class MTLTexture;
struct RenderSurfaceBase;

struct MiruxGraphicsMetalInterface
{
    // The framework bundle the shell loaded.
    const MetalBundle* (*GetMetalBundle)();
    MTLDevice* (*GetMetalDevice)();
    // Nil between a frame's commit and the next frame's first work.
    MTLCommandBuffer* (*GetCurrentCommandBuffer)();
    // The render encoder being recorded, nil outside a pass.
    MTLRenderCommandEncoder* (*GetCurrentCommandEncoder)();
    // Ends the current pass; the back buffer becomes the current target.
    void (*EndCurrentCommandEncoder)();
    // The device's render-surface record behind a render-buffer handle.
    RenderSurfaceBase* (*GetRenderBufferFromHandle)(void* handle);
    // The colour texture, or the depth texture of a depth surface.
    MTLTexture* (*GetTextureFromRenderBuffer)(RenderSurfaceBase* surface);
    // A colour surface's resolve texture; nil for depth and single-sample surfaces.
    MTLTexture* (*GetResolveTextureFromRenderBuffer)(RenderSurfaceBase* surface);
    // A depth surface's stencil texture; nil for colour surfaces.
    MTLTexture* (*GetStencilTextureFromRenderBuffer)(RenderSurfaceBase* surface);
};

static const MiruxInterfaceGUID kMiruxGraphicsMetalInterfaceGUID = { 0x992C8EAEA95811E5ULL, 0x9A62C4B5B9876117ULL };
