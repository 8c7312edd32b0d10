#include "Runtime/Mono/ObjectBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

namespace
{
int32_t Object_GetInstanceID(ScriptingObject* self)
{
    Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(self));
    if (native == nullptr)
    {
        ScriptingRaiseNullExceptionObject(self);
        return 0;
    }
    return native->GetInstanceID();
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return GetInstanceIDOffset();
}
}

void Register_MiruxEngine_Object_GetInstanceID()
{
    ScriptingAddInternalCall("MiruxEngine.Object::GetInstanceID", reinterpret_cast<const void*>(&Object_GetInstanceID));
}

void Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    ScriptingAddInternalCall("MiruxEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
        reinterpret_cast<const void*>(&Object_GetOffsetOfInstanceIDInCPlusPlusObject));
}
