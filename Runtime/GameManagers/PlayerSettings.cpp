/*
 * Defines the player settings global manager: its defaults, the repair of loaded values, and the
 * field-by-field layout that Transfer reads from and writes to data files. The constructor gives
 * each string and vector the object's memory label and then runs Reset. After a load,
 * AwakeFromLoad pushes the stack-trace kinds into logging. InitializeClass is passed to the type
 * registration as the class initializer and registers the former field names. The free accessors
 * reach the instance through slot kPlayerSettings of the manager table, so they find it only once
 * that slot has been filled.
 */
#include "Runtime/GameManagers/PlayerSettings.h"

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// "productGUID" as stored: "GUID" with "data[0]" ... "data[3]".
struct PlayerSettingsSerializedGUID
{
    // Serialized under the type name GUID. It holds a pointer to the settings' own GUID, so
    // reading writes straight into productGUID.
    MIRUX_DECLARE_SERIALIZE(GUID)
    MiruxGUID* guid;
};

template<class TransferFunction>
void PlayerSettingsSerializedGUID::Transfer(TransferFunction& transfer)
{
    // The four words go in index order under the names data[0] to data[3].
    transfer.Transfer(guid->data[0], "data[0]");
    transfer.Transfer(guid->data[1], "data[1]");
    transfer.Transfer(guid->data[2], "data[2]");
    transfer.Transfer(guid->data[3], "data[3]");
}

// Former field names, registered in this order.
const char* const kPlayerSettingsRenamedFields[][2] = {
    {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"iPhoneBundleVersion", "bundleVersion"},
    {"enableHWStatistics", "submitAnalytics"},
    {"preloadShaders", "keepLoadedShadersAlive"},
    {"Override IPod Music", "muteOtherAudioSources"},
    {"singlePassStereoRendering", "m_StereoRenderingPath"},
};
}

template<class TransferFunction>
void PlayerSettingsAspectRatios::Transfer(TransferFunction& transfer)
{
    // The names keep their colons as stored. Only the last field carries the align flag, so
    // padding falls after the group rather than between its members.
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others", kAlignBytesFlag);
}

Type PlayerSettings::s_TypeRecord;

// productGUID is zeroed here because Reset leaves the identity fields alone; the six identity
// fields are set up only in this initializer list.
PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , productGUID{{0, 0, 0, 0}}
    , companyName(label)
    , productName(label)
    , mobileMTRenderingBaked(false)
    , macAppStoreCategory(label)
    , bundleVersion(label)
    , preloadedAssets(label)
    , cloudProjectId(label)
    , projectName(label)
    , organizationId(label)
{
    // The vectors get their memory label before Reset fills them.
    m_StackTraceTypes.set_memory_label(label);
    m_ColorGamuts.set_memory_label(label);
    Reset();
}

PlayerSettings::~PlayerSettings()
{
}

void PlayerSettings::RegisterClass(TypeRegistry& registry)
{
    // InitializeClass is attached here, so the renamed-field registration belongs to the type's
    // registration.
    registry.RegisterType(MakeTypeDescriptor<PlayerSettings>("PlayerSettings", "", kClassID, kTypeNoFlags, &PlayerSettings::InitializeClass));
}

void PlayerSettings::InitializeClass()
{
    // Each pair gives the former name first and the name Transfer uses now second, for example
    // defaultWebScreenWidth to defaultScreenWidthWeb. Pairs are registered in array order.
    for (const auto& rename : kPlayerSettingsRenamedFields)
        RegisterRenamedField("PlayerSettings", rename[0], rename[1]);
}

void PlayerSettings::Reset()
{
    // Base state is reset before this class's own fields.
    Super::Reset();
    // productGUID, companyName, productName, cloudProjectId, projectName and
    // organizationId identify the project and survive a reset.
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Object>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    // kStackTraceTypeCount entries with fill value 1; CheckConsistency restores the same length
    // for loaded data.
    m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    m_ReservedBool = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // Resetting from a default-constructed value resets all five aspect-ratio fields at once.
    m_SupportedAspectRatios = PlayerSettingsAspectRatios();
    bundleVersion = "1.0";
    // Frees the storage as well as emptying the list.
    preloadedAssets.clear_dealloc();
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings.Reset();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    m_ColorGamuts.clear();
    // After a reset the list always holds exactly one entry, 0.
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamps into 0-1: a loaded -3 becomes 0 and a loaded 5 becomes 1.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    // A loaded list of another length, for example a shorter one from older data, is resized to
    // kStackTraceTypeCount with fill value 1.
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    // Caps the threshold at 100; for example, 250 becomes 100.
    if (xboxOnePresentImmediateThreshold > 100)
        xboxOnePresentImmediateThreshold = 100;
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs after the base wake-up, so the log takes the values just loaded.
    ApplyStackTraceTypes();
}

