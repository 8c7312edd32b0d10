// The lighting module as scene loading reaches it: the lightmap settings'
// handling of a loaded scene's lighting and, when the real-time global
// illumination runtime is part of the build, that runtime's scene steps.
// The module publishes its object with SetIEnlighten when it is created and
// clears the slot when it is destroyed; a build without lighting leaves the
// slot null, and every caller tests it.
//
// Threading: the slot is written on the main thread during start and
// shut-down only. OnSceneLoadBegin and LoadSceneLightingData run on the
// loading thread; everything else on the main thread.
//
//   if (IEnlighten* lighting = GetIEnlighten())
//       lighting->ApplySceneLighting(lightmapSettings, loadMode);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class Object;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}

    // Whether the real-time global-illumination runtime exists; the four
    // runtime steps below are called only when it does.
    virtual bool HasRealtimeGI() = 0;
    // A scene load begins (loading thread).
    virtual void OnSceneLoadBegin() = 0;
    // Whether the lightmap settings ask the runtime to load a scene's lighting data.
    virtual bool WantsSceneLightingData() = 0;
    virtual void LoadSceneLightingData(int32_t sceneHandle, const core::string& levelPath) = 0;
    // Integrates a scene's lighting within the time limit; true when finished.
    virtual bool IntegrateSceneLighting(int timeLimitMs, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode) = 0;
    virtual void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode) = 0;

    // The lightmap settings apply a loaded scene's lighting: single and
    // first-scene loads replace, additive loads merge. The scene's own
    // lightmap settings may be null.
    virtual void ApplySceneLighting(Object* sceneLightmapSettings, int32_t loadMode) = 0;
};

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* lighting);
