// A native plug-in for the engine's tests: a shared library that records
// what reaches it through its entry points and the graphics interface. The
// tests read the record through MiruxTestPluginGetRecord. Built as a module
// (the .cc keeps it out of the room's library, which takes *.cpp and *.c).
#include <pthread.h>

#include "Runtime/GfxDevice/TestPlugins/RecordingPlugin.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsInterface.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsMetalInterface.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
RecordingPluginRecord s_Record;
MiruxGraphicsInterface* s_Graphics = nullptr;

void OnGraphicsDeviceEvent(int event)
{
    if (s_Record.callbackEventCount < 16)
        s_Record.callbackEvents[s_Record.callbackEventCount++] = event;
}
}

PLUGIN_EXPORT void MiruxPluginLoad(MiruxInterfaces* interfaces)
{
    ++s_Record.loads;
    s_Graphics = static_cast<MiruxGraphicsInterface*>(interfaces->GetInterface(kMiruxGraphicsInterfaceGUID));
    s_Record.hadGraphicsInterface = s_Graphics != nullptr;
    s_Record.hadMetalInterface = interfaces->GetInterfaceSplit(kMiruxGraphicsMetalInterfaceGUID.high, kMiruxGraphicsMetalInterfaceGUID.low) != nullptr;
    if (s_Graphics == nullptr)
        return;
    s_Graphics->RegisterDeviceEventCallback(&OnGraphicsDeviceEvent);
    s_Record.firstEventRange = s_Graphics->ReserveEventIDRange(4);
    s_Record.secondEventRange = s_Graphics->ReserveEventIDRange(4);
}

PLUGIN_EXPORT void MiruxPluginUnload()
{
    ++s_Record.unloads;
    if (s_Graphics != nullptr)
        s_Graphics->UnregisterDeviceEventCallback(&OnGraphicsDeviceEvent);
}

PLUGIN_EXPORT void MiruxPluginDeviceEvent(void* nativeDevice, int renderer, int event)
{
    const int i = s_Record.deviceEventCount;
    if (i >= 16)
        return;
    s_Record.deviceEvents[i] = event;
    s_Record.deviceRenderers[i] = renderer;
    s_Record.deviceHandles[i] = nativeDevice;
    s_Record.deviceThreads[i] = pthread_self();
    s_Record.rendererAtLastEvent = s_Graphics != nullptr ? s_Graphics->GetRenderer() : -1;
    s_Record.deviceEventCount = i + 1;
}

PLUGIN_EXPORT RecordingPluginRecord* MiruxTestPluginGetRecord()
{
    return &s_Record;
}
