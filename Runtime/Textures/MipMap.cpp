/*
 * Builds every level of a mip chain after level 0, in place in one buffer, and returns the vectors
 * shaders use to decode stored colour per usage mode. CreateMipMap walks the chain once and writes
 * each level directly after the one above it. A 2-D level comes from one bilinear blit of the
 * level above. A 3-D level comes from blitting two source slices and averaging them with
 * AverageSlices. The decode functions are table lookups, and GammaToLinear converts intensities
 * when linear rendering is active.
 */
#include "Runtime/Textures/MipMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureMemoryLayout.h"
#include "Runtime/Utilities/Format.h"

namespace
{
void AverageSlices(uint8_t* into, const uint8_t* other, size_t bytes, int format)
{
    // Half formats are widened to float, averaged and rounded back, so 1.0 and 2.0 give the half
    // of 1.5. Float formats average whole 4-byte values. Every other format averages byte by byte
    // with truncation, so 10 and 21 give 15.
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            memcpy(&a, into + i, 2);
            memcpy(&b, other + i, 2);
            const uint16_t mean = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            memcpy(into + i, &mean, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            memcpy(&a, into + i, 4);
            memcpy(&b, other + i, 4);
            const float mean = (a + b) * 0.5f;
            memcpy(into + i, &mean, 4);
        }
    }
    else
        for (size_t i = 0; i < bytes; ++i)
            into[i] = static_cast<uint8_t>((into[i] + other[i]) >> 1);
}

float GammaToLinear(float x)
{
    // Up to 0.04045 the curve is linear; below 1 it is the sRGB power curve, so 0.5 gives about
    // 0.214. Exactly 1 maps to 1, and values above 1 use a plain 2.2 power, so 2 gives 4.594794.
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}
}

void CreateMipMap(uint8_t* buffer, int width, int height, int depth, int format)
{
    // Only a zero width or height warns. The guard below returns silently for negative sizes, a
    // null buffer, a depth below 1, a format the blitter cannot handle, or a chain of a single
    // level.
    if (width == 0 || height == 0)
    {
        WarningString(FormatString("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str());
        return;
    }
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || buffer == nullptr || width < 0 || height < 0 || depth < 1 || !IsBlittableTextureFormat(format))
        return;
    const int bpp = GetBytesFromTextureFormat(format);
    uint8_t* slice = nullptr;
    uint8_t* level = buffer;
    int w = width, h = height, d = depth;
    for (int i = 0; i < levels - 1; ++i)
    {
        // Each axis halves with truncation and stops at 1, so 1x8 steps through 1x4, 1x2 and 1x1,
        // and a depth of 3 becomes 1.
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t sliceBytes = static_cast<size_t>(w) * h * bpp;
        const size_t nextSliceBytes = static_cast<size_t>(nw) * nh * bpp;
        // Level i+1 begins right after all d slices of level i, which is how the chain is laid out
        // in the buffer.
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
            ImageReference::BlitImage(ImageReference(format, nw, nh, nw * bpp, next), ImageReference(format, w, h, w * bpp, level), kImageBlitBilinearScale);
        else
        {
            // One scratch slice, sized for the first reduced 3-D level, serves every later level
            // because slices only shrink from there.
            if (slice == nullptr)
                slice = static_cast<uint8_t*>(MIRUX_MALLOC(kMemTempAlloc, nextSliceBytes + bpp));
            // Reduced slice j comes from source slices 2j and 2j+1, which always exist because nd
            // is d / 2. With an odd depth the last source slice is left out, so depth 3 uses
            // slices 0 and 1 only.
            for (int j = 0; j < nd; ++j)
            {
                uint8_t* target = next + nextSliceBytes * j;
                ImageReference::BlitImage(ImageReference(format, nw, nh, nw * bpp, target),
                    ImageReference(format, w, h, w * bpp, level + sliceBytes * (2 * j)), kImageBlitBilinearScale);
                ImageReference::BlitImage(ImageReference(format, nw, nh, nw * bpp, slice),
                    ImageReference(format, w, h, w * bpp, level + sliceBytes * (2 * j + 1)), kImageBlitBilinearScale);
                AverageSlices(target, slice, nextSliceBytes, format);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (slice != nullptr)
        MIRUX_FREE(kMemTempAlloc, slice);
}

Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 1: case 7:
        return linear ? Vector4f(4.594794f, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    case 2: case 5:
        return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int activeColorSpace, float intensity)
{
    // i is the intensity converted to linear only when activeColorSpace is 1, so 0.5 becomes about
    // 0.214. The double-range branch, and the linear branch of range-in-alpha, take their
    // conversion from the linear flag instead.
    const float i = activeColorSpace == 1 ? GammaToLinear(intensity) : intensity;
    switch (usageMode)
    {
    case 0:
        return Vector4f(i, 1.0f, 0.0f, 0.0f);
    case 1: case 7:
        // Doubling happens before the conversion, so intensity 1 in linear mode gives
        // GammaToLinear(2) = 4.594794, the same value GetTextureDecodeValues returns.
        return Vector4f(linear ? GammaToLinear(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
    case 2: case 5:
        // In linear mode, intensity 1 reproduces the table value 34.493244. Otherwise the possibly
        // converted i is scaled by 5, so 0.5 gives 2.5.
        return linear ? Vector4f(GammaToLinear(intensity) * 34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(i * 5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
