// What scene loading calls in rooms that sit above it and do not exist in
// every build: the script runtime's scene events, the on-screen keyboard,
// and the engine's sweep before and housekeeping after a single-mode load.
// Each room adds its own hooks with AddSceneManagerHooks at start-up; any
// member may be null. Every client's member is called, in the order the
// clients were added. When no client removes the previous scene, a load
// removes it with DestroyLoadedSceneObjects itself.
//
// Threading: clients are added before the first scene loads and removed
// after the last; called on the main thread only.
// Limits: kSceneManagerHooksClientCount clients; one more is refused with
// an error.
//
//   static const SceneManagerHooks s_Hooks = { &ScriptSceneLoaded, nullptr, ... };
//   AddSceneManagerHooks(&s_Hooks);
//   ...
//   RemoveSceneManagerHooks(&s_Hooks);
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

enum { kSceneManagerHooksClientCount = 8 };

// The hooks must outlive their membership. Adding hooks already added, or
// null, does nothing; false (with an error logged) when the list is full.
bool AddSceneManagerHooks(const SceneManagerHooks* hooks);
// Hooks that were not added are ignored.
void RemoveSceneManagerHooks(const SceneManagerHooks* hooks);
bool HasSceneManagerHooks(const SceneManagerHooks* hooks);
int GetSceneManagerHooksCount();

void InvokeSceneLoadedHooks(int32_t sceneHandle, int32_t loadMode);
void InvokeSceneUnloadedHooks(int32_t sceneHandle);
void InvokeActiveSceneChangedHooks(int32_t previousHandle, int32_t activeHandle);
void InvokeKeyboardLoseFocusHooks();
void InvokePostLevelLoadHooks();
// False when no client has the member: the caller removes the scene itself.
bool InvokeUnloadPreviousSceneHooks();
