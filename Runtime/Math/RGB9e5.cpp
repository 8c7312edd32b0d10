/*
 * Packs the red, green and blue channels of a color into one shared-exponent word and ignores
 * alpha. The exponent comes from the largest clamped channel, and each channel is then divided by
 * the same power-of-two step and rounded to nearest.
 */
#include "Runtime/Math/RGB9e5.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Color.h"

namespace
{
const int kMantissaBits = 9;
const int kExponentBias = 15;
const float kMaxValue = 65408.0f;   // 511 / 512 x 2^16

float ClampChannel(float v)
{
    return v > 0.0f ? std::min(v, kMaxValue) : 0.0f;   // NaN fails the test
}
}

uint32_t EncodeRGB9e5(const ColorRGBAf& color)
{
    const float r = ClampChannel(color.r), g = ClampChannel(color.g), b = ClampChannel(color.b);
    const float largest = std::max(r, std::max(g, b));
    // For a largest channel of 1.0, floor(log2) is 0, so the stored exponent is 16 and the step is
    // 2^-8, and 1.0 encodes as mantissa 256. Zero, or anything below 2^-16, gives stored exponent
    // 0.
    int exponent = std::max(-kExponentBias - 1, largest > 0.0f ? static_cast<int>(std::floor(std::log2(largest))) : -kExponentBias - 1) + 1 + kExponentBias;
    double scale = std::ldexp(1.0, exponent - kExponentBias - kMantissaBits);
    // Rounding can reach 512, which does not fit in 9 bits. For 0.9999 the step is 2^-9 and 511.95
    // rounds to 512, so the exponent goes up by one and the step doubles.
    if (static_cast<int>(std::floor(largest / scale + 0.5)) == (1 << kMantissaBits))
    {
        ++exponent;
        scale *= 2.0;
    }
    const uint32_t rm = static_cast<uint32_t>(std::floor(r / scale + 0.5));
    const uint32_t gm = static_cast<uint32_t>(std::floor(g / scale + 0.5));
    const uint32_t bm = static_cast<uint32_t>(std::floor(b / scale + 0.5));
    return rm | (gm << 9) | (bm << 18) | (static_cast<uint32_t>(exponent) << 27);
}
