// Index-buffer helpers for 16-bit triangle strips: counting a strip's real
// triangles and expanding it into a triangle list with one winding.
//
// A strip of n indices holds the triangles (s[j], s[j+1], s[j+2]) for
// j = 0 … n − 3; one with two equal indices is degenerate (it joins strips)
// and is dropped. At an odd j the first two indices are swapped so every
// emitted triangle keeps the orientation of the first.
//
// Threading: pure functions of their arguments.
//
//   dynamic_array<uint16_t> triangles(kMemTempAlloc);
//   AppendStripAsTriangles(strip, count, triangles);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

// 0 for fewer than three indices.
size_t CountTrianglesInStrip(const uint16_t* strip, size_t count);
// The destination holds 3 × CountTrianglesInStrip(strip, count) indices.
void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint16_t* destination);
void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination);
// Grows the array by three indices per real triangle and converts into the new tail.
void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& triangles);
void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles);
