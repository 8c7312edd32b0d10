/*
 * Makes the script-side AsyncOperation object for an engine operation and links the two both ways:
 * the operation goes into the wrapper's cached pointer, and the wrapper is set on the operation.
 */
#include "Runtime/Mono/Bridge/AsyncOperationWrapper.h"

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

ScriptingObject* ScriptingWrapAsyncOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingClass* klass = GetCoreModuleScriptingClasses().asyncOperation;
    ScriptingObject* wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    // The class is missing or the object could not be made: the caller's reference is dropped
    // here, so the operation does not stay alive with no wrapper.
    if (wrapper == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    ScriptingWrapperSetCachedPtr(wrapper, operation);
    operation->SetScriptWrapper(wrapper);
    return wrapper;
}
