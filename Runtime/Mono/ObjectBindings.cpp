/*
 * Provides the native functions behind two MiruxEngine.Object script methods, each registered
 * under its script-side name. GetInstanceID raises NullReferenceException and returns 0 for a null
 * or destroyed receiver. The offset function returns GetInstanceIDOffset and has no receiver.
 */
#include "Runtime/Mono/ObjectBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
int32_t Object_GetInstanceID(ScriptingObject* self)
{
    Object* native = ScriptingWrapperToNativeOrThrow<Object>(self);
    return native != nullptr ? native->GetInstanceID() : 0;
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return GetInstanceIDOffset();
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_GetInstanceID, "MiruxEngine.Object::GetInstanceID", Object_GetInstanceID)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject,
    "MiruxEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", Object_GetOffsetOfInstanceIDInCPlusPlusObject)
