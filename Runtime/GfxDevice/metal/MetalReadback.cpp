#include "Runtime/GfxDevice/metal/MetalReadback.h"

#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
enum { kRGB24 = 3, kRGBA32 = 4, kARGB32 = 5, kBGRA32 = 14, kRGBAHalf = 17, kRGBAFloat = 20 };

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 0x1f)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        exponent = 113;
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}


int PixelBytes(int format)
{
    switch (format)
    {
        case kRGB24: return 3;
        case kRGBA32: case kARGB32: case kBGRA32: return 4;
        case kRGBAHalf: return 8;
        case kRGBAFloat: return 16;
        default: return 0;
    }
}

uint8_t ToByte(float value)
{
    return uint8_t(std::max(0.0f, std::min(1.0f, value)) * 255.0f + 0.5f);
}

void Decode(int format, const uint8_t* p, float rgba[4])
{
    switch (format)
    {
        case kRGB24: for (int c = 0; c < 3; ++c) rgba[c] = p[c] / 255.0f; rgba[3] = 1.0f; break;
        case kRGBA32: for (int c = 0; c < 4; ++c) rgba[c] = p[c] / 255.0f; break;
        case kARGB32: rgba[3] = p[0] / 255.0f; for (int c = 0; c < 3; ++c) rgba[c] = p[c + 1] / 255.0f; break;
        case kBGRA32: rgba[0] = p[2] / 255.0f; rgba[1] = p[1] / 255.0f; rgba[2] = p[0] / 255.0f; rgba[3] = p[3] / 255.0f; break;
        case kRGBAHalf:
            for (int c = 0; c < 4; ++c)
            {
                uint16_t half;
                std::memcpy(&half, p + 2 * c, 2);
                rgba[c] = HalfToFloat(half);
            }
            break;
        default: std::memcpy(rgba, p, 16); break;
    }
}

void Encode(int format, const float rgba[4], uint8_t* p)
{
    switch (format)
    {
        case kRGB24: for (int c = 0; c < 3; ++c) p[c] = ToByte(rgba[c]); break;
        case kRGBA32: for (int c = 0; c < 4; ++c) p[c] = ToByte(rgba[c]); break;
        case kARGB32: p[0] = ToByte(rgba[3]); for (int c = 0; c < 3; ++c) p[c + 1] = ToByte(rgba[c]); break;
        case kBGRA32: p[0] = ToByte(rgba[2]); p[1] = ToByte(rgba[1]); p[2] = ToByte(rgba[0]); p[3] = ToByte(rgba[3]); break;
        case kRGBAHalf:
            for (int c = 0; c < 4; ++c)
            {
                const uint16_t half = MetalFloatToHalf(rgba[c]);
                std::memcpy(p + 2 * c, &half, 2);
            }
            break;
        default: std::memcpy(p, rgba, 16); break;
    }
}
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

bool MetalConvertImage(const ImageReference& source, const ImageReference& destination, bool flip)
{
    const int from = PixelBytes(source.format), to = PixelBytes(destination.format);
    if (from == 0 || to == 0 || source.width != destination.width || source.height != destination.height || source.pixels == nullptr
        || destination.pixels == nullptr)
        return false;
    for (int row = 0; row < source.height; ++row)
    {
        const uint8_t* in = source.pixels + size_t(flip ? source.height - 1 - row : row) * size_t(source.rowBytes);
        uint8_t* out = destination.pixels + size_t(row) * size_t(destination.rowBytes);
        if (source.format == destination.format)
        {
            std::memcpy(out, in, size_t(source.width) * size_t(from));
            continue;
        }
        for (int column = 0; column < source.width; ++column, in += from, out += to)
        {
            float rgba[4];
            Decode(source.format, in, rgba);
            Encode(destination.format, rgba, out);
        }
    }
    return true;
}

bool MetalReadback::ReadPixels(GfxDeviceMetal& device, RenderSurfaceBase* surface, int x, int y, int width, int height, std::vector<uint8_t>& pixels,
    ImageReference& image)
{
    RenderSurfaceMetal* record = static_cast<RenderSurfaceMetal*>(surface);
    if (record == nullptr || width <= 0 || height <= 0)
        return false;
    device.KeepTargetContents();
    MTLTexture* texture = record->colorSurface && record->samples > 1 && record->secondTexture != nullptr ? record->secondTexture : record->texture;
    if (texture == nullptr)
        return false;
    device.EndCurrentRenderPass(true);
    device.CommitCommandBuffer(GfxDeviceMetal::kCommitWaitCompleted);
    if (!device.GetBuiltinParamValues().invertProjectionMatrix)
        y = int(texture->height()) - y - height;
    const int format = MetalReadbackFormat(texture->pixelFormat());
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    pixels.assign(size_t(rowBytes) * size_t(height), 0);
    image = ImageReference(format, width, height, rowBytes, pixels.data());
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
    uint8_t* at = pixels.data() + size_t(y0 - y) * size_t(rowBytes) + size_t(x0 - x) * size_t(pixelBytes);
    const MTLRegion region = MTLRegionMake2D(size_t(x0), size_t(y0), size_t(x1 - x0), size_t(y1 - y0));
    const int face = device.GetActiveCubemapFace();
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
    return MetalConvertImage(read, destination, true);
}
