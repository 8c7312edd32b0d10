// Single pixels of every addressable format decoded into float or 32-bit
// colours and encoded back, pixels of raw texture data read with repeat or
// clamp addressing, and the decoding of the compressed blocks under a
// rectangle for the formats that decode partially (ETC, ETC2, ASTC; PVRTC
// as a whole image).
//
// Threading: pure functions over caller memory; rectangle decodes allocate
// their own temporary buffer, which the caller frees.
// Limits: decoders refuse formats without a decoder (R8, RG16, YUV, the
// block formats) with an error and write nothing; encoders likewise.
//
//   ColorRGBAf c;
//   DecodePixelToColor(pixel, 7, c);                                  // RGB565
//   ColorRGBAf texel = GetTextureDataPixel(data, 64, 64, 4, false, true, x, y);
#pragma once

#include <cstdint>

struct ColorRGBAf;
struct ColorRGBA32;

void DecodePixelToColor32(const uint8_t* pixel, int format, ColorRGBA32& color);
void DecodePixelToColor(const uint8_t* pixel, int format, ColorRGBAf& color);
void EncodePixelFromColor32(uint8_t* pixel, const ColorRGBA32& color, int format);
void EncodePixelFromColor(uint8_t* pixel, const ColorRGBAf& color, int format);

// Repeat (clamp off) or clamp addressing of one coordinate against a size.
int AddressPixelCoordinate(int value, int size, bool clamp);

// One pixel of a level's data; white with an error for formats that cannot be read.
ColorRGBAf GetTextureDataPixel(const uint8_t* data, int width, int height, int format, bool clampX, bool clampY, int x, int y);

struct DecodedCompressedRect
{
    uint8_t* pixels = nullptr;   // TempAlloc; null when the format has no decoder
    int blockSize = 0;           // addressing of the rectangle's pixels inside the buffer
    int rowLength = 0;           // buffer row length in pixels
    bool isFloat = false;        // RGBAFloat pixels, else RGBA32
};

// The blocks under (x, y, w, h), widened to whole blocks, decoded.
DecodedCompressedRect DecodeCompressedRect(const uint8_t* data, int width, int height, int format, int x, int y, int rectWidth, int rectHeight);
void FreeDecodedCompressedRect(DecodedCompressedRect& rect);

// width x height pixels from pixel (x mod blockSize, y mod blockSize) of a
// decoded buffer, into a contiguous destination.
void CopyDecodedRectToColor32(const uint8_t* source, ColorRGBA32* destination, int x, int y, int blockSize, int rowLength, int width, int height);
void CopyDecodedFloatRectToColor32(const uint8_t* source, ColorRGBA32* destination, int x, int y, int blockSize, int rowLength, int width, int height);
void CopyDecodedRectToColor(const uint8_t* source, ColorRGBAf* destination, int x, int y, int blockSize, int rowLength, int width, int height);
void CopyDecodedFloatRectToColor(const uint8_t* source, ColorRGBAf* destination, int x, int y, int blockSize, int rowLength, int width, int height);
