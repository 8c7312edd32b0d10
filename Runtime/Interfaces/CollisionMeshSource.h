// The collision side of a mesh asset: what the physics module reads of a
// mesh to cook it (readable flags, positions, submeshes with their topology
// and 16-bit indices, name and owner), the list of components that use the
// mesh with the two messages the mesh sends them, and the record that keeps
// the physics kit meshes cooked for it. The mesh class implements it beside
// its object base; a mesh reference resolves to it by instance identifier.
//
// Threading: main thread, except MeshCollisionCache::PrepareWhileLoading
// (the mesh's threaded load).
//
//   if (CollisionMeshSource* mesh = CollisionMeshSource::FromInstanceID(id))
//       mesh->GetUsers().PushFront(m_MeshUser);
//   ...
//   mesh->NotifyDataChanged();    // users hear "OnDidModifyMesh"
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/MeshCollisionCache.h"
#include "Runtime/Math/Vector3f.h"

class Object;

namespace Mirux
{
class Component;
}

// Sent to each user when the mesh's vertices or indices changed.
extern MessageIdentifier kDidModifyMesh;
// Sent to each user when the mesh is destroyed.
extern MessageIdentifier kDidDeleteMesh;

// The class name serialized references to a mesh asset carry ("PPtr<Mesh>");
// they resolve through CollisionMeshSource::FromInstanceID.
struct MeshAssetClassName
{
    static const char* GetClassStringStatic() { return "Mesh"; }
};
typedef PPtr<MeshAssetClassName> MeshReference;

enum MeshTopology : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

class MeshUserList;

// One component's link into a mesh's user list; unlinks itself when it goes.
class MeshUserNode
{
public:
    explicit MeshUserNode(Mirux::Component& owner) : m_Owner(owner) {}
    ~MeshUserNode() { RemoveFromList(); }
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;

    bool IsInList() const { return m_List != nullptr; }
    MeshUserList* GetList() const { return m_List; }
    void RemoveFromList();
    Mirux::Component& GetOwner() const { return m_Owner; }

private:
    friend class MeshUserList;
    Mirux::Component& m_Owner;
    MeshUserList* m_List = nullptr;
    MeshUserNode* m_Previous = nullptr;
    MeshUserNode* m_Next = nullptr;
};

class MeshUserList
{
public:
    MeshUserList() {}
    ~MeshUserList();
    MeshUserList(const MeshUserList&) = delete;
    MeshUserList& operator=(const MeshUserList&) = delete;

    // Unlinks the node from any list first.
    void PushFront(MeshUserNode& node);
    void Remove(MeshUserNode& node);
    bool Empty() const { return m_First == nullptr; }
    size_t Size() const;
    MeshUserNode* First() const { return m_First; }
    // To every user linked when the call starts that is still linked when
    // its turn comes (a handler may unlink others).
    void SendToUsers(const MessageIdentifier& message);

private:
    MeshUserNode* m_First = nullptr;
};

class CollisionMeshSource
{
public:
    virtual ~CollisionMeshSource() {}

    // The mesh as an engine object (its instance identifier, the context of messages).
    virtual Object& GetMeshObject() = 0;
    virtual const char* GetMeshName() const = 0;
    // The object the mesh records as its owner, or null.
    virtual Object* GetMeshOwner() const = 0;
    // m_IsReadable.
    virtual bool GetIsReadable() const = 0;
    // Whether the vertex data is still held on the CPU.
    virtual bool IsVertexDataAccessible() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    // Copies the positions: GetVertexCount() of them.
    virtual void GetVertices(Vector3f* positions) const = 0;
    virtual uint32_t GetSubMeshCount() const = 0;
    virtual uint32_t GetSubMeshIndexCount(uint32_t submesh) const = 0;
    virtual MeshTopology GetSubMeshTopology(uint32_t submesh) const = 0;
    // The submesh's first 16-bit index; null when the index buffer is empty
    // or the submesh starts past its end.
    virtual const uint16_t* GetSubMeshIndices(uint32_t submesh) const = 0;

    // Over the submeshes: triangles / 3, strip − 2, quads / 4 × 2, lines / 2,
    // line strip − 1, points; 0 for other topologies.
    uint32_t GetPrimitiveCount() const;

    MeshUserList& GetUsers() { return m_Users; }
    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }
    // The shared kit meshes, cooked on first request.
    PhysicsWorld::ConvexMesh* GetSharedConvexMesh() { return m_CollisionCache.GetConvexMesh(*this); }
    PhysicsWorld::TriangleMesh* GetSharedTriangleMesh() { return m_CollisionCache.GetTriangleMesh(*this); }
    bool AreSharedCookedMeshesStale() const { return m_CollisionCache.IsStale(); }

    // The mesh's own calls: its vertices or indices changed (cooked meshes
    // go stale, users hear "OnDidModifyMesh"); it is being destroyed (users
    // hear "OnDidModifyMeshDelete", the cooked meshes are released).
    void NotifyDataChanged();
    void NotifyDestroyed();

    // The object with that identifier when it is a mesh, else null.
    static CollisionMeshSource* FromInstanceID(int32_t instanceID);

private:
    MeshUserList m_Users;
    MeshCollisionCache m_CollisionCache;
};
