/*
 * Gives a script-side AsyncOperation wrapper to a native operation and links the two: the wrapper
 * caches the operation pointer, and the operation records its wrapper.
 */
#include "Runtime/Mono/AsyncOperationWrapper.h"

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Mono/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

ScriptingObject* ScriptingWrapAsyncOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingClass* klass = GetCoreModuleScriptingClasses().asyncOperation;
    ScriptingObject* wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (wrapper == nullptr)
    {
        // Without a wrapper the operation is released here, so the caller's reference is used up
        // on failure as well as on success.
        operation->Release();
        return nullptr;
    }
    ScriptingWrapperSetCachedPtr(wrapper, operation);
    operation->SetScriptWrapper(wrapper);
    return wrapper;
}
