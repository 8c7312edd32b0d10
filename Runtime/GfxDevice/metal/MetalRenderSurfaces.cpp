/*
 * Creates and releases the Metal textures behind render surfaces. One descriptor, built from the
 * surface's dimension, size, samples, mip flag and the device capabilities, makes the surface
 * texture. Multisampled surfaces also get single-sample resolve textures, and depth surfaces with
 * format 2 get a separate Stencil8 texture. Textures are registered with MetalTextures under the
 * surface's texture id and are released field by field, with each field reset to null.
 */
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"

#include <algorithm>
#include <string>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalFormatTables.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Sample counts above this are clamped in the descriptor.
const int kMaxSurfaceSamples = 4;

RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

RenderSurfaceMetalDepth* AsMetalDepth(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetalDepth*>(surface);
}

bool HasNoPlatformTexture(const RenderSurfaceBase* surface)
{
    // Surfaces whose creation failed are treated as having no texture; the create functions then
    // report success without making anything.
    return surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0;
}

void ReleaseField(MTLTexture*& field)
{
    MTLRelease(field);
    field = nullptr;
}

// The descriptor of a surface's own texture.
MTLTextureDescriptor SurfaceDescriptor(RenderSurfaceMetal* surface, MTLPixelFormat format)
{
    // Depth surfaces are never 3D: the surface's own dimension is rewritten to 2D, so later reads
    // of dim see the change.
    if (!surface->colorSurface && surface->dim == kTexDim3D)
        surface->dim = kTexDim2D;
    // The depth-resolve option makes the descriptor single-sampled, which CreateDepthResolve
    // relies on.
    const int samples = (surface->platformOptions & kSurfaceOptionDepthResolve) != 0 ? 1 : std::max(1, surface->samples);

    MTLTextureDescriptor d;
    d.arrayLength = 1;
    d.depth = 1;
    switch (surface->dim)
    {
        case kTexDim3D:
            d.textureType = MTLTextureType3D;
            d.depth = size_t(std::max(1, surface->depth));
            break;
        case kTexDimCube:
            d.textureType = MTLTextureTypeCube;
            break;
        case kTexDim2DArray:
            d.textureType = MTLTextureType2DArray;
            d.arrayLength = size_t(std::max(1, surface->depth));
            break;
        default:
            d.textureType = samples < 2 ? MTLTextureType2D : MTLTextureType2DMultisample;
            break;
    }
    d.width = size_t(std::max(1, surface->width));
    d.height = size_t(std::max(1, surface->height));
    d.pixelFormat = format;
    // A full chain is made only with the mip flag: 64 by 32 gives 1 + floor(log2 64) = 7 levels.
    d.mipmapLevelCount = (surface->flags & kSurfaceCreateMipmap) != 0
        ? size_t(GetMetalMipMapCount(surface->width, surface->height, surface->dim == kTexDim3D ? surface->depth : 1)) : 1;
    d.sampleCount = size_t(std::min(samples, kMaxSurfaceSamples));

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Usage is set only where the capabilities report texture usage; random-write surfaces also
    // get shader write.
    if (caps.metal.hasTextureUsage)
    {
        d.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
        if ((surface->flags & kSurfaceCreateRandomWrite) != 0)
            d.usage |= MTLTextureUsageShaderWrite;
    }
    // Memoryless storage needs both the flag and device support.
    if ((surface->flags & kSurfaceCreateMemoryless) != 0 && caps.supportsMemorylessRT)
        d.storageMode = MTLStorageModeMemoryless;
    return d;
}

// Makes the surface texture unless the surface has one; registers it under
// the surface's texture id.
void MakeSurfaceTexture(RenderSurfaceMetal* surface, const MTLTextureDescriptor& descriptor)
{
    // An existing texture is kept as it is, even if the format or size now differ.
    if (surface->texture != nullptr)
        return;
    MTLDevice* device = GetMetalSharedState().device;
    surface->texture = device != nullptr ? device->newTexture(descriptor) : nullptr;
    // A texture id of 0 is not registered.
    if (surface->texture != nullptr && surface->textureID != 0)
        MetalTextures::Register(surface->textureID, surface->texture);
}

