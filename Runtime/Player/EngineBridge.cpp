#include "Runtime/Player/EngineBridge.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Platform/Device/DataAsset.h"
#include "Platform/Device/FileLocations.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/MainThreadAndStatics.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Player/TouchTable.h"
#include "Runtime/Player/EngineStart.h"
#include "Runtime/Player/PlayerLoopGraphicsDevice.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/AssetCatalogFileSystem/AssetCatalogFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
// Build-settings renderer numbers and the shell's API codes for them.
const int32_t kBridgeRendererMetal = 16;
const int32_t kBridgeRendererGLES3 = 11;
const int32_t kBridgeRendererGLES2 = 8;
const int kBridgeAPIMetal = 4;
const int kBridgeAPIGLES3 = 3;
const int kBridgeAPIGLES2 = 2;

const int kBridgeMaxPreferredFrameRate = 60;
const int kBridgeDefaultFrameRate = 30;

void BridgeSynchronizePreferences()
{
    PlayerPrefs::Sync();
}

// The touch table, the preferences and the scripts' display event are
// reached directly; the motion sensors fill their entries when they exist.
EngineBridgeHooks s_BridgeHooks = { nullptr, nullptr, &ResetTouchTable, &ProcessTouchFrame, &BridgeSynchronizePreferences, &FireScriptsDisplaysUpdated };
core::string s_BridgeDataFolder;
core::string s_BridgeScriptFolder;
// Held only while the splash screen shows the first scene's load.
LoadSceneOperation* s_BridgeFirstSceneOperation = nullptr;
bool s_BridgePauseMessageDeferred = false;
bool s_BridgeTouchTableResetDone = false;
bool s_BridgeDisplaysChanged = false;
bool s_BridgeSplashScreenShown = false;
// Frames and shutdown run only between a successful start and the shutdown.
bool s_BridgeEngineRunning = false;
// Mounted under "res:" from the start without graphics to the shutdown.
AssetCatalogFileSystemHandler* s_BridgeAssetCatalog = nullptr;

void BridgeRunHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

[[noreturn]] void BridgeFailStart(const char* text)
{
    ConsolePrint(kEngineStartFailureFormat, text);
    fflush(stdout);
    std::exit(1);
}

// A pause (1) or resume (0) asked for on another thread, -1 when none.
std::atomic<int> s_BridgePendingPause(-1);

void BridgeApplyPause(int pause)
{
    if (!s_BridgePauseMessageDeferred)
        SendApplicationPauseMessage(pause != 0);
    s_BridgePauseMessageDeferred = false;
    SetPlayerPause(pause != 0 ? kPlayerPaused : kPlayerRunning);
    BridgeRunHook(s_BridgeHooks.synchronizePreferences);
}

void BridgeApplyPendingPause()
{
    if (!CurrentThread::IsMainThread())
        return;
    const int pause = s_BridgePendingPause.exchange(-1);
    if (pause >= 0)
        BridgeApplyPause(pause);
}

void CheckPauseCallThread()
{
    if (!CurrentThread::IsMainThread())
        ConsolePrint("%s\n", "Warning: Calling MiruxPause functions should be done on the main thread!");
}

// Every binding is registered and the root domain exists, or the start fails.
bool BridgeScriptingInitialize(const core::string& configurationFolder, const core::string& dataFolder)
{
    return ScriptingInitialize(configurationFolder.c_str(), dataFolder.c_str(), GetCommandLineArgc(), GetCommandLineArgv(),
        &RegisterAllInternalCalls);
}

PlayerLoopGraphicsDevice s_BridgePlayerLoopGraphics;

// The device starts on the shell's main display (and tells the shell its
// graphics are ready); the player loop then reaches it.
bool BridgeInitializeGfxDevice()
{
    if (InitializeGfxDevice(0) == nullptr)
        return false;
    SetIPlayerLoopGraphics(&s_BridgePlayerLoopGraphics);
    return true;
}

