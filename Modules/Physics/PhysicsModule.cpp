#include "Modules/Physics/PhysicsModule.h"

#include <new>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"

namespace
{
void CreatePhysicsModule()
{
    void* memory = MallocWithLabel(sizeof(PhysicsModule), 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    SetIPhysics(new (memory) PhysicsModule());
}

void DestroyPhysicsModule()
{
    // The module holds nothing: freed without a destructor call.
    FreeWithLabel(GetIPhysics(), kMemPhysics);
    SetIPhysics(nullptr);
}
}

void PhysicsModule::AwakePhysicsManager()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Mirux::Component& body)
{
    return body.Is<Rigidbody>() ? static_cast<Rigidbody&>(body).GetVelocity() : Vector3f::zero;
}

void* PhysicsModule::CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth)
{
    return ::CookAndCreateMesh(mesh, convex, inflate, matrix, transformType, skinWidth);
}

void PhysicsModule::CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes)
{
    ::CookMeshToBuffer(mesh, convex, inflate, bigEndianTarget, bytes);
}

void PhysicsModule::ReleaseTriangleMesh(PhysicsWorld::TriangleMesh* mesh)
{
    if (mesh != nullptr)
        mesh->Release();
}

void PhysicsModule::ReleaseConvexMesh(PhysicsWorld::ConvexMesh* mesh)
{
    if (mesh != nullptr)
        mesh->Release();
}

void* PhysicsModule::CreateMeshFromCookedData(bool convex, const void* bytes, size_t length)
{
    return ::CreateMeshFromCookedData(convex, bytes, length);
}

void RegisterPhysicsModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), &CreatePhysicsModule, &DestroyPhysicsModule);
}
