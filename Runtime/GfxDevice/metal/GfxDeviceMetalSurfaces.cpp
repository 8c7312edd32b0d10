// The Metal device's render-surface records: their size, allocation,
// copies and the textures behind them.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
// Retains the incoming texture before releasing the slot's old one. When the slot already holds
// the same texture, the release therefore cannot drop it before it is retained again. A null
// texture simply empties the slot.
void HoldTexture(MTLTexture*& slot, MTLTexture* texture)
{
    MTLRetain(texture);
    MTLRelease(slot);
    slot = texture;
}
}

// Unlike the static overload below, this ignores the kind and always answers the depth record's
// size.
size_t GfxDeviceMetal::RenderSurfaceStructSize() const
{
    // Copies of either kind fit the larger record.
    return sizeof(RenderSurfaceMetalDepth);
}

size_t GfxDeviceMetal::RenderSurfaceStructSize(bool colorSurface)
{
    return RenderSurfaceMetalSize(colorSurface);
}

// Allocates a zero-filled, 16-byte-aligned block sized for the requested kind: 64 bytes for colour
// and 80 for depth, as the device test expects. Zero-filling would leave a sample count of 0, so
// samples is set to 1. colorSurface records which layout the block has, and CopyRenderSurfaceDesc
// reads it to decide whether the depth-only fields exist.
RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool colorSurface)
{
    const size_t size = RenderSurfaceStructSize(colorSurface);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    return surface;
}

// A null surface is ignored. The record's Metal textures are released before the base class
// deallocates the block itself.
void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    MetalRenderSurfaces::ReleaseTextures(surface);
    GfxDevice::DeallocRenderSurface(surface);
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    return MetalRenderSurfaces::CreateColor(surface, format);
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    return MetalRenderSurfaces::CreateDepth(surface, depthFormat);
}

// A null surface is ignored.
void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        MetalRenderSurfaces::Destroy(surface);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Self-copy and null pointers are no-ops.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceMetal* to = static_cast<RenderSurfaceMetal*>(destination);
    const RenderSurfaceMetal* from = static_cast<const RenderSurfaceMetal*>(source);
    // Sizes, options and depth format are read before the base assignment below overwrites them.
    // For example, a 64x64x1 destination copied from a 64x64x1 source keeps its own
    // platformOptions and depthFormat, while a 128x64x1 source's values replace them.
    const bool sameSize = to->width == from->width && to->height == from->height && to->depth == from->depth;
    const uint32_t keptOptions = to->platformOptions;
    const int32_t keptDepthFormat = to->depthFormat;
    const bool colorSurface = from->colorSurface;

    // Only the RenderSurfaceBase part is assigned here. The texture references are swapped
    // separately so that each keeps a proper retain count.
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    HoldTexture(to->texture, from->texture);
    HoldTexture(to->secondTexture, from->secondTexture);
    to->platformOptions = sameSize ? keptOptions : from->platformOptions;
    // Colour records stop here. The depth branch casts the destination to the depth layout too, so
    // a depth source needs a destination that was allocated as a depth record.
    if (colorSurface)
    {
        to->pendingDisplaySurface = from->pendingDisplaySurface;
        return;
    }
    to->depthFormat = sameSize ? keptDepthFormat : from->depthFormat;
    RenderSurfaceMetalDepth* toDepth = static_cast<RenderSurfaceMetalDepth*>(destination);
    const RenderSurfaceMetalDepth* fromDepth = static_cast<const RenderSurfaceMetalDepth*>(source);
    HoldTexture(toDepth->depthResolveTexture, fromDepth->depthResolveTexture);
    HoldTexture(toDepth->stencilResolveTexture, fromDepth->stencilResolveTexture);
}

// Re-registers the record's current texture under its existing textureID; the second argument is
// unused. Nothing happens when the record has no ID (0) or no texture.
void GfxDeviceMetal::RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t)
{
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    if (metal != nullptr && metal->textureID != 0 && metal->texture != nullptr)
        MetalTextures::Register(metal->textureID, metal->texture);
}