// The engine's own splash screen is not in this build. Its enabled flag is
// the player settings' record; when enabled it is past its showing phase at
// once, so the first scene still loads behind it and is handed over.
bool IsEngineSplashScreenEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSplashScreen().GetShowSplashScreen();
}

bool IsEngineSplashScreenShowing()
{
    return false;
}

bool IsEngineSplashScreenFinished()
{
    return true;
}

void BridgeForwardTargetFrameRate(int32_t framesPerSecond)
{
    if (IApplicationShell* shell = GetIApplicationShell())
        shell->NotifyFramerateChange(framesPerSecond);
}

void BridgeApplyScreenOrientation()
{
    ScreenManager* screen = GetScreenManager();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (screen == nullptr || settings == nullptr)
        return;
    AutorotationSettings allowed;
    allowed.portrait = settings->GetAutoRotationAllowed(0);
    allowed.portraitUpsideDown = settings->GetAutoRotationAllowed(1);
    allowed.landscapeRight = settings->GetAutoRotationAllowed(2);
    allowed.landscapeLeft = settings->GetAutoRotationAllowed(3);
    screen->ApplyAutorotationFromPlayerSettings(allowed);

    const int32_t setting = settings->defaultScreenOrientation;
    if (setting == 4)
        screen->RequestOrientation(kScreenOrientationAutoRotation);
    else
        screen->RequestDefaultOrientation(setting);
}

void BridgeMountAssetCatalog()
{
    if (s_BridgeAssetCatalog != nullptr)
        return;
    s_BridgeAssetCatalog = MIRUX_NEW(AssetCatalogFileSystemHandler, kMemFile)("res:", GetDataAssetCatalogPath().c_str());
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Mount(s_BridgeAssetCatalog);
}

void BridgeUnmountAssetCatalog()
{
    if (s_BridgeAssetCatalog == nullptr)
        return;
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(s_BridgeAssetCatalog);
    MIRUX_DELETE(s_BridgeAssetCatalog, kMemFile);
    s_BridgeAssetCatalog = nullptr;
}

void BridgeReleaseFirstSceneOperation()
{
    if (s_BridgeFirstSceneOperation == nullptr)
        return;
    s_BridgeFirstSceneOperation->Release();
    s_BridgeFirstSceneOperation = nullptr;
}

// Only a start with the splash enabled holds the first scene's operation.
void BridgeSplashHandOver()
{
    if (s_BridgeFirstSceneOperation == nullptr)
        return;
    if (IsEngineSplashScreenShowing())
        return;
    LoadSceneOperation& operation = *s_BridgeFirstSceneOperation;
    if (operation.IsDone())
        BridgeReleaseFirstSceneOperation();
    else if (!operation.GetAllowSceneActivation())
        operation.SetAllowSceneActivation(true);
}
}

void InitRuntimeFromCommandLine(int argc, const char* const* argv)
{
    const char* bundle = GetBundlePath();
    // The arguments after the program name join the boot settings; with no
    // file they are the only ones.
    const char* const* arguments = argv != nullptr && argc > 1 ? argv + 1 : nullptr;
    const int argumentCount = arguments != nullptr ? argc - 1 : 0;
    BootConfigData& config = GetBootConfig();
    if (!config.ReadFile(arguments, argumentCount, "%s/%s/%s", bundle != nullptr ? bundle : ".", "Data", "boot.config"))
    {
        WarningString("no boot config - using default values");
        BootConfigParser(config).ParseArguments(arguments, argumentCount);
    }

    ParseCommandLineOptions(argc, argv);
    ChooseGraphicsThreadingMode();
    InitMainThreadAndStatics();
}

void SetLogOutputHandler(ConsoleCallback handler, void*)
{
    SetConsoleCallback(handler);
}

core::string GetEngineDataFolder()
{
    return s_BridgeDataFolder;
}

core::string GetEngineScriptFolder()
{
    return s_BridgeScriptFolder;
}

