/*
 * Converts single pixels between stored texture layouts, chosen by numeric format, and colours in
 * 8-bit (ColorRGBA32) or float (ColorRGBAf) form, and decodes compressed texture regions into RGBA
 * buffers. The two decoders forward to each other: byte layouts are read as bytes and scaled by
 * 1/255, while half and float layouts are read as floats and then converted to 8 bits.
 * GetTextureDataPixel wraps or clamps coordinates, then either decodes the compressed block under
 * the pixel, copies it out and frees it, or reads through ImageReference::GetPixel. Unknown
 * formats report an error and leave the output untouched.
 */
#include "Runtime/Textures/PixelCodecs.h"

// Sections: byte and float helpers | decoders | encoders | addressing and
// image pixels | compressed rectangles and copy-out.

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/RGB9e5.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/HalfConversion.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
const char* const kDecoderError =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kEncoderError = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// --- Byte and float helpers

uint32_t ToBits(float v, float scale)
{
    // Clamps to [0, 1], with NaN counting as 0, and rounds to nearest at the given scale: 0.5 at
    // scale 15 gives 8, and 1.2 gives 15.
    return v > 0.0f ? static_cast<uint32_t>((v < 1.0f ? v : 1.0f) * scale + 0.5f) : 0;
}

uint16_t Word16(const uint8_t* p)
{
    // Copying through memcpy avoids unaligned reads; the word is in host byte order.
    uint16_t w;
    memcpy(&w, p, 2);
    return w;
}

void PutWord16(uint8_t* p, uint32_t w)
{
    const uint16_t v = static_cast<uint16_t>(w);
    memcpy(p, &v, 2);
}

float Float(const uint8_t* p, int index)
{
    float f;
    memcpy(&f, p + 4 * index, 4);
    return f;
}

float Half(const uint8_t* p, int index)
{
    return HalfToFloat(Word16(p + 2 * index));
}

// Repeats the top bits into the low ones so the maximum maps to 255: Widen5(31) = 255, Widen5(16)
// = 132, Widen6(63) = 255.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

bool IsByteFormat(int f)
{
    // These are the layouts made of whole bytes. The packed 16-bit layouts (2, 7, 13, 1002) are
    // left out, so the float decoder reads them at their own precision rather than through 8 bits.
    switch (f)
    {
    case 1: case 3: case 4: case 5: case 8: case 14: case 1000: case 1001:
        return true;
    default:
        return false;
    }
}

bool IsFloatPixelFormat(int f)
{
    // Every format with a float path in DecodePixelToColor. Formats 6 and 22 have their own
    // layouts and no stored channel count.
    switch (f)
    {
    case 6: case 15: case 16: case 17: case 18: case 19: case 20: case 23: case 22:
        return true;
    default:
        return false;
    }
}

// Channels r, g, b, a kept by the half and float formats, in storage order.
int StoredChannels(int f)
{
    // Formats 15 to 17 are written as halves and 18 to 20 as floats; 0 means the format is none of
    // these.
    switch (f)
    {
    case 15: case 18: return 1;
    case 16: case 19: return 2;
    case 23: return 3;
    case 17: case 20: return 4;
    default: return 0;
    }
}

void EncodeStoredChannels(uint8_t* p, int f, const float rgba[4])
{
    // Only the first n of r, g, b, a are written. Format 16 writes r and g as two halves (4
    // bytes), and format 23 writes r, g and b as 12 bytes.
    const int n = StoredChannels(f);
    const bool half = f == 15 || f == 16 || f == 17;
    for (int c = 0; c < n; ++c)
    {
        if (half)
            PutWord16(p + 2 * c, FloatToHalf(rgba[c]));
        else
            memcpy(p + 4 * c, &rgba[c], 4);
    }
}
}

// --- Decoders

