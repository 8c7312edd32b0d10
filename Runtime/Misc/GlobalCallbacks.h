// The engine-wide record of event callback arrays: one CallbackArray per
// engine event, reached through GlobalCallbacks::Get(). Subsystems register
// into the events they want to hear; the subsystem raising an event invokes
// its array. The record is constant-initialised and never destroyed, so it
// may be used during static initialisation and after static destruction.
//
// Threading: as CallbackArray (one thread at a time per array). The log
// listeners are invoked on whatever thread logs.
//
//   GlobalCallbacks::Get().logMessage.Register(&OnLogMessage);
#pragma once

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CallbackArray.h"

class AwakeFromLoadQueue;
class GameObject;
class MonoScriptCache;
class Scene;
class UnusedAssetScan;

struct GlobalCallbacks
{
    // (entry, its log type, whether the logging thread is the main thread)
    CallbackArray<void(const LogEntryData& entry, LogType type, bool isMainThread)> logMessage;
    // (scene handle, its awake queue, load mode): a loaded scene's objects are
    // in the instance-identifier map and not yet woken.
    CallbackArray<void(int32_t sceneHandle, AwakeFromLoadQueue& awakeQueue, int32_t loadMode)> sceneLoadedBeforeAwake;
    // The same, once the scene's objects are awake.
    CallbackArray<void(int32_t sceneHandle, AwakeFromLoadQueue& awakeQueue, int32_t loadMode)> sceneLoadedAfterAwake;
    // A single-mode or first scene has finished loading ("OnLevelWasLoaded" sent).
    CallbackArray<void()> levelWasLoaded;
    // (scene handle) a scene's objects were destroyed.
    CallbackArray<void(int32_t sceneHandle)> sceneUnloaded;
    // (its game object) a root transform joined a scene.
    CallbackArray<void(GameObject& root)> rootAttachedToScene;
    // The unused-asset collection asks for the objects to keep.
    CallbackArray<void(UnusedAssetScan& scan)> markObjectsInUse;
    // The immediate unused-asset collection has deleted what it found.
    CallbackArray<void()> afterUnusedAssetsUnloaded;
    // (previous scene or null, new scene)
    CallbackArray<void(Scene* previous, Scene* active)> activeSceneChanged;
    // (source, destination) every root of the source moved into the destination.
    CallbackArray<void(Scene* source, Scene* destination)> scenesMerged;
    // (paused) the player was paused (true) or resumed (false).
    CallbackArray<void(bool paused)> playerPauseChanged;
    // The system warned that memory runs low.
    CallbackArray<void()> lowMemory;
    // Engine start and stop, in the order they are raised.
    CallbackArray<void()> engineStartedWithoutGraphics;
    CallbackArray<void()> graphicsInitialized;
    CallbackArray<void()> managerAssetsLoaded;
    CallbackArray<void()> beforeFirstSceneLoad;
    CallbackArray<void()> beforePlayerCleanup;
    CallbackArray<void()> beforeDestroyAllObjects;
    CallbackArray<void()> afterSceneObjectsDestroyed;
    CallbackArray<void()> afterAllObjectsDestroyed;
    // After every scene load, and after a single-mode load removed the previous scene.
    CallbackArray<void()> afterSceneLoaded;
    CallbackArray<void()> afterPreviousSceneUnloaded;
    // The graphics device is about to be created.
    CallbackArray<void()> beforeGfxDeviceCreation;
    // The back end has filled the graphics capabilities and the derived
    // flags are set: refresh what was derived from them.
    CallbackArray<void()> graphicsCapsFinished;
    // (event: 0 initialise, 1 shutdown, ...) sent to native plug-ins.
    CallbackArray<void(int event)> nativeDeviceEvent;
    // Leaving play mode; never raised in the player.
    CallbackArray<void()> exitPlayMode;
    // The audio system was rebuilt or its output device changed.
    CallbackArray<void()> audioConfigurationChanged;
    // The script manager has loaded the script assemblies and built its tables.
    CallbackArray<void()> didLoadScriptAssemblies;
    // A script class's shared method cache was built.
    CallbackArray<void(MonoScriptCache* cache)> didBuildScriptCache;

    static GlobalCallbacks& Get();
};
