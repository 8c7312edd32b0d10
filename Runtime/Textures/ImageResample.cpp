/*
 * Resamples one view into another of the same format and a different size, with a cubic filter per
 * axis: Mitchell where that axis shrinks, cubic B-spline where it grows or keeps its size. 8-bit
 * layouts go to stb_image_resize with clamped edges and sRGB or linear handling. Float layouts
 * take a local separable filter instead: AxisContributions builds clamped, normalised weights per
 * axis, a horizontal pass fills a temporary buffer of source-height rows and a vertical pass
 * writes the destination. All scratch memory, including stb's, comes from the 16-byte aligned temp
 * allocator.
 */
#include "Runtime/Textures/ImageResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Textures/ImageReference.h"

// stb allocates its scratch through these macros, which must be defined before the implementation
// include; the context argument is unused.
#define STBIR_MALLOC(size, context) ((void)(context), MIRUX_MALLOC_ALIGNED(kMemTempAlloc, (size), 16))
#define STBIR_FREE(pointer, context) ((void)(context), MIRUX_FREE(kMemTempAlloc, (pointer)))
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
// Channel count, the index of the alpha channel passed to stb and whether samples are 32-bit
// floats.
struct ResampleLayout
{
    int channels;
    int alphaChannel;   // -1: none
    bool isFloat;
};

bool GetResampleLayout(int format, ResampleLayout& layout)
{
    switch (format)
    {
    // Formats 3 and 8 have three channels and no alpha, 4 and 14 keep alpha last, 5 keeps it
    // first, Alpha8 (1) is its own alpha, and 6, 20 and 23 are float layouts.
    case 3: case 8: layout = ResampleLayout{ 3, -1, false }; return true;
    case 4: case 14: layout = ResampleLayout{ 4, 3, false }; return true;
    case 5: layout = ResampleLayout{ 4, 0, false }; return true;
    case 1: layout = ResampleLayout{ 1, 0, false }; return true;
    case 6: layout = ResampleLayout{ 4, 0, true }; return true;
    case 20: layout = ResampleLayout{ 4, 3, true }; return true;
    case 23: layout = ResampleLayout{ 3, -1, true }; return true;
    // Any other format makes ResampleImage return false.
    default: return false;
    }
}