void DecodePixelToColor32(const uint8_t* p, int format, ColorRGBA32& color)
{
    switch (format)
    {
    // Alpha8 reads as white with the stored alpha.
    case 1: color = ColorRGBA32(255, 255, 255, p[0]); return;
    // Format 2 holds alpha in the top nibble, then r, g and b; format 13 holds r, g, b and a from
    // the top down. Multiplying a nibble by 17 maps 0-15 onto 0-255.
    case 2:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17), uint8_t((w >> 12) * 17));
        return;
    }
    case 13:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17));
        return;
    }
    case 3: color = ColorRGBA32(p[0], p[1], p[2], 255); return;
    case 8: color = ColorRGBA32(p[2], p[1], p[0], 255); return;
    case 4: color = ColorRGBA32(p[0], p[1], p[2], p[3]); return;
    case 5: color = ColorRGBA32(p[1], p[2], p[3], p[0]); return;
    case 14: color = ColorRGBA32(p[2], p[1], p[0], p[3]); return;
    case 1000: color = ColorRGBA32(p[3], p[2], p[1], p[0]); return;
    // Format 7 is 5:6:5 with red on top, widened by bit repetition. Format 1002 is 5:5:5 with bit
    // 15 as all-or-nothing alpha.
    case 7:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBA32(uint8_t(Widen5(w >> 11)), uint8_t(Widen6((w >> 5) & 63)), uint8_t(Widen5(w & 31)), 255);
        return;
    }
    case 1002:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBA32(uint8_t(Widen5((w >> 10) & 31)), uint8_t(Widen5((w >> 5) & 31)), uint8_t(Widen5(w & 31)), (w & 0x8000) != 0 ? 255 : 0);
        return;
    }
    // Format 1001 is one grey byte copied to r, g and b, with opaque alpha.
    case 1001: color = ColorRGBA32(p[0], p[0], p[0], 255); return;
    default:
        break;
    }
    // Float layouts are decoded in float first and then converted with
    // ColorRGBA32::FromFloatColor.
    if (IsFloatPixelFormat(format))
    {
        ColorRGBAf f;
        DecodePixelToColor(p, format, f);
        color = ColorRGBA32::FromFloatColor(f);
        return;
    }
    // For an unknown format the error is reported and color keeps what the caller passed in.
    ErrorString(kDecoderError);
}

void DecodePixelToColor(const uint8_t* p, int format, ColorRGBAf& color)
{
    // Byte layouts go through the 8-bit decoder, and each channel is then divided by 255.
    if (IsByteFormat(format))
    {
        ColorRGBA32 c;
        DecodePixelToColor32(p, format, c);
        color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        return;
    }
    const float kInv15 = 1.0f / 15.0f, kInv31 = 1.0f / 31.0f, kInv63 = 1.0f / 63.0f;
    switch (format)
    {
    case 2:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBAf(((w >> 8) & 15) * kInv15, ((w >> 4) & 15) * kInv15, (w & 15) * kInv15, (w >> 12) * kInv15);
        return;
    }
    case 13:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBAf((w >> 12) * kInv15, ((w >> 8) & 15) * kInv15, ((w >> 4) & 15) * kInv15, (w & 15) * kInv15);
        return;
    }
    case 7:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBAf((w >> 11) * kInv31, ((w >> 5) & 63) * kInv63, (w & 31) * kInv31, 1.0f);
        return;
    }
    case 1002:
    {
        const uint32_t w = Word16(p);
        color = ColorRGBAf(((w >> 10) & 31) * kInv31, ((w >> 5) & 31) * kInv31, (w & 31) * kInv31, (w & 0x8000) != 0 ? 1.0f : 0.0f);
        return;
    }
    // Channels that are not stored read as 1: one-channel formats give (r, 1, 1, 1), two-channel
    // formats give (r, g, 1, 1), and format 23 has alpha 1.
    case 15: color = ColorRGBAf(Half(p, 0), 1.0f, 1.0f, 1.0f); return;
    case 18: color = ColorRGBAf(Float(p, 0), 1.0f, 1.0f, 1.0f); return;
    case 16: color = ColorRGBAf(Half(p, 0), Half(p, 1), 1.0f, 1.0f); return;
    case 19: color = ColorRGBAf(Float(p, 0), Float(p, 1), 1.0f, 1.0f); return;
    case 17: color = ColorRGBAf(Half(p, 0), Half(p, 1), Half(p, 2), Half(p, 3)); return;
    case 20: color = ColorRGBAf(Float(p, 0), Float(p, 1), Float(p, 2), Float(p, 3)); return;
    case 23: color = ColorRGBAf(Float(p, 0), Float(p, 1), Float(p, 2), 1.0f); return;
    // Format 6 stores alpha first, so floats 1 to 3 are r, g and b, and float 0 is alpha.
    case 6: color = ColorRGBAf(Float(p, 1), Float(p, 2), Float(p, 3), Float(p, 0)); return;
    case 22:
    {
        uint32_t w;
        memcpy(&w, p, 4);
        // The top 5 bits are a shared exponent, followed by three 9-bit mantissas with red in the
        // low bits. Each channel is mantissa * 2^(exponent - 24): exponent 24 with mantissa 1
        // gives 1.0, and exponent 15 with mantissa 511 gives 511/512.
        const float scale = std::ldexp(1.0f, static_cast<int>(w >> 27) - 24);
        color = ColorRGBAf((w & 511) * scale, ((w >> 9) & 511) * scale, ((w >> 18) & 511) * scale, 1.0f);
        return;
    }
    default:
        ErrorString(kDecoderError);
    }
}

