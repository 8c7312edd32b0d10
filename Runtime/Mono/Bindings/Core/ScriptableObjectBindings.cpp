/*
 * Forwards ScriptableObject's two native calls to the ScriptableObject class and registers them.
 */
#include "Runtime/Mono/Bindings/Core/ScriptableObjectBindings.h"

#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Hands the script object under construction to InternalCreate and returns nothing.
void ScriptableObject_Internal_CreateScriptableObject(ScriptingObject* self)
{
    ScriptableObject::InternalCreate(self);
}

// Returns what CreateInstanceFromType produces for the type, with true as its second argument.
ScriptingObject* ScriptableObject_CreateInstanceFromType(ScriptingObject* type)
{
    return ScriptableObject::CreateInstanceFromType(type, true);
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_ScriptableObject_Internal_CreateScriptableObject,
    "MiruxEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_Internal_CreateScriptableObject)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_ScriptableObject_CreateInstanceFromType,
    "MiruxEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateInstanceFromType)
