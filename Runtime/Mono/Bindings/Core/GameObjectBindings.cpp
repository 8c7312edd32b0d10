/*
 * Native halves of the MiruxEngine.GameObject calls: creating objects, finding them by path or
 * tag, querying and adding components, reading and setting layer, activity, tag and scene, and
 * sending messages by name. Instance functions turn the receiver into a GameObject through
 * ScriptingWrapperToNativeOrThrow and return a neutral value when that yields null.
 * GetComponentFastPath reads the cached pointer instead. Every component query goes through
 * MakeQuery into ScriptingComponentQuery, with each caller fixing its own mix of recursive,
 * single, inactive and reverse flags. The registrar macro at the end binds each function to its
 * script-side name.
 */
#include "Runtime/Mono/Bindings/Core/GameObjectBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Mono/Components/SendMessage.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Indexed by the script's primitive kind, so the order is the kind numbering: kind 3 names "Cube".
// The table's length also bounds the valid kinds to 0 through 5.
const char* const kPrimitiveNames[] = { "Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad" };

// Packs the flags in the record's field order. Reverse becomes the integer 1 or 0, and the last
// two fields are true for every query built here.
ScriptingComponentQueryRecord MakeQuery(GameObject* gameObject, ScriptingObject* systemType, bool recursive, bool single,
    bool includeInactive, bool reverse, bool typedResult, ScriptingObject* resultList)
{
    return ScriptingComponentQueryRecord{ gameObject, systemType, resultList, recursive, single, includeInactive,
        reverse ? 1 : 0, typedResult, true, true };
}

// --- Creation and lookup by name or tag -------------------------------------

// Primitive objects need the built-in primitive meshes, which this build
// does not have yet: each kind is refused with an error.
ScriptingObject* GameObject_CreatePrimitive(int32_t kind)
{
    // A kind outside the table returns null without any message; kind 6, for example, fails 6 >=
    // 6. Only a known kind reaches the error below, so the table index is always in range there.
    if (kind < 0 || kind >= int32_t(sizeof(kPrimitiveNames) / sizeof(kPrimitiveNames[0])))
        return nullptr;
    ErrorString(FormatString("CreatePrimitive: the primitive \"%s\" cannot be made, this build has no primitive meshes.",
        kPrimitiveNames[kind]).c_str());
    return nullptr;
}

void GameObject_Internal_CreateGameObject(ScriptingObject* self, ScriptingString* name)
{
    GameObject* gameObject;
    // A null name is passed on as nullptr rather than converted, which leaves the default name to
    // CreateGameObjectForScript.
    if (name == nullptr)
    {
        gameObject = CreateGameObjectForScript(nullptr);
    }
    else
    {
        const core::string converted = ScriptingStringToCoreString(name);
        gameObject = CreateGameObjectForScript(converted.c_str());
    }
    // Binds the script object under construction to the new native object; nothing is returned
    // because the script side already holds self.
    ScriptingBindWrapper(self, gameObject);
}

ScriptingObject* GameObject_Find(ScriptingString* name)
{
    const core::string converted = ScriptingStringToCoreString(name);
    // The path lookup yields a Transform. Its game object is what the script receives, or null
    // when no path matches.
    Transform* found = FindGameObjectByPath(converted.c_str());
    return found != nullptr ? ScriptingWrapperForFast(found->GetGameObjectPtr()) : nullptr;
}

ScriptingObject* GameObject_FindGameObjectWithTag(ScriptingString* tag)
{
    const core::string converted = ScriptingStringToCoreString(tag);
    // A null tag is handed on as nullptr, not as converted text, so the lookup can report it as
    // null or empty.
    const ScriptTagLookup lookup = TagFromScriptName(tag != nullptr ? converted.c_str() : nullptr);
    // A null or empty tag raises ArgumentException, while any other failed lookup, such as an
    // undefined name, raises MiruxException; both carry the lookup's own message.
    if (lookup.error == kScriptTagNullOrEmpty)
    {
        ScriptingRaiseArgumentException("%s", lookup.message.c_str());
        return nullptr;
    }
    if (lookup.error != kScriptTagFound)
    {
        ScriptingRaiseMiruxException("%s", lookup.message.c_str());
        return nullptr;
    }
    return ScriptingWrapperForFast(FindGameObjectWithTag(uint32_t(lookup.tag)));
}

