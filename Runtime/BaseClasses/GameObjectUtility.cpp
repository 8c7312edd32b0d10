#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char* const kDestroyObjectMultipleTimesMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kDestroyGameObjectWhileActivatingMessage = "Cannot destroy GameObject while it is being activated or deactivated.";

bool IsDestroyTargetAlive(int32_t instanceID, const Object* object)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

Mirux::Component* GameObjectTransformOf(const GameObject& gameObject)
{
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    return transforms != nullptr ? gameObject.QueryComponentByType(transforms->GetTransformType()) : nullptr;
}

// Parents before children.
void CollectGameObjectHierarchy(GameObject& gameObject, dynamic_array<GameObject*>& result)
{
    result.push_back(&gameObject);
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    Mirux::Component* transform = GameObjectTransformOf(gameObject);
    if (transform == nullptr)
        return;
    for (int i = 0; i < transforms->GetChildCount(*transform); ++i)
    {
        Mirux::Component* child = transforms->GetChild(*transform, i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            CollectGameObjectHierarchy(child->GetGameObject(), result);
    }
}

// Children first, then the components in list order, then the game object.
void CollectGameObjectDestructionOrder(GameObject& gameObject, dynamic_array<int32_t>& result)
{
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    if (Mirux::Component* transform = GameObjectTransformOf(gameObject))
    {
        for (int i = 0; i < transforms->GetChildCount(*transform); ++i)
        {
            Mirux::Component* child = transforms->GetChild(*transform, i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CollectGameObjectDestructionOrder(child->GetGameObject(), result);
        }
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Mirux::Component* component = gameObject.GetComponentAtIndex(i))
            result.push_back(component->GetInstanceID());
    }
    result.push_back(gameObject.GetInstanceID());
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    root.Deactivate(kWillDestroyGameObjectDeactivate);

    dynamic_array<GameObject*> hierarchy(kMemTempAlloc);
    CollectGameObjectHierarchy(root, hierarchy);
    dynamic_array<int32_t> hierarchyIDs(kMemTempAlloc);
    for (size_t i = 0; i < hierarchy.size(); ++i)
        hierarchyIDs.push_back(hierarchy[i]->GetInstanceID());
    // Will-destroy callbacks may destroy parts of the hierarchy meanwhile.
    for (size_t i = 0; i < hierarchy.size(); ++i)
    {
        if (IsDestroyTargetAlive(hierarchyIDs[i], hierarchy[i]))
            hierarchy[i]->MarkBeingDestroyed();
    }

    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    Mirux::Component* transform = GameObjectTransformOf(root);
    if (transform != nullptr && transforms->GetParent(*transform) != nullptr)
        transforms->DetachForDestroy(*transform);

    dynamic_array<int32_t> order(kMemTempAlloc);
    CollectGameObjectDestructionOrder(root, order);
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (Object* object = Object::IDToPointer(order[i]))
            DestroySingleObject(object);
    }
}

void DestroyGameObjectImmediate(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", instanceID);
        return;
    }
    if (gameObject.IsDestroying())
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return;
    }
    if (gameObject.IsActivating())
    {
        ErrorStringObject(kDestroyGameObjectWhileActivatingMessage, instanceID);
        return;
    }
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    if (Mirux::Component* transform = GameObjectTransformOf(gameObject))
    {
        Mirux::Component* parent = transforms->GetParent(*transform);
        const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        if (parentObject != nullptr && (parentObject->GetActivationState() & (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)) != 0)
        {
            ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", instanceID);
            return;
        }
    }

    // Freed at once, a part of the hierarchy left behind would keep links
    // into freed objects: the whole hierarchy must be idle.
    dynamic_array<GameObject*> hierarchy(kMemTempAlloc);
    CollectGameObjectHierarchy(gameObject, hierarchy);
    for (size_t i = 0; i < hierarchy.size(); ++i)
    {
        if (hierarchy[i]->IsDestroying())
        {
            ErrorString(kDestroyObjectMultipleTimesMessage);
            return;
        }
        if (hierarchy[i]->IsActivating())
        {
            ErrorStringObject(kDestroyGameObjectWhileActivatingMessage, hierarchy[i]->GetInstanceID());
            return;
        }
    }
    DestroyGameObjectHierarchy(gameObject);
}

void DestroyComponentImmediate(Mirux::Component& component)
{
    const int32_t instanceID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (IsDestroyTargetAlive(instanceID, &component))
            DestroySingleObject(&component);
        return;
    }
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", instanceID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return;
    }
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    if (transforms != nullptr && component.IsDerivedFrom(transforms->GetTransformType()))
    {
        const char* className = component.GetType()->GetName();
        const core::string message = FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
            className, gameObject->GetName(), className);
        ErrorStringObject(message.c_str(), instanceID);
        return;
    }

    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!IsDestroyTargetAlive(instanceID, &component))
            return;
    }
    component.WillDestroyComponent();
    if (!IsDestroyTargetAlive(instanceID, &component))
        return;
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->IndexOfComponent(&component) : -1;
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(index);
    if (IsDestroyTargetAlive(instanceID, &component))
        DestroySingleObject(&component);
}
}

Mirux::Component* AddComponentUnchecked(GameObject& gameObject, const Type* type)
{
    const Type* componentType = TypeOf<Mirux::Component>();
    if (type == nullptr || !type->IsDerivedFrom(componentType))
    {
        const core::string message = FormatString("Cannot add a component of class %s: it is not a component class.", type != nullptr ? type->GetName() : "null");
        ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    Object* object = Object::Produce(componentType, type, 0, kMemBaseObject, kCreateLocked);
    if (object == nullptr)
    {
        const core::string message = FormatString("Cannot add a component of class %s: the class cannot be instantiated.", type->GetName());
        ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    Mirux::Component* component = static_cast<Mirux::Component*>(object);
    if (!gameObject.AppendComponent(*component))
    {
        DestroySingleObject(component);
        return nullptr;
    }
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

void DestroyObjectImmediate(Object* object, bool)
{
    if (object == nullptr)
        return;
    if (object->Is<GameObject>())
        DestroyGameObjectImmediate(*static_cast<GameObject*>(object));
    else if (object->Is<Mirux::Component>())
        DestroyComponentImmediate(*static_cast<Mirux::Component*>(object));
    else
        DestroySingleObject(object);
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    // Identifiers, not nodes: handlers may change the lists.
    dynamic_array<int32_t> targets(kMemTempAlloc);
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
        targets.push_back(node->owner->GetInstanceID());
    for (GameObjectListNode* node = lists->untagged.First(); node != lists->untagged.End(); node = node->next)
        targets.push_back(node->owner->GetInstanceID());
    for (size_t i = 0; i < targets.size(); ++i)
    {
        Object* object = Object::IDToPointer(targets[i]);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
