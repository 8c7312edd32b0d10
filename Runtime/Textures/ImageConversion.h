// Image data of one graphics format turned into another before upload, when
// a device lacks the format: compressed sources are decoded on the CPU (every
// slice), others are converted slice by slice by the blitter.
//
// Threading: any thread; touches only the two buffers.
// Limits: false, with the destination unspecified, when no decoder or
// conversion exists (ATC, or R8 to RGB565, for example); the caller must not
// upload it.
//
//   ConvertImageFormatPacked(110, pvrtc, 8, rgba, 64, 64, 1);   // PVRTC 4 bpp to RGBA8
#pragma once

#include <cstdint>

bool ConvertImageFormat(int sourceGraphicsFormat, const uint8_t* source, int destinationGraphicsFormat, uint8_t* destination,
    int destinationRowBytes, int width, int height, int slices);
// The destination rows packed (width x block bytes / block width).
bool ConvertImageFormatPacked(int sourceGraphicsFormat, const uint8_t* source, int destinationGraphicsFormat, uint8_t* destination,
    int width, int height, int slices);
