/*
 * Serves the Scene, SceneManager and SceneUtility script calls from the runtime scene manager.
 * Scripts hold a scene as an int32 handle, and every per-scene call resolves it through
 * SceneByHandle. A handle of 0, or one the manager does not find, reads as an invalid scene: the
 * queries give false, null, -1 or 0, while SetActiveScene and the unloads raise ArgumentException.
 * INTERNAL_CALL_ functions take or return the handle through a pointer. Loads and asynchronous
 * unloads come back as AsyncOperation wrappers built by ScriptingWrapAsyncOperation.
 */
#include "Runtime/Mono/Bindings/Scene/SceneManagerBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/Mono/Bridge/AsyncOperationWrapper.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/UnloadSceneOperation.h"

namespace
{
// The loaded scene with the handle, or the scene kept across loads; null for 0.
Scene* SceneByHandle(int32_t handle)
{
    // 0 is never passed to the manager, so it stays the invalid handle whatever FindSceneByHandle
    // would do with it.
    return handle != 0 ? GetRuntimeSceneManager().FindSceneByHandle(handle) : nullptr;
}

// --- Scene ------------------------------------------------------------------

ScriptingBool Scene_IsValidInternal(int32_t handle)
{
    return ScriptingBoolFromNative(SceneByHandle(handle) != nullptr);
}

ScriptingString* Scene_GetPathInternal(int32_t handle)
{
    Scene* scene = SceneByHandle(handle);
    // The explicit length keeps the whole path even past a zero byte, unlike a string made from
    // c_str alone.
    return scene != nullptr ? ScriptingStringNewWithLength(scene->GetPath().c_str(), int32_t(scene->GetPath().size())) : nullptr;
}

ScriptingString* Scene_GetNameInternal(int32_t handle)
{
    Scene* scene = SceneByHandle(handle);
    return scene != nullptr ? ScriptingStringNewWithLength(scene->GetName().c_str(), int32_t(scene->GetName().size())) : nullptr;
}

ScriptingBool Scene_GetIsLoadedInternal(int32_t handle)
{
    Scene* scene = SceneByHandle(handle);
    return ScriptingBoolFromNative(scene != nullptr && scene->IsLoaded());
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    Scene* scene = SceneByHandle(handle);
    // -1 marks no scene, the same value GetBuildIndexByScenePath returns for a path it cannot
    // resolve.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t Scene_GetRootCountInternal(int32_t handle)
{
    Scene* scene = SceneByHandle(handle);
    return scene != nullptr ? int32_t(scene->GetRootCount()) : 0;
}

// Fills the list's storage from index 0. The script side reserves room for
// the root count, but the storage is never trusted: a shorter one is
// replaced by a new array first.
void Scene_GetRootGameObjectsInternal(int32_t handle, ScriptingObject* resultList)
{
    Scene* scene = SceneByHandle(handle);
    const ScriptingListLayout& layout = GetScriptingListLayout();
    // A negative items offset leaves the list untouched, as do an invalid handle and a null list.
    if (scene == nullptr || resultList == nullptr || layout.items < 0)
        return;
    char* list = reinterpret_cast<char*>(resultList);
    // A reference into the list object, so assigning a new array below stores it in the list's own
    // field.
    ScriptingArray*& items = *reinterpret_cast<ScriptingArray**>(list + layout.items);
    const uint32_t rootCount = uint32_t(scene->GetRootCount());
    // A longer array is kept as it is and only a shorter one is replaced; elements past the
    // written count are not cleared.
    if (ScriptingArrayLengthSafe(items) < rootCount)
    {
        ScriptingClass* gameObjectClass = GetMonoManager().GetClassForNativeType(TypeOf<GameObject>());
        // Without a script class for GameObject the list stays as it was, size and version
        // included.
        if (gameObjectClass == nullptr)
            return;
        items = ScriptingArrayNew(gameObjectClass, sizeof(void*), rootCount);
    }
    uint32_t written = 0;
    // The written < rootCount bound keeps writes inside the array even if the root chain is longer
    // than the count read above. Roots with no game object are skipped, so 3 roots where one has
    // no game object give size 2.
    for (Transform* root = scene->GetFirstRoot(); root != nullptr && written < rootCount; root = scene->GetNextRoot(*root))
    {
        if (GameObject* gameObject = root->GetGameObjectPtr())
            ScriptingArraySetObjectElement(items, written++, ScriptingWrapperFor(gameObject));
    }
    *reinterpret_cast<int32_t*>(list + layout.size) = int32_t(written);
    // The version is bumped as a script list does on any change, so enumerators that check it see
    // that the contents changed.
    ++*reinterpret_cast<int32_t*>(list + layout.version);
}

// --- SceneManager -----------------------------------------------------------

void SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* scene)
{
    // 0 when there is no active scene, the same value an invalid handle has.
    Scene* active = GetRuntimeSceneManager().GetActiveScene();
    *scene = active != nullptr ? active->GetHandle() : 0;
}

ScriptingBool SceneManager_INTERNAL_CALL_SetActiveScene(const int32_t* handle)
{
    Scene* scene = SceneByHandle(*handle);
    if (scene == nullptr)
    {
        ScriptingRaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
        return 0;
    }
    // A scene that is found but not loaded is refused by name; SetActiveScene's own result is
    // returned only for loaded scenes.
    if (!scene->IsLoaded())
    {
        ScriptingRaiseArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
        return 0;
    }
    return ScriptingBoolFromNative(GetRuntimeSceneManager().SetActiveScene(scene));
}

void SceneManager_INTERNAL_CALL_GetSceneByName(ScriptingString* name, int32_t* scene)
{
    // The name is matched with FindSceneByPath; no match writes 0, an invalid handle.
    Scene* found = GetRuntimeSceneManager().FindSceneByPath(ScriptingStringToCoreString(name));
    *scene = found != nullptr ? found->GetHandle() : 0;
}

void SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* scene)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // The sign is checked before the size_t cast, so -1 is out of range instead of wrapping to a
    // huge index.
    if (index < 0 || size_t(index) >= scenes.GetSceneCount())
    {
        ScriptingRaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", int(index));
        // Returns with *scene unwritten once the exception is raised.
        return;
    }
    *scene = scenes.GetSceneAt(size_t(index))->GetHandle();
}