// --- Encoders

void EncodePixelFromColor32(uint8_t* p, const ColorRGBA32& c, int format)
{
    switch (format)
    {
    case 1: p[0] = c.a; return;
    // Narrow fields keep the top bits of each byte, truncating, so 200 becomes nibble 12.
    case 2: PutWord16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4)); return;
    case 13: PutWord16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4)); return;
    case 3: p[0] = c.r; p[1] = c.g; p[2] = c.b; return;
    case 8: p[0] = c.b; p[1] = c.g; p[2] = c.r; return;
    case 4: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; return;
    case 5: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; return;
    case 14: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; return;
    case 1000: p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r; return;
    case 7: PutWord16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); return;
    // Alpha becomes bit 15 when it is 128 or more.
    case 1002: PutWord16(p, ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3) | ((c.a >> 7) << 15)); return;
    // Uses luminance weights 0.299, 0.587 and 0.114, truncated by the cast, so (255, 0, 0) gives
    // 76.
    case 1001: p[0] = static_cast<uint8_t>(c.r * 0.299f + c.g * 0.587f + c.b * 0.114f); return;
    default:
        break;
    }
    // Half and float layouts take the colour scaled to 0-1. Formats 6 and 22 have no stored
    // channel count, so this path ends at the encoder error for them.
    if (StoredChannels(format) != 0)
    {
        const float rgba[4] = { c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f };
        EncodeStoredChannels(p, format, rgba);
        return;
    }
    ErrorString(kEncoderError);
}

