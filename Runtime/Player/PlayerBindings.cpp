/*
 * Native functions behind the script-side Application, SystemInfo, Screen, Display, Cursor,
 * QualitySettings and iOS.Device members. Each function fetches the engine object it needs at call
 * time: the screen manager, quality settings, player settings, preload manager, graphics device or
 * graphics caps. When that object is absent, getters answer a fixed fallback and setters do
 * nothing. The three Display functions instead go through platform function pointers installed by
 * SetDisplaySizeFunctions and SetDisplayRelativePositionFunction. The registrar lines at the end
 * link each script-side name to its function, which is the only way the anonymous-namespace
 * functions are reached from outside this file.
 */
#include "Runtime/Player/PlayerBindings.h"

#include <vector>

#include "Platform/Device/DeviceSettings.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IQualitySettings.h"
#include "Runtime/Misc/PlatformIdentity.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Player/SystemInfo.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/VirtualFileSystem/ApplicationFolders.h"

namespace
{
// The shader requirement bit of compute shaders.
const uint32_t kShaderRequirementCompute = 1u << 14;
// The range kept by QualitySettings_set_maxQueuedFrames: a request below -1 is raised to -1, and
// one above 10 is lowered to 10, before it reaches the device.
const int kMinQueuedFrames = -1;
const int kMaxQueuedFrames = 10;

// Platform query hooks, null until SetDisplaySizeFunctions or SetDisplayRelativePositionFunction
// installs them. While a hook is null, its Display binding leaves the sizes as the caller passed
// them, or reports the relative position as zero.
DisplaySizeFunction s_DisplaySystemSize = nullptr;
DisplaySizeFunction s_DisplayRenderingSize = nullptr;
DisplayRelativePositionFunction s_DisplayRelativePosition = nullptr;

// Builds the scripting string from the text's stored size rather than from a scan for a
// terminator. The string getters below that start from a core::string all go through here.
ScriptingString* NewScriptString(const core::string& text)
{
    return ScriptingStringNewWithLength(text.c_str(), static_cast<int32_t>(text.size()));
}

// --- Application -------------------------------------------------------------

void Application_Quit()
{
    // Quitting goes to the input manager as a request; when there is no input manager, the call
    // does nothing.
    if (InputManager* input = GetInputManager())
        input->RequestQuit();
}

ScriptingBool Application_get_isPlaying() { return ScriptingBoolFromNative(IsPlaying()); }
// Answers false on every call, whatever the engine's state.
ScriptingBool Application_get_isEditor() { return ScriptingBoolFromNative(false); }
int32_t Application_get_platform() { return GetRuntimePlatform(); }
void Application_set_runInBackground(ScriptingBool) {}
ScriptingString* Application_get_dataPath() { return NewScriptString(GetDataPath()); }
ScriptingString* Application_get_persistentDataPath() { return NewScriptString(GetPersistentDataPath()); }
// Reports the serialized-file engine version constant, not a value read from the loaded data.
ScriptingString* Application_get_miruxVersion() { return ScriptingStringNew(kSerializedFileEngineVersion); }

// Before player settings exist, both name getters answer an empty string instead of reading
// through null.
ScriptingString* Application_get_productName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return NewScriptString(settings != nullptr ? settings->productName : core::string());
}

ScriptingString* Application_get_companyName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return NewScriptString(settings != nullptr ? settings->companyName : core::string());
}

int32_t Application_get_targetFrameRate() { return GetTargetFrameRate(); }
void Application_set_targetFrameRate(int32_t framesPerSecond) { SetTargetFrameRate(framesPerSecond); }
int32_t Application_get_systemLanguage() { return GetSystemLanguage(); }

// The priority is passed on only when it differs from the preload thread's current priority, so
// repeating the same value makes no call. When there is no preload manager, the value is dropped.
void Application_set_backgroundLoadingPriority(int32_t priority)
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
    {
        if (preload->GetThreadPriority() != priority)
            preload->SetThreadPriority(priority);
    }
}

// --- SystemInfo --------------------------------------------------------------

ScriptingString* SystemInfo_get_operatingSystem() { return NewScriptString(GetOperatingSystemName()); }
int32_t SystemInfo_get_operatingSystemFamily() { return GetOperatingSystemFamily(); }

// When no graphics device is installed, this reports kGfxRendererNone instead of reading through
// null.
int32_t SystemInfo_get_graphicsDeviceType()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNone;
}

