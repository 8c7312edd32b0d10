// The graphics interface of the plug-in registry: which renderer runs, the
// device's events and a process-wide supply of rendering-event ids.
//
// Threading: device-event callbacks run on the thread that drives the device
// (start-up and shut-down). Register and unregister them from the main
// thread. ReserveEventIDRange may be called from any thread.
//
//   static void OnDeviceEvent(int event) { if (event == kMiruxGfxDeviceEventInitialize) ... }
//   graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
//   int firstEvent = graphics->ReserveEventIDRange(4);   // ids firstEvent .. firstEvent + 3
#pragma once

#include "Runtime/GfxDevice/PluginInterfaces/MiruxInterfaces.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MiruxGraphicsDeviceEventCallback)(int event);

typedef struct MiruxGraphicsInterface
{
    // A MiruxGfxRenderer: the renderer of the last initialised device,
    // kMiruxGfxRendererNone before one.
    int (*GetRenderer)(void);
    // At most 65 callbacks take part at once; another one is refused with an error.
    void (*RegisterDeviceEventCallback)(MiruxGraphicsDeviceEventCallback callback);
    // A callback that is not registered changes nothing.
    void (*UnregisterDeviceEventCallback)(MiruxGraphicsDeviceEventCallback callback);
    // The first of count consecutive ids no other caller gets.
    int (*ReserveEventIDRange)(int count);
} MiruxGraphicsInterface;

static const MiruxInterfaceGUID kMiruxGraphicsInterfaceGUID = { 0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL };

#ifdef __cplusplus
}
#endif
