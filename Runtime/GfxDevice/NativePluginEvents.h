// Device events for native plug-ins, and the graphics interface through
// which plug-ins hear them. A back end sends initialise (0) when it has
// started and shutdown (1) before it goes; each event reaches the engine's
// device-event listeners (the nativeDeviceEvent list of GlobalCallbacks,
// which is also where the graphics interface registers plug-in callbacks)
// and then every loaded plug-in's device-event function (NativePlugins.h).
// A render event from the scripts reaches every plug-in's render-event
// function, each call bracketed by the device's BeginPluginEvent and
// EndPluginEvent; without a device nothing is called.
//
// The graphics interface (MiruxGraphicsInterface.h) is registered in the
// interface registry by a runtime-initialisation step.
//
// Threading: the thread that drives the device. Event ids are reserved
// atomically from any thread.
//
//   PluginsSetGraphicsDevice(nativeDevice, kGfxRendererMetal, kGfxDeviceEventInitialize);
//   PluginsIssueRenderEvent(eventId);
#pragma once

enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

// Records the renderer on initialise, then tells the listeners and the plug-ins.
void PluginsSetGraphicsDevice(void* nativeDevice, int renderer, int event);
void PluginsIssueRenderEvent(int eventId);
// The renderer of the last initialise event; 4 (none) before one.
int GetPluginRendererID();
// The first of count consecutive rendering-event ids of the process.
int ReservePluginEventIDRange(int count);
