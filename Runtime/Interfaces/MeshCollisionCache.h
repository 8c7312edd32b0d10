// The record inside a mesh that keeps the physics kit meshes cooked for it:
// one convex and one triangle mesh, each cooked on first request through
// the physics module with the identity transform and no inflation, or made
// at load from the mesh's baked bytes, and a stale flag set when the mesh's
// data changes while either exists. Without a physics module nothing is
// cooked and the requests give null.
//
// Threading: main thread; PrepareWhileLoading on the loading thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PhysicsWorld
{
class ConvexMesh;
class TriangleMesh;
}

class CollisionMeshSource;

class MeshCollisionCache
{
public:
    // m_MeshUsageFlags bits: the kit meshes to prepare while loading.
    enum : int32_t
    {
        kPrepareConvexMesh = 2,
        kPrepareTriangleMesh = 4,
    };

    MeshCollisionCache() {}
    ~MeshCollisionCache() { ReleaseCookedMeshes(); }
    MeshCollisionCache(const MeshCollisionCache&) = delete;
    MeshCollisionCache& operator=(const MeshCollisionCache&) = delete;

    // Triangle mesh first, then convex; clears the stale flag.
    void ReleaseCookedMeshes();
    // Only while a kit mesh is held.
    void MarkStale();
    bool IsStale() const { return m_Stale; }

    // The held mesh, else a new cook (null on failure; the next request
    // tries again).
    PhysicsWorld::TriangleMesh* GetTriangleMesh(CollisionMeshSource& mesh);
    PhysicsWorld::ConvexMesh* GetConvexMesh(CollisionMeshSource& mesh);
    PhysicsWorld::TriangleMesh* PeekTriangleMesh() const { return m_TriangleMesh; }
    PhysicsWorld::ConvexMesh* PeekConvexMesh() const { return m_ConvexMesh; }

    // The mesh's threaded load: the triangle mesh, then the convex mesh,
    // as the usage flags ask.
    void PrepareWhileLoading(CollisionMeshSource& mesh, int32_t usageFlags);
    // From m_BakedConvexCollisionMesh or m_BakedTriangleCollisionMesh;
    // bytes that are not ours leave the slot empty, so the next request
    // cooks from the mesh.
    void CreateFromBakedData(bool convex, const void* bytes, size_t length);

private:
    // Kept for the mesh's own use; physics never reads them.
    void* m_Reserved[2] = {nullptr, nullptr};
    PhysicsWorld::ConvexMesh* m_ConvexMesh = nullptr;
    PhysicsWorld::TriangleMesh* m_TriangleMesh = nullptr;
    bool m_Stale = false;
};
