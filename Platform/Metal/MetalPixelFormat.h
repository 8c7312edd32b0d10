// The pixel-format table: how each platform pixel format is stored in GL and
// what conversion its bytes need on the way in and out. BGRA formats are
// stored as RGBA with the bytes swapped at upload and read-back, A8Unorm is a
// swizzled R8, BGR5A1 and BGR10A2 are repacked; PVRTC, the 4:2:2 formats and
// the extended-range formats have no GL form and are refused.
#pragma once

#include <cstdint>

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalTypes.h"

enum MetalPixelConversion : uint8_t
{
    kMetalConvertNone,
    kMetalConvertSwapRB8,        // BGRA8 <-> RGBA8
    kMetalConvertBGR5A1,         // A in bit 15 <-> A in bit 0
    kMetalConvertBGR10A2,        // B in the low bits <-> R in the low bits
};

enum MetalPixelFlags : uint8_t
{
    kMetalPixelRenderable = 1,
    kMetalPixelBlendable = 2,
    kMetalPixelDepth = 4,
    kMetalPixelStencil = 8,
    kMetalPixelCompressed = 16,
    kMetalPixelAlphaOnly = 32,
    kMetalPixelSRGB = 64,
};

struct MetalPixelFormatInfo
{
    MTLPixelFormat format;
    GLenum internalFormat;
    GLenum glFormat;          // of client data (after conversion)
    GLenum glType;
    uint8_t bytesPerBlock;    // per pixel for uncompressed formats
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t flags;
    MetalPixelConversion conversion;
};

// The entry of a format, or null when the layer has no GL form for it.
const MetalPixelFormatInfo* GetMetalPixelFormatInfo(MTLPixelFormat format);

// Bytes of one row of `width` pixels (rows of blocks for compressed formats).
size_t MetalRowBytes(const MetalPixelFormatInfo& info, size_t width);

// Converts `count` pixels from the platform layout to the GL one (toGL) or
// back; source and destination may be the same memory.
void MetalConvertPixels(MetalPixelConversion conversion, bool toGL, const void* source, void* destination, size_t count);
