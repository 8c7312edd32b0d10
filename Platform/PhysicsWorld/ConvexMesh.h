// A cooked convex mesh: the hull's vertices (at most 256) and its faces as
// triangles, with how far it is inflated. Shapes make their own Bullet hull
// over these points with their scale; the inflation is that hull's margin.
//
// Made by Physics::CreateConvexMesh from cooked bytes; counted like
// TriangleMesh.
//
// Threading: creation on any one thread at a time; use as the scene's.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
struct CookedMeshData;

class ConvexMesh
{
public:
    uint32_t GetNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* GetVertices() const { return m_Vertices.data(); }
    uint32_t GetNbTriangles() const { return uint32_t(m_Indices.size() / 3); }
    const uint16_t* GetTriangles() const { return m_Indices.data(); }
    float GetInflation() const { return m_Inflation; }

    // Of unit density under a scale: the volume, the centre of mass and the
    // inertia about it (row-major 3×3).
    void GetMassInformation(const Vec3& scale, float& volume, Vec3& centre, float inertia[9]) const;

    void AcquireReference() { ++m_References; }
    uint32_t GetReferenceCount() const { return m_References; }
    void Release();

private:
    friend class Physics;
    explicit ConvexMesh(CookedMeshData& data);
    ~ConvexMesh() {}

    std::vector<Vec3> m_Vertices;
    std::vector<uint16_t> m_Indices;
    float m_Inflation;
    uint32_t m_References = 1;
};

// The same for any closed triangle set (the cooker's flatness test uses it).
void ComputePolyhedronMass(const Vec3* vertices, const uint16_t* indices, uint32_t triangleCount, const Vec3& scale, float& volume, Vec3& centre,
    float inertia[9]);
}
