// Pixel reads of the Metal device: the pending work is committed and waited
// for, then the surface's resolve texture (else its texture) is read. The
// read comes back in the readback format of its pixel format (RGBA8 as 4,
// RGBA16Float as 17, RGBA32Float as 20, anything else as 14, BGRA) and is
// converted into the destination's own format. Framebuffer-only textures
// cannot be read: that ends with the restricted-buffer error.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalTypes.h"
#include "Runtime/Textures/ImageReference.h"

class GfxDeviceMetal;
struct RenderSurfaceBase;

int MetalReadbackFormat(MTLPixelFormat format);

// A read converted by the blitter (and, with flip, turned upside down) into a
// destination of the same size; false for other sizes or formats the
// blitter cannot convert between.
bool MetalBlitReadback(const ImageReference& read, const ImageReference& destination, bool flip);

namespace MetalReadback
{
// The rectangle of the surface in its readback format; false (with the
// error logged) for a restricted buffer or a surface without a texture.
bool ReadPixels(GfxDeviceMetal& device, RenderSurfaceBase* surface, int x, int y, int width, int height, std::vector<uint8_t>& pixels,
    ImageReference& image);
// ReadPixels into the destination, flipped and converted.
bool ReadInto(GfxDeviceMetal& device, const ImageReference& destination, RenderSurfaceBase* surface, int x, int y, int width, int height);
}