void EncodePixelFromColor(uint8_t* p, const ColorRGBAf& c, int format)
{
    // Byte layouts go through the 8-bit encoder, except Alpha8 (1) and grey (1001), which round
    // the float value directly with NormalizedToByte.
    if (IsByteFormat(format) && format != 1 && format != 1001)
    {
        EncodePixelFromColor32(p, ColorRGBA32::FromFloatColor(c), format);
        return;
    }
    switch (format)
    {
    case 1: p[0] = NormalizedToByte(c.a); return;
    // Packed layouts round from float with ToBits instead of truncating an 8-bit value, so red 0.5
    // becomes nibble 8.
    case 2: PutWord16(p, (ToBits(c.a, 15) << 12) | (ToBits(c.r, 15) << 8) | (ToBits(c.g, 15) << 4) | ToBits(c.b, 15)); return;
    case 13: PutWord16(p, (ToBits(c.r, 15) << 12) | (ToBits(c.g, 15) << 8) | (ToBits(c.b, 15) << 4) | ToBits(c.a, 15)); return;
    case 7: PutWord16(p, (ToBits(c.r, 31) << 11) | (ToBits(c.g, 63) << 5) | ToBits(c.b, 31)); return;
    // ToBits(a, 1) sets the alpha bit from 0.5 upward.
    case 1002: PutWord16(p, (ToBits(c.r, 31) << 10) | (ToBits(c.g, 31) << 5) | ToBits(c.b, 31) | (ToBits(c.a, 1) << 15)); return;
    case 6:
    {
        // Alpha is stored first, matching how format 6 is decoded.
        const float argb[4] = { c.a, c.r, c.g, c.b };
        memcpy(p, argb, 16);
        return;
    }
    case 22:
    {
        const uint32_t w = EncodeRGB9e5(c);
        memcpy(p, &w, 4);
        return;
    }
    case 1001: p[0] = NormalizedToByte(c.r * 0.299f + c.g * 0.587f + c.b * 0.114f); return;
    default:
        break;
    }
    // Floats are stored unclamped; half layouts go through FloatToHalf.
    if (StoredChannels(format) != 0)
    {
        const float rgba[4] = { c.r, c.g, c.b, c.a };
        EncodeStoredChannels(p, format, rgba);
        return;
    }
    ErrorString(kEncoderError);
}

// --- Addressing and image pixels

int AddressPixelCoordinate(int value, int size, bool clamp)
{
    // In-range values pass through unchanged.
    if (value >= 0 && value < size)
        return value;
    // When clamping, values below 0, or any value on an empty axis, give 0; values past the end
    // give the last index.
    if (clamp)
        return value < 0 || size < 1 ? 0 : size - 1;
    if (size <= 0)
        return 0;
    // Wrapping is done in 64 bits so that adding multiples of size cannot overflow an int. For a
    // negative v, adding (1 - v / size) whole sizes makes it non-negative: -1 with size 4 gives 3,
    // -4 gives 0 by way of 4, and 9 gives 1 from the remainder.
    int64_t v = value;
    if (v < 0)
        v += (1 - v / size) * static_cast<int64_t>(size);
    return static_cast<int>(v % size);
}

void ImageReference::SetPixel(int x, int y, bool clampX, bool clampY, const ColorRGBAf& color) const
{
    // With no pixels nothing is written; coordinates outside the image wrap or clamp on each axis.
    if (pixels == nullptr)
        return;
    x = AddressPixelCoordinate(x, width, clampX);
    y = AddressPixelCoordinate(y, height, clampY);
    // Offsets are computed in ptrdiff_t so that large rows do not overflow an int.
    EncodePixelFromColor(pixels + static_cast<ptrdiff_t>(y) * rowBytes + static_cast<ptrdiff_t>(x) * GetBytesFromTextureFormat(format), color, format);
}

ColorRGBAf ImageReference::GetPixel(int x, int y) const
{
    // No addressing is done here, so x and y must already lie inside the image. With no pixels, or
    // a format the decoder refuses, the result stays white.
    ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
    if (pixels != nullptr)
        DecodePixelToColor(pixels + static_cast<ptrdiff_t>(y) * rowBytes + static_cast<ptrdiff_t>(x) * GetBytesFromTextureFormat(format), format, color);
    return color;
}

