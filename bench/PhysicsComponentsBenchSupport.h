// What the benchmarks of the physics components share: the engine classes
// they make (registered once), and a game object with a transform at a
// position, kept in the caller's list for clean-up.
#pragma once

#include <vector>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"

namespace PhysicsBench
{
// Only the first call registers and initializes the types; the function-local flag lets every
// benchmark call this without registering a class twice. The flag is set before the work starts.
inline void RegisterPhysicsComponentClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Each class is added to the one shared registry, and InitializeAllTypes runs once at the end,
    // after every class in the list is registered.
    TypeRegistry& registry = TypeRegistry::Get();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    GameManager::RegisterClass(registry);
    GlobalGameManager::RegisterClass(registry);
    PhysicsManager::RegisterClass(registry);
    PhysicMaterial::RegisterClass(registry);
    Collider::RegisterClass(registry);
    BoxCollider::RegisterClass(registry);
    SphereCollider::RegisterClass(registry);
    CapsuleCollider::RegisterClass(registry);
    CharacterController::RegisterClass(registry);
    Rigidbody::RegisterClass(registry);
    registry.InitializeAllTypes();
}

// The object is reset and recorded in objects before any component is added, so the caller can
// later destroy it with its hierarchy. It comes back with only a transform and is not yet
// activated, so the caller can add colliders before activating it.
inline GameObject& MakeBenchObject(std::vector<GameObject*>& objects, const Vector3f& position)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    objects.push_back(gameObject);
    // AddComponentUnchecked returns the base component type; the static_cast holds because the
    // component was created from TypeOf<Transform>().
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    transform->SetPosition(position);
    return *gameObject;
}
}
