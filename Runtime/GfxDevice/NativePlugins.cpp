/*
 * Holds the engine's list of native plug-ins in a static NativePluginList and answers index-based
 * queries on it. LoadNativePlugin opens a shared library with dlopen, finds its exported entry
 * points with dlsym and adds it. AddNativePlugin adds entry points supplied by the application,
 * with no library. Add runs the plug-in's load function once the plug-in is in the list. UnloadAll
 * removes plug-ins last first, calling each unload function before closing that library. Every
 * query goes through s_NativePlugins.Get() and treats a null list as holding no plug-ins.
 */
#include "Runtime/GfxDevice/NativePlugins.h"

#include <dlfcn.h>

#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Utilities/Format.h"

namespace
{
struct LoadedNativePlugin
{
    void* library;   // null for a plug-in linked into the application
    NativePluginEntryPoints entryPoints;
};

class NativePluginList
{
public:
    ~NativePluginList() { UnloadAll(); }

    void Add(void* library, const NativePluginEntryPoints& entryPoints)
    {
        m_Plugins.push_back(LoadedNativePlugin{ library, entryPoints });
        // Added first, so the plug-in hears events its load function causes.
        if (entryPoints.load != nullptr)
            entryPoints.load(GetMiruxInterfaces());
    }

    bool HasLibrary(void* library) const
    {
        for (const LoadedNativePlugin& plugin : m_Plugins)
            if (plugin.library == library)
                return true;
        return false;
    }

    int Count() const { return int(m_Plugins.size()); }
    const LoadedNativePlugin& At(int index) const { return m_Plugins[size_t(index)]; }

    void UnloadAll()
    {
        while (!m_Plugins.empty())
        {
            // Copied and popped before the unload call. The plug-in is therefore out of the list
            // while its unload function runs, and loops over GetPluginCount no longer reach it.
            const LoadedNativePlugin plugin = m_Plugins.back();
            m_Plugins.pop_back();
            if (plugin.entryPoints.unload != nullptr)
                plugin.entryPoints.unload();
            // Closed only after unload has run, because the unload code lives in the library.
            if (plugin.library != nullptr)
                dlclose(plugin.library);
        }
    }

private:
    std::vector<LoadedNativePlugin, stl_allocator<LoadedNativePlugin, kMemManager> > m_Plugins;
};

StaticInstance<NativePluginList> s_NativePlugins(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0);

template<class Function>
Function FindPluginEntryPoint(void* library, const char* name)
{
    // dlsym returns null for a symbol the library does not export, and that entry point stays
    // null.
    return reinterpret_cast<Function>(dlsym(library, name));
}
}

bool LoadNativePlugin(const char* path)
{
    NativePluginList* plugins = s_NativePlugins.Get();
    // The path is checked before the list, so an empty path is reported as such even before
    // start-up.
    if (path == nullptr || *path == '\0')
    {
        ErrorString("Native plug-in not loaded: no library path was given.");
        return false;
    }
    if (plugins == nullptr)
    {
        ErrorString(FormatString("Native plug-in '%s' not loaded: the engine has not started.", path).c_str());
        return false;
    }
    // RTLD_NOW resolves all of the library's symbols at open, so a missing dependency fails here
    // with a reason from dlerror. RTLD_LOCAL keeps the library's symbols out of the global
    // namespace.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        ErrorString(FormatString("Native plug-in '%s' could not be loaded: %s", path, reason != nullptr ? reason : "unknown error").c_str());
        return false;
    }
    // dlopen returns the same handle for a library that is already open, which is how a repeated
    // path is recognised.
    if (plugins->HasLibrary(library))
    {
        // dlopen counted one more reference to the loaded library.
        dlclose(library);
        return true;
    }
    // The render-event and audio entry points keep their null defaults, since a library provides
    // neither.
    NativePluginEntryPoints entryPoints;
    entryPoints.load = FindPluginEntryPoint<MiruxPluginLoadFunction>(library, "MiruxPluginLoad");
    entryPoints.unload = FindPluginEntryPoint<MiruxPluginUnloadFunction>(library, "MiruxPluginUnload");
    entryPoints.deviceEvent = FindPluginEntryPoint<MiruxPluginDeviceEventFunction>(library, "MiruxPluginDeviceEvent");
    plugins->Add(library, entryPoints);
    return true;
}

bool AddNativePlugin(const NativePluginEntryPoints& entryPoints)
{
    NativePluginList* plugins = s_NativePlugins.Get();
    if (plugins == nullptr)
    {
        ErrorString("Native plug-in not added: the engine has not started.");
        return false;
    }
    plugins->Add(nullptr, entryPoints);
    return true;
}

int GetPluginCount()
{
    const NativePluginList* plugins = s_NativePlugins.Get();
    // Zero before start-up or after the list is gone, so loops over plug-ins do nothing then.
    return plugins != nullptr ? plugins->Count() : 0;
}

const NativePluginEntryPoints* GetNativePluginEntryPoints(int index)
{
    const NativePluginList* plugins = s_NativePlugins.Get();
    // The result points into the vector, and an Add may reallocate it, so callers must not hold
    // the pointer across a load.
    if (plugins == nullptr || index < 0 || index >= plugins->Count())
        return nullptr;
    return &plugins->At(index).entryPoints;
}

MiruxPluginDeviceEventFunction GetNativePluginDeviceEventFunction(int index)
{
    const NativePluginEntryPoints* entryPoints = GetNativePluginEntryPoints(index);
    return entryPoints != nullptr ? entryPoints->deviceEvent : nullptr;
}

int GetPluginAudioEffectDefinitions(int index, AudioEffectDefinition*** definitions)
{
    const NativePluginEntryPoints* entryPoints = GetNativePluginEntryPoints(index);
    // On this path *definitions is not written, so the caller's value survives a result of 0.
    if (entryPoints == nullptr || entryPoints->audioEffectDefinitions == nullptr)
        return 0;
    return entryPoints->audioEffectDefinitions(definitions);
}

void UnloadNativePlugins()
{
    if (NativePluginList* plugins = s_NativePlugins.Get())
        plugins->UnloadAll();
}