ScriptingString* SystemInfo_get_graphicsDeviceVersion() { return NewScriptString(GetGraphicsCaps().graphicsDeviceVersion); }
// Computed from the caps' shader bits by SystemInfo, not stored as a level.
int32_t SystemInfo_get_graphicsShaderLevel() { return SystemInfo::GetGraphicsShaderLevel(GetGraphicsCaps().shaderCaps); }
ScriptingBool SystemInfo_get_supportsRenderTextures() { return ScriptingBoolFromNative(true); }
// Image effects count as supported whenever non-power-of-two render texture support is above zero.
ScriptingBool SystemInfo_get_supportsImageEffects() { return ScriptingBoolFromNative(GetGraphicsCaps().npotRenderTextureSupport > 0); }
ScriptingBool SystemInfo_get_supports3DTextures() { return ScriptingBoolFromNative(GetGraphicsCaps().supports3DTextures); }
ScriptingBool SystemInfo_get_supportsComputeShaders() { return ScriptingBoolFromNative((GetGraphicsCaps().shaderCaps & kShaderRequirementCompute) != 0); }

// Formats outside [0, kRenderTextureFormatCount) raise an argument exception for the script and
// answer false without indexing the capability table. For example, -1 and
// kRenderTextureFormatCount itself both take this path, while 0 reads the table's first entry.
ScriptingBool SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        ScriptingRaiseArgumentException("%s", "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
        return ScriptingBoolFromNative(false);
    }
    return ScriptingBoolFromNative(GetGraphicsCaps().supportsRenderTextureFormat[format]);
}

ScriptingString* SystemInfo_get_deviceModel()
{
    // A null model name becomes an empty string, so the script gets a string rather than null.
    const char* model = GetDeviceModel();
    return ScriptingStringNew(model != nullptr ? model : "");
}

// --- Screen ------------------------------------------------------------------

ScriptingArray* Screen_get_resolutions()
{
    // Starts empty, so when there is no screen manager the script gets an array of length zero.
    std::vector<Resolution> resolutions;
    if (ScreenManager* screen = GetScreenManager())
        screen->GetResolutions(resolutions);
    // The array is sized from the vector before filling. If creation fails, the loop guard skips
    // every copy and null is returned.
    ScriptingArray* array = ScriptingArrayNew(GetCoreModuleScriptingClasses().resolution, sizeof(Resolution), static_cast<uint32_t>(resolutions.size()));
    // Each Resolution is copied whole into its element slot, addressed with the same element size,
    // sizeof(Resolution), that was used to create the array.
    for (size_t i = 0; array != nullptr && i < resolutions.size(); ++i)
        *static_cast<Resolution*>(ScriptingArrayElementPtr(array, static_cast<uint32_t>(i), sizeof(Resolution))) = resolutions[i];
    return array;
}

// Fills the caller's struct instead of returning one. When there is no screen manager, the struct
// gets a default-constructed Resolution.
void Screen_INTERNAL_get_currentResolution(Resolution* value)
{
    ScreenManager* screen = GetScreenManager();
    *value = screen != nullptr ? screen->GetCurrentResolution() : Resolution();
}

// Hands the request to the screen manager, with fullScreen converted to a native bool. When there
// is no screen manager, the request is dropped.
void Screen_SetResolution(int32_t width, int32_t height, ScriptingBool fullScreen, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolution(width, height, ScriptingBoolToNative(fullScreen), preferredRefreshRate);
}

// Width, height and DPI all read as 0 while no screen manager exists.
int32_t Screen_get_width()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_get_height()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_get_dpi()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

// Reports windowed when there is no screen manager.
ScriptingBool Screen_get_fullScreen()
{
    ScreenManager* screen = GetScreenManager();
    return ScriptingBoolFromNative(screen != nullptr && screen->IsFullscreen());
}

void Screen_set_fullScreen(ScriptingBool value)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    const bool fullScreen = ScriptingBoolToNative(value);
    // A full-screen request that is still pending counts as the current state. If the last request
    // is 1 and the script asks for full screen again, no second SetFullScreen is issued. With
    // kNoRequest, the live mode is compared instead.
    const int requested = screen->GetRequestedFullScreen();
    const bool current = requested != ScreenManager::kNoRequest ? requested == 1 : screen->IsFullscreen();
    if (fullScreen != current)
        screen->SetFullScreen(fullScreen);
}

// kScreenOrientationUnknown when there is no screen manager.
int32_t Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetScreenOrientation() : kScreenOrientationUnknown;
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetSleepTimeout(timeout);
}

// --- Display, Cursor, QualitySettings, iOS.Device ----------------------------

void QueryDisplaySize(DisplaySizeFunction function, void* nativeDisplay, int32_t* width, int32_t* height)
{
    // Calls the platform function only when both the native display handle and the function are
    // non-null. Otherwise width and height keep whatever values the caller passed in.
    if (nativeDisplay != nullptr && function != nullptr)
        function(nativeDisplay, width, height);
}

