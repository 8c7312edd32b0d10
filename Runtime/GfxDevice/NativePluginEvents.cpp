/*
 * Passes device and render events from the engine to native plug-ins and implements the graphics
 * interface that plug-ins get from the registry. Two values are process-wide: s_PluginRendererID,
 * set only by an initialise event, and s_NextPluginEventID, advanced by each reservation of event
 * ids. A device event first reaches the nativeDeviceEvent listeners of GlobalCallbacks, which is
 * also where the interface's register function puts plug-in callbacks. It then reaches each
 * plug-in's device-event function in list order. The GfxDevice members here run one plug-in
 * callback at a time, each between BeginPluginEvent and EndPluginEvent.
 */
#include "Runtime/GfxDevice/NativePluginEvents.h"

#include <atomic>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/GfxDevice/NativePlugins.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
int s_PluginRendererID = kGfxRendererNone;
std::atomic<int> s_NextPluginEventID{ 0 };

// ---- The graphics interface ----

int GraphicsInterfaceGetRenderer()
{
    // Reads the value PluginsSetGraphicsDevice records, so plug-ins and the engine see the same
    // renderer.
    return GetPluginRendererID();
}

void GraphicsInterfaceRegisterDeviceEventCallback(MiruxGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().nativeDeviceEvent.Register(callback);
}

void GraphicsInterfaceUnregisterDeviceEventCallback(MiruxGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().nativeDeviceEvent.Unregister(callback);
}

int GraphicsInterfaceReserveEventIDRange(int count)
{
    return ReservePluginEventIDRange(count);
}

// Aggregate initialisation fills members by position, so this order must follow the declaration of
// MiruxGraphicsInterface.
MiruxGraphicsInterface s_GraphicsPluginInterface = {
    &GraphicsInterfaceGetRenderer,
    &GraphicsInterfaceRegisterDeviceEventCallback,
    &GraphicsInterfaceUnregisterDeviceEventCallback,
    &GraphicsInterfaceReserveEventIDRange,
};

void RegisterGraphicsPluginInterface(void*)
{
    GetMiruxInterfaces()->RegisterInterface(kMiruxGraphicsInterfaceGUID, &s_GraphicsPluginInterface);
}

// Runs one step after the registry's own, so the map exists when the table is added. There is no
// clean-up function; the entry goes away when the map is deleted.
RegisterRuntimeInitializeAndCleanup s_GraphicsPluginInterfaceRegistration(&RegisterGraphicsPluginInterface, nullptr, kMiruxInterfaceRegistryOrder + 1);
}

void PluginsSetGraphicsDevice(void* nativeDevice, int renderer, int event)
{
    // Only initialise changes the recorded renderer. A shutdown event keeps the previous one, so
    // GetRenderer still names it.
    if (event == kGfxDeviceEventInitialize)
        s_PluginRendererID = renderer;
    // The engine's listeners hear the event before any plug-in's device-event function.
    GlobalCallbacks::Get().nativeDeviceEvent.Invoke(event);
    // The count is read again after every call: a plug-in may load another.
    for (int i = 0; i < GetPluginCount(); ++i)
        if (MiruxPluginDeviceEventFunction callback = GetNativePluginDeviceEventFunction(i))
            callback(nativeDevice, renderer, event);
}

void PluginsIssueRenderEvent(int eventId)
{
    GfxDevice* device = GetGfxDevicePtr();
    // Without a device there is nothing to bracket the callbacks with, so no plug-in is called.
    if (device == nullptr)
        return;
    for (int i = 0; i < GetPluginCount(); ++i)
    {
        const NativePluginEntryPoints* entryPoints = GetNativePluginEntryPoints(i);
        if (entryPoints == nullptr || entryPoints->renderEvent == nullptr)
            continue;
        // Copied first: the callback may change the list.
        const NativePluginRenderEventFunction callback = entryPoints->renderEvent;
        device->BeginPluginEvent();
        callback(eventId);
        device->EndPluginEvent();
    }
}

int GetPluginRendererID()
{
    return s_PluginRendererID;
}

int ReservePluginEventIDRange(int count)
{
    if (count < 0)
    {
        // Moving the counter back would hand out ids twice.
        ErrorString("ReserveEventIDRange: the count must not be negative.");
        return -1;
    }
    // fetch_add returns the counter's value before the addition. From 10, reserving 4 returns 10
    // and leaves 14; a count of 0 then returns 14 without moving the counter. Callers need only
    // distinct ids, so no memory ordering is requested.
    return s_NextPluginEventID.fetch_add(count, std::memory_order_relaxed);
}

// ---- Device operations that run plug-in callbacks ----
// Each callback runs between BeginPluginEvent and EndPluginEvent: the
// plug-in may change any graphics state, so the device forgets its own.

void GfxDevice::InvokePluginCallback(void (*callback)(int), int eventId)
{
    if (callback == nullptr)
        return;
    BeginPluginEvent();
    callback(eventId);
    EndPluginEvent();
}

void GfxDevice::InvokePluginEventCallback(void (*callback)(int, void*), int eventId, void* data)
{
    if (callback == nullptr)
        return;
    BeginPluginEvent();
    callback(eventId, data);
    EndPluginEvent();
}

void GfxDevice::InvokePluginCallbackWithState(void* callback, int eventId, void* state)
{
    if (callback == nullptr)
        return;
    BeginPluginEvent();
    // The untyped callback is called as a function taking (int, void*), so it must have that type.
    reinterpret_cast<void (*)(int, void*)>(callback)(eventId, state);
    EndPluginEvent();
}

void GfxDevice::NotifyPluginsOfDeviceEvent(int event)
{
    for (int i = 0; i < GetPluginCount(); ++i)
    {
        MiruxPluginDeviceEventFunction callback = GetNativePluginDeviceEventFunction(i);
        if (callback == nullptr)
            continue;
        BeginPluginEvent();
        // Unlike PluginsSetGraphicsDevice, this passes the device's own native handle and
        // renderer. It neither records the renderer nor calls the nativeDeviceEvent listeners.
        callback(GetNativeGfxDevice(), GetRenderer(), event);
        EndPluginEvent();
    }
}
