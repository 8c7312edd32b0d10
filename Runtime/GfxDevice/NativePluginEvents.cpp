#include "Runtime/GfxDevice/NativePluginEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
int s_PluginRendererID = kGfxRendererNone;
}

void SendDeviceEventToPlugins(void*, int renderer, int event)
{
    if (event == kGfxDeviceEventInitialize)
        s_PluginRendererID = renderer;
    GlobalCallbacks::Get().nativeDeviceEvent.Invoke(event);
}

int GetPluginRendererID()
{
    return s_PluginRendererID;
}
