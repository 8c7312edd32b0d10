// What the shell uses to describe its Metal display surfaces to the device:
// drawable textures registered under texture ids, and the colour and depth
// records of the back buffer and of external surfaces. Back-buffer records
// (kSurfaceCreateFailed) own no textures; the shell sets their texture to
// the drawable's after SetupSurface.
//
// Records are allocated by the main-thread device (the client when one
// runs) and mirrored into the real device's record, so both agree.
//
// Threading: the main thread.
//
//   MetalDisplaySurfaceDesc desc = { 1280, 720, 1, 4, true };
//   RenderSurfaceBase* color = MetalDisplaySurface::CreateBackBufferSurface(true, desc);
#pragma once

#include <cstdint>

#include "Platform/Metal/MetalTypes.h"

struct RenderSurfaceBase;
class MTLTexture;

struct MetalDisplaySurfaceDesc
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;     // 0 counts as 1
    bool backBuffer;
};

class MetalDisplaySurface
{
public:
    // The given id, or a new one from the main-thread device when there is
    // none (0) and a texture is given; the texture is registered under it.
    static uint32_t RegisterTexture(uint32_t textureID, MTLTexture* texture);

    // A back-buffer record (flags holding kSurfaceCreateFailed) is reset;
    // any other is filled from the description. Null `surface` allocates one.
    static RenderSurfaceBase* SetupSurface(RenderSurfaceBase* surface, bool isColor, int dimension, uint32_t textureID,
        MTLPixelFormat pixelFormat, uint32_t flags, const MetalDisplaySurfaceDesc& desc);

    static RenderSurfaceBase* CreateBackBufferSurface(bool isColor, const MetalDisplaySurfaceDesc& desc);
};
