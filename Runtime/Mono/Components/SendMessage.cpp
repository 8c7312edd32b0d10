/*
 * Implements the three named-message sends on one core. SendMessage walks a game object's
 * components, calls the method of the given name, found through the method cache, on each
 * MonoBehaviour whose instance is alive, and reports whether any call was made. BroadcastMessage
 * runs it on the object and then recursively on the children it recorded by instance identifier
 * beforehand. SendMessageUpwards runs it on the object and then climbs the parent chain. After
 * each script call, objects are looked up again by instance identifier, because a receiver may
 * have destroyed them, and any that are gone are skipped.
 */
#include "Runtime/Mono/Components/SendMessage.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/MethodLookupCache.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

bool SendMessage(GameObject& gameObject, const char* methodName, ScriptingObject* value)
{
    // A null method name or an inactive object calls nothing and returns false.
    if (methodName == nullptr || !gameObject.IsActive())
        return false;
    // In the restricted phases the send only logs a warning; it still goes on to deliver.
    if ((GetExecutionRestrictions() & kDisableSendMessage) != 0)
        LogEntry("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, __FILE__, __LINE__,
            kLogModeWarningWithLocation, gameObject.GetInstanceID());

    // Kept so that destruction during a receiver call can be seen through IDToPointer, without
    // touching the game object reference again.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    // The count is read again each step: receivers may add components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        // Skips behaviours with no bound instance, or whose instance no longer points at them.
        if (!behaviour->IsInstanceAlive())
            continue;
        // A class without a method of this name is skipped and does not count as received.
        ScriptingMethod* method = FindMethodCached(behaviour->GetClass(), methodName);
        if (method == nullptr)
            continue;
        behaviour->InvokeMethodOrCoroutineChecked(method, value);
        received = true;
        // The receiver destroyed the game object, so its component list is not read again; the
        // send still reports true.
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
    }
    return received;
}

bool BroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObject* value)
{
    bool received = SendMessage(gameObject, methodName, value);
    // Without a Transform there are no children to visit, so the result is the object's own.
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return received;
    // Recorded before any further call: receivers may destroy or move children.
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (size_t i = 0; i < transform->GetChildCount(); ++i)
        children.push_back(transform->GetChild(i)->GetGameObject().GetInstanceID());
    for (int32_t childID : children)
    {
        // A child destroyed by an earlier receiver resolves to null and is skipped together with
        // its subtree.
        Object* child = Object::IDToPointer(childID);
        if (child != nullptr && BroadcastMessage(*static_cast<GameObject*>(child), methodName, value))
            received = true;
    }
    return received;
}

bool SendMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObject* value)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool received = SendMessage(gameObject, methodName, value);
    // Looked up again because a receiver may have destroyed the object; in that case no parents
    // are visited.
    Object* self = Object::IDToPointer(gameObjectID);
    if (self == nullptr)
        return received;
    Transform* transform = static_cast<GameObject*>(self)->QueryComponent<Transform>();
    // 0 means no parent and ends the climb at the root. For C under B under A, the order is C, B,
    // A.
    int32_t parentID = 0;
    if (transform != nullptr && transform->GetParent() != nullptr)
        parentID = transform->GetParent()->GetGameObject().GetInstanceID();
    // By identifier: a receiver may destroy the chain above it.
    while (parentID != 0)
    {
        Object* parent = Object::IDToPointer(parentID);
        if (parent == nullptr)
            break;
        if (SendMessage(*static_cast<GameObject*>(parent), methodName, value))
            received = true;
        // The parent may have been destroyed by its own receivers, so it is looked up again before
        // its parent's identifier is read.
        parent = Object::IDToPointer(parentID);
        if (parent == nullptr)
            break;
        Transform* parentTransform = static_cast<GameObject*>(parent)->QueryComponent<Transform>();
        parentID = parentTransform != nullptr && parentTransform->GetParent() != nullptr ? parentTransform->GetParent()->GetGameObject().GetInstanceID() : 0;
    }
    return received;
}
