// Our cooked mesh format, little-endian throughout:
//
//   "MXCM" | version u32 (1) | kind u32 (1 triangles, 2 convex)
//   triangles: vertex count u32 | triangle count u32 | vertices f32×3 |
//              indices u16×3 per triangle | source triangle u32 per triangle
//   convex:    vertex count u32 (≤ 256) | triangle count u32 | inflation f32 |
//              vertices f32×3 | hull triangles u16×3
//
// Readers accept exactly that: the counts must match the data's length,
// every index must name a vertex and every number must be finite; anything
// else (another cooker's bytes among them) is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
class InputStream;
class OutputStream;

enum CookedMeshKind : uint32_t
{
    kCookedTriangleMesh = 1,
    kCookedConvexMesh = 2,
};

static constexpr uint32_t kCookedMeshVersion = 1;
static constexpr uint32_t kMaxConvexVertices = 256;

struct CookedMeshData
{
    CookedMeshKind kind = kCookedTriangleMesh;
    std::vector<Vec3> vertices;
    std::vector<uint16_t> indices;
    // Triangle meshes: the source triangle of each cooked triangle.
    std::vector<uint32_t> remap;
    // Convex meshes: how far the hull is inflated.
    float inflation = 0.0f;
};

// False when the stream took less than everything.
bool WriteCookedMesh(const CookedMeshData& data, OutputStream& stream);
// The whole stream is read; false (data unspecified) unless it holds
// exactly one mesh of the expected kind in our format.
bool ReadCookedMesh(InputStream& stream, CookedMeshKind expected, CookedMeshData& data);
}
