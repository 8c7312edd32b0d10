// A view of width x height pixels of one texture format with a row pitch,
// over memory it does not own, and the blitter over such views: copies with
// format conversion, point, bilinear and high-quality scaling, placement at
// an offset, vertical flips and masked clears. `Image` owns its pixels.
//
// A view is valid only with pixels, a positive size and a blittable format
// (Alpha8 ... BGR24, RGBA4444 ... RGBFloat, RG16, R8, and the internal
// ABGR32 and ARGB1555); otherwise its pixel pointer is null and every
// operation on it does nothing.
//
// Threading: no locks; two blits may run at once when their destinations do
// not overlap.
// Limits: bilinear scaling reads one pixel beyond the last one it samples;
// the blitter copies the rows it scales into scratch rows that have it.
// Conversions to or from R8, RG16, YUV and RGB9E5Float do not exist and
// leave the destination untouched.
//
//   ImageReference source(4, 16, 16, 64, pixels);            // RGBA32
//   Image half(8, 8, 5);                                     // ARGB32
//   ImageReference::BlitImage(half, source, kImageBlitBilinearScale);
#pragma once

#include <cstdint>

struct ColorRGBA32;
struct ColorRGBAf;

enum ImageBlitMode
{
    kImageBlitPlainCopy = 0,
    kImageBlitPointScale = 1,
    kImageBlitBilinearScale = 2,
    kImageBlitHighQualityResize = 3,
};

enum ImageClearMask
{
    kImageClearColor = 1,
    kImageClearAlpha = 2,
};

// Formats an image reference accepts.
bool IsBlittableTextureFormat(int format);
// True when a plain blit between the two formats writes the destination
// (the same format, or a conversion the kernels offer).
bool IsBlitConversionSupported(int sourceFormat, int destinationFormat);

struct ImageReference
{
    ImageReference() = default;
    ImageReference(int32_t inFormat, int32_t inWidth, int32_t inHeight, int32_t inRowBytes, uint8_t* inPixels);

    // Modes 0-2 place the source's top-left pixel at (x, y); flip reads the
    // source bottom-up (mode 3: flips the destination after resizing).
    static void BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source, bool sRGB, int mode, bool flip);
    static void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
    static void BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source);

    ImageReference ClipImage(int x, int y, int width, int height) const;
    void FlipImageY() const;
    void ClearImage(const ColorRGBA32& color, int channelMask) const;

    // Addresses (x, y) by repeat or clamp, then encodes the colour there.
    void SetPixel(int x, int y, bool clampX, bool clampY, const ColorRGBAf& color) const;
    // The pixel at (x, y), which the caller keeps in range; white when the
    // format has no decoder.
    ColorRGBAf GetPixel(int x, int y) const;

    int32_t format = 0;        // texture format, or ABGR32 / Luminance8 / ARGB1555
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;      // pitch between the starts of two rows, negative for a bottom-up view
    uint8_t* pixels = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Keeps the buffer when it is big enough (exact: exactly as big).
    void Reinit(int width, int height, int format, bool exact = false);
    void SetImage(const ImageReference& source, bool exact = false);
    void ReformatImage(int width, int height, int format, int mode);

private:
    void Allocate();
    void FreePixels();
};
