/*
 * Reads pixels from a Metal surface after committing and waiting for pending GPU work, clips the
 * rectangle to the texture and leaves zeros outside it, then hands the result to the image blitter
 * for conversion and flipping.
 */
#include "Runtime/GfxDevice/metal/MetalReadback.h"

#include <algorithm>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
// Engine texture-format numbers used as readback formats.
enum { kRGBA32 = 4, kBGRA32 = 14, kRGBAHalf = 17, kRGBAFloat = 20 };
}

int MetalReadbackFormat(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatRGBA8Unorm: case MTLPixelFormatRGBA8Unorm_sRGB: return kRGBA32;
        case MTLPixelFormatRGBA16Float: return kRGBAHalf;
        case MTLPixelFormatRGBA32Float: return kRGBAFloat;
        default: return kBGRA32;
    }
}

bool MetalBlitReadback(const ImageReference& read, const ImageReference& destination, bool flip)
{
    if (read.pixels == nullptr || destination.pixels == nullptr || read.width != destination.width || read.height != destination.height
        || !IsBlitConversionSupported(read.format, destination.format))
        return false;
    ImageReference::BlitImage(destination, 0, 0, read, false, kImageBlitPlainCopy, flip);
    return true;
}

bool MetalReadback::ReadPixels(GfxDeviceMetal& device, RenderSurfaceBase* surface, int x, int y, int width, int height, std::vector<uint8_t>& pixels,
    ImageReference& image)
{
    RenderSurfaceMetal* record = static_cast<RenderSurfaceMetal*>(surface);
    if (record == nullptr || width <= 0 || height <= 0)
        return false;
    device.KeepTargetContents();
    // A multisampled colour surface is read from its single-sample resolve texture.
    MTLTexture* texture = record->colorSurface && record->samples > 1 && record->secondTexture != nullptr ? record->secondTexture : record->texture;
    if (texture == nullptr)
        return false;
    // Ending the pass and waiting for completion make the GPU's writes visible to getBytes.
    device.EndCurrentRenderPass(true);
    device.CommitCommandBuffer(GfxDeviceMetal::kCommitWaitCompleted);
    if (!device.GetBuiltinParamValues().invertProjectionMatrix)
        y = int(texture->height()) - y - height;
    const int format = MetalReadbackFormat(texture->pixelFormat());
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    pixels.assign(size_t(rowBytes) * size_t(height), 0);
    image = ImageReference(format, width, height, rowBytes, pixels.data());
    // Checked after the image is described, so a failed read still leaves the caller a zeroed
    // image of the requested size.
    if (texture->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return false;
    }
    // The region must lie inside the texture: clipped reads leave zeros.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(int(texture->width()), x + width), y1 = std::min(int(texture->height()), y + height);
    if (x1 <= x0 || y1 <= y0)
        return true;
    const int pixelBytes = GetRowBytesFromWidthAndFormat(1, format);
    // The write position skips the clipped margin: x -2 with width 10 on a 4-wide texture reads
    // columns 0 to 3 into destination columns 2 to 5.
    uint8_t* at = pixels.data() + size_t(y0 - y) * size_t(rowBytes) + size_t(x0 - x) * size_t(pixelBytes);
    const MTLRegion region = MTLRegionMake2D(size_t(x0), size_t(y0), size_t(x1 - x0), size_t(y1 - y0));
    const int face = device.GetActiveCubemapFace();
    // On a cube texture the active face selects the slice; a negative face reads slice 0.
    if (texture->textureType() == MTLTextureTypeCube && face >= 0)
        texture->getBytes(at, size_t(rowBytes), size_t(rowBytes) * size_t(height), region, 0, size_t(face));
    else
        texture->getBytes(at, size_t(rowBytes), region, 0);
    return true;
}

bool MetalReadback::ReadInto(GfxDeviceMetal& device, const ImageReference& destination, RenderSurfaceBase* surface, int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels;
    ImageReference read;
    if (!ReadPixels(device, surface, x, y, width, height, pixels, read))
        return false;
    // The read is always flipped on its way into the destination.
    return MetalBlitReadback(read, destination, true);
}
