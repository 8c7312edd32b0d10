// Native functions behind the script classes that describe the running
// player and its device: MiruxEngine.Application (quitting, play state,
// platform, folders, version and names, frame rate, language, loading
// priority; URL opening is ApplicationBindings'), SystemInfo, Screen,
// Display, Cursor, QualitySettings and iOS.Device. All are static.
//
// Several rows answer constants on this platform because scripts rely on
// them: platform 8, not the editor, version "2017.2.0f3", operating-system
// family 0, render textures supported, no resolutions listed, the cursor
// shown and unlocked, the mouse on display 0 at (0, 0). Without a graphics
// device SystemInfo answers as the device that has not started (renderer 4,
// the capabilities' defaults); without quality settings vertical sync and
// anti-aliasing read 0 and the setters do nothing; without a screen manager
// the screen reads 0.
//
// Threading: main thread. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
#pragma once

// The shell's sizes of a display by its native handle (never null here):
// they make sure its rendering surface exists. Null until the shell
// installs them; a display query then leaves its outputs unchanged.
typedef void (*DisplaySizeFunction)(void* nativeDisplay, int* width, int* height);
void SetDisplaySizeFunctions(DisplaySizeFunction systemSize, DisplaySizeFunction renderingSize);
// The shell's (relative x, relative y) of a screen position and the index of
// the display it lies on. Null until the shell installs it: one display that
// cannot tell, (0, 0) on display 0.
typedef int (*DisplayRelativePositionFunction)(int x, int y, int* relativeX, int* relativeY);
void SetDisplayRelativePositionFunction(DisplayRelativePositionFunction function);

void Register_MiruxEngine_Application_Quit();
void Register_MiruxEngine_Application_get_isPlaying();
void Register_MiruxEngine_Application_get_isEditor();
void Register_MiruxEngine_Application_get_platform();
void Register_MiruxEngine_Application_set_runInBackground();
void Register_MiruxEngine_Application_get_dataPath();
void Register_MiruxEngine_Application_get_persistentDataPath();
void Register_MiruxEngine_Application_get_miruxVersion();
void Register_MiruxEngine_Application_get_productName();
void Register_MiruxEngine_Application_get_companyName();
void Register_MiruxEngine_Application_get_targetFrameRate();
void Register_MiruxEngine_Application_set_targetFrameRate();
void Register_MiruxEngine_Application_get_systemLanguage();
void Register_MiruxEngine_Application_set_backgroundLoadingPriority();

void Register_MiruxEngine_SystemInfo_get_operatingSystem();
void Register_MiruxEngine_SystemInfo_get_operatingSystemFamily();
void Register_MiruxEngine_SystemInfo_get_graphicsDeviceType();
void Register_MiruxEngine_SystemInfo_get_graphicsDeviceVersion();
void Register_MiruxEngine_SystemInfo_get_graphicsShaderLevel();
void Register_MiruxEngine_SystemInfo_get_supportsRenderTextures();
void Register_MiruxEngine_SystemInfo_get_supportsImageEffects();
void Register_MiruxEngine_SystemInfo_get_supports3DTextures();
void Register_MiruxEngine_SystemInfo_get_supportsComputeShaders();
void Register_MiruxEngine_SystemInfo_SupportsRenderTextureFormat();
void Register_MiruxEngine_SystemInfo_get_deviceModel();

void Register_MiruxEngine_Screen_get_resolutions();
void Register_MiruxEngine_Screen_INTERNAL_get_currentResolution();
void Register_MiruxEngine_Screen_SetResolution();
void Register_MiruxEngine_Screen_get_width();
void Register_MiruxEngine_Screen_get_height();
void Register_MiruxEngine_Screen_get_dpi();
void Register_MiruxEngine_Screen_get_fullScreen();
void Register_MiruxEngine_Screen_set_fullScreen();
void Register_MiruxEngine_Screen_get_orientation();
void Register_MiruxEngine_Screen_set_sleepTimeout();

void Register_MiruxEngine_Display_GetSystemExtImpl();
void Register_MiruxEngine_Display_GetRenderingExtImpl();
void Register_MiruxEngine_Display_RelativeMouseAtImpl();
void Register_MiruxEngine_Cursor_get_visible();
void Register_MiruxEngine_Cursor_set_visible();
void Register_MiruxEngine_Cursor_get_lockState();
void Register_MiruxEngine_Cursor_set_lockState();
void Register_MiruxEngine_QualitySettings_set_shadowDistance();
void Register_MiruxEngine_QualitySettings_set_maxQueuedFrames();
void Register_MiruxEngine_QualitySettings_get_vSyncCount();
void Register_MiruxEngine_QualitySettings_set_vSyncCount();
void Register_MiruxEngine_QualitySettings_get_antiAliasing();
void Register_MiruxEngine_QualitySettings_get_activeColorSpace();
void Register_MiruxEngine_iOS_Device_get_generation();
