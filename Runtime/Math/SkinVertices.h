// Software skinning: each vertex is transformed by the blend of one, two or
// four bone matrices, weights used as given (no renormalisation, so weights
// summing below 1 pull the vertex toward the origin).
//
// Threading: pure functions; concurrent calls must write disjoint outputs.
//
// Limits: every bone index must be below the number of bone matrices; the
// skinned-mesh code checks the mesh's largest bone index before it skins.
// Input and output are packed streams of the same layout (12, 24 or 40 bytes
// per vertex); the vertex count is whole vertices between input and input
// end, zero doing nothing. The output must not overlap the input. Streams need
// only 4-byte alignment.
//
//   SkinVerticesKernel skin = GetSkinVerticesKernel(4, true, false);
//   skin(boneMatrices, vertices, vertices + 24 * count, influences, out);
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

struct BoneInfluence1
{
    uint32_t index;
};

struct BoneInfluence2
{
    float weight[2];
    uint32_t index[2];
};

struct BoneInfluence4
{
    float weight[4];
    uint32_t index[4];
};

// bone matrices, input vertices, input end, influence records (one per
// vertex: BoneInfluence1, 2 or 4), output vertices.
typedef void (*SkinVerticesKernel)(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);

// Position only: 12-byte vertices.
void SkinVertices1BonePosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices2BonesPosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices4BonesPosition(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
// Position and normal: 24-byte vertices.
void SkinVertices1BonePositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices2BonesPositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices4BonesPositionNormal(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
// Position, normal and tangent (w copied): 40-byte vertices.
void SkinVertices1BonePositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices2BonesPositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);
void SkinVertices4BonesPositionNormalTangent(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out);

// The kernel for 1, 2 or 4 bones per vertex; null for another bone count and
// for tangents without normals, which these kernels do not serve.
SkinVerticesKernel GetSkinVerticesKernel(int bonesPerVertex, bool skinNormals, bool skinTangents);
