/*
 * Destroys every game object that is neither persistent nor carrying kSceneLoadKeepMark, then
 * drops the loaded scenes, fires afterPreviousSceneUnloaded and prints the elapsed time. Objects
 * are split into roots (no transform, or a transform without a parent) and the rest. Both lists
 * hold instance IDs rather than pointers, so an object already removed along with its root
 * resolves to null and is skipped.
 */
#include "Runtime/SceneManager/DestroyLoadedSceneObjects.h"

#include <chrono>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

void DestroyLoadedSceneObjects()
{
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects, true);
    dynamic_array<int32_t> roots(kMemTempAlloc);
    dynamic_array<int32_t> others(kMemTempAlloc);
    for (Object* object : gameObjects)
    {
        // Objects kept here include the ones LoadSceneOperation::MarkPersistentObjects tagged for
        // a non-additive load.
        if (object->IsPersistent() || (object->GetHideFlags() & kSceneLoadKeepMark) != 0)
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(object->GetInstanceID());
        else
            others.push_back(object->GetInstanceID());
    }
    // Destroying a root takes its children along: look each one up again.
    for (int32_t instanceID : roots)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            DestroyObjectImmediate(object);
    }
    // Runs only after every root is gone, so it reaches only children whose IDs still resolve.
    for (int32_t instanceID : others)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            DestroyObjectImmediate(object);
    }

    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->DropLoadedScenes();
    GlobalCallbacks::Get().afterPreviousSceneUnloaded.Invoke();

    // Measured from the very start, so the figure covers the search, both destroy passes, the
    // scene drop and the callbacks.
    const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ConsolePrint("UnloadTime: %f ms\n", elapsedMs);
}
