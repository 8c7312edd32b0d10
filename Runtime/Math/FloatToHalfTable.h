// The table behind the engine's float-to-half conversions, indexed by a
// float's biased exponent: bits 0-15 hold twice the half base value, bits
// 16-23 the right shift applied to the 23-bit mantissa. Both are one bit
// wider than the half, so a conversion adds one and drops the bit: round to
// nearest, ties away from zero.
//
// Threading: filled once by a runtime initialiser before the engine's
// threads start; read-only afterwards.
//
//   uint32_t entry = FloatToHalfTable[(bits >> 23) & 0xFF];
#pragma once

#include <cstdint>

extern uint32_t FloatToHalfTable[256];

void InitializeFloatToHalfTable();
