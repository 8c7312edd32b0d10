// The queued unload of one scene: it waits behind every earlier operation of
// the preload manager and unloads the scene, when it still exists, on the
// main thread.
//
// Threading: see PreloadManager.h; the loading thread has nothing to do here.
//
//   UnloadSceneOperation* unload = GetRuntimeSceneManager().UnloadSceneAsync(*scene);
#pragma once

#include <cstdint>

#include "Runtime/Preload/PreloadManager.h"

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    UnloadSceneOperation(MemLabelIdentifier label, int32_t sceneHandle);

    void Perform() override;
    bool IntegrateSlice(int timeLimitMs) override;
    void IntegrateOnMainThread() override;
    core::string GetDebugName() override;

    int32_t GetSceneHandle() const { return m_SceneHandle; }

private:
    int32_t m_SceneHandle;
};
