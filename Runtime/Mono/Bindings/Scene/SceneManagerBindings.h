// Native functions behind MiruxEngine.SceneManagement.Scene, SceneManager
// and SceneUtility: questions about a scene by its handle (0 names none; the
// scene that keeps objects across loads has a valid handle), the active
// scene, scenes by name or index, asynchronous loads and unloads, immediate
// unloads and the build index of a scene path. Every scene lives in the
// RuntimeSceneManager; these functions translate and check. One registrar
// per script-side name; RegisterAllInternalCalls calls them.
//
// Errors: argument and index errors raise with their fixed texts before
// anything changes; scenes that cannot be loaded are logged and give null.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_SceneManagement_Scene_IsValidInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetPathInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetNameInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetIsLoadedInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetBuildIndexInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetRootCountInternal();
void Register_MiruxEngine_SceneManagement_Scene_GetRootGameObjectsInternal();
void Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene();
void Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_SetActiveScene();
void Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneByName();
void Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneAt();
void Register_MiruxEngine_SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal();
void Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal();
void Register_MiruxEngine_SceneManagement_SceneManager_UnloadSceneNameIndexInternal();
void Register_MiruxEngine_SceneManagement_SceneUtility_GetBuildIndexByScenePath();
