/*
 * The plug-in callback entries live in one function-local static vector that every function here
 * reads. Entries keep the order in which they were added and may repeat, so events and queries
 * visit them in insertion order.
 */
#include "Runtime/GfxDevice/RenderingPluginCallbacks.h"

#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
typedef std::vector<RenderingPluginCallbacks, stl_allocator<RenderingPluginCallbacks, kMemGfxDevice> > RenderingPluginCallbackList;

RenderingPluginCallbackList& GetRenderingPluginCallbackList()
{
    // Built on the first call, so a caller running during another file's static initialisation
    // still finds it constructed.
    static RenderingPluginCallbackList s_List;
    return s_List;
}
}

void AddRenderingPluginCallbacks(const RenderingPluginCallbacks& callbacks)
{
    GetRenderingPluginCallbackList().push_back(callbacks);
}

void RemoveRenderingPluginCallbacks(const RenderingPluginCallbacks& callbacks)
{
    RenderingPluginCallbackList& list = GetRenderingPluginCallbackList();
    for (RenderingPluginCallbackList::iterator it = list.begin(); it != list.end(); ++it)
    {
        // All three pointers must match. Only the first match is erased, so an entry added twice
        // needs two removals.
        if (it->pluginOwned == callbacks.pluginOwned && it->onRenderingEvent == callbacks.onRenderingEvent && it->onQuery == callbacks.onQuery)
        {
            list.erase(it);
            // Returning at once is required, since erase invalidates the iterator.
            return;
        }
    }
}

int GetRenderingPluginCallbackCount()
{
    return int(GetRenderingPluginCallbackList().size());
}

// The walks index the list and read its size again after every call: a
// plug-in may add an entry from its callback, which reallocates the list.

void RunRenderingPluginEvent(int eventType, void* data)
{
    const RenderingPluginCallbackList& list = GetRenderingPluginCallbackList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].onRenderingEvent != nullptr)
            list[i].onRenderingEvent(eventType, data);
}

void RunRenderingPluginEventOnDevice(GfxDevice& device, int eventType, void* data)
{
    const RenderingPluginCallbackList& list = GetRenderingPluginCallbackList();
    // The device decides where and how each function runs; the loop only hands it the entries that
    // have an event function.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].onRenderingEvent != nullptr)
            device.InvokePluginEventCallback(list[i].onRenderingEvent, eventType, data);
}

bool QueryRenderingPlugins(int value, int queryKind)
{
    // Relies on the kinds being 0 to 2 with no gaps; 3, for example, logs an error and asks
    // nobody.
    if (queryKind < kRenderingPluginQueryNoneAccepts || queryKind > kRenderingPluginQueryNotifyAll)
    {
        ErrorString("Unknown rendering plug-in query kind.");
        return false;
    }
    const RenderingPluginCallbackList& list = GetRenderingPluginCallbackList();
    bool accepted = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].onQuery == nullptr)
            continue;
        if (list[i].onQuery(value, queryKind))
        {
            accepted = true;
            // For the two deciding kinds the first true settles the answer, so later entries are
            // not asked; NotifyAll goes on and tells every entry.
            if (queryKind != kRenderingPluginQueryNotifyAll)
                break;
        }
    }
    if (queryKind == kRenderingPluginQueryNoneAccepts)
        return !accepted;
    if (queryKind == kRenderingPluginQueryAnyAccepts)
        return accepted;
    // Only NotifyAll reaches here, and its answer is false whatever the entries said.
    return false;
}
