// Screenshots, image reads, grabs into render textures and texture copies
// of the Metal device.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalFormatTables.h"
#include "Runtime/GfxDevice/metal/MetalReadback.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The image format whose bytes a texture of the pixel format holds, or -1.
int WritableImageFormat(MTLPixelFormat format)
{
    // Linear and sRGB variants of one layout map to the same image format code, and every other
    // pixel format gives -1, which GrabIntoRenderTexture logs before stopping.
    switch (format)
    {
        case MTLPixelFormatRGBA8Unorm: case MTLPixelFormatRGBA8Unorm_sRGB: return 4;
        case MTLPixelFormatBGRA8Unorm: case MTLPixelFormatBGRA8Unorm_sRGB: return 14;
        case MTLPixelFormatRGBA16Float: return 17;
        case MTLPixelFormatRGBA32Float: return 20;
        default: return -1;
    }
}

// Precondition: the surface was made by this Metal device, because the cast is static and nothing
// checks it.
RenderSurfaceMetal* SurfaceRecord(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
}

bool GfxDeviceMetal::CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    // The back buffer's colour and depth become the current target before the read, and they stay
    // bound afterwards.
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = m_BackBufferColor;
    setup.colorCount = 1;
    setup.depth = m_BackBufferDepth;
    SetRenderTargets(setup);
    // The destination is read as a tightly packed image with width * 4 bytes a row, so a
    // 100-pixel-wide capture needs 400-byte rows and width * height * 4 bytes in all.
    const ImageReference image(4, width, height, width * 4, destination);
    MetalReadback::ReadInto(*this, image, m_BackBufferColor, x, y, width, height);
    EnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(void* imageRecord, int x, int y, int width, int height, int destinationX, int destinationY)
{
    ImageReference* image = static_cast<ImageReference*>(imageRecord);
    RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    // Memoryless targets keep no contents once their pass ends, so there is nothing to read, and
    // this refusal logs nothing.
    if (color != nullptr && (color->flags & kSurfaceCreateMemoryless) != 0)
        return false;
    if (image == nullptr || image->pixels == nullptr)
        return false;
    // The rectangle must fit the image: the read writes its rows straight in.
    const int pixelBytes = GetRowBytesFromWidthAndFormat(1, image->format);
    // Subtracting instead of adding keeps the sum from overflowing: a 6-wide image and a 4-wide
    // read accept destinationX up to 2 and refuse 3, and rows shorter than the image width are
    // refused too.
    if (width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 || destinationX > image->width - width || destinationY > image->height - height
        || pixelBytes <= 0 || image->rowBytes < GetRowBytesFromWidthAndFormat(image->width, image->format))
    {
        ErrorString(FormatString("ReadPixels: the %ix%i rectangle at (%i, %i) does not fit the %ix%i image", width, height, destinationX, destinationY,
            image->width, image->height).c_str());
        return false;
    }
    KeepTargetContents();
    // The target views a sub-rectangle of the image, keeping the image's row stride and starting
    // at the destination pixel, so (2, 2) in 24-byte rows of 4-byte pixels starts 2*24 + 2*4 = 56
    // bytes in.
    const ImageReference target(image->format, width, height, image->rowBytes,
        image->pixels + size_t(destinationY) * size_t(image->rowBytes) + size_t(destinationX) * size_t(pixelBytes));
    if (color != nullptr && !MetalReadback::ReadInto(*this, target, color, x, y, width, height))
    {
        EnsureCommandBuffer();
        return true;
    }
    EnsureCommandBuffer();
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle targetSurface, RenderSurfaceHandle, int x, int y, int width, int height)
{
    // A pass is started first so that the active colour surface and encoder are set, and without
    // an encoder the grab does nothing.
    EnsureRenderPass();
    if (m_RenderEncoder == nullptr || targetSurface == nullptr || width <= 0 || height <= 0)
        return;
    RenderSurfaceMetal* color = SurfaceRecord(GetActiveRenderColorSurface(0));
    if (color == nullptr)
        return;
    if ((color->flags & kSurfaceCreateMemoryless) != 0)
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    // A multisampled surface that has a second texture is copied from that texture instead of from
    // its multisampled one.
    MTLTexture* source = color->samples > 1 && color->secondTexture != nullptr ? color->secondTexture : color->texture;
    MTLTexture* destination = SurfaceRecord(targetSurface)->texture;
    if (source == nullptr || destination == nullptr)
        return;
    // Metal does not allow copying from a framebuffer-only texture, so restricted back buffers are
    // refused here.
    if (source->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return;
    }
    KeepTargetContents();
    // The copied rectangle must lie in both textures.
    const int sourceY = int(source->height()) - y - height;
    // Only the destination's size is checked, because each path below writes at its origin.
    if (x < 0 || sourceY < 0 || x + width > int(source->width()) || sourceY + height > int(source->height()) || width > int(destination->width())
        || height > int(destination->height()))
    {
        ErrorString("Metal: the grabbed rectangle lies outside the source or the render texture");
        return;
    }
    // Matching pixel formats take a blit copy, and the render pass must end first because a
    // command buffer records through one encoder at a time.
    if (source->pixelFormat() == destination->pixelFormat())
    {
        EndCurrentRenderPass(true);
        MTLAutoreleasePool pool;
        if (MTLBlitCommandEncoder* blit = NewBlitEncoder())
        {
            blit->copyFromTexture(source, 0, 0, MTLOriginMake(size_t(x), size_t(sourceY), 0), MTLSizeMake(size_t(width), size_t(height), 1), destination, 0,
                0, MTLOriginMake(0, 0, 0));
            blit->endEncoding();
        }
        return;
    }
    // A whole-surface grab into a colour-renderable destination of the exact size goes through
    // CopyTexture, which can draw across formats.
    if (x == 0 && y == 0 && IsMetalColorRenderable(destination->pixelFormat()) && int(destination->width()) == width
        && int(destination->height()) == height)
    {
        CopyTexture(color->textureID, targetSurface->textureID);
        return;
    }
    // The CPU path: read, convert into the destination's own format, write.
    std::vector<uint8_t> pixels;
    ImageReference read;
    // ReadPixels reads the colour surface itself and describes the result in read, and when it
    // fails the destination is left untouched.
    if (!MetalReadback::ReadPixels(*this, color, x, y, width, height, pixels, read))
        return;
    const int format = WritableImageFormat(destination->pixelFormat());
    if (format < 0)
    {
        ErrorString(FormatString("Metal: cannot grab pixels into a render texture of pixel format %d", int(destination->pixelFormat())).c_str());
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // A tightly packed staging image in the destination's own format, which MetalBlitReadback
    // converts read into before replaceRegion writes it at the destination's origin.
    std::vector<uint8_t> converted(size_t(rowBytes) * size_t(height));
    const ImageReference into(format, width, height, rowBytes, converted.data());
    if (MetalBlitReadback(read, into, false))
        destination->replaceRegion(MTLRegionMake2D(0, 0, size_t(width), size_t(height)), 0, 0, converted.data(), size_t(rowBytes),
            size_t(rowBytes) * size_t(height));
    EnsureCommandBuffer();
}

void GfxDeviceMetal::CopyTexture(uint32_t sourceID, uint32_t destinationID)
{
    // MakePair resolves both IDs, and pair.usable chooses the blit copy, while its absence chooses
    // the drawing path below.
    MetalTexturePair pair = MetalTextures::MakePair(sourceID, destinationID, false);
    if (!pair.valid || pair.destination == nullptr)
        return;
    EndCurrentRenderPass(true);
    MTLAutoreleasePool pool;
    if (pair.usable)
    {
        MTLBlitCommandEncoder* blit = NewBlitEncoder();
        if (blit == nullptr)
            return;
        for (int slice = 0; slice < pair.sourceSlices; ++slice)
        {
            for (int mip = 0; mip < pair.mipLevels; ++mip)
            {
                // Each level halves the size, with width and height kept at least pair.blockSize
                // and depth at least 1, so a width of 256 gives 2 at level 7, raised to the block
                // size when that is larger.
                const size_t width = std::max<size_t>(size_t(pair.blockSize), pair.source->width() >> mip);
                const size_t height = std::max<size_t>(size_t(pair.blockSize), pair.source->height() >> mip);
                const size_t depth = std::max<size_t>(1, pair.source->depth() >> mip);
                blit->copyFromTexture(pair.source, size_t(slice), size_t(mip), MTLOriginMake(0, 0, 0), MTLSizeMake(width, height, depth), pair.destination,
                    size_t(slice), size_t(mip), MTLOriginMake(0, 0, 0));
            }
        }
        blit->endEncoding();
        return;
    }
    // Formats a blit cannot copy between are drawn, slice by slice and level by level.
    if (m_CopyBlit == nullptr)
        m_CopyBlit = MIRUX_NEW(MetalFinalBlit, kMemGfxDevice)();
    if (!m_CopyBlit->Prepare(pair.destination))
        return;
    // Each slice and level of the source is drawn into the same slice and level of the
    // destination.
    for (int slice = 0; slice < pair.sourceSlices; ++slice)
        for (int mip = 0; mip < pair.mipLevels; ++mip)
            m_CopyBlit->Blit(*this, pair.source, slice, mip, slice, mip, false);
}
