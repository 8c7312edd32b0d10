/*
 * Builds the records that the shell uses to describe its display surfaces. Back-buffer records are
 * zeroed, given one sample and a 2D dimension, and have their Metal fields cleared; other records
 * are filled from the description. Each record is allocated on the main-thread device under its
 * thread ownership, and whatever record the device resolves it to is kept in step with it.
 */
#include "Runtime/GfxDevice/metal/MetalDisplaySurface.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kMaxDisplaySurfaceSamples = 4;

void ResetDisplayRecordBase(RenderSurfaceBase* surface, bool isColor, const MetalDisplaySurfaceDesc& desc)
{
    // Only the base part is zeroed; a real record's Metal fields beyond it are cleared separately
    // by ClearMetalFields.
    std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceBase));
    surface->colorSurface = isColor;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->backBuffer = desc.backBuffer;
    surface->samples = 1;
    surface->flags = kSurfaceCreateFailed;
    surface->dim = kTexDim2D;
}

// The back buffer's records hold the drawable's texture without owning it,
// so clearing them releases nothing.
void ClearMetalFields(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    metal->texture = nullptr;
    metal->platformOptions = 0;
    metal->secondTexture = nullptr;
    metal->pendingDisplaySurface = nullptr;
    // Resolve textures exist only on depth records.
    if (!metal->colorSurface)
    {
        RenderSurfaceMetalDepth* depth = static_cast<RenderSurfaceMetalDepth*>(surface);
        depth->depthResolveTexture = nullptr;
        depth->stencilResolveTexture = nullptr;
    }
}

void FillDisplayRecord(RenderSurfaceBase* surface, int dimension, uint32_t textureID, uint32_t flags, const MetalDisplaySurfaceDesc& desc)
{
    surface->textureID = textureID;
    surface->flags = flags;
    surface->dim = dimension;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = desc.depth;
    surface->backBuffer = desc.backBuffer;
    // Without memoryless support, the load and store actions are left as they were.
    if ((flags & kSurfaceCreateMemoryless) != 0 && GetGraphicsCaps().supportsMemorylessRT)
    {
        surface->loadAction = kSurfaceDontCare;
        surface->storeAction = kSurfaceStoreDontCare;
    }
    // 0 becomes 1, 4 stays 4, and 8 is clamped to 4.
    surface->samples = std::min(desc.samples > 0 ? desc.samples : 1, kMaxDisplaySurfaceSamples);
}

RenderSurfaceBase* AllocateOnMainDevice(bool isColor)
{
    GfxDevice& device = GetGfxDevice();
    device.AcquireThreadOwnership();
    RenderSurfaceBase* surface = device.AllocRenderSurface(isColor);
    device.ReleaseThreadOwnership();
    return surface;
}

// The real device's record of a main-thread record: the record itself
// without a client, null while a threaded client has not made it yet.
RenderSurfaceBase* RealDisplayRecord(RenderSurfaceBase* surface)
{
    GfxDevice* device = GetGfxDevicePtr();
    // With no device, the record is its own real record; a null result from the resolve is passed
    // on, and callers then skip the real record.
    return device != nullptr ? device->ResolveRenderSurfaceHandle(surface) : surface;
}

// Only the real record is the Metal device's; a client's record keeps its
// own fields past the shared ones.
void ResetBackBuffer(RenderSurfaceBase* surface, bool isColor, const MetalDisplaySurfaceDesc& desc)
{
    RenderSurfaceBase* real = RealDisplayRecord(surface);
    if (real != nullptr)
    {
        ClearMetalFields(real);
        ResetDisplayRecordBase(real, isColor, desc);
    }
    // A separate client record gets only the base reset, since its memory past the base is not
    // Metal's.
    if (real != surface)
        ResetDisplayRecordBase(surface, isColor, desc);
}
}

uint32_t MetalDisplaySurface::RegisterTexture(uint32_t textureID, MTLTexture* texture)
{
    // Id 0 with no texture returns 0 and registers nothing.
    if (textureID == 0 && texture != nullptr)
        textureID = GetGfxDevice().CreateTextureID();
    if (textureID != 0)
        MetalTextures::Register(textureID, texture);
    return textureID;
}

RenderSurfaceBase* MetalDisplaySurface::SetupSurface(RenderSurfaceBase* surface, bool isColor, int dimension, uint32_t textureID,
    MTLPixelFormat, uint32_t flags, const MetalDisplaySurfaceDesc& desc)
{
    // The back-buffer path ignores dimension and texture id.
    if ((flags & kSurfaceCreateFailed) != 0)
    {
        if (surface == nullptr)
            return CreateBackBufferSurface(isColor, desc);
        ResetBackBuffer(surface, isColor, desc);
        return surface;
    }
    if (surface == nullptr)
        surface = AllocateOnMainDevice(isColor);
    FillDisplayRecord(surface, dimension, textureID, flags, desc);
    RenderSurfaceBase* real = RealDisplayRecord(surface);
    // The real record is filled too when it is a distinct one, so client and device agree.
    if (real != nullptr && real != surface)
        FillDisplayRecord(real, dimension, textureID, flags, desc);
    return surface;
}

RenderSurfaceBase* MetalDisplaySurface::CreateBackBufferSurface(bool isColor, const MetalDisplaySurfaceDesc& desc)
{
    RenderSurfaceBase* surface = AllocateOnMainDevice(isColor);
    ResetBackBuffer(surface, isColor, desc);
    return surface;
}
