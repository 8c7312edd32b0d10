// Vertex streams transformed by one matrix: positions as points
// (c3 + x·c0 + y·c1 + z·c2), normals and tangents as directions (never
// renormalised, so a scaled matrix gives scaled directions), tangent w and a
// per-vertex payload copied unchanged. Also the vertices of sprite quads.
//
// Threading: pure functions; concurrent calls must write disjoint outputs.
//
// Limits: the output must not overlap an input. The vertex count is
// (input end − input start) / stride, whole vertices only; zero does nothing,
// as does a stride of 0. Output is tightly packed and nothing is written past
// its last vertex. Streams need only 4-byte alignment.
//
//   // Positions and normals of a 32-byte vertex with an 8-byte UV payload.
//   TransformVerticesKernel kernel = GetTransformVerticesKernel(kTransformPositionNormal, 2);
//   kernel(vertices, vertices + 32 * count, vertices + 24, matrix, out, 32, nullptr);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

enum TransformVerticesVariant
{
    // Output per vertex: position, payload (12 + 4·w bytes).
    kTransformPosition = 0,
    // Input: position and the normal right after it (24 contiguous bytes).
    // Output: position, normal, payload (24 + 4·w bytes).
    kTransformPositionNormal = 1,
    // As above plus the tangent (x, y, z, w) from the tangent stream.
    // Output: position, normal, payload, tangent (40 + 4·w bytes).
    kTransformPositionNormalTangent = 2,
    kTransformVerticesVariantCount = 3,
};

// Payloads are 0 to 5 32-bit words per vertex.
constexpr int kTransformVerticesMaxPayloadWords = 5;

// input start and end, payload stream (may be null for 0 words), matrix,
// output, the stride shared by the input, payload and tangent streams, and
// the tangent stream (read by the tangent variant only).
typedef void (*TransformVerticesKernel)(const uint8_t* inStart, const uint8_t* inEnd, const uint8_t* payload,
    const Matrix4x4f& matrix, uint8_t* out, size_t stride, const uint8_t* tangents);

// Indexed by variant × 6 + payload words.
extern const TransformVerticesKernel TransformVerticesKernels[kTransformVerticesVariantCount * (kTransformVerticesMaxPayloadWords + 1)];

// The table entry, or null for a variant or payload size out of range.
TransformVerticesKernel GetTransformVerticesKernel(int variant, int payloadWords);

enum SpriteVertexForm
{
    // Position, colour, texture coordinate (24 bytes).
    kSpriteVertexPosition = 0,
    // Position, normal = −c2, colour, texture coordinate (36 bytes).
    kSpriteVertexWithNormal = 1,
    // As above, then tangent = (c0.x, c0.y, c0.z, −1) (52 bytes).
    kSpriteVertexWithNormalAndTangent = 2,
};

// Packed 20-byte sprite vertices (position, texture coordinate) from begin up
// to end, transformed into out in the form's layout with one packed colour.
// An unknown form writes nothing.
void TransformSpriteVertices(SpriteVertexForm form, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix,
    uint8_t* out, uint32_t color);
