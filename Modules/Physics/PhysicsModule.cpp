/*
 * Creates the physics implementation of IPhysics and exposes it to the rest of the engine through
 * module create and destroy callbacks. Most methods take a generic Component, check its concrete
 * collider or Rigidbody type, and forward to that type, or return a neutral value when the type
 * does not match. GetCollidersInChildren depends on a recursive walk over the Transform hierarchy.
 * Settings such as gravity and transform auto-sync are read from the PhysicsManager, and each of
 * those methods tolerates a missing manager.
 */
#include "Modules/Physics/PhysicsModule.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CollisionScripting.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"
#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/TriangleMesh.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"

namespace
{
void CreatePhysicsModule()
{
    // Raw, 16-byte aligned memory under the physics label; the object is built in it with
    // placement new so that DestroyPhysicsModule can release it with the matching FreeWithLabel.
    void* memory = MallocWithLabel(sizeof(PhysicsModule), 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    SetIPhysics(new (memory) PhysicsModule());
    // The converters are installed only after the module is registered as IPhysics.
    InstallPhysicsScriptingConverters();
}

void DestroyPhysicsModule()
{
    // The module holds nothing: freed without a destructor call.
    SetControllerColliderHitConverter(nullptr);
    // GetIPhysics is read before it is cleared, so this frees the block made in
    // CreatePhysicsModule.
    FreeWithLabel(GetIPhysics(), kMemPhysics);
    SetIPhysics(nullptr);
}
}

void PhysicsModule::AwakePhysicsManager()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

bool PhysicsModule::OverlapAny(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
    int32_t triggerInteraction, OverlapCollector& collector)
{
    // Queries the default scene only; the signed layer mask is reinterpreted bit for bit as
    // unsigned, so -1 selects every layer.
    return GetDefaultPhysicsScene().OverlapCollect(center, halfExtents, rotation, uint32_t(layerMask), triggerInteraction, collector);
}

namespace
{
float LargestAbsolute(const Vector3f& v)
{
    // Example: (1, -3, 2) gives 3.
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

void CollectColliders(GameObject& gameObject, bool includeInactive, dynamic_array<Collider*>& colliders)
{
    // An object that fails this test adds none of its own colliders, but the walk below still
    // visits its children, and each child is tested on its own.
    if (includeInactive || gameObject.IsActive())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Mirux::Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && component->Is<Collider>())
                colliders.push_back(static_cast<Collider*>(component));
        }
    }
    const Transform* transform = gameObject.QueryComponent<Transform>();
    // Without a Transform the object has no children to visit, so the walk ends here.
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildCount(); ++i)
    {
        if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
            CollectColliders(*child, includeInactive, colliders);
    }
}
}

bool PhysicsModule::GetColliderPrimitive(Mirux::Component* component, ColliderPrimitive& primitive)
{
    // Fails on null, on components that are not colliders, and on components with no game object.
    if (component == nullptr || !component->Is<Collider>() || component->GetGameObjectPtr() == nullptr)
        return false;
    const Transform* transform = component->GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return false;
    Collider& collider = static_cast<Collider&>(*component);
    // The collider and mesh fields are written before the type checks, so a false return after
    // this point leaves the record partly filled.
    primitive.collider = &collider;
    primitive.mesh = nullptr;
    if (collider.Is<MeshCollider>())
    {
        CollisionMeshSource* mesh = CollisionMeshSource::FromInstanceID(static_cast<MeshCollider&>(collider).GetSharedMesh().GetInstanceID());
        // A mesh collider whose shared mesh has no collision source yields no primitive.
        if (mesh == nullptr)
            return false;
        const Matrix3x3f basis = transform->GetWorldRotationAndScale();
        primitive.kind = ColliderPrimitive::kMesh;
        primitive.position = transform->GetPosition();
        primitive.rotation = transform->GetRotation();
        // Size is taken from the diagonal of the world rotation-and-scale matrix rather than from
        // any collider extents.
        primitive.size = Vector3f(basis.Get(0, 0), basis.Get(1, 1), basis.Get(2, 2));
        primitive.mesh = mesh;
        return true;
    }
    if (collider.Is<BoxCollider>())
    {
        const BoxCollider& box = static_cast<const BoxCollider&>(collider);
        primitive.kind = ColliderPrimitive::kBox;
        primitive.position = transform->TransformPoint(box.GetCenter());
        primitive.rotation = transform->GetRotation();
        // Full box size. Example: scaled half extents (0.5, 1, 2) give (1, 2, 4).
        primitive.size = box.GetScaledHalfExtents() * 2.0f;
        return true;
    }
    if (collider.Is<SphereCollider>())
    {
        const SphereCollider& sphere = static_cast<const SphereCollider&>(collider);
        // The largest absolute axis of the lossy scale sets the diameter. Example: radius 0.5 with
        // scale (1, -3, 2) gives 2 × 0.5 × 3 = 3 on every axis.
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * LargestAbsolute(transform->GetLossyScale());
        primitive.kind = ColliderPrimitive::kSphere;
        primitive.position = transform->TransformPoint(sphere.GetCenter());
        primitive.rotation = transform->GetRotation();
        primitive.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (collider.Is<CapsuleCollider>())
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        float radius = 0.0f, cylinder = 0.0f;
        capsule.GetScaledDimensions(radius, cylinder);
        primitive.kind = ColliderPrimitive::kCapsule;
        primitive.position = transform->TransformPoint(capsule.GetCenter());
        // The Y axis holds the total length. Example: radius 0.5 and a second dimension of 1 give
        // a size of (1, 2, 1).
        primitive.size = Vector3f(2.0f * radius, cylinder + 2.0f * radius, 2.0f * radius);
        // The record's Y axis is the capsule's.
        Quaternionf turn = Quaternionf::identity;
        // Direction 0 turns the record's Y axis onto X, and direction 2 turns it onto Z; any other
        // value keeps the identity.
        if (capsule.GetDirection() == 0)
            turn = FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
        else if (capsule.GetDirection() == 2)
            turn = FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
        // The turn is applied in the collider's local frame, after the transform's rotation.
        primitive.rotation = transform->GetRotation() * turn;
        return true;
    }
    // Collider types not handled above produce no primitive.
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject* gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& colliders)
{
    if (gameObject == nullptr)
        return;
    // Appends to whatever the array already holds.
    CollectColliders(*gameObject, includeInactive, colliders);
    if (includeDisabled)
        return;
    // Each disabled one gives its place to the last; that one is tested next.
    size_t i = 0;
    // This pass scans the whole array, so entries present before the call are filtered too. The
    // order is not kept: [A, B (disabled), C] becomes [A, C] with C moved into B's slot.
    while (i < colliders.size())
    {
        if (colliders[i]->GetEnabled())
        {
            ++i;
            continue;
        }
        colliders[i] = colliders[colliders.size() - 1];
        colliders.pop_back();
    }
}