ColorRGBAf GetTextureDataPixel(const uint8_t* data, int width, int height, int format, bool clampX, bool clampY, int x, int y)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    x = AddressPixelCoordinate(x, width, clampX);
    y = AddressPixelCoordinate(y, height, clampY);
    // These formats can be decoded one block at a time, so only the block under the pixel is
    // decoded. A failed decode gives white.
    const bool partiallyDecodable = (format >= 48 && format <= 59) || format == 34 || (format >= 45 && format <= 47);
    if (partiallyDecodable)
    {
        DecodedCompressedRect rect = DecodeCompressedRect(data, width, height, format, x, y, 1, 1);
        if (rect.pixels == nullptr)
            return white;
        ColorRGBAf color;
        // The decoded rect starts at the block's corner, and the copy picks the pixel at x and y
        // modulo the block size.
        CopyDecodedRectToColor(rect.pixels, &color, x, y, rect.blockSize, rect.rowLength, 1, 1);
        FreeDecodedCompressedRect(rect);
        return color;
    }
    // Block formats without a partial decoder, and formats no image reference
    // can address (Alpha16, the alternative ETC numbers), are refused.
    if (IsCompressedTextureFormat(format) || !IsBlittableTextureFormat(format))
    {
        ErrorString(kDecoderError);
        return white;
    }
    // Row bytes come from width and format alone, so data must hold tightly packed rows. The
    // const_cast only builds a reference that is read from.
    return ImageReference(format, width, height, GetRowBytesFromWidthAndFormat(width, format), const_cast<uint8_t*>(data)).GetPixel(x, y);
}

// --- Compressed rectangles and copy-out

DecodedCompressedRect DecodeCompressedRect(const uint8_t* data, int width, int height, int format, int x, int y, int rectWidth, int rectHeight)
{
    DecodedCompressedRect result;
    // Format 24 is flagged as float but is never decoded here. As with empty sizes, a null source
    // or a format without a software decoder, the result is returned without allocating pixels.
    result.isFloat = format == 24;
    if (data == nullptr || width <= 0 || height <= 0 || rectWidth <= 0 || rectHeight <= 0 || !HasSoftwareDecoder(format) || result.isFloat)
        return result;
    // Formats 30 to 33 decode the whole image into a zero-filled buffer with rowLength equal to
    // width; on failure the buffer is freed.
    if (format >= 30 && format <= 33)
    {
        // The whole image: no block addressing inside it.
        result.pixels = static_cast<uint8_t*>(MIRUX_MALLOC(kMemTempAlloc, static_cast<size_t>(width) * height * 4));
        memset(result.pixels, 0, static_cast<size_t>(width) * height * 4);
        result.rowLength = width;
        if (!DecompressNativeTextureFormat(format, 4, width, height, data, width, height, result.pixels))
            FreeDecodedCompressedRect(result);
        return result;
    }
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GetGraphicsFormat(format, false));
    const int bw = desc.blockWidth, bh = desc.blockHeight;
    // The rectangle is rounded out to whole blocks and capped at the image padded to whole blocks.
    // With 4-pixel blocks, width 10, x 5 and rectWidth 1 give left 4 and right min(8, 12) = 8.
    const int left = std::max(0, x) / bw * bw;
    const int top = std::max(0, y) / bh * bh;
    const int right = std::min((std::min(x + rectWidth, width) + bw - 1) / bw * bw, (width + bw - 1) / bw * bw);
    const int bottom = std::min((std::min(y + rectHeight, height) + bh - 1) / bh * bh, (height + bh - 1) / bh * bh);
    // A rectangle that starts at or past the padded image edge leaves nothing to decode.
    if (right <= left || bottom <= top)
        return result;
    const int regionWidth = right - left;
    // Each band is one row of blocks: bh pixel rows of regionWidth RGBA pixels. Bands are stored
    // one after another, so rowLength is regionWidth throughout.
    const size_t bandBytes = static_cast<size_t>(regionWidth) * bh * 4;
    result.pixels = static_cast<uint8_t*>(MIRUX_MALLOC(kMemTempAlloc, bandBytes * ((bottom - top) / bh)));
    result.blockSize = bw;
    result.rowLength = regionWidth;
    // Block rows are whole rows of blocks in the data; a band starts at its
    // row's first block plus the region's first column.
    const size_t blocksAcross = static_cast<size_t>((width + bw - 1) / bw);
    for (int band = 0; band < (bottom - top) / bh; ++band)
    {
        // A band's blocks lie next to each other in data, so each band decodes from one offset:
        // (block row * blocksAcross + first block column) * blockBytes.
        const size_t offset = (static_cast<size_t>(top / bh + band) * blocksAcross + static_cast<size_t>(left / bw)) * desc.blockBytes;
        if (!DecompressNativeTextureFormat(format, 4, regionWidth, bh, data + offset, regionWidth, bh, result.pixels + bandBytes * band))
        {
            // On failure the whole buffer is released and the result is returned without pixels.
            FreeDecodedCompressedRect(result);
            return result;
        }
    }
    return result;
}

