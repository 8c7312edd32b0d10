/*
 * Software skinning kernels built from one template. For each vertex, SkinStream reads that
 * vertex's influence record and blends the chosen bone matrices into one weighted matrix. It then
 * transforms the position with the matrix's translation and transforms the normal and tangent
 * without it, writing each result as three floats. The nine exported kernels are fixed instances
 * of the template, one for each bone count and layout, and GetSkinVerticesKernel picks one of them
 * from a table.
 */
#include "Runtime/Math/SkinVertices.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Math/SimdFloat4.h"

namespace
{
// Columns of a 4x4 matrix: the position uses c0 to c2 scaled by x, y and z plus c3, and directions
// leave c3 out. Lane 3 of each column is carried along but never stored.
struct SkinBlendedMatrix
{
    SimdFloat4 c0, c1, c2, c3;
};

inline SkinBlendedMatrix SkinLoadBone(const Matrix4x4f& bone)
{
    return SkinBlendedMatrix{ SimdLoad(bone.m_Data + 0), SimdLoad(bone.m_Data + 4), SimdLoad(bone.m_Data + 8), SimdLoad(bone.m_Data + 12) };
}

// Starts the blend with the first bone scaled by its weight, so no zero matrix has to be cleared
// first.
inline SkinBlendedMatrix SkinWeighBone(const Matrix4x4f& bone, float weight)
{
    const SimdFloat4 w = SimdSplat(weight);
    return SkinBlendedMatrix{ SimdMul(SimdLoad(bone.m_Data + 0), w), SimdMul(SimdLoad(bone.m_Data + 4), w),
        SimdMul(SimdLoad(bone.m_Data + 8), w), SimdMul(SimdLoad(bone.m_Data + 12), w) };
}

inline void SkinAddBone(SkinBlendedMatrix& m, const Matrix4x4f& bone, float weight)
{
    const SimdFloat4 w = SimdSplat(weight);
    m.c0 = SimdMulAdd(SimdLoad(bone.m_Data + 0), w, m.c0);
    m.c1 = SimdMulAdd(SimdLoad(bone.m_Data + 4), w, m.c1);
    m.c2 = SimdMulAdd(SimdLoad(bone.m_Data + 8), w, m.c2);
    m.c3 = SimdMulAdd(SimdLoad(bone.m_Data + 12), w, m.c3);
}

template<int kBones>
SkinBlendedMatrix SkinBlend(const Matrix4x4f* bones, const uint8_t* influence);

// A single bone is loaded as is, with an implied weight of 1, since BoneInfluence1 holds only an
// index.
template<>
SkinBlendedMatrix SkinBlend<1>(const Matrix4x4f* bones, const uint8_t* influence)
{
    BoneInfluence1 record;
    // The record is copied out with memcpy because the influence stream needs only 4-byte
    // alignment.
    memcpy(&record, influence, sizeof(record));
    return SkinLoadBone(bones[record.index]);
}

template<>
SkinBlendedMatrix SkinBlend<2>(const Matrix4x4f* bones, const uint8_t* influence)
{
    BoneInfluence2 record;
    memcpy(&record, influence, sizeof(record));
    SkinBlendedMatrix m = SkinWeighBone(bones[record.index[0]], record.weight[0]);
    SkinAddBone(m, bones[record.index[1]], record.weight[1]);
    return m;
}

template<>
SkinBlendedMatrix SkinBlend<4>(const Matrix4x4f* bones, const uint8_t* influence)
{
    BoneInfluence4 record;
    memcpy(&record, influence, sizeof(record));
    SkinBlendedMatrix m = SkinWeighBone(bones[record.index[0]], record.weight[0]);
    SkinAddBone(m, bones[record.index[1]], record.weight[1]);
    SkinAddBone(m, bones[record.index[2]], record.weight[2]);
    SkinAddBone(m, bones[record.index[3]], record.weight[3]);
    return m;
}

// Transforms a direction by c0 to c2 only, so bone translation never moves normals or tangents.
// The blended scale still applies, so weights summing to 0.5 halve the length.
inline SimdFloat4 SkinDirection(const SkinBlendedMatrix& m, const uint8_t* d)
{
    SimdFloat4 r = SimdMul(m.c0, SimdSplat(SimdLoadScalar(d)));
    r = SimdMulAdd(m.c1, SimdSplat(SimdLoadScalar(d + 4)), r);
    return SimdMulAdd(m.c2, SimdSplat(SimdLoadScalar(d + 8)), r);
}

template<int kBones, bool kNormals, bool kTangents>
void SkinStream(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    // Bytes per vertex: 12 for position only, 24 with a normal, and 40 with a tangent. In the
    // 40-byte layout the normal starts at byte 12, the tangent xyz at byte 24 and the tangent w at
    // byte 36.
    constexpr size_t kVertexSize = 12 + (kNormals ? 12 : 0) + (kTangents ? 16 : 0);
    constexpr size_t kInfluenceSize = kBones == 1 ? sizeof(BoneInfluence1) : (kBones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4));

