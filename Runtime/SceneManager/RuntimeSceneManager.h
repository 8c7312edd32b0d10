// Scenes of the running game: the list of scenes (loaded from the build by
// name or build index, from loaded asset bundles, or created empty), the
// active scene, the stack of scenes whose load is being integrated and the
// "DontDestroyOnLoad" scene holding the objects that survive single-mode
// loads. Load requests become LoadSceneOperations queued on the preload
// manager; unload requests UnloadSceneOperations (or happen at once).
//
// Scene events reach engine code through GlobalCallbacks (scene unloaded,
// before/after awake, root attached, objects to keep, active scene changed,
// scenes merged) and the script runtime through SceneManagerHooks.
//
// Threading: main thread only. The loading thread reaches a scene only
// through its load operation. Limits: a build index must lie below the
// build settings' scene count; the last loaded scene cannot be unloaded.
//
//   RuntimeSceneManager& scenes = GetRuntimeSceneManager();
//   LoadSceneOperation* load = scenes.LoadScene("Level2", -1, RuntimeSceneManager::kLoadAdditive, false);
//   if (load != nullptr)
//   {
//       ... every frame GetPreloadManager().IntegrateFrame() until load->IsDone()
//       load->Release();
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/SceneManager/Scene.h"
#include "Runtime/Transform/Transform.h"

class LoadSceneOperation;
class Object;
class UnloadSceneOperation;

class RuntimeSceneManager : public TransformSceneInterface
{
public:
    enum LoadMode
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };

    struct ResolvedScene
    {
        core::string path;
        core::string levelPath;
        core::string sharedAssetsPath;
        int32_t buildIndex = -1;
    };

    RuntimeSceneManager();
    ~RuntimeSceneManager() override;
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // Loading. LoadScene resolves the request and logs why it cannot (null).
    LoadSceneOperation* LoadScene(const core::string& name, int32_t buildIndex, int32_t mode, bool completesNextFrame);
    bool ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& resolved);
    // The returned operation carries one reference for the caller; null
    // (with an error) for a mode other than 0-2.
    LoadSceneOperation* CreateSceneAndLoad(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath,
        int32_t buildIndex, int32_t mode, bool completesNextFrame);
    // Loads through the preload manager's FinishAll before returning.
    Scene* LoadSceneNow(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath, int32_t buildIndex,
        int32_t mode);
    Scene* CreateEmptyScene();
    Scene* CreateEmptySceneAndActivate();

    // Unloading.
    bool CanUnload(Scene& scene);
    // The returned operation carries one reference for the caller; null when refused.
    UnloadSceneOperation* UnloadSceneAsync(Scene& scene);
    bool UnloadSceneNow(Scene& scene);
    // Destroys the scene's objects and level managers (state 0); it stays in the list.
    void UnloadScene(Scene& scene);
    // Unloads the scene when it is still listed, then removes it from the list.
    void UnloadAndRemoveScene(Scene& scene);

    // Active scene.
    bool SetActiveScene(Scene* scene);
    Scene* GetActiveScene() override;

    // Look-ups: the first match in creation order.
    virtual Scene* FindSceneByHandle(int32_t handle);
    // By name, ignoring case: a text without "/" against the part of each
    // scene's name after its last "/", a text with "/" against the whole name.
    Scene* FindSceneByPath(const core::string& text);
    Scene* FindSceneByExactPath(const core::string& path);
    Scene* FindSceneByName(const core::string& name);
    Scene* FindSceneByBuildIndex(int32_t buildIndex);
    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return index < m_Scenes.size() ? m_Scenes[index] : nullptr; }
    // Scenes that are loading, loaded or unloading (what lighting walks).
    void GetScenesNotUnloaded(dynamic_array<Scene*>& scenes) const;
    Scene& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }

    // Moves every root of the source into the destination, raises the
    // merged event, then unloads the source at once.
    virtual void MergeScenes(Scene& source, Scene& destination);
    bool DontDestroyOnLoad(Object* object);

    // Scene load integration (LoadSceneOperation).
    void BeginIntegration(Scene& scene);
    void SceneLoaded(Scene& scene, int32_t mode);
    // Single-mode loads, after the scene objects were destroyed.
    void DropLoadedScenes();
    // Quit: every scene still loading is unloaded and removed.
    void UnloadLoadingScenes();

    // TransformSceneInterface.
    void AddRootObject(Scene& scene, Transform& root) override;
    void RemoveRootObject(Scene& scene, Transform& root) override;
    Scene* GetIntegratingScene() override;
    int32_t GetSceneHandle(const Scene& scene) override;

    // Creates the default object of every level-manager class the build has
    // and the scene lacks (reset and awoken).
    static void CreateDefaultLevelManagers(Scene& scene);
    // The rule of FindSceneByPath for one scene name.
    static bool SceneNameMatches(const core::string& sceneName, const core::string& text);
    // The scene's level managers become entries 24-27 of the manager table.
    static void InstallLevelManagers(Scene& scene);

private:
    void MakeActive(Scene* scene);
    void RemoveFromList(dynamic_array<Scene*>& list, Scene& scene);
    static void MarkLevelManagersReachable(void* manager, UnusedAssetScan& scan);
    static void ForwardSceneUnloaded(int32_t sceneHandle);
    static void ForwardActiveSceneChanged(Scene* previous, Scene* active);

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene;
    dynamic_array<Scene*> m_IntegratingScenes;
    Scene m_DontDestroyOnLoadScene;
};

// Created by the runtime-initialise records at start-up, destroyed by their clean-up.
RuntimeSceneManager& GetRuntimeSceneManager();
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
