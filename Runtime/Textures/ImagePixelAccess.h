// Blocks of pixels of one image at one mip level (data, width, height,
// texture format; rows without padding, row 0 first) read as float or
// 32-bit colours, written from float colours, and sampled bilinearly.
// Compressed formats that decode partially (ETC, ETC2, ASTC) are read
// through a decoded rectangle; PVRTC only as a whole image.
//
// Threading: pure functions over caller memory.
// Limits: refusals log one error and return false (white for the sampler),
// touching no output.
//
//   std::vector<ColorRGBA32> block(16);
//   GetImagePixels32(data, 64, 64, 4, 8, 8, 4, 4, block.data());
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

// Repeat along an axis whose wrap mode is 0, clamp otherwise; no half-texel offset.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapU, int wrapV, float u, float v);
bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors);
bool GetImagePixels32(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBA32* colors);
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colorCount,
    const ColorRGBAf* colors);
ColorRGBA32 DecodeRGB9e5ToColor32(const uint8_t* word);
