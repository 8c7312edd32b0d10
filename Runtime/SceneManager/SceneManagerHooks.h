// What scene loading calls in rooms that sit above it and do not exist in
// every build: the script runtime's scene events, the on-screen keyboard,
// and the engine's sweep before and housekeeping after a single-mode load.
// The shell installs them with SetSceneManagerHooks at start-up; any member
// may be null, and with no hooks installed nothing is called (a load then
// removes the previous scene with DestroyLoadedSceneObjects itself).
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
    // The engine, after a single-mode or first-scene load: its callback list,
    // the log-once set, the physics manager, the after-loading delayed calls.
    void (*postLevelLoad)();
    // The engine, before a single-mode or first-scene load awakes its objects:
    // removes the previous scene (DestroyLoadedSceneObjects and the engine's
    // own steps around it).
    void (*unloadPreviousScene)();
};

// The hooks must outlive every scene load; null uninstalls them.
void SetSceneManagerHooks(const SceneManagerHooks* hooks);
const SceneManagerHooks* GetSceneManagerHooks();