void FreeDecodedCompressedRect(DecodedCompressedRect& rect)
{
    // Sets pixels to null, so a second call does nothing.
    if (rect.pixels != nullptr)
        MIRUX_FREE(kMemTempAlloc, rect.pixels);
    rect.pixels = nullptr;
}

namespace
{
template<class Convert>
void CopyDecoded(const uint8_t* source, int pixelBytes, int x, int y, int blockSize, int rowLength, int width, int height, Convert convert)
{
    // Decoded rects begin at a block boundary, so the pixel's place inside is x modulo the block
    // size; x 5 with 4-pixel blocks starts at column 1. A blockSize of 0 or less uses x and y
    // unchanged.
    const int startX = blockSize > 0 ? x % blockSize : x;
    const int startY = blockSize > 0 ? y % blockSize : y;
    int out = 0;
    // The output is width * height pixels packed row after row from index 0; rowLength is the
    // source stride in pixels.
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* p = source + (static_cast<size_t>(startY + row) * rowLength + startX) * pixelBytes;
        for (int column = 0; column < width; ++column, p += pixelBytes)
            convert(out++, p);
    }
}
}

void CopyDecodedRectToColor32(const uint8_t* source, ColorRGBA32* destination, int x, int y, int blockSize, int rowLength, int width, int height)
{
    // Copies four bytes per pixel as r, g, b and a.
    CopyDecoded(source, 4, x, y, blockSize, rowLength, width, height, [&](int i, const uint8_t* p) { destination[i] = ColorRGBA32(p[0], p[1], p[2], p[3]); });
}

void CopyDecodedFloatRectToColor32(const uint8_t* source, ColorRGBA32* destination, int x, int y, int blockSize, int rowLength, int width, int height)
{
    // The float source is 16 bytes per pixel, and each channel goes through NormalizedToByte.
    CopyDecoded(source, 16, x, y, blockSize, rowLength, width, height, [&](int i, const uint8_t* p) {
        destination[i] = ColorRGBA32(NormalizedToByte(Float(p, 0)), NormalizedToByte(Float(p, 1)), NormalizedToByte(Float(p, 2)), NormalizedToByte(Float(p, 3)));
    });
}

void CopyDecodedRectToColor(const uint8_t* source, ColorRGBAf* destination, int x, int y, int blockSize, int rowLength, int width, int height)
{
    // Each byte is scaled by 1/255.
    CopyDecoded(source, 4, x, y, blockSize, rowLength, width, height,
        [&](int i, const uint8_t* p) { destination[i] = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f); });
}

void CopyDecodedFloatRectToColor(const uint8_t* source, ColorRGBAf* destination, int x, int y, int blockSize, int rowLength, int width, int height)
{
    // Floats are copied unchanged, with no clamping.
    CopyDecoded(source, 16, x, y, blockSize, rowLength, width, height,
        [&](int i, const uint8_t* p) { destination[i] = ColorRGBAf(Float(p, 0), Float(p, 1), Float(p, 2), Float(p, 3)); });
}
