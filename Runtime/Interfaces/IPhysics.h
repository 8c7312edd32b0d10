// The physics module as scene loading reaches it. The module publishes its
// object with SetIPhysics when it is created and clears the slot when
// it is destroyed; a build without physics leaves the slot null, and every
// caller tests it.
//
// Operations 0-22 in their order, AwakePhysicsManager besides them. Each has
// a harmless default so that a stand-in implements what it serves.
//
// Threading: main thread only, except CookAndCreateMesh from a mesh's
// threaded load.
//
//   if (IPhysics* physics = GetIPhysics())
//       physics->AwakePhysicsManager();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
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
class Collider;
class GameObject;
class Matrix4x4f;

// What OverlapAny hands every overlapping collider to.
class OverlapCollector
{
public:
    virtual ~OverlapCollector() {}
    virtual void Collect(Collider* collider) = 0;
};

// A collider described as a primitive; the record's Y axis is a capsule's axis.
struct ColliderPrimitive
{
    enum Kind : int32_t
    {
        kMesh = 0,
        kBox = 1,
        kSphere = 2,
        kCapsule = 3,
    };
    Collider* collider = nullptr;
    int32_t kind = kMesh;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    // Only for kMesh.
    CollisionMeshSource* mesh = nullptr;
};

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class IPhysics
{
public:
    virtual ~IPhysics() {}

    // The physics manager's AwakeFromLoad with mode 0, run once more after
    // the first scene has loaded.
    virtual void AwakePhysicsManager() = 0;
    // Operation 0: every collider the box overlaps reaches the collector,
    // whatever the mask and trigger interaction; the kit's overlap answer.
    virtual bool OverlapAny(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t triggerInteraction, OverlapCollector& collector)
    {
        (void)center, (void)halfExtents, (void)rotation, (void)layerMask, (void)triggerInteraction, (void)collector;
        return false;
    }
    // Operation 1: false for anything that is not a box, sphere, capsule or
    // mesh collider (with a mesh).
    virtual bool GetColliderPrimitive(Mirux::Component* collider, ColliderPrimitive& primitive)
    {
        (void)collider, (void)primitive;
        return false;
    }
    // Operation 2: the colliders of the game object and its descendants,
    // depth first; disabled ones removed by moving the last one in.
    virtual void GetCollidersInChildren(GameObject* gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& colliders)
    {
        (void)gameObject, (void)includeInactive, (void)includeDisabled, (void)colliders;
    }
    // Operations 3 and 4: position, rotation, velocity and angular velocity.
    virtual void SetRigidbodyState(Mirux::Component& body, const RigidbodyState& state) { (void)body, (void)state; }
    virtual void GetRigidbodyState(Mirux::Component& body, RigidbodyState& state) { (void)body, (void)state; }
    // Operation 5: a rigid body's linear velocity (audio's Doppler, particles).
    virtual Vector3f GetRigidbodyVelocity(Mirux::Component& body) { (void)body; return Vector3f::zero; }
    // Operation 6: the manager's gravity.
    virtual Vector3f GetGravity() { return Vector3f::zero; }
    // Operation 7.
    virtual bool IsRigidbodyKinematic(Mirux::Component& body) { (void)body; return false; }
    // Operation 8: a capsule collider's height (primitive creation gives 2).
    virtual void SetCapsuleColliderHeight(Mirux::Component& collider, float height) { (void)collider; (void)height; }
    // Operation 9: the script-side Collision object (a managed object) of a
    // native collision record, as the record's receiving side sees it, for
    // script messages that take one; null while the module has none.
    virtual void* CollisionToScripting(const void* record) { (void)record; return nullptr; }
    // Operations 10 and 11: the instance ids of a collider's material and a
    // mesh collider's mesh.
    virtual int32_t GetColliderMaterial(Mirux::Component& collider) { (void)collider; return 0; }
    virtual int32_t GetMeshColliderMesh(Mirux::Component& collider) { (void)collider; return 0; }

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
    // Operation 14: a kit mesh of operation 12 or 18 released, as 16 or 17 would.
    virtual void ReleaseKitMesh(void* mesh, bool convex) { (void)mesh, (void)convex; }
    // Operation 15: null until the terrain brings height fields.
    virtual void* CreateHeightField(const void* description) { (void)description; return nullptr; }
    virtual void ReleaseTriangleMesh(PhysicsWorld::TriangleMesh* mesh) { (void)mesh; }
    virtual void ReleaseConvexMesh(PhysicsWorld::ConvexMesh* mesh) { (void)mesh; }
    // A kit mesh from cooked bytes of ours, else null.
    virtual void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length)
    {
        (void)convex, (void)bytes, (void)length;
        return nullptr;
    }
    // Operation 19: cooked data made with the global new, freed with delete.
    virtual void FreeCookedData(void* data) { (void)data; }
    // Operations 20-22: the manager's automatic transform sync, run now
    // when it is on, read and set (a caller's bracket around its queries).
    virtual void AutoSyncTransforms() {}
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool on) { (void)on; }
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);
