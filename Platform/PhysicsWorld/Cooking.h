// The cooker: turns a mesh description into our cooked bytes (see
// CookedMeshFormat.h), which Physics::CreateTriangleMesh and
// Physics::CreateConvexMesh read back.
//
// Triangle meshes: indices must name vertices; triangles with two equal
// indices are dropped and the rest remember their source triangle; flip
// normals swaps each triangle's last two indices.
// Convex meshes: the hull of the points by Bullet's hull computer; more
// than the vertex limit (at most 256) are reduced greedily, farthest point
// first, and the hull is computed again over the points kept. A flat or
// degenerate hull fails. Inflation records the skin width as the hull's
// margin.
//
// Threading: one cook at a time per cooker (the parameters belong to it).
//
//   Cooking* cooking = Cooking::Create(kPhysicsWorldVersion, *foundation, CookingParams());
//   TriangleMeshDesc desc;
//   desc.points = BoundedData(count, sizeof(Vec3), vertices);
//   desc.triangles = BoundedData(indexCount / 3, 6, indices);
//   desc.flags = kMesh16BitIndices;
//   if (cooking->CookTriangleMesh(desc, stream)) mesh = physics->CreateTriangleMesh(input);
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/Stream.h"

namespace PhysicsWorld
{
enum CookingTarget : uint32_t
{
    kCookingTargetPC = 0,
    kCookingTargetBigEndianConsole = 2,
    kCookingTargetArm = 3,
};

struct CookingParams
{
    CookingParams() {}
    explicit CookingParams(const TolerancesScale& scale_) : scale(scale_) {}

    TolerancesScale scale;
    // The inflation of convex hulls cooked with kConvexInflate.
    float skinWidth = 0.025f;
    // kCookingTarget…; our bytes are little-endian for every target.
    uint32_t targetPlatform = 0;
};

struct BoundedData
{
    BoundedData() {}
    BoundedData(uint32_t count_, uint32_t stride_, const void* data_) : count(count_), stride(stride_), data(data_) {}
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

enum MeshFlag : uint32_t
{
    kMeshFlipNormals = 1u << 0,
    kMesh16BitIndices = 1u << 1,
};

struct TriangleMeshDesc
{
    BoundedData points;
    BoundedData triangles;
    uint32_t flags = 0;
};

enum ConvexFlag : uint32_t
{
    kConvexComputeConvex = 1u << 0,
    kConvexInflate = 1u << 1,
};

struct ConvexMeshDesc
{
    BoundedData points;
    uint32_t flags = 0;
    // 4 to 256.
    uint32_t vertexLimit = 256;
};

class Cooking
{
public:
    static Cooking* Create(uint32_t version, Foundation& foundation, const CookingParams& params);

    const CookingParams& GetParams() const { return m_Params; }
    void SetParams(const CookingParams& params) { m_Params = params; }

    // False for an invalid description (with an error) or no triangle left.
    bool CookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const;
    // False for an invalid description (with an error) or a hull that is
    // flat or degenerate (silently: the caller names the mesh).
    bool CookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const;

    void Release();

private:
    Cooking(Foundation& foundation, const CookingParams& params) : m_Foundation(foundation), m_Params(params) {}

    Foundation& m_Foundation;
    CookingParams m_Params;
};
}
