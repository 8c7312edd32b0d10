// A mesh asset for the physics module's tests: plain arrays behind the
// collision side of a mesh, with the flags the cooking looks at.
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
