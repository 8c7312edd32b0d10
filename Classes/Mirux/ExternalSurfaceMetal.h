// The shell's Metal textures as engine render surfaces: each helper makes or
// refreshes a record of the running Metal graphics device around textures
// the shell owns (its proxy, drawable, offscreen, multisample, depth and
// stencil textures), registered under the record's texture id, and the pair
// of them can be made the device's render target.
//
// Threading: the thread that drives the device; a record is made with the
// device's ownership taken, so behind a threaded client it exists at once.
// Each record holds its own reference on the textures given.
//
//   RenderSurfaceDesc desc = { 1280, 720, 1, 1, 1 };
//   color = CreateExternalColorSurfaceMetal(color, proxy, nullptr, desc, displaySurface);
//   depth = CreateExternalDepthSurfaceMetal(depth, depthTexture, stencilTexture, desc);
//   SetShellRenderTarget(color, depth);
#pragma once

#include "Classes/Mirux/RenderSurface.h"

class MTLTexture;
struct RenderSurfaceBase;

// True while the graphics device is a Metal device.
bool IsMetalGfxDeviceActive();

RenderSurfaceBase* CreateExternalSurfaceMetal(RenderSurfaceBase* surface, bool isColor, MTLTexture* texture, const RenderSurfaceDesc& desc);
// Also keeps the texture the image resolves into and the display surface
// whose drawable the first pass fetches (null: none).
RenderSurfaceBase* CreateExternalColorSurfaceMetal(RenderSurfaceBase* surface, MTLTexture* texture, MTLTexture* secondTexture,
    const RenderSurfaceDesc& desc, void* displaySurface);
RenderSurfaceBase* CreateExternalDepthSurfaceMetal(RenderSurfaceBase* surface, MTLTexture* depthTexture, MTLTexture* stencilTexture,
    const RenderSurfaceDesc& desc);
// A record standing for a buffer without storage; an existing one loses its texture.
RenderSurfaceBase* CreatePlaceholderSurfaceMetal(RenderSurfaceBase* surface, bool isColor, const RenderSurfaceDesc& desc);
// Nothing for null.
void DestroyExternalSurfaceMetal(RenderSurfaceBase* surface);
