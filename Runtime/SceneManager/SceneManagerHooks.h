// What scene loading calls in rooms that sit above it and do not exist in
// every build: the script runtime's scene events, the on-screen keyboard,
// and the player loop's post-load hook. The owner of each installs its functions with
// SetSceneManagerHooks at start-up; any member may be null, and with no
// hooks installed nothing is called.
//
// Threading: installed before the first scene loads; called on the main
// thread only.
//
//   static const SceneManagerHooks s_Hooks = { &ScriptSceneLoaded, nullptr, ... };
//   SetSceneManagerHooks(&s_Hooks);
#pragma once

#include <cstdint>

struct SceneManagerHooks
{
    // The script runtime: a scene finished loading (handle, load mode).
    void (*sceneLoaded)(int32_t sceneHandle, int32_t loadMode);
    // The script runtime: a scene was unloaded.
    void (*sceneUnloaded)(int32_t sceneHandle);
    // The script runtime: the active scene changed (handles, 0 for none).
    void (*activeSceneChanged)(int32_t previousHandle, int32_t activeHandle);
    // The shell: the on-screen keyboard loses focus (single-mode loads).
    void (*keyboardLoseFocus)();
    // The player loop, after a single-mode or first-scene load: renderer,
    // graphics and quality state, its callback list, the physics manager.
    void (*postLevelLoad)();
};

// The hooks must outlive every scene load; null uninstalls them.
void SetSceneManagerHooks(const SceneManagerHooks* hooks);
const SceneManagerHooks* GetSceneManagerHooks();