// A single-sample copy of the descriptor; a resolve texture is never
// memoryless, since its contents are read after the pass.
MTLTexture* MakeResolveTexture(RenderSurfaceMetal* surface, MTLTextureDescriptor descriptor, MTLTexture* labelledAfter, bool registerAsResolve)
{
    descriptor.sampleCount = 1;
    descriptor.textureType = MTLTextureType2D;
    if (descriptor.storageMode == MTLStorageModeMemoryless)
        descriptor.storageMode = MTLStorageModePrivate;
    MTLDevice* device = GetMetalSharedState().device;
    MTLTexture* texture = device != nullptr ? device->newTexture(descriptor) : nullptr;
    if (texture == nullptr)
        return nullptr;
    // The label is copied from the multisampled texture with " resolved" appended, and only when
    // that texture has one.
    if (labelledAfter != nullptr && !labelledAfter->label().empty())
        texture->setLabel(labelledAfter->label() + " resolved");
    // Only the colour or depth resolve is registered; the stencil resolve is not.
    if (registerAsResolve && surface->textureID != 0)
        MetalTextures::SetResolveTexture(surface->textureID, texture);
    return texture;
}
}

bool MetalRenderSurfaces::CreateColor(RenderSurfaceBase* base, int renderTextureFormat)
{
    if (HasNoPlatformTexture(base))
        return true;
    RenderSurfaceMetal* surface = AsMetal(base);
    // The sRGB flag picks the sRGB variant of the format.
    const MTLPixelFormat format = GetMetalRenderTextureFormat(renderTextureFormat, (surface->flags & kSurfaceCreateSRGB) != 0);
    if (format == MTLPixelFormatInvalid)
    {
        ErrorString(FormatString("Metal: render-texture format %d has no pixel format; the colour surface is not made", renderTextureFormat).c_str());
        return false;
    }
    const MTLTextureDescriptor descriptor = SurfaceDescriptor(surface, format);
    MakeSurfaceTexture(surface, descriptor);
    // The old second texture is released before any new one is made, even when the surface texture
    // was kept.
    ReleaseField(surface->secondTexture);
    if (surface->texture == nullptr)
        return false;
    // Only multisampled colour surfaces get a resolve texture, registered under the surface's id
    // when it has one; failing to make it fails the whole call.
    if (surface->samples > 1)
    {
        surface->secondTexture = MakeResolveTexture(surface, descriptor, surface->texture, true);
        if (surface->secondTexture == nullptr)
            return false;
    }
    return true;
}

bool MetalRenderSurfaces::CreateDepth(RenderSurfaceBase* base, int depthFormat)
{
    if (HasNoPlatformTexture(base))
        return true;
    RenderSurfaceMetalDepth* surface = AsMetalDepth(base);
    const MTLPixelFormat format = GetMetalDepthFormat(depthFormat);
    // No depth pixel format means no depth texture, which counts as success.
    if (format == MTLPixelFormatInvalid)
        return true;

    const bool hasDepthResolve = GetGraphicsCaps().metal.hasDepthResolve;
    // Resolve textures are made here only when the surface is multisampled and the device resolves
    // depth; otherwise CreateDepthResolve decides below.
    const bool resolveNow = surface->samples > 1 && hasDepthResolve;
    const MTLTextureDescriptor descriptor = SurfaceDescriptor(surface, format);
    MakeSurfaceTexture(surface, descriptor);
    ReleaseField(surface->secondTexture);
    ReleaseField(surface->depthResolveTexture);
    ReleaseField(surface->stencilResolveTexture);
    if (surface->texture == nullptr)
        return false;
    if (resolveNow && (surface->depthResolveTexture = MakeResolveTexture(surface, descriptor, surface->texture, true)) == nullptr)
        return false;

    // Format 2 adds a separate Stencil8 texture in the second texture, with the same size and
    // sample count as the depth texture.
    if (depthFormat == 2)
    {
        MTLTextureDescriptor stencil = descriptor;
        stencil.pixelFormat = MTLPixelFormatStencil8;
        MTLDevice* device = GetMetalSharedState().device;
        surface->secondTexture = device->newTexture(stencil);
        if (surface->secondTexture == nullptr)
            return false;
        if (resolveNow && (surface->stencilResolveTexture = MakeResolveTexture(surface, stencil, surface->secondTexture, false)) == nullptr)
            return false;
    }

    // Without device depth resolve, resolve textures exist only for surfaces carrying the
    // depth-resolve option.
    if (!hasDepthResolve)
        CreateDepthResolve(surface, depthFormat);
    return true;
}