    const uint8_t* source = static_cast<const uint8_t*>(in);
    const uint8_t* sourceEnd = static_cast<const uint8_t*>(inEnd);
    // Counts whole vertices only, so a partial vertex at the end is skipped. For example, 36 bytes
    // in the 40-byte layout gives a count of 0, and an end before the start also gives 0.
    const size_t count = sourceEnd > source ? size_t(sourceEnd - source) / kVertexSize : 0;
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* destination = static_cast<uint8_t*>(out);

    for (size_t i = 0; i < count; ++i)
    {
        const SkinBlendedMatrix m = SkinBlend<kBones>(bones, influence + i * kInfluenceSize);
        const uint8_t* vertex = source + i * kVertexSize;
        // The output uses the same stride as the input, so float index 3 is the normal and float
        // index 6 the tangent.
        float* o = reinterpret_cast<float*>(destination + i * kVertexSize);

        SimdFloat4 p = SimdMul(m.c0, SimdSplat(SimdLoadScalar(vertex)));
        p = SimdMulAdd(m.c1, SimdSplat(SimdLoadScalar(vertex + 4)), p);
        p = SimdMulAdd(m.c2, SimdSplat(SimdLoadScalar(vertex + 8)), p);
        // Store3 writes exactly 12 bytes, so lane 3 never spills into the next vertex or past the
        // end of the buffer.
        SimdStore3(o, SimdAdd(p, m.c3));
        if constexpr (kNormals)
            SimdStore3(o + 3, SkinDirection(m, vertex + 12));
        if constexpr (kTangents)
        {
            SimdStore3(o + 6, SkinDirection(m, vertex + 24));
            // The tangent w is copied as raw bytes rather than transformed, which keeps its bit
            // pattern exactly.
            memcpy(o + 9, vertex + 36, 4);
        }
    }
}
}

// Each exported kernel only fixes the template's bone count and layout, and the nine share one
// signature so they fit SkinVerticesKernel.
void SkinVertices1BonePosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<1, false, false>(bones, in, inEnd, influences, out);
}

void SkinVertices2BonesPosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<2, false, false>(bones, in, inEnd, influences, out);
}

void SkinVertices4BonesPosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<4, false, false>(bones, in, inEnd, influences, out);
}

void SkinVertices1BonePositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<1, true, false>(bones, in, inEnd, influences, out);
}

void SkinVertices2BonesPositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<2, true, false>(bones, in, inEnd, influences, out);
}

void SkinVertices4BonesPositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<4, true, false>(bones, in, inEnd, influences, out);
}

void SkinVertices1BonePositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<1, true, true>(bones, in, inEnd, influences, out);
}

void SkinVertices2BonesPositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<2, true, true>(bones, in, inEnd, influences, out);
}

void SkinVertices4BonesPositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out)
{
    SkinStream<4, true, true>(bones, in, inEnd, influences, out);
}

SkinVerticesKernel GetSkinVerticesKernel(int bonesPerVertex, bool skinNormals, bool skinTangents)
{
    // This combination is rejected first, because form 2 would otherwise pick a kernel that also
    // reads and writes a normal.
    if (skinTangents && !skinNormals)
        return nullptr;
    // Column index 0 is position only, 1 adds a normal and 2 adds normal and tangent. For example,
    // (4, true, false) gives form 1 and selects kKernels[2][1], SkinVertices4BonesPositionNormal.
    const int form = skinTangents ? 2 : (skinNormals ? 1 : 0);
    static const SkinVerticesKernel kKernels[3][3] = {
        { &SkinVertices1BonePosition, &SkinVertices1BonePositionNormal, &SkinVertices1BonePositionNormalTangent },
        { &SkinVertices2BonesPosition, &SkinVertices2BonesPositionNormal, &SkinVertices2BonesPositionNormalTangent },
        { &SkinVertices4BonesPosition, &SkinVertices4BonesPositionNormal, &SkinVertices4BonesPositionNormalTangent },
    };
    // Only bone counts 1, 2 and 4 map to a row; any other count, including 0 and 3, returns null.
    switch (bonesPerVertex)
    {
        case 1: return kKernels[0][form];
        case 2: return kKernels[1][form];
        case 4: return kKernels[2][form];
        default: return nullptr;
    }
}
