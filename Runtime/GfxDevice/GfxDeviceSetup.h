// Creating the one graphics device at start-up: the threading mode from the
// command line, the choice between direct, client and threaded operation,
// the real back end for the shell's rendering API, the two process-wide
// device pointers and the player-loop step that synchronises graphics jobs.
//
// Threading modes: 0 direct (the real device on the main thread), 1 behind a
// threaded client (a render thread plays the commands), 2 behind a
// non-threaded client, 3 not chosen. Only renderers in the threadable mask
// run behind a client; of this build's, that is Metal (16), never OpenGL ES.
//
// Threading: main thread. The real device belongs to the thread recorded as
// its owner (the creating thread until a render thread takes it over).
//
// Back ends register a factory (SetRealGfxDeviceFactory); the device client
// is the default wrapper; SetGfxDeviceClientFactory replaces it. Higher layers fill the
// start hooks (render-texture table, back buffer, player-loop slot).
//
//   ChooseGraphicsThreadingMode();           // while the command line is read
//   GfxDevice* device = InitializeGfxDevice(0);
//   if (device == nullptr) ... "gfx device intialization failed"
#pragma once

#include <cstdint>

#include "Runtime/Threads/CurrentThread.h"

class GfxDevice;
class PlayerSettings;

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
    kGfxThreadingModeNotChosen = 3,
};

enum GfxCreateFlags : uint32_t
{
    kGfxCreateReserved = 1,
    kGfxCreateDirect = 2,
    kGfxCreateThreaded = 4,
    // A device made by a caller other than the engine start: not installed.
    kGfxCreateAuxiliary = 8,
};

enum GfxClientCreationState
{
    kGfxNoClient = 0,
    kGfxThreadedClient = 1,
    kGfxNonThreadedClient = 2,
};

enum : uint32_t
{
    // Bit (renderer - 1): the renderer may run behind a client.
    kThreadedRendererMask = 0x3AB80B,
};

// The mode the switches choose: "force-gfx-direct", then "force-gfx-st",
// then "force-gfx-mt"; none of them leaves it not chosen.
int ChooseGraphicsThreadingModeFromSwitches(bool forceDirect, bool forceSingleThreaded, bool forceMultiThreaded);
// The same from the command line, stored as the process-wide mode.
int ChooseGraphicsThreadingMode();
int GetGfxThreadingMode();
void SetGfxThreadingMode(int mode);

// Shell rendering API (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal) to renderer
// id; any other value gives 4, for which no device exists.
int GetRendererForRenderingAPI(int renderingAPI);
bool IsThreadableRenderer(int renderer);

struct GfxThreadingInputs
{
    int threadingMode;
    bool hasPlayerSettings;
    bool settingsMultithreadedRendering;
    int processorCount;
    bool interactiveSession;
    int renderingAPI;
};

struct GfxThreadingDecision
{
    int threadingMode;     // forced to 0 when the settings turn multithreading off
    int renderer;
    bool threaded;
    uint32_t createFlags;  // kGfxCreateDirect and kGfxCreateThreaded
};

// The threading decision of InitializeGfxDevice as a pure function.
GfxThreadingDecision DecideGfxThreading(const GfxThreadingInputs& inputs);

// "force-gfx-jobs" with its value: "native" on with mode 0, "legacy" on with
// mode 1, "off" off, anything else (a prefix of those included) on with the
// mode kept. Nothing without player settings.
void ApplyGraphicsJobsSwitch(PlayerSettings* settings, const char* value);

GfxDevice* InitializeGfxDevice(uint32_t flags);
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);
GfxDevice* CreateRealGfxDevice(int renderer);

// The real back end for a renderer id, or null.
typedef GfxDevice* (*RealGfxDeviceFactory)(int renderer);
void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory);
// Wraps a real device in a device client; null when it cannot.
typedef GfxDevice* (*GfxDeviceClientFactory)(GfxDevice& realDevice, int renderer, uint32_t flags, uint32_t commandBufferSize);
void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory);

// What the device start asks of higher layers; a null entry is skipped.
struct GfxDeviceStartHooks
{
    void (*createRenderTextureIdMap)();
    void (*destroyRenderTextureIdMap)();
    // Makes the back buffer the active render target.
    void (*setBackBufferActive)();
    // Stores a step in the player loop's graphics-jobs slot (null empties it).
    void (*installGraphicsJobsSyncStep)(void (*step)());
};
GfxDeviceStartHooks& GetGfxDeviceStartHooks();

// The player-loop step installed by InitializeGfxDevice: unless the device
// skips graphics-jobs synchronisation, waits for its async jobs and hands
// the next dynamic vertex buffer frame to it.
void PlayerLoopSyncGraphicsJobs();

// Process-wide device pointers.
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
bool GfxDeviceExists();
void SetGfxDevice(GfxDevice* device);
GfxDevice& GetUnderlyingGfxDevice();
GfxDevice* GetUnderlyingGfxDevicePtr();
void SetUnderlyingGfxDevice(GfxDevice* device);
void SetGfxDeviceOwnerThread(ThreadId thread);
bool IsGfxDeviceOwnerThread();
int GetGfxClientCreationState();
// Engine shut-down: destroys the main-thread device and frees the lookup
// tables the start made. A client's real device is freed with it.
void DestroyGfxDevice();
void DestroyUnderlyingGfxDevice();