ScriptingObject* SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingString* name, int32_t buildIndex, ScriptingBool additive,
    ScriptingBool mustCompleteNextFrame)
{
    // The two script flags become the manager's mode and completion flag. The name and build index
    // are passed on unchanged for the manager to choose between.
    const int32_t mode = ScriptingBoolToNative(additive) ? RuntimeSceneManager::kLoadAdditive : RuntimeSceneManager::kLoadSingle;
    LoadSceneOperation* operation =
        GetRuntimeSceneManager().LoadScene(ScriptingStringToCoreString(name), buildIndex, mode, ScriptingBoolToNative(mustCompleteNextFrame));
    return ScriptingWrapAsyncOperation(operation);
}

ScriptingObject* SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal(const int32_t* handle)
{
    Scene* scene = SceneByHandle(*handle);
    if (scene == nullptr)
    {
        ScriptingRaiseArgumentException("Scene to unload is invalid");
        return nullptr;
    }
    return ScriptingWrapAsyncOperation(GetRuntimeSceneManager().UnloadSceneAsync(*scene));
}

ScriptingObject* SceneManager_UnloadSceneNameIndexInternal(ScriptingString* name, int32_t buildIndex, ScriptingBool immediately,
    ScriptingBool* success)
{
    *success = 0;
    const bool now = ScriptingBoolToNative(immediately);
    // Checked before any lookup, so a synchronous unload under this restriction fails even for a
    // scene that does not exist. Asynchronous unloads are still allowed.
    if (now && (GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ScriptingRaiseInvalidOperationException("Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
        return nullptr;
    }

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* scene = nullptr;
    if (buildIndex == -1)
    {
        const core::string text = ScriptingStringToCoreString(name);
        // Build index -1 means lookup by name. Text with no '/' goes through FindSceneByPath, and
        // text with one goes through ScenePathFromName and an exact match: "Intro" takes the first
        // way, "Levels/Intro" the second.
        scene = text.find('/') == core::string::npos ? scenes.FindSceneByPath(text) : scenes.FindSceneByExactPath(ScenePathFromName(text));
    }
    else
    {
        scene = scenes.FindSceneByBuildIndex(buildIndex);
    }
    if (scene == nullptr)
    {
        ScriptingRaiseArgumentException("Scene to unload is invalid");
        return nullptr;
    }

    // An immediate unload returns null; its outcome is only in *success.
    if (now)
    {
        *success = ScriptingBoolFromNative(scenes.UnloadSceneNow(*scene));
        return nullptr;
    }
    UnloadSceneOperation* operation = scenes.UnloadSceneAsync(*scene);
    *success = ScriptingBoolFromNative(operation != nullptr);
    // *success reports whether an operation was created; the wrap call receives the operation
    // either way.
    return ScriptingWrapAsyncOperation(operation);
}

// --- SceneUtility -----------------------------------------------------------

int32_t SceneUtility_GetBuildIndexByScenePath(ScriptingString* path)
{
    RuntimeSceneManager::ResolvedScene resolved;
    // Resolved with build index -1; an unresolved path gives -1, the same no-scene value as
    // GetBuildIndexInternal.
    if (!GetRuntimeSceneManager().ResolveScene(ScriptingStringToCoreString(path), -1, resolved))
        return -1;
    return resolved.buildIndex;
}
}

// One registrar per script-side name; each quoted name gives the script class with its namespace,
// and the method after '::'.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_IsValidInternal, "MiruxEngine.SceneManagement.Scene::IsValidInternal",
    Scene_IsValidInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetPathInternal, "MiruxEngine.SceneManagement.Scene::GetPathInternal",
    Scene_GetPathInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetNameInternal, "MiruxEngine.SceneManagement.Scene::GetNameInternal",
    Scene_GetNameInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetIsLoadedInternal,
    "MiruxEngine.SceneManagement.Scene::GetIsLoadedInternal", Scene_GetIsLoadedInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetBuildIndexInternal,
    "MiruxEngine.SceneManagement.Scene::GetBuildIndexInternal", Scene_GetBuildIndexInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetRootCountInternal,
    "MiruxEngine.SceneManagement.Scene::GetRootCountInternal", Scene_GetRootCountInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_Scene_GetRootGameObjectsInternal,
    "MiruxEngine.SceneManagement.Scene::GetRootGameObjectsInternal", Scene_GetRootGameObjectsInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene,
    "MiruxEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene", SceneManager_INTERNAL_CALL_GetActiveScene)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_SetActiveScene,
    "MiruxEngine.SceneManagement.SceneManager::INTERNAL_CALL_SetActiveScene", SceneManager_INTERNAL_CALL_SetActiveScene)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneByName,
    "MiruxEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByName", SceneManager_INTERNAL_CALL_GetSceneByName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneAt,
    "MiruxEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt", SceneManager_INTERNAL_CALL_GetSceneAt)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal,
    "MiruxEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", SceneManager_LoadSceneAsyncNameIndexInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal,
    "MiruxEngine.SceneManagement.SceneManager::INTERNAL_CALL_UnloadSceneAsyncInternal", SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneManager_UnloadSceneNameIndexInternal,
    "MiruxEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal", SceneManager_UnloadSceneNameIndexInternal)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SceneManagement_SceneUtility_GetBuildIndexByScenePath,
    "MiruxEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath", SceneUtility_GetBuildIndexByScenePath)