void Display_GetSystemExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    QueryDisplaySize(s_DisplaySystemSize, nativeDisplay, width, height);
}

void Display_GetRenderingExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    QueryDisplaySize(s_DisplayRenderingSize, nativeDisplay, width, height);
}

// Delegates to the installed platform function and returns its answer. Without one, both outputs
// are set to 0 and the answer is 0.
int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    if (s_DisplayRelativePosition != nullptr)
        return s_DisplayRelativePosition(x, y, relativeX, relativeY);
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

// The cursor counts as visible when there is no screen manager, unlike the other getters here,
// which fall back to 0 or false.
ScriptingBool Cursor_get_visible()
{
    ScreenManager* screen = GetScreenManager();
    return ScriptingBoolFromNative(screen == nullptr || screen->GetCursorVisible());
}

void Cursor_set_visible(ScriptingBool visible)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(ScriptingBoolToNative(visible));
}

// Lock state 0 when there is no screen manager.
int32_t Cursor_get_lockState()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}

void Cursor_set_lockState(int32_t state)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorLockState(state);
}

void QualitySettings_set_shadowDistance(float distance)
{
    if (IQualitySettings* quality = GetIQualitySettings())
        quality->SetShadowDistance(distance);
}

void QualitySettings_set_maxQueuedFrames(int32_t frames)
{
    // Clamps to [kMinQueuedFrames, kMaxQueuedFrames]: 15 becomes 10, -3 becomes -1 and 2 stays 2.
    // The clamped value is dropped when no graphics device exists.
    const int clamped = frames < kMinQueuedFrames ? kMinQueuedFrames : (frames > kMaxQueuedFrames ? kMaxQueuedFrames : frames);
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetMaxBufferedFrames(clamped);
}

// The quality getters answer 0 while no quality settings object is available; the quality setters
// do nothing then.
int32_t QualitySettings_get_vSyncCount()
{
    IQualitySettings* quality = GetIQualitySettings();
    return quality != nullptr ? quality->GetVSyncCount() : 0;
}

void QualitySettings_set_vSyncCount(int32_t count)
{
    if (IQualitySettings* quality = GetIQualitySettings())
        quality->SetVSyncCount(count);
}

int32_t QualitySettings_get_antiAliasing()
{
    IQualitySettings* quality = GetIQualitySettings();
    return quality != nullptr ? quality->GetAntiAliasing() : 0;
}

// Read from player settings, not from quality settings, and 0 before player settings exist.
int32_t QualitySettings_get_activeColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetActiveColorSpace() : 0;
}

int32_t Device_get_generation() { return GetDeviceGeneration(); }
}

// Installs the platform's two display size queries. Either one may be null, which makes its
// Display binding leave the caller's values unchanged.
void SetDisplaySizeFunctions(DisplaySizeFunction systemSize, DisplaySizeFunction renderingSize)
{
    s_DisplaySystemSize = systemSize;
    s_DisplayRenderingSize = renderingSize;
}

// Installs the relative-position query. Passing null brings back the zeroing fallback in
// Display_RelativeMouseAtImpl.
void SetDisplayRelativePositionFunction(DisplayRelativePositionFunction function)
{
    s_DisplayRelativePosition = function;
}

