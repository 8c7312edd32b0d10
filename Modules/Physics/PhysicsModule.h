// The physics module as the rest of the engine reaches it: PhysicsModule
// behind IPhysics, made by the module's create callback and freed by its
// destroy callback (RegisterPhysicsModule, called from the generated module
// list). The kit itself starts with the PhysicsManager class, not here.
// The create callback also installs the script faces' converters
// (CollisionScripting.h): the Collision and ControllerColliderHit objects
// script receivers get. The natives behind the C# physics classes are the
// *Bindings files beside it.
//
// Threading: main thread only.
#pragma once

#include "Runtime/Interfaces/IPhysics.h"

class PhysicsModule : public IPhysics
{
public:
    // The physics manager's AwakeFromLoad with mode 0.
    void AwakePhysicsManager() override;
    // Operation 0: PhysicsScene::OverlapCollect.
    bool OverlapAny(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
        OverlapCollector& collector) override;
    bool GetColliderPrimitive(Mirux::Component* collider, ColliderPrimitive& primitive) override;
    void GetCollidersInChildren(GameObject* gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& colliders) override;
    // `body` is a Rigidbody for operations 3-5 and 7.
    void SetRigidbodyState(Mirux::Component& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Mirux::Component& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Mirux::Component& body) override;
    Vector3f GetGravity() override;
    bool IsRigidbodyKinematic(Mirux::Component& body) override;
    // `collider` is a CapsuleCollider.
    void SetCapsuleColliderHeight(Mirux::Component& collider, float height) override;
    void* CollisionToScripting(const void* record) override;
    int32_t GetColliderMaterial(Mirux::Component& collider) override;
    // `collider` is a MeshCollider.
    int32_t GetMeshColliderMesh(Mirux::Component& collider) override;

    // Mesh cooking (MeshCooking.h) and the kit meshes' release.
    void* CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth) override;
    void CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes) override;
    void ReleaseKitMesh(void* mesh, bool convex) override;
    void* CreateHeightField(const void* description) override;
    void ReleaseTriangleMesh(PhysicsWorld::TriangleMesh* mesh) override;
    void ReleaseConvexMesh(PhysicsWorld::ConvexMesh* mesh) override;
    void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length) override;
    void FreeCookedData(void* data) override;
    void AutoSyncTransforms() override;
    bool GetAutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool on) override;
};

void RegisterPhysicsModule();
