// The physics module as scene loading reaches it. The module publishes its
// object with SetIPhysics when it is created and clears the slot when
// it is destroyed; a build without physics leaves the slot null, and every
// caller tests it.
//
// Threading: main thread only, except CookAndCreateMesh from a mesh's
// threaded load. SetCapsuleHeight and the mesh operations have empty
// defaults so that a module implements what it serves.
//
//   if (IPhysics* physics = GetIPhysics())
//       physics->AwakePhysicsManager();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

namespace Mirux
{
class Component;
}

namespace PhysicsWorld
{
class ConvexMesh;
class TriangleMesh;
}

class CollisionMeshSource;
class Matrix4x4f;

class IPhysics
{
public:
    virtual ~IPhysics() {}

    // The physics manager's AwakeFromLoad with mode 0, run once more after
    // the first scene has loaded.
    virtual void AwakePhysicsManager() = 0;
    // Sets a capsule collider's height (primitive creation fits it to the mesh).
    virtual void SetCapsuleHeight(Mirux::Component& collider, float height) { (void)collider; (void)height; }
    // Operation 5: a rigid body's linear velocity (audio's Doppler, particles).
    virtual Vector3f GetRigidbodyVelocity(Mirux::Component& body) { (void)body; return Vector3f::zero; }
    // Operation 9: the script-side Collision object (a managed object) of a
    // native collision record, as the record's receiving side sees it, for
    // script messages that take one; null while the module has none.
    virtual void* CollisionToScripting(const void* record) { (void)record; return nullptr; }

    // Cooks the mesh (its vertices transformed by the matrix when the
    // transform-type bits are not 0) and makes the kit mesh: a
    // PhysicsWorld::ConvexMesh* when convex, else a PhysicsWorld::TriangleMesh*;
    // null on failure.
    virtual void* CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth)
    {
        (void)mesh, (void)convex, (void)inflate, (void)matrix, (void)transformType, (void)skinWidth;
        return nullptr;
    }
    // The cooked bytes alone; empty on failure.
    virtual void CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes)
    {
        (void)mesh, (void)convex, (void)inflate, (void)bigEndianTarget;
        bytes.clear();
    }
    virtual void ReleaseTriangleMesh(PhysicsWorld::TriangleMesh* mesh) { (void)mesh; }
    virtual void ReleaseConvexMesh(PhysicsWorld::ConvexMesh* mesh) { (void)mesh; }
    // A kit mesh from cooked bytes of ours, else null.
    virtual void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length)
    {
        (void)convex, (void)bytes, (void)length;
        return nullptr;
    }
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);