void MetalRenderSurfaces::CreateDepthResolve(RenderSurfaceBase* base, int depthFormat)
{
    if (base == nullptr || base->colorSurface)
        return;
    RenderSurfaceMetalDepth* surface = AsMetalDepth(base);
    // The depth format is recorded even when nothing is made.
    surface->depthFormat = depthFormat;
    if (HasNoPlatformTexture(surface) || (surface->platformOptions & kSurfaceOptionDepthResolve) == 0)
        return;
    MTLDevice* device = GetMetalSharedState().device;
    const MTLPixelFormat format = GetMetalDepthFormat(depthFormat);
    if (device == nullptr || format == MTLPixelFormatInvalid)
        return;

    // The resolve option makes the descriptor single-sampled.
    const MTLTextureDescriptor descriptor = SurfaceDescriptor(surface, format);
    ReleaseField(surface->depthResolveTexture);
    // Replaces any resolve texture made earlier; the label is copied unchanged from the depth
    // texture.
    surface->depthResolveTexture = device->newTexture(descriptor);
    if (surface->depthResolveTexture != nullptr && surface->texture != nullptr)
        surface->depthResolveTexture->setLabel(surface->texture->label());
    if (depthFormat == 2)
    {
        MTLTextureDescriptor stencil = descriptor;
        stencil.pixelFormat = MTLPixelFormatStencil8;
        ReleaseField(surface->stencilResolveTexture);
        surface->stencilResolveTexture = device->newTexture(stencil);
        if (surface->stencilResolveTexture != nullptr && surface->secondTexture != nullptr)
            surface->stencilResolveTexture->setLabel(surface->secondTexture->label());
    }
}

void MetalRenderSurfaces::Destroy(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The texture id is deleted on the underlying device and dropped from MetalTextures before the
    // textures are released.
    if (surface->textureID != 0)
    {
        if (GfxDevice* device = GetUnderlyingGfxDevicePtr())
            device->DeleteTexture(surface->textureID);
        MetalTextures::Remove(surface->textureID);
    }
    ReleaseTextures(surface);
}

void MetalRenderSurfaces::ReleaseTextures(RenderSurfaceBase* base)
{
    if (base == nullptr)
        return;
    RenderSurfaceMetal* surface = AsMetal(base);
    ReleaseField(surface->texture);
    ReleaseField(surface->secondTexture);
    // Only depth surfaces have the two resolve fields.
    if (!surface->colorSurface)
    {
        RenderSurfaceMetalDepth* depth = AsMetalDepth(base);
        ReleaseField(depth->depthResolveTexture);
        ReleaseField(depth->stencilResolveTexture);
    }
}

MTLPixelFormat MetalRenderSurfaces::ColorPixelFormat(const RenderSurfaceBase* base)
{
    if (HasNoPlatformTexture(base))
        return MTLPixelFormatInvalid;
    const RenderSurfaceMetal* surface = static_cast<const RenderSurfaceMetal*>(base);
    return surface->texture != nullptr ? surface->texture->pixelFormat() : MTLPixelFormatInvalid;
}

MTLPixelFormat MetalRenderSurfaces::StencilPixelFormat(const RenderSurfaceBase* base)
{
    if (HasNoPlatformTexture(base) || base->colorSurface)
        return MTLPixelFormatInvalid;
    const RenderSurfaceMetal* surface = static_cast<const RenderSurfaceMetal*>(base);
    return surface->secondTexture != nullptr ? surface->secondTexture->pixelFormat() : MTLPixelFormatInvalid;
}

void MetalRenderSurfaces::ClearResolveOptions(const RenderTargetSetup& current, const RenderTargetSetup& next, bool force)
{
    // The colour count is clamped to the supported target count.
    const int count = std::min<int>(current.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = current.color[i];
        // Clears the options of multisampled surfaces leaving the setup, or of all of them with
        // force, so their next descriptor uses their sample count again.
        if (surface != nullptr && surface->samples > 1 && (force || surface != next.color[i]))
            AsMetal(surface)->platformOptions = 0;
    }
    if (current.depth != nullptr && current.depth->samples > 1 && (force || current.depth != next.depth))
        AsMetal(current.depth)->platformOptions = 0;
}
