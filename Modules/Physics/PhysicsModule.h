// The physics module as the rest of the engine reaches it: PhysicsModule
// behind IPhysics, made by the module's create callback and freed by its
// destroy callback (RegisterPhysicsModule, called from the generated module
// list). The kit itself starts with the PhysicsManager class, not here.
//
// Threading: main thread only.
#pragma once

#include "Runtime/Interfaces/IPhysics.h"

class PhysicsModule : public IPhysics
{
public:
    // The physics manager's AwakeFromLoad with mode 0.
    void AwakePhysicsManager() override;
    // Operation 5: the body's linear velocity (`body` is a Rigidbody).
    Vector3f GetRigidbodyVelocity(Mirux::Component& body) override;

    // Mesh cooking (MeshCooking.h) and the kit meshes' release.
    void* CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth) override;
    void CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes) override;
    void ReleaseTriangleMesh(PhysicsWorld::TriangleMesh* mesh) override;
    void ReleaseConvexMesh(PhysicsWorld::ConvexMesh* mesh) override;
    void* CreateMeshFromCookedData(bool convex, const void* bytes, size_t length) override;
};

void RegisterPhysicsModule();