// --- Components -------------------------------------------------------------

ScriptingObject* GameObject_GetComponent(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // One component, searched on this object only, with inactive ones included, a typed result and
    // no list.
    return ScriptingComponentQuery(MakeQuery(gameObject, type, false, true, true, false, true, nullptr));
}

ScriptingObject* GameObject_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type, void* markerAddress)
{
    // The cached pointer is read directly, so a destroyed or unbound receiver shows up as null
    // here and takes the null-slot path.
    GameObject* gameObject = static_cast<GameObject*>(ScriptingWrapperGetCachedPtr(self));
    if (gameObject == nullptr)
    {
        ScriptingWriteResultSlot(markerAddress, nullptr);
        ScriptingRaiseNullExceptionObject(self);
        return nullptr;
    }
    ScriptingObject* found = ScriptingGetComponentFast(*gameObject, type);
    // Written to the caller's slot as well as returned, whether found or null.
    ScriptingWriteResultSlot(markerAddress, found);
    return found;
}

ScriptingObject* GameObject_GetComponentByName(ScriptingObject* self, ScriptingString* name)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    const core::string converted = ScriptingStringToCoreString(name);
    return GetComponentByName(*gameObject, converted.c_str());
}

ScriptingObject* GameObject_GetComponentInChildren(ScriptingObject* self, ScriptingObject* type, ScriptingBool includeInactive)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // Recursive and single: the first match from this object down, with the caller choosing
    // whether inactive objects count.
    return ScriptingComponentQuery(MakeQuery(gameObject, type, true, true, ScriptingBoolToNative(includeInactive), false, true, nullptr));
}

ScriptingObject* GameObject_GetComponentInParent(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // The same recursive single query as GetComponentInChildren, but with reverse set and inactive
    // objects never included.
    return ScriptingComponentQuery(MakeQuery(gameObject, type, true, true, false, true, true, nullptr));
}

ScriptingObject* GameObject_GetComponentsInternal(ScriptingObject* self, ScriptingObject* type, ScriptingBool typedResult,
    ScriptingBool recursive, ScriptingBool includeInactive, ScriptingBool reverse, ScriptingObject* resultList)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // Not single, so every match is wanted; recursion, inactivity, order and result typing all
    // come from the caller, and resultList is passed through.
    return ScriptingComponentQuery(MakeQuery(gameObject, type, ScriptingBoolToNative(recursive), false,
        ScriptingBoolToNative(includeInactive), ScriptingBoolToNative(reverse), ScriptingBoolToNative(typedResult), resultList));
}

ScriptingObject* GameObject_Internal_AddComponentWithType(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    return gameObject != nullptr ? AddComponentWithType(*gameObject, type) : nullptr;
}

ScriptingObject* GameObject_get_transform(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    // The component at index 0 is handed back as the transform, as in Component.get_transform.
    return gameObject != nullptr ? ScriptingWrapperForFast(gameObject->GetComponentAtIndex(0)) : nullptr;
}

// --- Layer, activity, tag, scene --------------------------------------------

int32_t GameObject_get_layer(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

void GameObject_set_layer(ScriptingObject* self, int32_t layer)
{
    // No range check is made here: a negative layer such as -1 reaches SetLayer as 4294967295
    // after the unsigned cast.
    if (GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self))
        gameObject->SetLayer(uint32_t(layer));
}

ScriptingBool GameObject_get_active(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    // get_active and get_activeInHierarchy both answer IsActive; only get_activeSelf reads the
    // object's own flag.
    return gameObject != nullptr ? ScriptingBoolFromNative(gameObject->IsActive()) : 0;
}

void GameObject_SetActive(ScriptingObject* self, ScriptingBool value)
{
    if (GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self))
        gameObject->SetActive(ScriptingBoolToNative(value));
}

ScriptingBool GameObject_get_activeSelf(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    return gameObject != nullptr ? ScriptingBoolFromNative(gameObject->IsSelfActive()) : 0;
}

ScriptingBool GameObject_get_activeInHierarchy(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    return gameObject != nullptr ? ScriptingBoolFromNative(gameObject->IsActive()) : 0;
}

