/*
 * Transforms strided vertex streams by one 4×4 matrix into a tightly packed output, and expands
 * 20-byte sprite vertices into three packed layouts. TransformVerticesColumns loads the matrix
 * columns once per call. Each kernel then walks whole vertices and writes, in order, the position,
 * the optional normal, a fixed-size payload copy and the optional tangent. Every kernel is a
 * template instance chosen at compile time and stored in a flat table that
 * GetTransformVerticesKernel indexes; sprite forms are dispatched by a switch instead. Nothing is
 * kept between calls.
 */
#include "Runtime/Math/TransformVertices.h"

#include <cstring>

#include "Runtime/Math/SimdFloat4.h"

namespace
{
// The matrix columns, held in registers for the whole stream.
struct TransformVerticesColumns
{
    SimdFloat4 c0, c1, c2, c3;

    explicit TransformVerticesColumns(const Matrix4x4f& m)
        : c0(SimdLoad(m.m_Data + 0)), c1(SimdLoad(m.m_Data + 4)), c2(SimdLoad(m.m_Data + 8)), c3(SimdLoad(m.m_Data + 12)) {}

    // Evaluates c3 + x·c0 + y·c1 + z·c2 with three multiply-adds, starting from c3 so the
    // translation is added once. Callers store only the first three lanes, so the w lane of each
    // column never reaches the output.
    SimdFloat4 Point(const uint8_t* p) const
    {
        SimdFloat4 r = SimdMulAdd(c0, SimdSplat(SimdLoadScalar(p)), c3);
        r = SimdMulAdd(c1, SimdSplat(SimdLoadScalar(p + 4)), r);
        return SimdMulAdd(c2, SimdSplat(SimdLoadScalar(p + 8)), r);
    }

    // As Point, but without c3, so translation is ignored; the result is not renormalised.
    SimdFloat4 Direction(const uint8_t* d) const
    {
        SimdFloat4 r = SimdMul(c0, SimdSplat(SimdLoadScalar(d)));
        r = SimdMulAdd(c1, SimdSplat(SimdLoadScalar(d + 4)), r);
        return SimdMulAdd(c2, SimdSplat(SimdLoadScalar(d + 8)), r);
    }
};

// Counts whole vertices by floor division: 63 bytes at stride 64 gives 0, and 130 gives 2. A zero
// stride, or an empty or reversed range, gives 0 instead of dividing by zero or wrapping the
// unsigned difference.
size_t TransformVerticesCount(const uint8_t* start, const uint8_t* end, size_t stride)
{
    if (stride == 0 || end <= start)
        return 0;
    return size_t(end - start) / stride;
}

// One kernel per variant and payload size, so the payload copy is a
// fixed-size move and the loop has no branch but its test.
template<int kVariant, int kPayloadWords>
void TransformVerticesStream(const uint8_t* inStart, const uint8_t* inEnd, const uint8_t* payload, const Matrix4x4f& matrix,
    uint8_t* out, size_t stride, const uint8_t* tangents)
{
    const size_t count = TransformVerticesCount(inStart, inEnd, stride);
    const TransformVerticesColumns columns(matrix);
    // The cursor advances in floats, so consecutive output vertices have no gaps between them.
    float* o = reinterpret_cast<float*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* vertex = inStart + i * stride;
        SimdStore3(o, columns.Point(vertex));
        o += 3;
        if constexpr (kVariant >= kTransformPositionNormal)
        {
            // The normal is read from the 12 bytes straight after the position.
            SimdStore3(o, columns.Direction(vertex + 12));
            o += 3;
        }
        if constexpr (kPayloadWords > 0)
        {
            // Payload words are copied as raw bytes, so integers and any float bit pattern pass
            // through unchanged. The payload stream steps by the same stride as the vertices.
            memcpy(o, payload + i * stride, kPayloadWords * 4);
            o += kPayloadWords;
        }
        if constexpr (kVariant == kTransformPositionNormalTangent)
        {
            const uint8_t* tangent = tangents + i * stride;
            SimdStore3(o, columns.Direction(tangent));
            // The handedness sign is copied bit for bit.
            memcpy(o + 3, tangent + 12, 4);
            o += 4;
        }
    }
}

