/*
 * Performs a queued scene unload. Perform and IntegrateSlice have nothing to do, and on the main
 * thread the scene is looked up by its handle, then unloaded and removed.
 */
#include "Runtime/SceneManager/UnloadSceneOperation.h"

#include "Runtime/SceneManager/RuntimeSceneManager.h"

UnloadSceneOperation::UnloadSceneOperation(MemLabelIdentifier label, int32_t sceneHandle)
    : PreloadManagerOperation(label)
    , m_SceneHandle(sceneHandle)
{
}

void UnloadSceneOperation::Perform()
{
}

bool UnloadSceneOperation::IntegrateSlice(int)
{
    return true;
}

void UnloadSceneOperation::IntegrateOnMainThread()
{
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
    {
        if (Scene* scene = manager->FindSceneByHandle(m_SceneHandle))
        {
            // The DontDestroyOnLoad scene is never unloaded here, and a missing scene is skipped;
            // progress reaches 1 either way.
            if (scene != &manager->GetDontDestroyOnLoadScene())
                manager->UnloadAndRemoveScene(*scene);
        }
    }
    m_Progress = 1.0f;
}

core::string UnloadSceneOperation::GetDebugName()
{
    return core::string("UnloadScene");
}
