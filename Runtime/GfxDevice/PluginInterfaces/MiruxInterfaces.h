// What a native plug-in sees of the engine: a registry of interface tables
// keyed by 128-bit identifiers. The engine registers its own tables (the
// graphics interface, the Metal interface) at start-up; a plug-in may look
// them up and register tables of its own for other plug-ins.
//
// A plug-in library exports, each optional:
//   void MiruxPluginLoad(MiruxInterfaces* interfaces);   // once, after loading
//   void MiruxPluginUnload(void);                         // once, before unloading
//   void MiruxPluginDeviceEvent(void* nativeDevice, int renderer, int event);
//
// Threading: the registry is not locked; look interfaces up and register them
// during start-up (in MiruxPluginLoad). Limits: one table per identifier, the
// first registration stays.
//
//   MiruxGraphicsInterface* graphics = (MiruxGraphicsInterface*)
//       interfaces->GetInterface(kMiruxGraphicsInterfaceGUID);
//
// Plain C, so plug-ins in C or C++ include it alone.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MiruxInterfaceGUID
{
    uint64_t high;   // compared first
    uint64_t low;
} MiruxInterfaceGUID;

typedef struct MiruxInterfaces
{
    // The table registered under the identifier, or null.
    void* (*GetInterface)(MiruxInterfaceGUID guid);
    // Stores the table unless the identifier has one already.
    void (*RegisterInterface)(MiruxInterfaceGUID guid, void* table);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* table);
} MiruxInterfaces;

// Renderer ids as the graphics interface reports them.
enum MiruxGfxRenderer
{
    kMiruxGfxRendererNone = 4,
    kMiruxGfxRendererOpenGLES20 = 8,
    kMiruxGfxRendererOpenGLES3x = 11,
    kMiruxGfxRendererMetal = 16,
    kMiruxGfxRendererOpenGLCore = 17,
};

// Device events.
enum MiruxGfxDeviceEventType
{
    kMiruxGfxDeviceEventInitialize = 0,
    kMiruxGfxDeviceEventShutdown = 1,
};

typedef void (*MiruxPluginLoadFunction)(MiruxInterfaces* interfaces);
typedef void (*MiruxPluginUnloadFunction)(void);
typedef void (*MiruxPluginDeviceEventFunction)(void* nativeDevice, int renderer, int event);

#ifdef __cplusplus
}
#endif
