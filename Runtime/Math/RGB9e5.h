// The shared-exponent packing of three non-negative floats into one word:
// 9-bit mantissas for red (bits 0-8), green (9-17) and blue (18-26) and a
// 5-bit exponent with bias 15 (27-31).
//
// Threading: pure.
//
//   uint32_t word = EncodeRGB9e5(ColorRGBAf(1, 0.5f, 0, 1));
#pragma once

#include <cstdint>

struct ColorRGBAf;

// Channels clamp to [0, 65408]; negatives and NaN become 0.
uint32_t EncodeRGB9e5(const ColorRGBAf& color);
