// Half-precision conversions of the pixel kernels and the back ends.
// HalfToFloat is exact; FloatToHalf rounds to nearest with ties away from
// zero (the hardware rounds ties to even, so it is not used), keeps the sign
// of zero, turns 65520 and above into infinity and a NaN into a NaN with bit
// 8 set (a quiet float NaN gives 0x7F00).
//
// Threading: pure; FloatToHalf reads the table the start-up fills.
//
//   uint16_t h = FloatToHalf(1.0f);   // 0x3C00
//   float f = HalfToFloat(h);         // 1.0f
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Math/FloatToHalfTable.h"

inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal: m x 2^-24, normalised into the float's range.
        uint32_t e = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FF) << 13);
    }
    float result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}

inline uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF && mantissa != 0)
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa >> 13) | 0x100);
    const uint32_t entry = FloatToHalfTable[exponent];
    const uint32_t wide = (entry & 0xFFFF) | (mantissa >> ((entry >> 16) & 0xFF));
    return static_cast<uint16_t>(sign | ((wide + 1) >> 1));
}