// Each registrar pairs a script-side name of the form Namespace.Class::member with one of the
// native functions above. The quoted name decides which script member the function serves, so
// renaming either side changes the binding.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_Quit, "MiruxEngine.Application::Quit", Application_Quit)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_isPlaying, "MiruxEngine.Application::get_isPlaying", Application_get_isPlaying)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_isEditor, "MiruxEngine.Application::get_isEditor", Application_get_isEditor)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_platform, "MiruxEngine.Application::get_platform", Application_get_platform)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_set_runInBackground, "MiruxEngine.Application::set_runInBackground", Application_set_runInBackground)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_dataPath, "MiruxEngine.Application::get_dataPath", Application_get_dataPath)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_persistentDataPath, "MiruxEngine.Application::get_persistentDataPath", Application_get_persistentDataPath)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_miruxVersion, "MiruxEngine.Application::get_miruxVersion", Application_get_miruxVersion)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_productName, "MiruxEngine.Application::get_productName", Application_get_productName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_companyName, "MiruxEngine.Application::get_companyName", Application_get_companyName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_targetFrameRate, "MiruxEngine.Application::get_targetFrameRate", Application_get_targetFrameRate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_set_targetFrameRate, "MiruxEngine.Application::set_targetFrameRate", Application_set_targetFrameRate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_get_systemLanguage, "MiruxEngine.Application::get_systemLanguage", Application_get_systemLanguage)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Application_set_backgroundLoadingPriority, "MiruxEngine.Application::set_backgroundLoadingPriority", Application_set_backgroundLoadingPriority)

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_operatingSystem, "MiruxEngine.SystemInfo::get_operatingSystem", SystemInfo_get_operatingSystem)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_operatingSystemFamily, "MiruxEngine.SystemInfo::get_operatingSystemFamily", SystemInfo_get_operatingSystemFamily)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_graphicsDeviceType, "MiruxEngine.SystemInfo::get_graphicsDeviceType", SystemInfo_get_graphicsDeviceType)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_graphicsDeviceVersion, "MiruxEngine.SystemInfo::get_graphicsDeviceVersion", SystemInfo_get_graphicsDeviceVersion)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_graphicsShaderLevel, "MiruxEngine.SystemInfo::get_graphicsShaderLevel", SystemInfo_get_graphicsShaderLevel)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_supportsRenderTextures, "MiruxEngine.SystemInfo::get_supportsRenderTextures", SystemInfo_get_supportsRenderTextures)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_supportsImageEffects, "MiruxEngine.SystemInfo::get_supportsImageEffects", SystemInfo_get_supportsImageEffects)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_supports3DTextures, "MiruxEngine.SystemInfo::get_supports3DTextures", SystemInfo_get_supports3DTextures)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_supportsComputeShaders, "MiruxEngine.SystemInfo::get_supportsComputeShaders", SystemInfo_get_supportsComputeShaders)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_SupportsRenderTextureFormat, "MiruxEngine.SystemInfo::SupportsRenderTextureFormat", SystemInfo_SupportsRenderTextureFormat)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SystemInfo_get_deviceModel, "MiruxEngine.SystemInfo::get_deviceModel", SystemInfo_get_deviceModel)

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_resolutions, "MiruxEngine.Screen::get_resolutions", Screen_get_resolutions)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_INTERNAL_get_currentResolution, "MiruxEngine.Screen::INTERNAL_get_currentResolution", Screen_INTERNAL_get_currentResolution)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_SetResolution, "MiruxEngine.Screen::SetResolution", Screen_SetResolution)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_width, "MiruxEngine.Screen::get_width", Screen_get_width)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_height, "MiruxEngine.Screen::get_height", Screen_get_height)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_dpi, "MiruxEngine.Screen::get_dpi", Screen_get_dpi)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_fullScreen, "MiruxEngine.Screen::get_fullScreen", Screen_get_fullScreen)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_set_fullScreen, "MiruxEngine.Screen::set_fullScreen", Screen_set_fullScreen)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_get_orientation, "MiruxEngine.Screen::get_orientation", Screen_get_orientation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Screen_set_sleepTimeout, "MiruxEngine.Screen::set_sleepTimeout", Screen_set_sleepTimeout)

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Display_GetSystemExtImpl, "MiruxEngine.Display::GetSystemExtImpl", Display_GetSystemExtImpl)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Display_GetRenderingExtImpl, "MiruxEngine.Display::GetRenderingExtImpl", Display_GetRenderingExtImpl)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Display_RelativeMouseAtImpl, "MiruxEngine.Display::RelativeMouseAtImpl", Display_RelativeMouseAtImpl)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Cursor_get_visible, "MiruxEngine.Cursor::get_visible", Cursor_get_visible)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Cursor_set_visible, "MiruxEngine.Cursor::set_visible", Cursor_set_visible)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Cursor_get_lockState, "MiruxEngine.Cursor::get_lockState", Cursor_get_lockState)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Cursor_set_lockState, "MiruxEngine.Cursor::set_lockState", Cursor_set_lockState)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_set_shadowDistance, "MiruxEngine.QualitySettings::set_shadowDistance", QualitySettings_set_shadowDistance)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_set_maxQueuedFrames, "MiruxEngine.QualitySettings::set_maxQueuedFrames", QualitySettings_set_maxQueuedFrames)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_get_vSyncCount, "MiruxEngine.QualitySettings::get_vSyncCount", QualitySettings_get_vSyncCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_set_vSyncCount, "MiruxEngine.QualitySettings::set_vSyncCount", QualitySettings_set_vSyncCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_get_antiAliasing, "MiruxEngine.QualitySettings::get_antiAliasing", QualitySettings_get_antiAliasing)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_QualitySettings_get_activeColorSpace, "MiruxEngine.QualitySettings::get_activeColorSpace", QualitySettings_get_activeColorSpace)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_iOS_Device_get_generation, "MiruxEngine.iOS.Device::get_generation", Device_get_generation)
