/*
 * Implements the native calls of the script class Object and registers each one under its
 * script-side name. Every function first converts its script wrapper to a native object. The
 * throwing conversion is used where a call acts on a receiver, and the null-yielding one where a
 * null or destroyed object is simply passed on or ignored. A null from either conversion ends the
 * call with a null, zero or no-op result, so the native object is never touched. Cloning and
 * instantiating return a new wrapper for the copy, and ObjectToDebugString is exported through the
 * header.
 */
#include "Runtime/Mono/Bindings/Core/ObjectBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

// A script component without a script class, like any native object, falls back to the native
// class name. An object named Hero whose native class is Transform reads "Hero
// (MiruxEngine.Transform)".
core::string ObjectToDebugString(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    core::string typeName;
    if (object->Is<MonoBehaviour>())
    {
        if (ScriptingClass* klass = static_cast<MonoBehaviour*>(object)->GetClass())
            typeName = ScriptingClassFullName(klass);
    }
    if (typeName.empty())
        typeName = FormatString("MiruxEngine.%s", object->GetType()->className);
    return FormatString("%s (%s)", object->GetName(), typeName.c_str());
}

namespace
{
// Passes the native instance-identifier offset through unchanged as a 32-bit value.
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return GetInstanceIDOffset();
}

// --- Cloning ----------------------------------------------------------------

ScriptingObject* Object_Internal_CloneSingle(ScriptingObject* data)
{
    // A null from the conversion returns null and makes no copy; a live source is copied and a
    // fresh wrapper for the copy is returned.
    Object* source = ScriptingWrapperToNativeOrThrow<Object>(data);
    if (source == nullptr)
        return nullptr;
    return ScriptingWrapperFor(CloneObject(*source));
}

ScriptingObject* Object_Internal_CloneSingleWithParent(ScriptingObject* data, ScriptingObject* parent, ScriptingBool worldPositionStays)
{
    Object* source = ScriptingWrapperToNativeOrThrow<Object>(data);
    if (source == nullptr)
        return nullptr;
    // The source is checked before the parent, so a bad source ends the call without converting
    // the parent. A null parent also ends it, and no unparented copy is made.
    Transform* parentTransform = ScriptingWrapperToNativeOrThrow<Transform>(parent);
    if (parentTransform == nullptr)
        return nullptr;
    return ScriptingWrapperFor(CloneObjectWithParent(*source, *parentTransform, ScriptingBoolToNative(worldPositionStays)));
}

// Null handling is the same as for the plain clone; the given position and rotation are forwarded
// for the copy's placement.
ScriptingObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObject* data, const Vector3f* position, const Quaternionf* rotation)
{
    Object* source = ScriptingWrapperToNativeOrThrow<Object>(data);
    if (source == nullptr)
        return nullptr;
    return ScriptingWrapperFor(InstantiateObject(*source, *position, *rotation));
}

// Combines the source-then-parent checks of CloneSingleWithParent with the placement of
// InstantiateSingle.
ScriptingObject* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptingObject* data, ScriptingObject* parent,
    const Vector3f* position, const Quaternionf* rotation)
{
    Object* source = ScriptingWrapperToNativeOrThrow<Object>(data);
    if (source == nullptr)
        return nullptr;
    Transform* parentTransform = ScriptingWrapperToNativeOrThrow<Transform>(parent);
    if (parentTransform == nullptr)
        return nullptr;
    return ScriptingWrapperFor(InstantiateObjectWithParent(*source, *parentTransform, *position, *rotation));
}

// --- Destruction ------------------------------------------------------------

void Object_Destroy(ScriptingObject* object, float delaySeconds)
{
    // Passes only the instance identifier, not a native pointer, together with the delay.
    ScriptingDestroyObject(ScriptingWrapperGetInstanceID(object), delaySeconds);
}