void EngineStartWithoutGraphics(const char* bundlePath)
{
    if (bundlePath == nullptr)
    {
        ErrorString("EngineStartWithoutGraphics: no application bundle path.");
        BridgeFailStart("engine intialization failed");
    }
    const core::string bundle(bundlePath);
    s_BridgeDataFolder = AppendPathName(bundle, "Data");
    s_BridgeScriptFolder = AppendPathName(s_BridgeDataFolder, "Managed");

    if (!BridgeScriptingInitialize(s_BridgeScriptFolder, s_BridgeScriptFolder))
        BridgeFailStart("VX2QRT intialization failed");

    BridgeMountAssetCatalog();
    InstallTouchTable();

    SetTargetFrameRateFunction(&BridgeForwardTargetFrameRate);
    if (!PlayerInitEngineNoGraphics(s_BridgeDataFolder, bundle))
        BridgeFailStart("engine intialization failed");
    s_BridgeEngineRunning = true;

    BridgeApplyScreenOrientation();
}

void EngineStartGraphics()
{
    if (!BridgeInitializeGfxDevice())
        BridgeFailStart("gfx device intialization failed");
    if (!PlayerInitEngineGraphics())
        BridgeFailStart("gfx intialization failed");

    BridgeRunHook(s_BridgeHooks.startMotionSensors);
    BridgeRunHook(s_BridgeHooks.resetTouchTable);
    s_BridgeSplashScreenShown = IsEngineSplashScreenEnabled();
}

void EngineLoadFirstScene()
{
    if (!s_BridgeSplashScreenShown || GetIVRDevice() != nullptr)
    {
        PrepareFirstSceneLoad(false);
    }
    else
    {
        BridgeReleaseFirstSceneOperation();
        s_BridgeFirstSceneOperation = PrepareFirstSceneLoad(true);
        if (s_BridgeFirstSceneOperation != nullptr)
            s_BridgeFirstSceneOperation->SetAllowSceneActivation(false);
    }
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->ResetFrameStats();
}

void EngineFrameBegin()
{
    BridgeApplyPendingPause();
    if (!s_BridgeEngineRunning || GetPlayerPause() != kPlayerRunning || !IsEngineSplashScreenFinished())
        return;
    // Touches made while the splash showed are dropped.
    if (!s_BridgeTouchTableResetDone)
    {
        BridgeRunHook(s_BridgeHooks.resetTouchTable);
        s_BridgeTouchTableResetDone = true;
    }
    BridgeRunHook(s_BridgeHooks.updateMotionSensors);
    BridgeRunHook(s_BridgeHooks.processTouchFrame);
}

void EngineRunFrame()
{
    if (!s_BridgeEngineRunning)
        return;
    SetBatchMode(false);
    SetShouldRenderFrame(true);
    PlayerLoop();

    BridgeSplashHandOver();

    // Every script quit request raises both of the input manager's quit
    // flags, so a quit always ends the application.
    InputManager* input = GetInputManager();
    if (input != nullptr && input->ShouldQuit())
    {
        EngineShutdown();
        if (IApplicationShell* shell = GetIApplicationShell())
            shell->QuitApplication();
    }
}

void MiruxPause(int pause)
{
    if (!CurrentThread::IsMainThread())
    {
        // The engine's state belongs to the main thread: the call is handed
        // to its next pass instead of changing that state from here.
        CheckPauseCallThread();
        s_BridgePendingPause.store(pause != 0 ? 1 : 0);
        return;
    }
    // A main-thread call supersedes one still waiting from another thread.
    s_BridgePendingPause.store(-1);
    BridgeApplyPause(pause);
}

bool EngineIsPaused()
{
    BridgeApplyPendingPause();
    return GetPlayerPause() == kPlayerPaused;
}

void EnginePrepareInactive()
{
    CheckPauseCallThread();
    if (GetPlayerPause() == kPlayerPaused || IsApplicationPauseMessageDeferred(false))
        return;
    s_BridgePauseMessageDeferred = true;
    DeferApplicationPauseMessage(true);
}

