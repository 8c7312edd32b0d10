// CPU decoder of PVRTC1 (2 and 4 bits per pixel) into 8-bit RGBA: two
// low-resolution colour images (A and B) upscaled bilinearly between block
// centres, wrapping at the edges, blended per pixel by the modulation data.
// Blocks are 8 bytes (modulation word, then colour word, little-endian) in
// interleaved (Morton) order.
//
// Threading: pure; touches only the caller's buffers and a temporary image.
// Limits: block counts must be powers of two (the interleaved order is
// defined only for them); other sizes are refused.
//
//   DecompressPVRTC(rgba, blocks, 8, 8, 8, 8, false);   // 8 x 8, 4 bpp
#pragma once

#include <cstdint>

// True when decoded (also for a height below 1, which writes nothing).
bool DecompressPVRTC(uint8_t* destination, const uint8_t* source, int width, int height, int destinationRowLength,
    int destinationHeight, bool twoBitsPerPixel);