// The loop stops at the smallest of the entry limit, the log's type count and the list's size, so
// a short list is never read past its end.
void PlayerSettings::ApplyStackTraceTypes() const
{
    // The log knows fewer types than there are entries; the surplus entry
    // is carried for the data's sake.
    for (int type = 0; type < kStackTraceTypeCount && type < kLogTypeCount && size_t(type) < m_StackTraceTypes.size(); ++type)
        SetStackTraceKind(LogType(type), StackTraceKind(m_StackTraceTypes[size_t(type)]));
}

bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    // Orientations 0-3 map to portrait, portrait upside down, landscape right and landscape left;
    // for example 2 answers allowedAutorotateToLandscapeRight.
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            // Any other value is logged and answers false.
            ErrorString("orientation out of range");
            return false;
    }
}

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stores kClassVersion with the data.
    transfer.SetVersion(kClassVersion);
    // Vectors and strings align after themselves (on their "Array" node in
    // the type tree), so they carry no align flag here.

    PlayerSettingsSerializedGUID guid = {&productGUID};
    // The wrapper points at productGUID, so reading fills the member directly.
    transfer.Transfer(guid, "productGUID");
    TRANSFER(AndroidProfiler);
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured", kAlignBytesFlag);
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    transfer.Transfer(useOnDemandResources, "useOnDemandResources", kAlignBytesFlag);
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency", kAlignBytesFlag);
    TRANSFER(companyName);
    TRANSFER(productName);
    // Stored as an object reference, but recorded in the type tree under the type string
    // PPtr<Texture2D>.
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kTransferUsingFlowMappingStyle);
    // Called directly rather than through transfer.Transfer, so its fields sit at this level with
    // no wrapping field of their own.
    m_SplashScreen.Transfer(transfer);
    transfer.TransferWithTypeString(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen", "PPtr<Texture2D>");
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);

    // The byte after m_MTRendering is padding to the layout and the writer,
    // but the stream reader takes it as mobileMTRenderingBaked.
    if constexpr (TransferFunction::IsReading() && !TransferFunction::IsSafeTypeTreeReading())
    {
        // The stream reader takes m_MTRendering, then the following byte into
        // mobileMTRenderingBaked with no field name, and aligns only after that. The next field
        // therefore starts where the writer's padding ends.
        TRANSFER(m_MTRendering);
        transfer.TransferBasicData(mobileMTRenderingBaked);
        transfer.Align();
    }
    else
    {
        // The writer and other transfers align right after m_MTRendering, so the byte that follows
        // is plain padding.
        transfer.Transfer(m_MTRendering, "m_MTRendering", kAlignBytesFlag);
    }
    // Safe type-tree reading has already run the aligned m_MTRendering branch above, and then
    // reads mobileMTRenderingBaked by name.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
        TRANSFER(mobileMTRenderingBaked);

    TRANSFER(m_StackTraceTypes);
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(tizenShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Transfer(androidBlitType, "androidBlitType", kAlignBytesFlag);
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(macRetinaSupport);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    // These two fields keep stored names that contain spaces.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    transfer.Transfer(m_ReservedBool, "m_ReservedBool", kAlignBytesFlag);
    TRANSFER(macAppStoreCategory);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch", kAlignBytesFlag);
    TRANSFER(graphicsJobMode);
    TRANSFER(macFullscreenMode);
    // Mode 0 is gone; every pass, the writer after writing it, moves it to 1.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    TRANSFER(d3d9FullscreenMode);
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode", kAlignBytesFlag);
    TRANSFER(xboxSpeechDB);
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation", kAlignBytesFlag);
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest", kAlignBytesFlag);
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling", kAlignBytesFlag);
    TRANSFER(metalFramebufferOnly);
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear", kAlignBytesFlag);
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram", kAlignBytesFlag);
    TRANSFER(xboxOnePresentImmediateThreshold);
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM", kAlignBytesFlag);
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    TRANSFER(wiiUSupportsNunchuk);
    TRANSFER(wiiUSupportsClassicController);
    TRANSFER(wiiUSupportsBalanceBoard);
    TRANSFER(wiiUSupportsMotionPlus);
    TRANSFER(wiiUSupportsProController);
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture", kAlignBytesFlag);
    TRANSFER(wiiUControllerCount);
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    TRANSFER(metroInputSource);
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore", kAlignBytesFlag);
    TRANSFER(vrSettings);
    // An explicit align after vrSettings, so protectGraphicsMemory starts on a boundary whatever
    // vrSettings wrote last.
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory", kAlignBytesFlag);
    transfer.Transfer(useHDRDisplay, "useHDRDisplay", kAlignBytesFlag);
    TRANSFER(m_ColorGamuts);
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    TRANSFER(androidSupportedAspectRatio);
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio", kAlignBytesFlag);
    // The identity fields that Reset preserves are stored near the end, after the platform fields.
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // The cast relies on slot kPlayerSettings holding a PlayerSettings; LoadGlobalManagers refuses
    // an object of any other class in slot 0.
    return static_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}

int32_t GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // -1 stands for no settings object in the table.
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}
