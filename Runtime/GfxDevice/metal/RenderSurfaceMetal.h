// The Metal device's render-surface records: the shared record followed by
// the textures that back the surface. A colour record is 64 bytes, a depth
// record 80 (the device answers these from RenderSurfaceStructSize, and the
// base allocates and zeroes that many bytes), so depth-only fields exist
// only on records made as depth surfaces.
//
// The texture fields are strong references held as raw pointers (the base
// copies and zeroes records as plain memory); MetalRenderSurfaces makes and
// releases them. Records with kSurfaceCreateFailed (the back buffer, or a
// surface Metal could not make) own no textures: the shell sets the back
// buffer's texture to the drawable's.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"

class MTLTexture;

enum RenderSurfaceMetalFlags : uint32_t
{
    kSurfaceCreateMipmap = 0x2,
    kSurfaceCreateSRGB = 0x4,
    kSurfaceCreateRandomWrite = 0x10,
};

enum RenderSurfaceMetalOptions : uint32_t
{
    // A multisampled depth surface whose contents are resolved: its
    // textures are made single-sampled and resolve textures are added.
    kSurfaceOptionDepthResolve = 0x4,
};

struct RenderSurfaceMetal : RenderSurfaceBase
{
    // The colour texture, or the depth texture of a depth surface.
    MTLTexture* texture;
    uint32_t platformOptions;
    // Colour: the single-sample resolve texture; depth: the stencil texture.
    MTLTexture* secondTexture;
    union
    {
        // Colour: the display surface whose next drawable this surface
        // still has to fetch (set by the pass code).
        void* pendingDisplaySurface;
        // Depth: the engine depth format last used (0 none, 2 with stencil).
        int32_t depthFormat;
    };
};

struct RenderSurfaceMetalDepth : RenderSurfaceMetal
{
    MTLTexture* depthResolveTexture;
    MTLTexture* stencilResolveTexture;
};

static_assert(sizeof(RenderSurfaceMetal) == 64, "the Metal colour render-surface record");
static_assert(sizeof(RenderSurfaceMetalDepth) == 80, "the Metal depth render-surface record");

inline size_t RenderSurfaceMetalSize(bool colorSurface)
{
    return colorSurface ? sizeof(RenderSurfaceMetal) : sizeof(RenderSurfaceMetalDepth);
}
