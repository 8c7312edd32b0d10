// A cooked triangle mesh: welded vertices, 16-bit triangles and the source
// triangle of each cooked one (face ids of hits), under one shared Bullet
// bounding-volume tree with the edge information that keeps bodies from
// catching on the edges between its triangles. Shapes wrap the tree with
// their own scale, so any number of shapes share one mesh.
//
// Made by Physics::CreateTriangleMesh from cooked bytes; counted: the
// creator holds the first reference and each shape one more; Release drops
// one and the last frees the mesh. A mesh still held when the physics
// object goes loses its tree (Bullet's memory belongs to the foundation)
// and keeps only its arrays until its last release.
//
// Threading: creation on any one thread at a time; use as the scene's.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsWorld/Pose.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

namespace PhysicsWorld
{
class Physics;
struct CookedMeshData;

class TriangleMesh
{
public:
    uint32_t GetNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* GetVertices() const { return m_Vertices.data(); }
    uint32_t GetNbTriangles() const { return uint32_t(m_Indices.size() / 3); }
    // Three per triangle.
    const uint16_t* GetTriangles() const { return m_Indices.data(); }
    // The source triangle of each cooked one.
    const uint32_t* GetTrianglesRemap() const { return m_Remap.data(); }
    Bounds3 GetLocalBounds() const;

    void AcquireReference() { ++m_References; }
    uint32_t GetReferenceCount() const { return m_References; }
    void Release();

    btBvhTriangleMeshShape& BulletShape() const { return *m_Shape; }
    // Made when the first shape takes the mesh: a mesh only cooked or
    // only cast against never needs it.
    void PrepareEdgeInfo();
    // False once the physics object that made it is gone.
    bool HasTree() const { return m_Shape != nullptr; }

private:
    friend class Physics;
    TriangleMesh(Physics& physics, CookedMeshData& data);
    ~TriangleMesh();
    void DropTree();

    std::vector<Vec3> m_Vertices;
    std::vector<uint16_t> m_Indices;
    std::vector<uint32_t> m_Remap;
    Physics* m_Physics;
    btTriangleIndexVertexArray* m_Array;
    btBvhTriangleMeshShape* m_Shape;
    // The angles at shared edges, so contacts at an edge inside a flat or
    // convex stretch take the face's normal instead of the edge's.
    btTriangleInfoMap* m_EdgeInfo = nullptr;
    uint32_t m_References = 1;
};
}
