// The geometries a shape is made from: primitives, and convex and triangle
// meshes under a mesh scale. The capsule's axis is X, as the kit has it;
// callers rotate the shape for other axes. A mesh geometry names its mesh
// without holding a reference; the shape made from it holds one.
#pragma once

#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
enum GeometryType : int32_t
{
    kGeometrySphere = 0,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryConvexMesh = 4,
    kGeometryTriangleMesh = 5,
    kGeometryInvalid = -1,
};

class Geometry
{
public:
    GeometryType GetType() const { return m_Type; }

protected:
    explicit Geometry(GeometryType type) : m_Type(type) {}
    GeometryType m_Type;
};

class BoxGeometry : public Geometry
{
public:
    BoxGeometry() : Geometry(kGeometryBox) {}
    explicit BoxGeometry(const Vec3& halfExtents_) : Geometry(kGeometryBox), halfExtents(halfExtents_) {}
    // Every half extent finite and positive.
    bool IsValid() const;

    Vec3 halfExtents;
};

class SphereGeometry : public Geometry
{
public:
    SphereGeometry() : Geometry(kGeometrySphere) {}
    explicit SphereGeometry(float radius_) : Geometry(kGeometrySphere), radius(radius_) {}
    bool IsValid() const;

    float radius = 0.0f;
};

class CapsuleGeometry : public Geometry
{
public:
    CapsuleGeometry() : Geometry(kGeometryCapsule) {}
    CapsuleGeometry(float radius_, float halfHeight_) : Geometry(kGeometryCapsule), radius(radius_), halfHeight(halfHeight_) {}
    // A positive radius and a half height of zero or more.
    bool IsValid() const;

    float radius = 0.0f;
    // Half the length of the axis segment, without the end caps.
    float halfHeight = 0.0f;
};

class ConvexMesh;
class TriangleMesh;

// A mesh's scale along the axes of `rotation`; every factor finite and not 0.
struct MeshScale
{
    MeshScale() : scale(1.0f, 1.0f, 1.0f) {}
    explicit MeshScale(const Vec3& scale_, const Quat& rotation_ = Quat()) : scale(scale_), rotation(rotation_) {}
    bool IsValid() const;
    bool IsIdentity() const { return scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f; }

    Vec3 scale;
    Quat rotation;
};

class ConvexMeshGeometry : public Geometry
{
public:
    ConvexMeshGeometry() : Geometry(kGeometryConvexMesh) {}
    ConvexMeshGeometry(ConvexMesh* mesh, const MeshScale& scale_ = MeshScale()) : Geometry(kGeometryConvexMesh), scale(scale_), convexMesh(mesh) {}
    bool IsValid() const;

    MeshScale scale;
    ConvexMesh* convexMesh = nullptr;
};

enum MeshGeometryFlag : uint8_t
{
    kMeshDoubleSided = 1u << 1,
};

class TriangleMeshGeometry : public Geometry
{
public:
    TriangleMeshGeometry() : Geometry(kGeometryTriangleMesh) {}
    TriangleMeshGeometry(TriangleMesh* mesh, const MeshScale& scale_ = MeshScale(), uint8_t flags = 0)
        : Geometry(kGeometryTriangleMesh), scale(scale_), meshFlags(flags), triangleMesh(mesh) {}
    bool IsValid() const;

    MeshScale scale;
    uint8_t meshFlags = 0;
    TriangleMesh* triangleMesh = nullptr;
};

// Holds any one of the geometries above.
class GeometryHolder
{
public:
    GeometryHolder() : m_Box() {}
    explicit GeometryHolder(const Geometry& geometry) { Store(geometry); }

    void Store(const Geometry& geometry);
    GeometryType GetType() const { return m_Any.GetType(); }
    bool IsValid() const;
    // The held geometry as its own type.
    const Geometry& Get() const
    {
        switch (GetType())
        {
        case kGeometryBox:
            return m_Box;
        case kGeometrySphere:
            return m_Sphere;
        case kGeometryCapsule:
            return m_Capsule;
        case kGeometryConvexMesh:
            return m_ConvexMesh;
        case kGeometryTriangleMesh:
            return m_TriangleMesh;
        default:
            return m_Any;
        }
    }
    const BoxGeometry& Box() const { return m_Box; }
    const SphereGeometry& Sphere() const { return m_Sphere; }
    const CapsuleGeometry& Capsule() const { return m_Capsule; }
    const ConvexMeshGeometry& Convex() const { return m_ConvexMesh; }
    const TriangleMeshGeometry& Triangles() const { return m_TriangleMesh; }

private:
    struct AnyGeometry : Geometry
    {
        AnyGeometry() : Geometry(kGeometryInvalid) {}
    };
    union
    {
        AnyGeometry m_Any;
        BoxGeometry m_Box;
        SphereGeometry m_Sphere;
        CapsuleGeometry m_Capsule;
        ConvexMeshGeometry m_ConvexMesh;
        TriangleMeshGeometry m_TriangleMesh;
    };
};
}
