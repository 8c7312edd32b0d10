/*
 * Backs the script Resources calls: FindObjectsOfTypeAll over every loaded object, and Load by
 * path filtered to a script type. It also backs GetBuiltinResource, checked against that type, and
 * UnloadUnusedAssets, returned as an async operation wrapper. Native calls report failure through
 * ResourcesCallResult, which RaiseResourcesException turns into a script exception before the
 * binding returns null.
 */
#include "Runtime/Mono/Bindings/Resources/ResourcesBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameManagers/BuiltinResourceManager.h"
#include "Runtime/GameManagers/ResourceManager.h"
#include "Runtime/Mono/Bridge/AsyncOperationWrapper.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Preload/PreloadManager.h"

namespace
{
struct ScriptTypeMatch
{
    ScriptingObject* systemType;
    ScriptingClass* klass;
};

// The entry's object when its wrapper is of the wanted script class, else
// the game object's first component of that type.
Object* MatchScriptType(Object* object, void* userData)
{
    const ScriptTypeMatch& match = *static_cast<const ScriptTypeMatch*>(userData);
    ScriptingObject* wrapper = ScriptingWrapperFor(object);
    // A wrapper of the wanted class or a subclass takes the entry itself. A game object that does
    // not match is searched for a component of the type instead, and any other object gives null.
    if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), match.klass))
        return object;
    if (!object->Is<GameObject>())
        return nullptr;
    ScriptingComponentQueryRecord query = { static_cast<GameObject*>(object), match.systemType, nullptr, false, true, true, 0, true, true, true };
    return static_cast<Object*>(ScriptingWrapperGetCachedPtr(ScriptingComponentQuery(query)));
}

bool RaiseResourcesException(const ResourcesCallResult& result)
{
    if (result.exception == kResourcesNullReferenceException)
        ScriptingRaiseNullReferenceException("%s", result.message);
    else if (result.exception == kResourcesArgumentException)
        ScriptingRaiseArgumentException("%s", result.message);
    // True for every exception kind except kResourcesNoException, including kinds neither branch
    // raises. The caller therefore returns null whenever the native call reported a failure.
    return result.exception != kResourcesNoException;
}

ScriptingArray* Resources_FindObjectsOfTypeAll(ScriptingObject* type)
{
    return FindAllObjectsOfType(type, kFindAllLoadedObjects);
}

ScriptingObject* Resources_Load(ScriptingString* path, ScriptingObject* systemType)
{
    // A null type raises NullReferenceException, but a type with no script class returns null
    // without one.
    if (systemType == nullptr)
    {
        ScriptingRaiseNullReferenceException("(null)");
        return nullptr;
    }
    ScriptTypeMatch match = { systemType, ScriptingClassFromSystemType(systemType) };
    if (match.klass == nullptr)
        return nullptr;
    const core::string converted = ScriptingStringToCoreString(path);
    const Type* nativeType = ScriptingClassToNativeType(match.klass);
    const ResourcesCallResult result =
        ResourcesLoad(converted, nativeType != nullptr ? nativeType : TypeOf<Object>(), &MatchScriptType, &match);
    if (RaiseResourcesException(result))
        return nullptr;
    return ScriptingWrapperFor(result.object);
}

ScriptingObject* Resources_GetBuiltinResource(ScriptingObject* systemType, ScriptingString* path)
{
    if (systemType == nullptr)
    {
        ScriptingRaiseNullReferenceException("(null)");
        return nullptr;
    }
    ScriptingClass* klass = ScriptingClassFromSystemType(systemType);
    const Type* nativeType = klass != nullptr ? ScriptingClassToNativeType(klass) : nullptr;
    const core::string converted = ScriptingStringToCoreString(path);
    // An empty path is refused even when the type has no native type, so that case raises
    // ArgumentException rather than returning null.
    if (converted.empty())
    {
        ScriptingRaiseArgumentException("Invalid path");
        return nullptr;
    }
    if (nativeType == nullptr)
        return nullptr;
    const ResourcesCallResult result = ResourcesGetBuiltinResource(nativeType, converted);
    if (RaiseResourcesException(result))
        return nullptr;
    ScriptingObject* wrapper = ScriptingWrapperFor(result.object);
    if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

ScriptingObject* Resources_UnloadUnusedAssets()
{
    return ScriptingWrapAsyncOperation(CreateUnloadUnusedAssetsOperation(true));
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Resources_FindObjectsOfTypeAll, "MiruxEngine.Resources::FindObjectsOfTypeAll",
    Resources_FindObjectsOfTypeAll)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Resources_Load, "MiruxEngine.Resources::Load", Resources_Load)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Resources_GetBuiltinResource, "MiruxEngine.Resources::GetBuiltinResource",
    Resources_GetBuiltinResource)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Resources_UnloadUnusedAssets, "MiruxEngine.Resources::UnloadUnusedAssets",
    Resources_UnloadUnusedAssets)
