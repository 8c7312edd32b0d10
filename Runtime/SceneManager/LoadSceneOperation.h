// The load of one scene. On the loading thread: the shared-assets file's
// PreloadData list and the bundles it depends on, then the whole
// shared-assets file, then the objects of the level file (given fresh,
// non-persistent identifiers so a scene may be loaded twice). On the main
// thread: the assets are integrated slice by slice; then, in one step, the
// replaced scenes are destroyed (single and first-scene modes), the scene's
// objects are registered and awoken, its level managers chosen and the
// scene made loaded.
//
// Threading: Perform on the loading thread, everything else on the main
// thread (see PreloadManager.h). Objects of the level file are awoken only
// through the operation's awake queue, never one by one.
//
//   LoadSceneOperation* load = GetRuntimeSceneManager().LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
//   load->SetAllowSceneActivation(false);   // holds at 0.9
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/CallbackArray.h"
#include "Runtime/Preload/PreloadManager.h"

class PersistentManager;
class PreloadData;
class Scene;
class Type;

class LoadSceneOperation : public LoadOperation
{
public:
    // The operation takes a reference on the scene.
    LoadSceneOperation(MemLabelIdentifier label, Scene& scene, const core::string& levelPath, int32_t mode, bool completesNextFrame);
    ~LoadSceneOperation() override;

    // Read on any thread while the loading thread raises it.
    float GetProgress() override;
    bool GetAllowSceneActivation() override;
    void SetAllowSceneActivation(bool allow) override;
    bool CompletesNextFrame() override;
    void ReportTimings(float performMs, float mainThreadIntegrationMs, float slicedIntegrationMs, float totalMs) override;
    core::string GetDebugName() override;

    void Perform() override;
    bool IntegrateSlice(int timeLimitMs) override;
    void IntegrateOnMainThread() override;

    Scene& GetScene() const { return *m_Scene; }
    const core::string& GetLevelPath() const { return m_LevelPath; }
    int32_t GetMode() const { return m_Mode; }

    // (build index, perform ms, main-thread integration ms, sliced integration ms, total ms, scene path)
    typedef CallbackArray<void(int32_t buildIndex, float performMs, float mainThreadMs, float slicedMs, float totalMs, const core::string& path)>
        TimingCallbacks;
    static TimingCallbacks& GetSceneLoadTimingCallbacks();

private:
    static void SharedObjectCreated(Object* object, void* operation);
    static void LevelObjectCreated(Object* object, void* operation);
    void PublishProgress();
    void ReadPreloadList(const PreloadData& preload);
    void HandOverPendingObjects(PersistentManager& persistent);
    void AwakeSceneObjects(bool replaceLevelManagers);
    void MarkPersistentObjects(dynamic_array<int32_t>& marked);
    Object* FindSceneObjectOfClass(const Type* type) const;

    Scene* m_Scene;
    core::string m_LevelPath;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_Mode;
    std::atomic<bool> m_AllowSceneActivation;
    std::atomic<float> m_SceneProgress;
    // The loading thread's progress record while Perform runs.
    const float* m_PerformProgress;
    bool m_ExtraPassDone;
    bool m_CompletesNextFrame;
    bool m_RaisedMaterialLoads;

    // Loading thread: the preload list wanted and what the PreloadData gave.
    int32_t m_PreloadDataID;
    dynamic_array<int32_t> m_PreloadAssets;
    std::vector<core::string> m_PreloadDependencies;
    std::unordered_set<int32_t> m_HandedOver;
    // The level file's objects as created, in file order; read on the main
    // thread only after the loading thread has finished with them.
    dynamic_array<Object*> m_SceneObjects;
};