// Mitchell-Netravali with B = C = 1/3, raised by 2/27 and rescaled so that it
// never goes negative (float images keep HDR values from ringing below zero).
float ShrinkKernel(float x)
{
    x = std::fabs(x);
    float m;
    if (x < 1.0f)
        m = (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    else if (x < 2.0f)
        m = (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    else
        return 0.0f;
    // At x = 0, m is 16/18 = 24/27, so the result is (24/27 + 2/27) * 27/35 = 26/35, about 0.743.
    return (m + 2.0f / 27.0f) * 27.0f / 35.0f;
}

float BSplineKernel(float x)
{
    x = std::fabs(x);
    // At x = 0 this gives 4/6. At x = 1 both branches give 1/6, so the kernel is continuous there.
    if (x < 1.0f)
        return (4.0f + x * x * (3.0f * x - 6.0f)) / 6.0f;
    if (x < 2.0f)
    {
        const float t = 2.0f - x;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

struct Contribution
{
    int first;
    std::vector<float> weights;
};

// Per destination sample along one axis: the clamped source range and the
// normalised weights, centres mapped as the stb resizer maps them.
std::vector<Contribution> AxisContributions(int sourceSize, int destinationSize)
{
    std::vector<Contribution> result(static_cast<size_t>(destinationSize));
    const float scale = static_cast<float>(destinationSize) / static_cast<float>(sourceSize);
    const bool shrinking = destinationSize < sourceSize;
    // When shrinking, the support grows to 2 / scale source pixels. For example, 8 -> 4 has scale
    // 0.5 and support 4, so no source pixel is skipped.
    const float support = shrinking ? 2.0f / scale : 2.0f;
    for (int d = 0; d < destinationSize; ++d)
    {
        // The centre is in source pixel units. For 8 -> 4 and d = 0 the centre is 1.0, first =
        // floor(-2.5) = -3 and last = floor(4.5) = 4. Indices outside the source stay in the list
        // and are clamped when sampled.
        const float centre = (static_cast<float>(d) + 0.5f) / scale;
        const int first = static_cast<int>(std::floor(centre - support + 0.5f));
        const int last = static_cast<int>(std::floor(centre + support - 0.5f));
        Contribution& c = result[static_cast<size_t>(d)];
        c.first = first;
        float total = 0.0f;
        for (int s = first; s <= last; ++s)
        {
            const float distance = static_cast<float>(s) + 0.5f - centre;
            // Scaling the distance by scale stretches the shrink kernel across the wider support;
            // enlarging evaluates the kernel on raw source distances.
            const float w = shrinking ? ShrinkKernel(distance * scale) : BSplineKernel(distance);
            c.weights.push_back(w);
            total += w;
        }
        // Normalised weights sum to 1, so a flat image stays flat. If every weight is zero they
        // stay unnormalised and the sample comes out 0.
        if (total != 0.0f)
            for (float& w : c.weights)
                w /= total;
    }
    return result;
}

void ResampleFloat(const ImageReference& source, const ImageReference& destination, int channels)
{
    const std::vector<Contribution> across = AxisContributions(source.width, destination.width);
    const std::vector<Contribution> down = AxisContributions(source.height, destination.height);
    const size_t rowFloats = static_cast<size_t>(destination.width) * channels;
    // Horizontal pass into source-height rows of destination width.
    float* horizontal = static_cast<float*>(MIRUX_MALLOC_ALIGNED(kMemTempAlloc, rowFloats * source.height * sizeof(float), 16));
    for (int y = 0; y < source.height; ++y)
    {
        // Rows are addressed through the signed pitch, so a negative rowBytes walks upward. memcpy
        // reads floats without assuming alignment.
        const uint8_t* row = source.pixels + static_cast<ptrdiff_t>(y) * source.rowBytes;
        float* out = horizontal + static_cast<size_t>(y) * rowFloats;
        for (int x = 0; x < destination.width; ++x)
        {
            const Contribution& c = across[static_cast<size_t>(x)];
            for (int k = 0; k < channels; ++k)
            {
                float sum = 0.0f;
                for (size_t i = 0; i < c.weights.size(); ++i)
                {
                    // Clamping repeats the first and last columns for taps that fall outside,
                    // matching the clamped edges used for 8-bit images.
                    const int s = std::min(std::max(c.first + static_cast<int>(i), 0), source.width - 1);
                    float v;
                    memcpy(&v, row + (static_cast<size_t>(s) * channels + k) * sizeof(float), sizeof(float));
                    sum += v * c.weights[i];
                }
                out[static_cast<size_t>(x) * channels + k] = sum;
            }
        }
    }
    // The vertical pass reads the packed buffer and writes each destination row through its own
    // pitch.
    for (int y = 0; y < destination.height; ++y)
    {
        const Contribution& c = down[static_cast<size_t>(y)];
        uint8_t* row = destination.pixels + static_cast<ptrdiff_t>(y) * destination.rowBytes;
        for (size_t f = 0; f < rowFloats; ++f)
        {
            float sum = 0.0f;
            for (size_t i = 0; i < c.weights.size(); ++i)
            {
                const int s = std::min(std::max(c.first + static_cast<int>(i), 0), source.height - 1);
                sum += horizontal[static_cast<size_t>(s) * rowFloats + f] * c.weights[i];
            }
            memcpy(row + f * sizeof(float), &sum, sizeof(float));
        }
    }
    MIRUX_FREE(kMemTempAlloc, horizontal);
}
}

bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    ResampleLayout layout;
    // Both views must be valid and share one format, and that format needs a layout.
    if (source.pixels == nullptr || destination.pixels == nullptr || source.format != destination.format ||
        !GetResampleLayout(source.format, layout))
        return false;
    // Float images never reach stb, and the sRGB flag has no effect on them.
    if (layout.isFloat)
    {
        ResampleFloat(source, destination, layout.channels);
        return true;
    }
    // Filters are chosen per axis, so shrinking width while growing height uses Mitchell across
    // and B-spline down.
    const stbir_filter horizontal = destination.width < source.width ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter vertical = destination.height < source.height ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    // The premultiplied flag tells stb not to premultiply alpha itself. The result is true when
    // stb reports success.
    return stbir_resize(source.pixels, source.width, source.height, source.rowBytes, destination.pixels, destination.width,
               destination.height, destination.rowBytes, STBIR_TYPE_UINT8, layout.channels, layout.alphaChannel,
               STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical,
               sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}