void EnginePrepareActive()
{
    CheckPauseCallThread();
    if (GetPlayerPause() != kPlayerPaused || IsApplicationPauseMessageDeferred(true))
        return;
    s_BridgePauseMessageDeferred = true;
    DeferApplicationPauseMessage(false);
}

void EngineSetFocus(bool hasFocus)
{
    SetApplicationFocus(hasFocus);
}

void EngineLowMemory()
{
    HandleLowMemory();
}

void EngineShutdown()
{
    if (!s_BridgeEngineRunning)
        return;
    s_BridgeEngineRunning = false;
    BridgeUnmountAssetCatalog();
    BridgeReleaseFirstSceneOperation();
    PlayerCleanup(true);
    ShutdownTouchInput();
    RemoveTouchTable();
    SetTargetFrameRateFunction(nullptr);
    // The device goes while the shell's display buffers it renders into
    // still exist; the process's statics and allocators are released by the
    // program's end (after the shell, whose objects live in the engine's
    // heaps too, has let go of them).
    if (GetIPlayerLoopGraphics() == &s_BridgePlayerLoopGraphics)
        SetIPlayerLoopGraphics(nullptr);
    DestroyGfxDevice();
    if (IApplicationShell* shell = GetIApplicationShell())
        shell->ReleaseDisplayRenderBuffers();
}

int GetRequestedRenderingAPIs(int capacity, int* apis)
{
    if (capacity <= 0 || apis == nullptr)
        return 0;
    int count = 0;
    if (const BuildSettings* settings = GetBuildSettings())
    {
        // Only the first `capacity` renderers of the list are considered,
        // whether or not they map to an API.
        const auto& renderers = settings->GetGraphicsAPIs();
        const size_t considered = renderers.size() < static_cast<size_t>(capacity) ? renderers.size() : static_cast<size_t>(capacity);
        for (size_t i = 0; i < considered; ++i)
        {
            const int32_t renderer = renderers[i];
            if (renderer == kBridgeRendererMetal)
                apis[count++] = kBridgeAPIMetal;
            else if (renderer == kBridgeRendererGLES3)
                apis[count++] = kBridgeAPIGLES3;
            else if (renderer == kBridgeRendererGLES2)
                apis[count++] = kBridgeAPIGLES2;
        }
    }
    if (count == 0)
        apis[count++] = kBridgeAPIGLES2;
    return count;
}

int GetSelectedRenderingAPI()
{
    IApplicationShell* shell = GetIApplicationShell();
    return shell != nullptr ? shell->GetSelectedRenderingAPI() : 0;
}

int GetPreferredFrameRate()
{
    const int32_t target = GetTargetFrameRate();
    if (target > 0)
        return target < kBridgeMaxPreferredFrameRate ? target : kBridgeMaxPreferredFrameRate;
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr || vr->UseDefaultFrameRate())
        return kBridgeDefaultFrameRate;
    return static_cast<int>(vr->GetRefreshRate());
}

// The player settings carry no animated-rotation flag, so rotations animate
// as the system does by default.
bool GetUseAnimatedAutorotation()
{
    return true;
}

int GetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

int GetAppInBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
}

void RaiseDisplaysChangedEvent()
{
    s_BridgeDisplaysChanged = true;
}

void DeliverDisplaysChangedEvent()
{
    if (!s_BridgeDisplaysChanged)
        return;
    // Cleared first: a handler that raises it again is heard next frame.
    s_BridgeDisplaysChanged = false;
    BridgeRunHook(s_BridgeHooks.fireDisplaysUpdated);
}

void SetEngineBridgeHooks(const EngineBridgeHooks& hooks)
{
    s_BridgeHooks = hooks;
}

const EngineBridgeHooks& GetEngineBridgeHooks()
{
    return s_BridgeHooks;
}
