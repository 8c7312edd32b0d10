/*
 * Builds the process-wide graphics device at start-up and tears it down at shut-down.
 * InitializeGfxDevice gathers the threading mode, player settings, processor count, session kind
 * and the shell's rendering API, and passes them through DecideGfxThreading. CreateClientGfxDevice
 * then either returns a real back end directly or wraps one in a device client. Two file-level
 * pointers hold the installed device and the real device beneath it, which are the same object
 * when no client is used; the client creation state and the owner thread are kept beside them.
 * Higher layers take part only through the start hooks and the two factories, which must be set
 * before InitializeGfxDevice runs.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstring>

#include "Platform/Device/ProcessorCount.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// SetGfxDevice registers this as the shader renderer query. It reports kGfxRendererNone while no
// device is installed, so shader lookups never dereference a null device.
int GetRendererOfGfxDeviceForShaders()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetRenderer() : int(kGfxRendererNone);
}
}

namespace
{
// Command buffer size passed to every client factory: 0x800000 bytes, that is 8 MiB.
const uint32_t kClientCommandBufferSize = 0x800000;

int s_GfxThreadingMode = kGfxThreadingModeNotChosen;
// kGfxNoClient when the real device was installed directly, otherwise the kind of client that
// wraps it. InitializeGfxDevice reads it to decide whether the installed device is also the
// underlying one.
int s_ClientCreationState = kGfxNoClient;
GfxDevice* s_GfxDevice = nullptr;
GfxDevice* s_UnderlyingGfxDevice = nullptr;
// Guarded by s_OwnerThreadSet, so IsGfxDeviceOwnerThread answers false until some thread has been
// recorded.
ThreadId s_OwnerThread = ThreadId();
bool s_OwnerThreadSet = false;
// Both are null by default. CreateRealGfxDevice then picks the built-in Metal or OpenGL ES back
// end, and CreateClientGfxDevice uses CreateGfxDeviceClient.
RealGfxDeviceFactory s_RealDeviceFactory = nullptr;
GfxDeviceClientFactory s_ClientFactory = nullptr;
GfxDeviceStartHooks s_StartHooks = {};

void RecordOwnerThread()
{
    SetGfxDeviceOwnerThread(CurrentThread::GetID());
}

// Without a shell the API is 0, which GetRendererForRenderingAPI maps to kGfxRendererNone, so no
// device can be created.
int SelectedRenderingAPI()
{
    IApplicationShell* shell = GetIApplicationShell();
    return shell != nullptr ? shell->GetSelectedRenderingAPI() : 0;
}

void NotifyShellGraphicsReady()
{
    if (IApplicationShell* shell = GetIApplicationShell())
        shell->NotifyGraphicsReady();
}
}

// Priority comes from the order of these tests, not from the order of switches on the command
// line: with both direct and multithreaded set, the result is direct.
int ChooseGraphicsThreadingModeFromSwitches(bool forceDirect, bool forceSingleThreaded, bool forceMultiThreaded)
{
    if (forceDirect)
        return kGfxThreadingModeDirect;
    if (forceSingleThreaded)
        return kGfxThreadingModeNonThreaded;
    if (forceMultiThreaded)
        return kGfxThreadingModeThreaded;
    return kGfxThreadingModeNotChosen;
}

// Overwrites any earlier mode, including one set through SetGfxThreadingMode, and gives not chosen
// when no switch is present.
int ChooseGraphicsThreadingMode()
{
    s_GfxThreadingMode = ChooseGraphicsThreadingModeFromSwitches(HasCommandLineArgument("force-gfx-direct"),
        HasCommandLineArgument("force-gfx-st"), HasCommandLineArgument("force-gfx-mt"));
    return s_GfxThreadingMode;
}

int GetGfxThreadingMode()
{
    return s_GfxThreadingMode;
}

void SetGfxThreadingMode(int mode)
{
    s_GfxThreadingMode = mode;
}

int GetRendererForRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES3x;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNone;
    }
}

// Renderer r maps to bit r-1 of kThreadedRendererMask. Ids below 1 or above 22 are never
// threadable, which also keeps the shift inside 32 bits.
bool IsThreadableRenderer(int renderer)
{
    const int bit = renderer - 1;
    return bit >= 0 && bit <= 21 && (kThreadedRendererMask & (1u << bit)) != 0;
}

GfxThreadingDecision DecideGfxThreading(const GfxThreadingInputs& inputs)
{
    GfxThreadingDecision decision;
    decision.threadingMode = inputs.threadingMode;
    // Without player settings, nothing can veto threading. With them, turning mobile multithreaded
    // rendering off forces direct mode whatever the switches say.
    if (!inputs.hasPlayerSettings || inputs.settingsMultithreadedRendering)
    {
        // A forced threaded mode threads even on one processor. Otherwise threading needs more
        // than one processor, an interactive session and no single-threaded switch. Example: not
        // chosen, 4 processors and interactive give threaded.
        decision.threaded = inputs.threadingMode == kGfxThreadingModeThreaded
            || (inputs.processorCount > 1 && inputs.interactiveSession && inputs.threadingMode != kGfxThreadingModeNonThreaded);
    }
    else
    {
        decision.threadingMode = kGfxThreadingModeDirect;
        decision.threaded = false;
    }
    const uint32_t base = decision.threaded ? uint32_t(kGfxCreateThreaded) : 0u;
    // The direct bit is added to the threaded bit rather than replacing it, so direct mode with
    // threading wanted yields both flags. CreateClientGfxDevice checks direct first, so such a
    // device is still created directly.
    decision.createFlags = decision.threadingMode == kGfxThreadingModeDirect ? base + uint32_t(kGfxCreateDirect) : base;
    decision.renderer = GetRendererForRenderingAPI(inputs.renderingAPI);
    // Renderers that cannot run behind a client always get the direct bit. Example: API 3 maps to
    // renderer 11, which is outside the mask, so mode 1 on 8 processors gives the threaded and
    // direct flags.
    if (!IsThreadableRenderer(decision.renderer))
        decision.createFlags = base + uint32_t(kGfxCreateDirect);
    return decision;
}

void ApplyGraphicsJobsSwitch(PlayerSettings* settings, const char* value)
{
    // Without settings there is nothing to turn on; the switch is ignored.
    if (settings == nullptr)
        return;
    // A null value is treated as the empty string, which falls through to the last branch: jobs
    // are turned on and the mode is kept.
    const char* text = value != nullptr ? value : "";
    if (std::strcmp(text, "native") == 0)
    {
        settings->graphicsJobs = true;
        settings->graphicsJobMode = 0;
    }
    else if (std::strcmp(text, "legacy") == 0)
    {
        settings->graphicsJobs = true;
        settings->graphicsJobMode = 1;
    }
    else if (std::strcmp(text, "off") == 0)
        settings->graphicsJobs = false;
    else
        settings->graphicsJobs = true;
}

GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    // Handled first, and only when the switch is present; without player settings it has no
    // effect.
    if (HasCommandLineArgument("force-gfx-jobs"))
        ApplyGraphicsJobsSwitch(GetPlayerSettingsPtr(), GetCommandLineArgumentValue("force-gfx-jobs").c_str());

    // An auxiliary device skips the before-creation callbacks, the texture-id map, installation as
    // the process device and the start hooks. It still finishes the graphics caps and notifies the
    // shell.
    const bool auxiliary = (flags & kGfxCreateAuxiliary) != 0;
    if (!auxiliary)
    {
        GlobalCallbacks::Get().beforeGfxDeviceCreation.Invoke();
        CreateTextureIdMap();
    }

    const PlayerSettings* settings = GetPlayerSettingsPtr();
    GfxThreadingInputs inputs;
    inputs.threadingMode = s_GfxThreadingMode;
    inputs.hasPlayerSettings = settings != nullptr;
    inputs.settingsMultithreadedRendering = settings != nullptr && settings->GetMobileMTRenderingBaked();
    inputs.processorCount = GetProcessorCount();
    inputs.interactiveSession = IsInteractiveSession();
    inputs.renderingAPI = SelectedRenderingAPI();
    const GfxThreadingDecision decision = DecideGfxThreading(inputs);
    // The decision may have forced direct mode; storing it lets GetGfxThreadingMode report the
    // mode actually used.
    s_GfxThreadingMode = decision.threadingMode;

    // The caller's flags are OR-ed in, so a caller can also force direct or threaded creation or
    // mark the device auxiliary.
    GfxDevice* device = CreateClientGfxDevice(decision.renderer, decision.createFlags | flags);
    // On failure nothing is installed, no hook runs and the shell is not notified. The
    // before-creation callbacks have already run, and the texture-id map made above is left in
    // place.
    if (device == nullptr)
        return nullptr;

    if (auxiliary)
    {
        FinishGraphicsCaps(decision.renderer);
        NotifyShellGraphicsReady();
        return device;
    }

    SetGfxDevice(device);
    // With no client, the installed device is the real one, so it is also the underlying device
    // and this thread becomes its owner. With a client, CreateClientGfxDevice has already set the
    // underlying device.
    if (s_ClientCreationState == kGfxNoClient)
    {
        SetUnderlyingGfxDevice(device);
        RecordOwnerThread();
    }
    FinishGraphicsCaps(decision.renderer);
    // The hooks run only after the caps are finished, and in this order.
    if (s_StartHooks.createRenderTextureIdMap != nullptr)
        s_StartHooks.createRenderTextureIdMap();
    if (s_StartHooks.setBackBufferActive != nullptr)
        s_StartHooks.setBackBufferActive();
    if (s_StartHooks.installGraphicsJobsSyncStep != nullptr)
        s_StartHooks.installGraphicsJobsSyncStep(&PlayerLoopSyncGraphicsJobs);
    NotifyShellGraphicsReady();
    return device;
}

GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    // Direct creation ignores the threaded flag. A null real device is still stored as the
    // underlying device and returned as the failure.
    if ((flags & kGfxCreateDirect) != 0)
    {
        GfxDevice* device = CreateRealGfxDevice(renderer);
        SetUnderlyingGfxDevice(device);
        RecordOwnerThread();
        s_ClientCreationState = kGfxNoClient;
        return device;
    }

    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrint("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // Set before the real device is created, so code that calls GetGfxClientCreationState during
    // that creation already sees the client kind. Each failure path resets it to kGfxNoClient.
    s_ClientCreationState = threaded ? kGfxThreadedClient : kGfxNonThreadedClient;
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
    {
        s_ClientCreationState = kGfxNoClient;
        return nullptr;
    }
    GfxDeviceClientFactory factory = s_ClientFactory != nullptr ? s_ClientFactory : &CreateGfxDeviceClient;
    // On success the real device becomes the underlying one, and the client is what the caller
    // installs.
    GfxDevice* client = factory(*real, renderer, flags, kClientCommandBufferSize);
    if (client == nullptr)
    {
        // The client could not be made, so the real device created just above is freed here
        // instead of being left without an owner.
        MIRUX_DELETE(real, kMemGfxDevice);
        s_ClientCreationState = kGfxNoClient;
        return nullptr;
    }
    SetUnderlyingGfxDevice(real);
    return client;
}

GfxDevice* CreateRealGfxDevice(int renderer)
{
    // The owner is recorded even when the renderer is unsupported and no device results.
    RecordOwnerThread();
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
        case kGfxRendererMetal:
            break;
        default:
            return nullptr;
    }
    // OpenGL ES and Metal are this room's own back ends; a registered
    // factory replaces both.
    GfxDevice* device = nullptr;
    // Without a factory, OpenGL Core goes to the OpenGL ES creator along with both ES versions.
    if (s_RealDeviceFactory != nullptr)
        device = s_RealDeviceFactory(renderer);
    else if (renderer == kGfxRendererMetal)
        device = CreateGfxDeviceMetal();
    else
        device = CreateRealGfxDeviceGLES(renderer);
    // Every created device is stamped with the requested id, so GetRenderer reports it whichever
    // factory built the device.
    if (device != nullptr)
        device->SetRenderer(renderer);
    return device;
}

void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory)
{
    s_RealDeviceFactory = factory;
}

void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory)
{
    s_ClientFactory = factory;
}

GfxDeviceStartHooks& GetGfxDeviceStartHooks()
{
    return s_StartHooks;
}

void PlayerLoopSyncGraphicsJobs()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || device->SkipGraphicsJobsSync())
        return;
    device->WaitAsyncJobs();
    // Runs once per player-loop iteration after installation. The tests see consecutive calls hand
    // frames n and n+1.
    device->NewDynamicVBOFrame(DynamicVBO::IncrementFrame());
}

// Dereferences without a check; use GetGfxDevicePtr or GfxDeviceExists when a device may be
// missing.
GfxDevice& GetGfxDevice()
{
    return *s_GfxDevice;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_GfxDevice;
}

bool GfxDeviceExists()
{
    return s_GfxDevice != nullptr;
}

// Every install registers the query again. The query reads s_GfxDevice each time it is called, so
// it follows later changes.
void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
    // Shaders pick their platform's programs by the renderer in use.
    SetShaderRendererQuery(&GetRendererOfGfxDeviceForShaders);
}

GfxDevice& GetUnderlyingGfxDevice()
{
    return *s_UnderlyingGfxDevice;
}

GfxDevice* GetUnderlyingGfxDevicePtr()
{
    return s_UnderlyingGfxDevice;
}

void SetUnderlyingGfxDevice(GfxDevice* device)
{
    s_UnderlyingGfxDevice = device;
}

void SetGfxDeviceOwnerThread(ThreadId thread)
{
    s_OwnerThread = thread;
    s_OwnerThreadSet = true;
}

bool IsGfxDeviceOwnerThread()
{
    // Compares through pthread_equal, so ThreadId here is a pthread thread handle.
    return s_OwnerThreadSet && pthread_equal(s_OwnerThread, CurrentThread::GetID()) != 0;
}

int GetGfxClientCreationState()
{
    return s_ClientCreationState;
}

// With no installed device this does nothing at all; even the texture-id maps are not freed.
void DestroyGfxDevice()
{
    if (s_GfxDevice == nullptr)
        return;
    // The sync step is removed before any device is freed, so the player loop cannot call it on a
    // deleted device.
    if (s_StartHooks.installGraphicsJobsSyncStep != nullptr)
        s_StartHooks.installGraphicsJobsSyncStep(nullptr);
    // When a client is installed, the underlying real device is deleted separately afterwards.
    // When both pointers name the same object, the second pointer is only cleared, which avoids
    // deleting it twice.
    const bool wasUnderlying = s_GfxDevice == s_UnderlyingGfxDevice;
    MIRUX_DELETE(s_GfxDevice, kMemGfxDevice);
    s_GfxDevice = nullptr;
    if (wasUnderlying)
        s_UnderlyingGfxDevice = nullptr;
    else
        DestroyUnderlyingGfxDevice();
    s_ClientCreationState = kGfxNoClient;
    ReleaseGraphicsCapsStrings();
    if (s_StartHooks.destroyRenderTextureIdMap != nullptr)
        s_StartHooks.destroyRenderTextureIdMap();
    DestroyTextureIdMap();
}

void DestroyUnderlyingGfxDevice()
{
    if (s_UnderlyingGfxDevice == nullptr)
        return;
    MIRUX_DELETE(s_UnderlyingGfxDevice, kMemGfxDevice);
    s_UnderlyingGfxDevice = nullptr;
}
