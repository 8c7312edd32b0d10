// A mesh asset for the physics module's tests: plain arrays behind the
// collision side of a mesh, with the flags the cooking looks at, and a cube
// made of one.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Interfaces/CollisionMeshSource.h"

class PhysicsTestMesh : public NamedObject, public CollisionMeshSource
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicsTestMesh, NamedObject)
public:
    PhysicsTestMesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    void MainThreadCleanup() override
    {
        NotifyDestroyed();
        Super::MainThreadCleanup();
    }

    Object& GetMeshObject() override { return *this; }
    const char* GetMeshName() const override { return GetName(); }
    Object* GetMeshOwner() const override { return owner; }
    bool GetIsReadable() const override { return readable; }
    bool IsVertexDataAccessible() const override { return accessible; }
    uint32_t GetVertexCount() const override { return uint32_t(vertices.size()); }
    void GetVertices(Vector3f* positions) const override
    {
        for (size_t i = 0; i < vertices.size(); ++i)
            positions[i] = vertices[i];
    }
    uint32_t GetSubMeshCount() const override { return uint32_t(submeshes.size()); }
    uint32_t GetSubMeshIndexCount(uint32_t submesh) const override { return uint32_t(submeshes[submesh].indices.size()); }
    MeshTopology GetSubMeshTopology(uint32_t submesh) const override { return submeshes[submesh].topology; }
    const uint16_t* GetSubMeshIndices(uint32_t submesh) const override
    {
        return submeshes[submesh].indices.empty() ? nullptr : submeshes[submesh].indices.data();
    }

    struct SubMesh
    {
        MeshTopology topology;
        std::vector<uint16_t> indices;
    };
    std::vector<Vector3f> vertices;
    std::vector<SubMesh> submeshes;
    bool readable = true;
    bool accessible = true;
    Object* owner = nullptr;
};

// A cube of half size `half` (a unit cube by default) with its corners split
// per face, as a renderer would keep it: 24 vertices, 12 triangles wound
// outwards. Faces +X, -X, +Y, -Y, +Z, -Z, so the top (+Y) is triangles 4
// and 5. Its identifier goes into `meshes` for clean-up.
inline PhysicsTestMesh* MakeCube(std::vector<int32_t>& meshes, float half = 0.5f)
{
    PhysicsTestMesh* mesh = NewObject<PhysicsTestMesh>();
    mesh->SetName("Cube");
    meshes.push_back(mesh->GetInstanceID());
    PhysicsTestMesh::SubMesh triangles{kPrimitiveTriangles, {}};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : {1.0f, -1.0f})
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            (&n.x)[axis] = sign * half;
            (&u.x)[(axis + 1) % 3] = half;
            (&v.x)[(axis + 2) % 3] = sign * half;
            const uint16_t base = uint16_t(mesh->vertices.size());
            mesh->vertices.push_back(n - u - v);
            mesh->vertices.push_back(n + u - v);
            mesh->vertices.push_back(n + u + v);
            mesh->vertices.push_back(n - u + v);
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                triangles.indices.push_back(uint16_t(base + k));
        }
    }
    mesh->submeshes.push_back(triangles);
    return mesh;
}
