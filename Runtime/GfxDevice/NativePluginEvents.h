// Device events for native plug-ins: initialise (0) when a back end has
// started, shutdown (1) before it goes. This build loads no native plug-in
// libraries, so an event reaches the engine's own listeners only (the
// nativeDeviceEvent list of GlobalCallbacks).
//
// Threading: the thread that drives the device.
#pragma once

enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

// Records the renderer on initialise, then tells the listeners.
void SendDeviceEventToPlugins(void* nativeDevice, int renderer, int event);
// The renderer of the last initialise event; 4 (none) before one.
int GetPluginRendererID();
