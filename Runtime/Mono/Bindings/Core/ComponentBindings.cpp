/*
 * Native halves of the MiruxEngine.Component and MiruxEngine.Behaviour calls. Each function turns
 * its script receiver into the native object, does one thing on that object or on its game object,
 * and wraps any native result for scripts. Most functions go through
 * ScriptingWrapperToNativeOrThrow and return null, false or nothing when that yields null. The
 * fast path instead reads the cached pointer and also writes its result into the caller's slot.
 * The registrar macros at the end bind each function to its script-side name.
 */
#include "Runtime/Mono/Bindings/Core/ComponentBindings.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Mono/Components/SendMessage.h"

namespace
{
// --- Component --------------------------------------------------------------

ScriptingObject* Component_get_transform(ScriptingObject* self)
{
    // When the conversion yields null, the call returns null at once and makes no further checks.
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    if (component == nullptr)
        return nullptr;
    // A component made on its own has no game object and so no transform to give; this case raises
    // instead of returning null silently.
    GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        ScriptingRaiseMiruxException("The component is not attached to any game object!");
        return nullptr;
    }
    // The component at index 0 of the game object is the one handed back as the transform, the
    // same index GameObject.get_transform reads.
    return ScriptingWrapperForFast(gameObject->GetComponentAtIndex(0));
}

ScriptingObject* Component_get_gameObject(ScriptingObject* self)
{
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    // A detached component gives null here without raising, unlike get_transform.
    return component != nullptr ? ScriptingWrapperForFast(component->GetGameObjectPtr()) : nullptr;
}

// A null, destroyed or detached receiver leaves null in the slot and raises.
ScriptingObject* Component_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type, void* markerAddress)
{
    // Reads the wrapper's cached pointer without the throwing conversion, so a missing component
    // and a missing game object both end in the one null-slot path below.
    Mirux::Component* component = static_cast<Mirux::Component*>(static_cast<Object*>(ScriptingWrapperGetCachedPtr(self)));
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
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

void Component_GetComponentsForListInternal(ScriptingObject* self, ScriptingObject* type, ScriptingObject* resultList)
{
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    if (component == nullptr)
        return;
    // The fields follow MakeQuery's order in the game object bindings: not recursive, not single,
    // inactive components included, not reversed and an untyped result. The query fills
    // resultList, so nothing is returned.
    const ScriptingComponentQueryRecord query = { component->GetGameObjectPtr(), type, resultList, false, false, true, 0, false, true, true };
    ScriptingComponentQuery(query);
}

// The options are not consulted: a message nobody receives is dropped.
void Component_SendMessage(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    // A detached component drops the message silently, where get_transform would raise.
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
        return;
    // The native copy of the name lives until after the send, so its c_str pointer stays valid for
    // the whole call.
    const core::string name = ScriptingStringToCoreString(methodName);
    SendMessage(component->GetGameObject(), name.c_str(), value);
}

// Same checks as SendMessage; only the native routine that is called differs.
void Component_SendMessageUpwards(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    SendMessageUpwards(component->GetGameObject(), name.c_str(), value);
}

void Component_BroadcastMessage(ScriptingObject* self, ScriptingString* methodName, ScriptingObject* value, int32_t)
{
    Mirux::Component* component = ScriptingWrapperToNativeOrThrow<Mirux::Component>(self);
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    BroadcastMessage(component->GetGameObject(), name.c_str(), value);
}

// --- Behaviour --------------------------------------------------------------

ScriptingBool Behaviour_get_enabled(ScriptingObject* self)
{
    Behaviour* behaviour = ScriptingWrapperToNativeOrThrow<Behaviour>(self);
    return behaviour != nullptr ? ScriptingBoolFromNative(behaviour->GetEnabled()) : 0;
}

void Behaviour_set_enabled(ScriptingObject* self, ScriptingBool enabled)
{
    if (Behaviour* behaviour = ScriptingWrapperToNativeOrThrow<Behaviour>(self))
        behaviour->SetEnabled(ScriptingBoolToNative(enabled));
}

ScriptingBool Behaviour_get_isActiveAndEnabled(ScriptingObject* self)
{
    Behaviour* behaviour = ScriptingWrapperToNativeOrThrow<Behaviour>(self);
    // Answered by whether the behaviour is added to its manager, not by combining enabled with the
    // game object's activity here.
    return behaviour != nullptr ? ScriptingBoolFromNative(behaviour->IsAddedToManager()) : 0;
}
}

// MIRUX_COMPONENT_REGISTRAR(get_transform) defines Register_MiruxEngine_Component_get_transform,
// which binds "MiruxEngine.Component::get_transform" to Component_get_transform. The C++ suffix
// must therefore match the script-side name exactly.
#define MIRUX_COMPONENT_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Component_##Method, "MiruxEngine.Component::" #Method, Component_##Method)
#define MIRUX_BEHAVIOUR_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Behaviour_##Method, "MiruxEngine.Behaviour::" #Method, Behaviour_##Method)

MIRUX_COMPONENT_REGISTRAR(get_transform)
MIRUX_COMPONENT_REGISTRAR(get_gameObject)
MIRUX_COMPONENT_REGISTRAR(GetComponentFastPath)
MIRUX_COMPONENT_REGISTRAR(GetComponentsForListInternal)
MIRUX_COMPONENT_REGISTRAR(SendMessageUpwards)
MIRUX_COMPONENT_REGISTRAR(SendMessage)
MIRUX_COMPONENT_REGISTRAR(BroadcastMessage)

MIRUX_BEHAVIOUR_REGISTRAR(get_enabled)
MIRUX_BEHAVIOUR_REGISTRAR(set_enabled)
MIRUX_BEHAVIOUR_REGISTRAR(get_isActiveAndEnabled)
