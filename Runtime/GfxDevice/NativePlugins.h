// The engine's one list of native plug-ins: shared libraries opened with
// LoadNativePlugin, and plug-ins linked into the application that it adds
// with AddNativePlugin. Each plug-in's load function gets the interface
// registry (MiruxInterfaces) at once; its device-event function hears every
// device event (PluginsSetGraphicsDevice, NotifyPluginsOfDeviceEvent), its
// render-event function the scripts' render requests
// (PluginsIssueRenderEvent), and the audio manager asks it for its audio
// effect definitions (GetPluginAudioEffectDefinitions). At engine shut-down
// the plug-ins are unloaded, last loaded first: their unload functions run
// and their libraries are closed. A library gives the load, unload and
// device-event functions it exports; the render-event and audio callbacks
// come with plug-ins added through AddNativePlugin.
//
// Threading: main thread; load plug-ins during start-up, after the runtime
// initialisation and before the graphics device exists, so that they hear
// its initialisation.
// Limits: a library is loaded once; loading its path again changes nothing.
// Library paths come from the application, never from game data.
//
//   if (!LoadNativePlugin("/opt/game/plugins/libRenderer.so")) ...   // logged
#pragma once

#include "Runtime/GfxDevice/PluginInterfaces/MiruxInterfaces.h"

struct AudioEffectDefinition;

typedef void (*NativePluginRenderEventFunction)(int eventId);
// Fills *definitions with the plug-in's array and returns its length.
typedef int (*NativePluginAudioEffectDefinitionsFunction)(AudioEffectDefinition*** definitions);

// The entry points of one plug-in; each may be null.
struct NativePluginEntryPoints
{
    MiruxPluginLoadFunction load = nullptr;
    MiruxPluginUnloadFunction unload = nullptr;
    MiruxPluginDeviceEventFunction deviceEvent = nullptr;
    NativePluginRenderEventFunction renderEvent = nullptr;
    NativePluginAudioEffectDefinitionsFunction audioEffectDefinitions = nullptr;
};

// Opens the library and finds its exported entry points ("MiruxPluginLoad",
// "MiruxPluginUnload", "MiruxPluginDeviceEvent"), then adds it. False, with
// an error logged, when it cannot be opened.
bool LoadNativePlugin(const char* path);
// Adds a plug-in linked into the application; false (logged) before the
// runtime initialisation or after shut-down.
bool AddNativePlugin(const NativePluginEntryPoints& entryPoints);

int GetPluginCount();
// The plug-in's entry points; null when the index is out of range.
const NativePluginEntryPoints* GetNativePluginEntryPoints(int index);
// The plug-in's device-event function; null when it has none or the index is out of range.
MiruxPluginDeviceEventFunction GetNativePluginDeviceEventFunction(int index);
// The plug-in's number of audio effect definitions, *definitions filled by
// it; 0 with *definitions untouched when the index is not below the count
// or the plug-in has no audio callback.
int GetPluginAudioEffectDefinitions(int index, AudioEffectDefinition*** definitions);

// Unloads every plug-in, last first (also run by the engine's clean-up).
void UnloadNativePlugins();
