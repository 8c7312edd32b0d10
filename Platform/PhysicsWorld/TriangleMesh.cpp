/*
 * Builds a triangle mesh from cooked data, with one Bullet tree over its arrays. The physics
 * object keeps a locked list of live meshes, so their trees can be dropped when it goes. A mesh
 * leaves that list through ForgetTriangleMesh when it is destroyed, or all meshes leave at once
 * through DropTriangleMeshTrees.
 */
#include "Platform/PhysicsWorld/TriangleMesh.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/CookedMeshFormat.h"
#include "Platform/PhysicsWorld/Physics.h"

namespace PhysicsWorld
{
TriangleMesh::TriangleMesh(Physics& physics, CookedMeshData& data)
    : m_Vertices(std::move(data.vertices))
    , m_Indices(std::move(data.indices))
    , m_Remap(std::move(data.remap))
    , m_Physics(&physics)
{
    // Bullet reads the member arrays in place through these pointers rather than copying them;
    // each triangle steps three 16-bit indices, so 300 indices give 100 triangles.
    btIndexedMesh part;
    part.m_numTriangles = int(m_Indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = int(m_Vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    m_Array = new btTriangleIndexVertexArray();
    m_Array->addIndexedMesh(part, PHY_SHORT);
    // The tree over every triangle is built here, with quantized bounds.
    m_Shape = new btBvhTriangleMeshShape(m_Array, true, true);
}

void TriangleMesh::PrepareEdgeInfo()
{
    // The edge map is built once only, and never after DropTree has removed the shape.
    if (m_EdgeInfo != nullptr || m_Shape == nullptr)
        return;
    m_EdgeInfo = new btTriangleInfoMap();
    btGenerateInternalEdgeInfo(m_Shape, m_EdgeInfo);
}

TriangleMesh::~TriangleMesh()
{
    // This is null once the physics object has dropped the tree and cleared its list, so there is
    // then nothing to forget.
    if (m_Physics != nullptr)
        m_Physics->ForgetTriangleMesh(*this);
    DropTree();
}

void TriangleMesh::DropTree()
{
    // The shape goes first, since it reads the vertex array that is deleted last.
    delete m_Shape;
    delete m_EdgeInfo;
    delete m_Array;
    m_Shape = nullptr;
    m_EdgeInfo = nullptr;
    m_Array = nullptr;
    m_Physics = nullptr;
}

Bounds3 TriangleMesh::GetLocalBounds() const
{
    Bounds3 bounds;
    if (m_Shape == nullptr)
        return bounds;
    bounds.minimum = FromBullet(m_Shape->getLocalAabbMin());
    bounds.maximum = FromBullet(m_Shape->getLocalAabbMax());
    return bounds;
}

void TriangleMesh::Release()
{
    // The count is the creator's reference plus one per AcquireReference; the release that reaches
    // zero deletes the mesh.
    if (--m_References == 0)
        delete this;
}

TriangleMesh* Physics::CreateTriangleMesh(InputStream& stream)
{
    CookedMeshData data;
    if (!ReadCookedMesh(stream, kCookedTriangleMesh, data))
        return nullptr;
    TriangleMesh* mesh = new TriangleMesh(*this, data);
    // Only the list is locked; reading the cooked data and building the tree run outside the lock.
    std::lock_guard<std::mutex> lock(m_TriangleMeshesLock);
    m_TriangleMeshes.push_back(mesh);
    return mesh;
}
}

namespace PhysicsWorld
{
void Physics::ForgetTriangleMesh(TriangleMesh& mesh)
{
    std::lock_guard<std::mutex> lock(m_TriangleMeshesLock);
    m_TriangleMeshes.erase(std::remove(m_TriangleMeshes.begin(), m_TriangleMeshes.end(), &mesh), m_TriangleMeshes.end());
}

void Physics::DropTriangleMeshTrees()
{
    std::lock_guard<std::mutex> lock(m_TriangleMeshesLock);
    // Each mesh keeps its arrays and count, and DropTree nulls its physics pointer, so a later
    // destructor never calls back into this object.
    for (TriangleMesh* mesh : m_TriangleMeshes)
        mesh->DropTree();
    m_TriangleMeshes.clear();
}
}
