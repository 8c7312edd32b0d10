// What the hierarchy benchmarks share: the object-model classes registered
// once, and a node of a game object with its transform under a parent.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"

inline void RegisterHierarchyBenchClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TypeRegistry& registry = TypeRegistry::Get();
    registry.RegisterNonObjectTypes();
    EditorExtension::RegisterClass(registry);
    Mirux::Component::RegisterClass(registry);
    GameObject::RegisterClass(registry);
    Transform::RegisterClass(registry);
    registry.InitializeAllTypes();
    GameObject::InitializeClass();
    Transform::InitializeClass();
}

// An active game object named "Node" with its transform, under `parent` when given.
inline Transform* MakeHierarchyBenchNode(Transform* parent)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName("Node");
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    gameObject->Activate();
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kLocalPositionStays);
    return transform;
}
