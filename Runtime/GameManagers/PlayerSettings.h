// Player settings: the project-wide manager (manager slot 0) carrying the
// settings the game was built with: identity (company, product, bundle
// version, cloud project), screen orientation and rotation, the splash
// screen, rendering choices, audio output options, the default cursor, the
// per-log-type stack traces and the VR device settings. Many fields belong to
// other platforms; they are carried, defaulted and transferred only. Readers
// read the public fields directly; they are named as they are stored.
//
// Loading: the class initialiser registers the former field names, CheckConsistency
// clamps what a file may hold out of range, AwakeFromLoad copies the
// stack-trace settings to the log. The identity fields survive Reset.
//
// Threading: written while the global managers load (and by graphics
// start-up), before the first frame; only read afterwards. No locks.
//
//   PlayerSettings* settings = GetPlayerSettingsPtr();
//   if (settings != nullptr && settings->GetAutoRotationAllowed(2))
//       ...;   // landscape right may be chosen
//   const float opacity = GetPlayerSettings().GetSplashScreen().GetOverlayOpacity();
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/PlayerSettingsSplashScreen.h"
#include "Runtime/GameManagers/VRSettings.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Utilities/Guid.h"

// The supported aspect ratios, stored as "AspectRatios".
struct PlayerSettingsAspectRatios
{
    MIRUX_DECLARE_SERIALIZE(AspectRatios)
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;
};

class PlayerSettings : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 129, kClassVersion = 13, kStackTraceTypeCount = 6 };

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The allowed-rotation flag of orientation 0 to 3 (portrait, portrait
    // upside down, landscape right, landscape left); false with an error
    // for any other index.
    bool GetAutoRotationAllowed(int orientation) const;
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    bool GetMobileMTRenderingBaked() const { return mobileMTRenderingBaked; }
    const PlayerSettingsSplashScreen& GetSplashScreen() const { return m_SplashScreen; }
    PlayerSettingsSplashScreen& GetSplashScreen() { return m_SplashScreen; }

    // Registers the former names of renamed fields (class initialiser).
    static void InitializeClass();

    MiruxGUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    core::string companyName;
    core::string productName;
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    PlayerSettingsSplashScreen m_SplashScreen;
    PPtr<Object> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    // Only the stream and safe readers fill it; never written.
    bool mobileMTRenderingBaked;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    int32_t androidBlitType;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool forceIOSSpeakersWhenRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    // Carried for the layout, never used.
    bool m_ReservedBool;
    core::string macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    PlayerSettingsAspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    dynamic_array<PPtr<Object> > preloadedAssets;
    int32_t metroInputSource;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    core::string cloudProjectId;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;

private:
    // Copies the six stack-trace settings to the log.
    void ApplyStackTraceTypes() const;
};

// Manager slot 0; callers that run after loading rely on it being present.
PlayerSettings& GetPlayerSettings();
// The same slot, or null when there are no player settings.
PlayerSettings* GetPlayerSettingsPtr();
// The project's colour space: 0 gamma, 1 linear, -1 without player settings.
int32_t GetActiveColorSpace();