void Object_DestroyImmediate(ScriptingObject* object, ScriptingBool allowDestroyingAssets)
{
    // The null-yielding conversion hands a null or destroyed object on as null instead of raising.
    ScriptingDestroyObjectImmediate(ScriptingWrapperToNativeOrNull<Object>(object), ScriptingBoolToNative(allowDestroyingAssets));
}

// --- Finding, names, flags --------------------------------------------------

ScriptingArray* Object_FindObjectsOfType(ScriptingObject* type)
{
    // kFindSceneObjects sets the search scope; the type object is passed through as the script
    // gave it.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

ScriptingString* Object_get_name(ScriptingObject* self)
{
    // A null from the conversion gives a null string, not an empty one.
    Object* native = ScriptingWrapperToNativeOrThrow<Object>(self);
    return native != nullptr ? ScriptingStringNew(native->GetName()) : nullptr;
}

void Object_set_name(ScriptingObject* self, ScriptingString* value)
{
    Object* native = ScriptingWrapperToNativeOrThrow<Object>(self);
    if (native == nullptr)
        return;
    // The converted string is held in a local so the pointer from c_str stays valid for the whole
    // SetName call.
    const core::string name = ScriptingStringToCoreString(value);
    native->SetName(name.c_str());
}

void Object_DontDestroyOnLoad(ScriptingObject* target)
{
    // A null or destroyed target is ignored; only a live object reaches the runtime scene manager.
    if (Object* native = ScriptingWrapperToNativeOrNull<Object>(target))
        GetRuntimeSceneManager().DontDestroyOnLoad(native);
}

int32_t Object_get_hideFlags(ScriptingObject* self)
{
    Object* native = ScriptingWrapperToNativeOrThrow<Object>(self);
    // Reads as 0 when the conversion yields null.
    return native != nullptr ? int32_t(native->GetHideFlags()) : 0;
}

void Object_set_hideFlags(ScriptingObject* self, int32_t value)
{
    // The signed script value is reinterpreted as unsigned bits, so -1 sets all 32 bits
    // (0xFFFFFFFF).
    if (Object* native = ScriptingWrapperToNativeOrThrow<Object>(self))
        native->SetHideFlags(uint32_t(value));
}

ScriptingString* Object_ToString(ScriptingObject* object)
{
    // A null or destroyed object arrives as null, so its text is "null" and nothing is raised.
    return ScriptingStringNew(ObjectToDebugString(ScriptingWrapperToNativeOrNull<Object>(object)).c_str());
}
}

// Each registrar binds one script method name, written as Class::Method, to the native function
// beside it. Object_Destroy is bound twice, under Destroy and under DestroyObject.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject,
    "MiruxEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", Object_GetOffsetOfInstanceIDInCPlusPlusObject)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_Internal_CloneSingle, "MiruxEngine.Object::Internal_CloneSingle", Object_Internal_CloneSingle)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_Internal_CloneSingleWithParent, "MiruxEngine.Object::Internal_CloneSingleWithParent",
    Object_Internal_CloneSingleWithParent)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle,
    "MiruxEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", Object_INTERNAL_CALL_Internal_InstantiateSingle)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent,
    "MiruxEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent", Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_Destroy, "MiruxEngine.Object::Destroy", Object_Destroy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_DestroyObject, "MiruxEngine.Object::DestroyObject", Object_Destroy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_DestroyImmediate, "MiruxEngine.Object::DestroyImmediate", Object_DestroyImmediate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_FindObjectsOfType, "MiruxEngine.Object::FindObjectsOfType", Object_FindObjectsOfType)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_get_name, "MiruxEngine.Object::get_name", Object_get_name)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_set_name, "MiruxEngine.Object::set_name", Object_set_name)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_DontDestroyOnLoad, "MiruxEngine.Object::DontDestroyOnLoad", Object_DontDestroyOnLoad)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_get_hideFlags, "MiruxEngine.Object::get_hideFlags", Object_get_hideFlags)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_set_hideFlags, "MiruxEngine.Object::set_hideFlags", Object_set_hideFlags)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_ToString, "MiruxEngine.Object::ToString", Object_ToString)