ScriptingString* GameObject_get_tag(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    TagManager* tags = GetTagManager();
    // A missing tag manager and a tag with an empty name are treated alike, and both raise
    // "GameObject has undefined tag!".
    const core::string* name = tags != nullptr ? &tags->TagToString(gameObject->GetTag()) : nullptr;
    if (name == nullptr || name->empty())
    {
        ScriptingRaiseMiruxException("GameObject has undefined tag!");
        return nullptr;
    }
    return ScriptingStringNewWithLength(name->c_str(), int32_t(name->size()));
}

// The name is looked up before the receiver is checked: a bad name on a
// destroyed object only logs.
void GameObject_set_tag(ScriptingObject* self, ScriptingString* tag)
{
    const core::string converted = ScriptingStringToCoreString(tag);
    // The receiver goes in through the OrNull conversion, so a destroyed object does not raise
    // here; the object only lets the lookup tie its log message to it.
    const int32_t value = TagFromNameForObject(tag != nullptr ? converted.c_str() : nullptr, ScriptingWrapperToNativeOrNull<Object>(self));
    // -1 is the lookup's answer for a bad name, and the tag is then left unchanged.
    if (value == -1)
        return;
    // Only now is the receiver checked; the tag value is narrowed to 16 bits for SetTag.
    if (GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self))
        gameObject->SetTag(uint16_t(value));
}

void GameObject_INTERNAL_get_scene(ScriptingObject* self, int32_t* scene)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return;
    // A handle of -1 reaches scripts as 0. A gone receiver leaves *scene as the caller had it.
    const int32_t handle = gameObject->GetScene();
    *scene = handle != -1 ? handle : 0;
}

// --- Messages ---------------------------------------------------------------

// The options are not consulted: a message nobody receives is dropped.
void GameObject_SendMessage(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    SendMessage(*gameObject, name.c_str(), value);
}

void GameObject_SendMessageUpwards(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    SendMessageUpwards(*gameObject, name.c_str(), value);
}

void GameObject_BroadcastMessage(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    GameObject* gameObject = ScriptingWrapperToNativeOrThrow<GameObject>(self);
    if (gameObject == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    BroadcastMessage(*gameObject, name.c_str(), value);
}
}

// MIRUX_GAME_OBJECT_REGISTRAR(Find) defines Register_MiruxEngine_GameObject_Find, which binds
// "MiruxEngine.GameObject::Find" to GameObject_Find. The function's suffix must therefore match
// the script-side name.
#define MIRUX_GAME_OBJECT_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_GameObject_##Method, "MiruxEngine.GameObject::" #Method, GameObject_##Method)

MIRUX_GAME_OBJECT_REGISTRAR(CreatePrimitive)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponent)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponentFastPath)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponentByName)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponentInChildren)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponentInParent)
MIRUX_GAME_OBJECT_REGISTRAR(GetComponentsInternal)
MIRUX_GAME_OBJECT_REGISTRAR(get_transform)
MIRUX_GAME_OBJECT_REGISTRAR(get_layer)
MIRUX_GAME_OBJECT_REGISTRAR(set_layer)
MIRUX_GAME_OBJECT_REGISTRAR(get_active)
MIRUX_GAME_OBJECT_REGISTRAR(SetActive)
MIRUX_GAME_OBJECT_REGISTRAR(get_activeSelf)
MIRUX_GAME_OBJECT_REGISTRAR(get_activeInHierarchy)
MIRUX_GAME_OBJECT_REGISTRAR(get_tag)
MIRUX_GAME_OBJECT_REGISTRAR(set_tag)
MIRUX_GAME_OBJECT_REGISTRAR(FindGameObjectWithTag)
MIRUX_GAME_OBJECT_REGISTRAR(SendMessageUpwards)
MIRUX_GAME_OBJECT_REGISTRAR(SendMessage)
MIRUX_GAME_OBJECT_REGISTRAR(BroadcastMessage)
MIRUX_GAME_OBJECT_REGISTRAR(Internal_AddComponentWithType)
MIRUX_GAME_OBJECT_REGISTRAR(Internal_CreateGameObject)
MIRUX_GAME_OBJECT_REGISTRAR(Find)
MIRUX_GAME_OBJECT_REGISTRAR(INTERNAL_get_scene)