void PhysicsModule::SetRigidbodyState(Mirux::Component& body, const RigidbodyState& state)
{
    // Components that are not Rigidbodies are ignored; the Get variant below then leaves the state
    // untouched.
    if (!body.Is<Rigidbody>())
        return;
    Rigidbody& rigidbody = static_cast<Rigidbody&>(body);
    rigidbody.SetPosition(state.position);
    rigidbody.SetRotation(state.rotation);
    rigidbody.SetVelocity(state.velocity);
    rigidbody.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Mirux::Component& body, RigidbodyState& state)
{
    if (!body.Is<Rigidbody>())
        return;
    const Rigidbody& rigidbody = static_cast<const Rigidbody&>(body);
    state.position = rigidbody.GetPosition();
    state.rotation = rigidbody.GetRotation();
    state.velocity = rigidbody.GetVelocity();
    state.angularVelocity = rigidbody.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Mirux::Component& body)
{
    return body.Is<Rigidbody>() ? static_cast<Rigidbody&>(body).GetVelocity() : Vector3f::zero;
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Without a manager the gravity is zero.
    return manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

bool PhysicsModule::IsRigidbodyKinematic(Mirux::Component& body)
{
    return body.Is<Rigidbody>() && static_cast<Rigidbody&>(body).IsKinematic();
}

void PhysicsModule::SetCapsuleColliderHeight(Mirux::Component& collider, float height)
{
    if (collider.Is<CapsuleCollider>())
        static_cast<CapsuleCollider&>(collider).SetHeight(height);
}

void* PhysicsModule::CollisionToScripting(const void* record)
{
    // Null gives null; any other record must point to a Collision.
    return record != nullptr ? CollisionToScriptingObject(*static_cast<const Collision*>(record)) : nullptr;
}

int32_t PhysicsModule::GetColliderMaterial(Mirux::Component& collider)
{
    // Returns 0 when the component is not a collider.
    return collider.Is<Collider>() ? static_cast<Collider&>(collider).GetMaterial().GetInstanceID() : 0;
}

int32_t PhysicsModule::GetMeshColliderMesh(Mirux::Component& collider)
{
    return collider.Is<MeshCollider>() ? static_cast<MeshCollider&>(collider).GetSharedMesh().GetInstanceID() : 0;
}

void* PhysicsModule::CookAndCreateMesh(CollisionMeshSource& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformType, float skinWidth)
{
    return ::CookAndCreateMesh(mesh, convex, inflate, matrix, transformType, skinWidth);
}

void PhysicsModule::CookMeshToBuffer(CollisionMeshSource& mesh, bool convex, bool inflate, bool bigEndianTarget, dynamic_array<uint8_t>& bytes)
{
    ::CookMeshToBuffer(mesh, convex, inflate, bigEndianTarget, bytes);
}

void PhysicsModule::ReleaseKitMesh(void* mesh, bool convex)
{
    // The flag must match the one the mesh was created with, because it selects the cast.
    if (convex)
        ReleaseConvexMesh(static_cast<PhysicsWorld::ConvexMesh*>(mesh));
    else
        ReleaseTriangleMesh(static_cast<PhysicsWorld::TriangleMesh*>(mesh));
}

void* PhysicsModule::CreateHeightField(const void*)
{
    return nullptr;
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

void PhysicsModule::FreeCookedData(void* data)
{
    // The data must come from the global operator new.
    if (data != nullptr)
        ::operator delete(data);
}

void PhysicsModule::AutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Syncs only when a manager exists and its auto-sync flag is on.
    if (manager != nullptr && manager->GetAutoSyncTransforms())
        SyncTransformsToPhysics();
}

bool PhysicsModule::GetAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Reports false when there is no manager; the setter below does nothing in that case.
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

void PhysicsModule::SetAutoSyncTransforms(bool on)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetAutoSyncTransforms(on);
}

void RegisterPhysicsModule()
{
    // Pairs the create and destroy callbacks so the module list builds and frees this module.
    AddModuleCallbacks(GetModuleCallbacks(), &CreatePhysicsModule, &DestroyPhysicsModule);
}
