// The rendering-event callbacks of native plug-ins that the render loops and
// the VR layer run at their points of the frame. Each entry holds three
// functions, any of them null: the first belongs to the plug-in side (the
// engine never calls it), the second takes a rendering event, the third
// answers queries. The list starts empty.
//
// Threading: the main thread adds, removes and queries; events run on the
// calling thread, or on the thread that executes the device when run
// through it.
//
//   if (QueryRenderingPlugins(eye, kRenderingPluginQueryAnyAccepts)) ...
//   RunRenderingPluginEventOnDevice(GetGfxDevice(), kEventBeforeOpaque, nullptr);
#pragma once

class GfxDevice;

struct RenderingPluginCallbacks
{
    void (*pluginOwned)();
    void (*onRenderingEvent)(int eventType, void* data);
    bool (*onQuery)(int value, int queryKind);
};

enum RenderingPluginQueryKind
{
    // True unless some entry answers true.
    kRenderingPluginQueryNoneAccepts = 0,
    // True when some entry answers true.
    kRenderingPluginQueryAnyAccepts = 1,
    // Every entry is told; the answer is false.
    kRenderingPluginQueryNotifyAll = 2,
};

void AddRenderingPluginCallbacks(const RenderingPluginCallbacks& callbacks);
// Removes the first entry with the same three functions; no match changes nothing.
void RemoveRenderingPluginCallbacks(const RenderingPluginCallbacks& callbacks);
int GetRenderingPluginCallbackCount();

// Calls every entry's event function at once.
void RunRenderingPluginEvent(int eventType, void* data);
// Has the device run every entry's event function as a plug-in event
// (InvokePluginEventCallback: recorded behind a client, bracketed).
void RunRenderingPluginEventOnDevice(GfxDevice& device, int eventType, void* data);
// Asks the entries that have a query function; an unknown kind asks nobody
// and answers false.
bool QueryRenderingPlugins(int value, int queryKind);
