#include "artifacts/generated/RegisterAllInternalCalls.h"

#include "Runtime/Mono/CoroutineBindings.h"
#include "Runtime/Mono/ObjectBindings.h"

void RegisterAllInternalCalls()
{
    // Each script-side class adds its bindings here, the classes in
    // ascending case-insensitive name order.
    // MiruxEngine.Coroutine
    Register_MiruxEngine_Coroutine_ReleaseCoroutine();
    // MiruxEngine.Object
    Register_MiruxEngine_Object_GetInstanceID();
    Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject();
}
