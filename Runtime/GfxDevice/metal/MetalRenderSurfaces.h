// The textures behind the Metal device's render surfaces: the surface
// texture (multisampled when the surface has more than one sample, at most
// four), a single-sample resolve texture for multisampled colour surfaces,
// and for depth surfaces a Stencil8 texture beside the Depth32Float one
// (depth format 2) and single-sample resolve textures when depth is
// resolved. Textures are registered under the surface's texture id.
//
// Creation reports failure when the layer could not make a texture the
// surface needs, so the engine marks the surface kSurfaceCreateFailed and
// skips it. A depth surface of depth format 0 has no depth buffer: no
// texture is made and that is no failure.
//
// Threading: the thread that executes the device.
//
//   if (!MetalRenderSurfaces::CreateColor(surface, renderTextureFormat))
//       ...   // the engine sets kSurfaceCreateFailed
#pragma once

#include "Platform/Metal/MetalTypes.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

struct RenderTargetSetup;

class MetalRenderSurfaces
{
public:
    // `surface` is a colour record (RenderSurfaceMetal).
    static bool CreateColor(RenderSurfaceBase* surface, int renderTextureFormat);
    // `surface` is a depth record (RenderSurfaceMetalDepth).
    static bool CreateDepth(RenderSurfaceBase* surface, int depthFormat);
    // Makes the single-sample depth (and, for depth format 2, stencil)
    // resolve textures of a surface that asks for a depth resolve.
    static void CreateDepthResolve(RenderSurfaceBase* surface, int depthFormat);

    // Deletes the surface's texture id, then releases its textures.
    static void Destroy(RenderSurfaceBase* surface);
    static void ReleaseTextures(RenderSurfaceBase* surface);

    // Invalid for a null surface, a kSurfaceCreateFailed one, a missing
    // texture or (stencil) a colour surface.
    static MTLPixelFormat ColorPixelFormat(const RenderSurfaceBase* surface);
    static MTLPixelFormat StencilPixelFormat(const RenderSurfaceBase* surface);

    // Zeroes the platform options of each multisampled current target that
    // the next set-up does not keep at the same position (every one with force).
    static void ClearResolveOptions(const RenderTargetSetup& current, const RenderTargetSetup& next, bool force);
};
