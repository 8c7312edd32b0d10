/*
 * Implements the mesh's collision cache on top of the physics module slot. A file-local helper
 * cooks through GetIPhysics, and the getters fill each slot lazily. PrepareWhileLoading drives
 * those getters from the usage flags, and CreateFromBakedData swaps in a mesh built from baked
 * bytes. Each path looks the physics module up on its own call, so a module published later is
 * used by the next request. Release and replacement hand each mesh back to the module through the
 * release call for its kind.
 */
#include "Runtime/Interfaces/MeshCollisionCache.h"

#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Answers null without a physics module; convex chooses the kind of kit mesh, and the caller casts
// the untyped result to that kind.
void* Cook(CollisionMeshSource& mesh, bool convex)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    return physics->CookAndCreateMesh(mesh, convex, false, Matrix4x4f::identity, 0, 0.0f);
}
}

void MeshCollisionCache::ReleaseCookedMeshes()
{
    // Looked up once and used for both releases.
    IPhysics* physics = GetIPhysics();
    if (m_TriangleMesh != nullptr && physics != nullptr)
        physics->ReleaseTriangleMesh(m_TriangleMesh);
    // Cleared even when there was no module to release it through, so the next get cooks afresh.
    m_TriangleMesh = nullptr;
    if (m_ConvexMesh != nullptr && physics != nullptr)
        physics->ReleaseConvexMesh(m_ConvexMesh);
    m_ConvexMesh = nullptr;
    m_Stale = false;
}

void MeshCollisionCache::MarkStale()
{
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_Stale = true;
}

PhysicsWorld::TriangleMesh* MeshCollisionCache::GetTriangleMesh(CollisionMeshSource& mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = static_cast<PhysicsWorld::TriangleMesh*>(Cook(mesh, false));
    return m_TriangleMesh;
}

PhysicsWorld::ConvexMesh* MeshCollisionCache::GetConvexMesh(CollisionMeshSource& mesh)
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = static_cast<PhysicsWorld::ConvexMesh*>(Cook(mesh, true));
    return m_ConvexMesh;
}

void MeshCollisionCache::PrepareWhileLoading(CollisionMeshSource& mesh, int32_t usageFlags)
{
    // Example: flags 6 (4|2) prepare both meshes, triangle first; flags 2 prepare only the convex
    // mesh; any other bits are ignored.
    if ((usageFlags & kPrepareTriangleMesh) != 0)
        GetTriangleMesh(mesh);
    if ((usageFlags & kPrepareConvexMesh) != 0)
        GetConvexMesh(mesh);
}

void MeshCollisionCache::CreateFromBakedData(bool convex, const void* bytes, size_t length)
{
    IPhysics* physics = GetIPhysics();
    // With no module, null bytes or zero length nothing changes, and any held mesh stays.
    if (physics == nullptr || bytes == nullptr || length == 0)
        return;
    // Created before the old mesh is released, so a failed creation returns with the held mesh of
    // that kind untouched.
    void* created = physics->CreateMeshFromCookedData(convex, bytes, length);
    if (created == nullptr)
        return;
    if (convex)
    {
        // Replacing releases the previous mesh of the same kind first; the stale flag is left as
        // it was.
        if (m_ConvexMesh != nullptr)
            physics->ReleaseConvexMesh(m_ConvexMesh);
        m_ConvexMesh = static_cast<PhysicsWorld::ConvexMesh*>(created);
    }
    else
    {
        if (m_TriangleMesh != nullptr)
            physics->ReleaseTriangleMesh(m_TriangleMesh);
        m_TriangleMesh = static_cast<PhysicsWorld::TriangleMesh*>(created);
    }
}
