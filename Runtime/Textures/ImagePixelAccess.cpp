/*
 * Reads rectangular blocks of pixels from one packed image into float or 32-bit colours, writes
 * float colours back into uncompressed formats, and samples four texels bilinearly. GetImagePixels
 * and GetImagePixels32 both use GetPixelBlock. It checks the block size and bounds, then either
 * decodes a compressed rectangle and copies it out, or walks the uncompressed rows pixel by pixel.
 * SetImagePixels runs its own fixed order of checks before it encodes any pixel. The sampler
 * gathers its 2x2 texels through GetImagePixels, GetTextureDataPixel or an ImageReference,
 * depending on the format, then blends them with the fractional texel position.
 */
#include "Runtime/Textures/ImagePixelAccess.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/PixelCodecs.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Logged when a block read or the bilinear sampler meets a format it cannot decode.
const char kPixelReadUnsupported[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kPixelWriteUnsupported[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
// Logged for compressed formats outside the partial-decode ranges, and for PVRTC blocks smaller
// than the whole image.
const char kPixelCompressedRefused[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// Compressed formats that GetPixelBlock and the sampler may decode for any sub-rectangle; every
// other compressed format is refused, apart from whole-image PVRTC reads.
bool IsPartiallyDecodable(int format)
{
    return (format >= 48 && format <= 59) || format == 34 || (format >= 45 && format <= 47);
}

// PVRTC passes GetPixelBlock only when the requested block covers the whole image.
bool IsPvrtc(int format)
{
    return format >= 30 && format <= 33;
}

// The read list differs from the one in IsWritable, so a format can be readable but not writable,
// or the reverse.
bool IsReadableUncompressed(int format)
{
    switch (format)
    {
        case 1: case 3: case 4: case 5: case 7: case 14: case 17: case 20: case 22: return true;
        default: return false;
    }
}

bool IsWritable(int format)
{
    switch (format)
    {
        case 1: case 3: case 4: case 5: case 7: case 15: case 16: case 17: case 18: case 19: case 20: case 22: return true;
        default: return false;
    }
}

// Each later applicable bound replaces the text.
bool CheckPixelRectangle(int width, int height, int x, int y, int w, int h)
{
    // The sums are formed in 64 bits so x + w cannot overflow int; for width 4, x 3 and w 2, right
    // is 5 and the rectangle fails.
    const int64_t right = int64_t(x) + w, top = int64_t(y) + h;
    if (x >= 0 && y >= 0 && right <= width && top <= height)
        return true;
    core::string text;
    // For x -1, y 3, w 1, h 2 on a 4x4 image, the x text is set first and then replaced by the top
    // bound, so the log reads 3 + 2 > 4; exactly one error is logged per failure.
    if (x < 0)
        text = FormatString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        text = FormatString("Texture rectangle is out of bounds (%d < 0)", y);
    if (right > width)
        text = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
    if (top > height)
        text = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
    ErrorString(text.c_str());
    return false;
}

void StorePixel(const uint8_t* pixel, int format, ColorRGBAf& out)
{
    DecodePixelToColor(pixel, format, out);
}

void StorePixel(const uint8_t* pixel, int format, ColorRGBA32& out)
{
    // Formats 17, 20 and 22 are decoded through a float colour and then converted; every other
    // readable format decodes straight to bytes.
    if (format == 17 || format == 20 || format == 22)
    {
        ColorRGBAf color;
        DecodePixelToColor(pixel, format, color);
        out = ColorRGBA32::FromFloatColor(color);
    }
    else
        DecodePixelToColor32(pixel, format, out);
}

// Chooses the float or byte copy by the kind of decoded buffer; the buffer's block size and row
// length describe its layout to the copy.
void CopyDecoded(const DecodedCompressedRect& rect, ColorRGBAf* out, int x, int y, int w, int h)
{
    if (rect.isFloat)
        CopyDecodedFloatRectToColor(rect.pixels, out, x, y, rect.blockSize, rect.rowLength, w, h);
    else
        CopyDecodedRectToColor(rect.pixels, out, x, y, rect.blockSize, rect.rowLength, w, h);
}

void CopyDecoded(const DecodedCompressedRect& rect, ColorRGBA32* out, int x, int y, int w, int h)
{
    if (rect.isFloat)
        CopyDecodedFloatRectToColor32(rect.pixels, out, x, y, rect.blockSize, rect.rowLength, w, h);
    else
        CopyDecodedRectToColor32(rect.pixels, out, x, y, rect.blockSize, rect.rowLength, w, h);
}

// On every refusal this logs and returns false before anything is written to out.
template<class Color>
bool GetPixelBlock(const uint8_t* data, int width, int height, int format, int x, int y, int w, int h, Color* out)
{
    // Size is checked before bounds, so a zero-width block reports this text even when its
    // position is also out of range.
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (!CheckPixelRectangle(width, height, x, y, w, h))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        // A block counts as whole only at origin 0,0 with the image's full size, and only then
        // does PVRTC pass.
        const bool whole = x == 0 && y == 0 && w == width && h == height;
        if (!IsPartiallyDecodable(format) && !(IsPvrtc(format) && whole))
        {
            ErrorString(kPixelCompressedRefused);
            return false;
        }
        // The decoded buffer is freed after the copy; a null buffer returns false without a
        // message from this function.
        DecodedCompressedRect rect = DecodeCompressedRect(data, width, height, format, x, y, w, h);
        if (rect.pixels == nullptr)
            return false;
        CopyDecoded(rect, out, x, y, w, h);
        FreeDecodedCompressedRect(rect);
        return true;
    }
    if (!IsReadableUncompressed(format))
    {
        ErrorString(kPixelReadUnsupported);
        return false;
    }
    // Rows are packed with no padding, so row y starts at y * width * pixelBytes; with width 4,
    // 4-byte pixels, x 1 and y 2, the first pixel sits at byte 36. Output is row-major with w
    // colours per row.
    const int pixelBytes = GetBytesFromTextureFormat(format);
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    for (int row = 0; row < h; ++row)
    {
        const uint8_t* pixel = data + size_t(y + row) * rowBytes + size_t(x) * size_t(pixelBytes);
        for (int column = 0; column < w; ++column, pixel += pixelBytes)
            StorePixel(pixel, format, out[size_t(row) * size_t(w) + size_t(column)]);
    }
    return true;
}

// Maps a texel coordinate onto 0..size-1: clamping pins it to an edge, and wrapping adds size to a
// negative remainder, so -1 with size 4 becomes 3. An empty axis maps to 0.
int AddressBilinear(int value, int size, bool clamp)
{
    if (size <= 0)
        return 0;
    if (clamp)
        return value < 0 ? 0 : (value >= size ? size - 1 : value);
    int wrapped = value % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}
}

// Texel centres sit on integer coordinates. c holds (x0,y0), (x0+1,y0), (x0,y0+1), (x0+1,y0+1) in
// that order, taken from bits 0 and 1 of the index.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapU, int wrapV, float u, float v)
{
    const bool clampX = wrapU != 0, clampY = wrapV != 0;
    // For width 2 and u 0.75, x is 1.5, so x0 is 1 and fx is 0.5.
    const float x = u * float(width), y = v * float(height);
    const float x0f = std::floor(x), y0f = std::floor(y);
    const float fx = x - x0f, fy = y - y0f;
    const int x0 = int(x0f), y0 = int(y0f);
    ColorRGBAf c[4];
    // Compressed data here refuses PVRTC even for a whole image, and logs the read-unsupported
    // text rather than the partial-decode one.
    if (IsCompressedTextureFormat(format))
    {
        if (!IsPartiallyDecodable(format))
        {
            ErrorString(kPixelReadUnsupported);
            return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        }
        // When all four texels lie inside, one 2x2 block decode serves them; at an edge each texel
        // is fetched alone with the wrap flags.
        const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height;
        if (inside)
        {
            if (!GetImagePixels(data, width, height, format, x0, y0, 2, 2, c))
                return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                c[i] = GetTextureDataPixel(data, width, height, format, clampX, clampY, x0 + (i & 1), y0 + (i >> 1));
        }
    }
    else
    {
        // The ImageReference constructor nulls pixels for unusable formats or sizes, which is
        // reported as unsupported and returns white.
        const ImageReference image(format, width, height, GetRowBytesFromWidthAndFormat(width, format), const_cast<uint8_t*>(data));
        if (image.pixels == nullptr)
        {
            ErrorString(kPixelReadUnsupported);
            return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        }
        for (int i = 0; i < 4; ++i)
            c[i] = image.GetPixel(AddressBilinear(x0 + (i & 1), width, clampX), AddressBilinear(y0 + (i >> 1), height, clampY));
    }
    // Blends horizontally on both rows, then vertically; with fx 0.5 and fy 0, black and white
    // give 0.5.
    const auto mix = [fx, fy](float c00, float c10, float c01, float c11) {
        return (c00 * (1.0f - fx) + c10 * fx) * (1.0f - fy) + (c01 * (1.0f - fx) + c11 * fx) * fy;
    };
    return ColorRGBAf(mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g), mix(c[0].b, c[1].b, c[2].b, c[3].b),
        mix(c[0].a, c[1].a, c[2].a, c[3].a));
}

bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors)
{
    return GetPixelBlock(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}

bool GetImagePixels32(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBA32* colors)
{
    return GetPixelBlock(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}

// Checks run in a fixed order: compressed format, positive size, enough colours, bounds, then
// writable format. Each logs one error and returns false before any byte is written.
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colorCount,
    const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kPixelWriteUnsupported);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Compared in 64 bits so a large blockWidth * blockHeight cannot overflow.
    if (int64_t(colorCount) < int64_t(blockWidth) * int64_t(blockHeight))
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsWritable(format))
    {
        ErrorString(kPixelWriteUnsupported);
        return false;
    }
    // Uses the same packed-row addressing as reads; colours are taken row-major, blockWidth per
    // row.
    const int pixelBytes = GetBytesFromTextureFormat(format);
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    for (int row = 0; row < blockHeight; ++row)
    {
        uint8_t* pixel = data + size_t(y + row) * rowBytes + size_t(x) * size_t(pixelBytes);
        for (int column = 0; column < blockWidth; ++column, pixel += pixelBytes)
            EncodePixelFromColor(pixel, colors[size_t(row) * size_t(blockWidth) + size_t(column)], format);
    }
    return true;
}

// Decodes one 4-byte shared-exponent word through the float decoder and converts the result to
// bytes.
ColorRGBA32 DecodeRGB9e5ToColor32(const uint8_t* word)
{
    ColorRGBAf color;
    DecodePixelToColor(word, 22, color);
    return ColorRGBA32::FromFloatColor(color);
}
