/*
 * Wraps Metal textures owned by the shell as render surface records of the engine's graphics
 * device. Every public function returns the record it was given, untouched, unless a graphics
 * device exists and its renderer is Metal. SetupExternal registers the texture under the record's
 * texture id, has MetalDisplaySurface fill the record, then looks up the device's
 * RenderSurfaceMetal for that handle and stores the texture there with its own retain. The colour
 * and depth variants then fill that record's second texture slot. Every step that touches the
 * device runs inside an OwnershipScope.
 */
#include "Classes/Mirux/ExternalSurfaceMetal.h"

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalDisplaySurface.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
// The device's ownership for the scope, when another thread has it.
class OwnershipScope
{
public:
    // Takes the device's thread ownership only when the calling thread does not already own it.
    // m_Taken remembers this, so the destructor releases exactly what was taken.
    OwnershipScope() : m_Taken(!IsGfxDeviceOwnerThread())
    {
        if (m_Taken)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~OwnershipScope()
    {
        if (m_Taken)
            GetGfxDevice().ReleaseThreadOwnership();
    }

private:
    bool m_Taken;
};

MetalDisplaySurfaceDesc DisplayDesc(const RenderSurfaceDesc& desc)
{
    // Any nonzero flags value becomes true in the Metal display description.
    return { desc.width, desc.height, desc.depth, desc.samples, desc.flags != 0 };
}

RenderSurfaceMetal* RealSurfaceRecord(RenderSurfaceBase* surface)
{
    // Maps the handle to the device's own record. Callers skip the texture bookkeeping when this
    // returns null.
    return static_cast<RenderSurfaceMetal*>(GetGfxDevice().ResolveRenderSurfaceHandle(surface));
}

void HoldTextureRef(MTLTexture*& slot, MTLTexture* texture)
{
    // The new texture is retained before the old one is released. If the slot already holds the
    // same texture, it therefore never drops to zero references between the two calls.
    MTLRetain(texture);
    MTLRelease(slot);
    slot = texture;
}

RenderSurfaceBase* SetupExternal(RenderSurfaceBase* surface, bool isColor, MTLTexture* texture, const RenderSurfaceDesc& desc)
{
    OwnershipScope ownership;
    // A null record passes id 0. The id that RegisterTexture returns is the one used from here on.
    const uint32_t id = MetalDisplaySurface::RegisterTexture(surface != nullptr ? surface->textureID : 0, texture);
    // Without a texture, the record is set up with MTLPixelFormatInvalid.
    surface = MetalDisplaySurface::SetupSurface(surface, isColor, kTexDim2D, id, texture != nullptr ? texture->pixelFormat() : MTLPixelFormatInvalid, 0, DisplayDesc(desc));
    if (RenderSurfaceMetal* real = RealSurfaceRecord(surface))
        HoldTextureRef(real->texture, texture);
    return surface;
}
}

bool IsMetalGfxDeviceActive()
{
    return GfxDeviceExists() && GetGfxDevice().GetRenderer() == kGfxRendererMetal;
}

RenderSurfaceBase* CreateExternalSurfaceMetal(RenderSurfaceBase* surface, bool isColor, MTLTexture* texture, const RenderSurfaceDesc& desc)
{
    // Without a Metal device the caller gets its own pointer back, so a null record stays null.
    if (!IsMetalGfxDeviceActive())
        return surface;
    return SetupExternal(surface, isColor, texture, desc);
}

RenderSurfaceBase* CreateExternalColorSurfaceMetal(RenderSurfaceBase* surface, MTLTexture* texture, MTLTexture* secondTexture,
    const RenderSurfaceDesc& desc, void* displaySurface)
{
    if (!IsMetalGfxDeviceActive())
        return surface;
    surface = SetupExternal(surface, true, texture, desc);
    if (RenderSurfaceMetal* real = RealSurfaceRecord(surface))
    {
        // Holds the second colour texture next to the main one, with the same reference rule, and
        // keeps the display surface pointer as pendingDisplaySurface.
        HoldTextureRef(real->secondTexture, secondTexture);
        real->pendingDisplaySurface = displaySurface;
    }
    return surface;
}

RenderSurfaceBase* CreateExternalDepthSurfaceMetal(RenderSurfaceBase* surface, MTLTexture* depthTexture, MTLTexture* stencilTexture,
    const RenderSurfaceDesc& desc)
{
    if (!IsMetalGfxDeviceActive())
        return surface;
    surface = SetupExternal(surface, false, depthTexture, desc);
    if (RenderSurfaceMetal* real = RealSurfaceRecord(surface))
    {
        HoldTextureRef(real->secondTexture, stencilTexture);
        // depthFormat is set from whether a stencil texture was given.
        real->depthFormat = stencilTexture != nullptr ? 2 : 0;
    }
    return surface;
}

RenderSurfaceBase* CreatePlaceholderSurfaceMetal(RenderSurfaceBase* surface, bool isColor, const RenderSurfaceDesc& desc)
{
    if (!IsMetalGfxDeviceActive())
        return surface;
    OwnershipScope ownership;
    MetalDisplaySurfaceDesc one = DisplayDesc(desc);
    // A placeholder has no storage, so it is always described as single-sampled, whatever desc
    // asks for.
    one.samples = 1;
    if (surface == nullptr)
        return MetalDisplaySurface::CreateBackBufferSurface(isColor, one);
    // The old registered texture and both retained textures are given up before SetupSurface
    // rewrites the record.
    if (surface->textureID != 0)
        GetGfxDevice().DeleteTexture(surface->textureID);
    // The record is reset whole: its textures go first.
    if (RenderSurfaceMetal* real = RealSurfaceRecord(surface))
    {
        HoldTextureRef(real->texture, nullptr);
        HoldTextureRef(real->secondTexture, nullptr);
    }
    // The record is reset with texture id 0, an invalid pixel format and kSurfaceCreateFailed.
    return MetalDisplaySurface::SetupSurface(surface, isColor, kTexDim2D, 0, MTLPixelFormatInvalid, kSurfaceCreateFailed, one);
}

void DestroyExternalSurfaceMetal(RenderSurfaceBase* surface)
{
    // Null records and non-Metal devices are left alone.
    if (surface == nullptr || !IsMetalGfxDeviceActive())
        return;
    OwnershipScope ownership;
    // The registered texture is deleted before the record itself is deallocated.
    if (surface->textureID != 0)
        GetGfxDevice().DeleteTexture(surface->textureID);
    GetGfxDevice().DeallocRenderSurface(surface);
}
