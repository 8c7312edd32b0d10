// The native plug-ins the engine has loaded: shared libraries opened with
// LoadNativePlugin, and plug-ins linked into the application that it adds
// with AddNativePlugin. Each plug-in's load function gets the interface
// registry (MiruxInterfaces) at once; its device-event function hears every
// device event (SendDeviceEventToPlugins, NotifyPluginsOfDeviceEvent); at
// engine shut-down the plug-ins are unloaded, last loaded first: their
// unload functions run and their libraries are closed.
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

// The entry points of one plug-in; each may be null.
struct NativePluginEntryPoints
{
    MiruxPluginLoadFunction load;
    MiruxPluginUnloadFunction unload;
    MiruxPluginDeviceEventFunction deviceEvent;
};

// Opens the library and finds its exported entry points ("MiruxPluginLoad",
// "MiruxPluginUnload", "MiruxPluginDeviceEvent"), then adds it. False, with
// an error logged, when it cannot be opened.
bool LoadNativePlugin(const char* path);
// Adds a plug-in linked into the application; false (logged) before the
// runtime initialisation or after shut-down.
bool AddNativePlugin(const NativePluginEntryPoints& entryPoints);

int GetNativePluginCount();
// The plug-in's device-event function; null when it has none or the index is out of range.
MiruxPluginDeviceEventFunction GetNativePluginDeviceEventFunction(int index);

// Unloads every plug-in, last first (also run by the engine's clean-up).
void UnloadNativePlugins();
