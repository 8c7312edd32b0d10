/*
 * Resolves instance IDs to script playable assets and calls into their scripts for a duration or a
 * new playable. FindPlayableAsset accepts only a MonoBehaviour whose script class derives from the
 * core playableAsset class, and both script calls start from it. Each call then looks up a cached
 * core-module scripting method and invokes it with the asset's script instance. The address of a
 * local native value goes over as an IntPtr, and the script writes its answer there. A missing ID,
 * method or instance gives false or the null handle.
 */
#include "Modules/Director/PlayableAssetCalls.h"

#include <limits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"

namespace
{
MonoBehaviour* FindPlayableAsset(int32_t instanceID)
{
    // An ID that maps to no live object, or to an object that is not a MonoBehaviour, is rejected
    // before any class lookup.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt();
    ScriptingClass* klass = behaviour->GetClass();
    // The core classes may not be built yet and a behaviour may have no script class, so both
    // cases answer null instead of reaching the subclass test.
    if (classes == nullptr || klass == nullptr || classes->playableAsset == nullptr)
        return nullptr;
    return ScriptingClassIsSubclassOf(klass, classes->playableAsset) ? behaviour : nullptr;
}
}

bool IsPlayableAsset(int32_t instanceID)
{
    return FindPlayableAsset(instanceID) != nullptr;
}

bool GetPlayableAssetDuration(int32_t instanceID, double& duration)
{
    MonoBehaviour* asset = FindPlayableAsset(instanceID);
    if (asset == nullptr)
        return false;
    ScriptingMethod* method = GetCoreModuleScriptingClasses().playableAsset_Internal_GetPlayableAssetDuration;
    if (method == nullptr)
    {
        ErrorString("Could not find GetPlayableAssetDuration method");
        return false;
    }
    // Starts as infinity, so a script that returns without writing through the pointer leaves the
    // caller with an unbounded duration.
    double value = std::numeric_limits<double>::infinity();
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(asset->GetInstance());
    // The script writes its result through this raw address; value is a local that lives until
    // after Invoke and the copy below.
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&value));
    invocation.Invoke();
    duration = value;
    return true;
}

PlayableHandle CreatePlayableFromAsset(int32_t instanceID, PlayableGraphHandle graph, Object* owner)
{
    // The graph is checked first, so an invalid graph costs no asset lookup or script call.
    if (!graph.IsValid())
        return PlayableHandle::Null();
    MonoBehaviour* asset = FindPlayableAsset(instanceID);
    if (asset == nullptr)
        return PlayableHandle::Null();
    ScriptingMethod* method = GetCoreModuleScriptingClasses().playableAsset_Internal_CreatePlayable;
    if (method == nullptr)
    {
        ErrorString("Could not find Create Playable method");
        return PlayableHandle::Null();
    }
    ScriptingObject* instance = asset->GetInstance();
    if (instance == nullptr)
        return PlayableHandle::Null();
    // Starts with no node; if the script has not written a valid handle by the end, the null
    // handle is returned instead.
    PlayableHandle result(nullptr, 0);
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(instance);
    invocation.Arguments().AddStruct(&graph);
    // The owner is passed as its script wrapper, or as null when there is no owner.
    invocation.Arguments().AddObject(owner != nullptr ? ScriptingWrapperFor(owner) : nullptr);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&result));
    invocation.Invoke();
    return result.IsValid() ? result : PlayableHandle::Null();
}