template<SpriteVertexForm kForm>
void TransformSpriteStream(const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* out, uint32_t color)
{
    const size_t kSpriteVertexSize = 20;
    const size_t count = TransformVerticesCount(begin, end, kSpriteVertexSize);
    const TransformVerticesColumns columns(matrix);
    // Every sprite vertex shares one normal, the negated third column, and one tangent, the first
    // column with w = −1. Both are built once outside the loop and copied per vertex.
    const float normal[3] = { -matrix.m_Data[8], -matrix.m_Data[9], -matrix.m_Data[10] };
    const float tangent[4] = { matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f };
    float* o = reinterpret_cast<float*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* vertex = begin + i * kSpriteVertexSize;
        SimdStore3(o, columns.Point(vertex));
        o += 3;
        if constexpr (kForm != kSpriteVertexPosition)
        {
            memcpy(o, normal, sizeof(normal));
            o += 3;
        }
        // The colour goes in as one 4-byte word, followed by the 8-byte texture coordinate from
        // input offset 12. o then moves past all three words.
        memcpy(o, &color, 4);
        memcpy(o + 1, vertex + 12, 8);
        o += 3;
        if constexpr (kForm == kSpriteVertexWithNormalAndTangent)
        {
            memcpy(o, tangent, sizeof(tangent));
            o += 4;
        }
    }
}
}

// Laid out by variant, then payload words: the entry is variant × 6 + words, so variant 2 with 1
// word is entry 13.
const TransformVerticesKernel TransformVerticesKernels[kTransformVerticesVariantCount * (kTransformVerticesMaxPayloadWords + 1)] = {
    &TransformVerticesStream<0, 0>, &TransformVerticesStream<0, 1>, &TransformVerticesStream<0, 2>,
    &TransformVerticesStream<0, 3>, &TransformVerticesStream<0, 4>, &TransformVerticesStream<0, 5>,
    &TransformVerticesStream<1, 0>, &TransformVerticesStream<1, 1>, &TransformVerticesStream<1, 2>,
    &TransformVerticesStream<1, 3>, &TransformVerticesStream<1, 4>, &TransformVerticesStream<1, 5>,
    &TransformVerticesStream<2, 0>, &TransformVerticesStream<2, 1>, &TransformVerticesStream<2, 2>,
    &TransformVerticesStream<2, 3>, &TransformVerticesStream<2, 4>, &TransformVerticesStream<2, 5>,
};

TransformVerticesKernel GetTransformVerticesKernel(int variant, int payloadWords)
{
    // An out-of-range request returns null rather than indexing outside the 18 entries.
    if (variant < 0 || variant >= kTransformVerticesVariantCount || payloadWords < 0 || payloadWords > kTransformVerticesMaxPayloadWords)
        return nullptr;
    return TransformVerticesKernels[variant * (kTransformVerticesMaxPayloadWords + 1) + payloadWords];
}

void TransformSpriteVertices(SpriteVertexForm form, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix,
    uint8_t* out, uint32_t color)
{
    // There is no default case, so a form outside the three listed writes nothing.
    switch (form)
    {
        case kSpriteVertexPosition:
            TransformSpriteStream<kSpriteVertexPosition>(begin, end, matrix, out, color);
            break;
        case kSpriteVertexWithNormal:
            TransformSpriteStream<kSpriteVertexWithNormal>(begin, end, matrix, out, color);
            break;
        case kSpriteVertexWithNormalAndTangent:
            TransformSpriteStream<kSpriteVertexWithNormalAndTangent>(begin, end, matrix, out, color);
            break;
    }
}
