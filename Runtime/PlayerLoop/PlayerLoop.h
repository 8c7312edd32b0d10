// The player loop: one frame of the engine as a fixed table of 129 slots.
// Entries 0-116 are step slots, called by PlayerLoop in a fixed order that is
// not their numeric order; entries 117-128 (and 102) are hook slots, called
// only by the core steps (and by rendering and screenshots) that own them.
// Each slot holds one argument-less function or null; an empty slot is
// skipped. RegisterPlayerLoopCallbacks fills the core's slots; a module
// fills its own slots when it starts and stores null when it shuts down, so
// a build without the module runs the loop unchanged around it. Slot
// writes are plain stores, resolved once; the frame itself allocates nothing.
//
// The fixed-step slots (39-52) run once per fixed step that the time
// manager grants; a recursive PlayerLoop call is refused with an error.
//
// Threading: main thread only, including slot writes.
//
//   RegisterPlayerLoopCallbacks();                      // end of engine start
//   SetPlayerLoopSlot(kPlayerLoopUpdateAudio, &UpdateAudioModule);   // a module
//   SetShouldRenderFrame(true);                         // the shell, per frame
//   PlayerLoop();
#pragma once

#include <cstdint>

typedef void (*PlayerLoopFunction)();

enum PlayerLoopSlot
{
    kPlayerLoopUpdateTime = 0,
    kPlayerLoopUpdateAsyncUploadTimeSliced = 1,
    kPlayerLoopUpdateVREarly = 4,
    kPlayerLoopEmptyStepEarly = 8,
    kPlayerLoopUpdateConnectClient = 9,
    kPlayerLoopUpdateCloudWebServices = 10,
    kPlayerLoopUpdateWebRequests = 12,
    kPlayerLoopRunMainThreadJobs = 13,
    kPlayerLoopUpdateMouseInsideWindow = 14,
    kPlayerLoopEmptyStepBeforeDevice = 16,
    kPlayerLoopCheckGraphicsDeviceState = 17,
    kPlayerLoopBeginFrameStats = 18,
    kPlayerLoopCompletePendingItems = 19,
    kPlayerLoopUpdatePreloading = 21,
    kPlayerLoopNotifyInvisibleRenderers = 22,
    kPlayerLoopReleaseStaleRenderTextures = 23,
    kPlayerLoopUpdateCanvases = 25,
    kPlayerLoopProcessInput = 26,
    kPlayerLoopUpdateVR = 28,
    kPlayerLoopRunDelayedCallsEarly = 29,
    kPlayerLoopDeliverPlatformEvents = 31,
    kPlayerLoopSampleDirectorTime = 33,
    kPlayerLoopRestoreInterpolatedBodies = 34,
    kPlayerLoopUpdateSpriteAtlases = 36,
    // Fixed-step slots.
    kPlayerLoopFirstFixedSlot = 39,
    kPlayerLoopEmptyStepFixed = 39,
    kPlayerLoopSampleDirectorFixedTime = 40,
    kPlayerLoopUpdateAudioFixed = 41,
    kPlayerLoopRunFixedUpdate = 42,
    kPlayerLoopEvaluateDirectorsStage0 = 43,
    kPlayerLoopUpdateAnimationsFixed = 44,
    kPlayerLoopUpdateVRFixed = 45,
    kPlayerLoopStepPhysics = 46,
    kPlayerLoopEvaluateDirectorsStage1 = 48,
    kPlayerLoopRunDelayedCallsFixed = 49,
    kPlayerLoopExecuteSynchronizationContextTasks = 50,
    kPlayerLoopLastFixedSlot = 52,
    kPlayerLoopInterpolateBodies = 53,
    kPlayerLoopSampleInputResetFlag = 55,
    kPlayerLoopSendQueuedGUIEvents = 56,
    kPlayerLoopSendMouseEvents = 57,
    kPlayerLoopUpdateNavigation = 58,
    kPlayerLoopUpdateTerrainWind = 59,
    kPlayerLoopRunUpdate = 62,
    kPlayerLoopEvaluateDirectorsStage2 = 63,
    kPlayerLoopRunDelayedCallsFrame = 64,
    kPlayerLoopUpdateNavigationAfterScripts = 65,
    kPlayerLoopEvaluateDirectorsStage3 = 66,
    kPlayerLoopUpdateAnimations = 67,
    kPlayerLoopEvaluateDirectorsStage4 = 68,
    kPlayerLoopEvaluateDirectorsDeferred = 69,
    kPlayerLoopUpdateNetworkManager = 70,
    kPlayerLoopUpdateMasterServer = 71,
    kPlayerLoopNetworkTransport = 72,
    kPlayerLoopSyncGraphicsJobs = 73,
    kPlayerLoopBeginParticleUpdate = 74,
    kPlayerLoopRunLateUpdate = 75,
    kPlayerLoopRunBeforeRenderHooks = 76,
    kPlayerLoopUpdateCanvasesLate = 77,
    kPlayerLoopRunCanvasHooks = 78,
    kPlayerLoopUpdateAudio = 79,
    kPlayerLoopEvaluateDirectorsStage5 = 81,
    kPlayerLoopRunDelayedCallsFrameLate = 82,
    kPlayerLoopEndParticleUpdate = 84,
    kPlayerLoopUpdateProceduralMaterials = 85,
    kPlayerLoopUpdateCustomRenderTextures = 86,
    kPlayerLoopUpdateRendererData = 87,
    kPlayerLoopUpdateRealtimeGI = 88,
    kPlayerLoopUpdateSkinnedMeshes = 89,
    kPlayerLoopDispatchQueuedMessages = 90,
    kPlayerLoopUpdateSortingGroupData = 91,
    kPlayerLoopUpdateAudioPlayers = 92,
    kPlayerLoopEvaluateDirectorsStage6 = 93,
    kPlayerLoopEmitCanvasGeometry = 95,
    kPlayerLoopRenderFrame = 96,
    kPlayerLoopClearCameraIntermediates = 97,
    kPlayerLoopRunEndOfFrameCalls = 98,
    kPlayerLoopCaptureScreenshot = 99,
    kPlayerLoopPresentFrame = 100,
    kPlayerLoopClearIntermediateRenderers = 101,
    // A hook: called by kPlayerLoopRunVRPostPresent.
    kPlayerLoopHookVRPostPresent = 102,
    kPlayerLoopUpdateScreen = 103,
    kPlayerLoopEndInputFrame = 104,
    kPlayerLoopClearInputEvents = 105,
    kPlayerLoopHandleShaderErrors = 106,
    kPlayerLoopResetInputAxes = 107,
    kPlayerLoopAllocatorFrameMaintenance = 110,
    kPlayerLoopDeliverGameCenterCallback = 111,
    kPlayerLoopBeginNextFrameStats = 112,
    kPlayerLoopRunVRPostPresent = 113,
    // Hook slots.
    kPlayerLoopFirstHookSlot = 117,
    kPlayerLoopHookCanvasPrepareCameras = 117,
    kPlayerLoopHookCanvasWillRender = 118,
    kPlayerLoopHookCanvasEmitForDisplays = 119,
    kPlayerLoopHookCanvasEmitForTextures = 120,
    kPlayerLoopHookCanvasOverlay = 121,
    kPlayerLoopHookIMGUIRepaint = 122,
    kPlayerLoopHookVRBeforeRender = 123,
    kPlayerLoopHookVREndOfFrame = 124,
    kPlayerLoopHookBeforeRenderThird = 125,
    kPlayerLoopHookScriptsBeforeRender = 126,
    kPlayerLoopHookBeforeRenderSecond = 127,
    kPlayerLoopHookTextMeshCache = 128,
    kPlayerLoopSlotCount = 129,
};

// Stores `function` (or null) in the slot. A slot outside 0-128 is refused
// with an error.
void SetPlayerLoopSlot(int slot, PlayerLoopFunction function);
// The slot's function; null for an empty slot or one outside 0-128.
PlayerLoopFunction GetPlayerLoopSlot(int slot);
// Calls a hook slot when it is filled (screenshots re-render through these).
void RunPlayerLoopHook(int slot);
// The display that hooks 121 and 122 are called for.
int GetPlayerLoopHookDisplayIndex();

// One frame.
void PlayerLoop();
// Fills the core's step slots.
void RegisterPlayerLoopCallbacks();

// The frame flags, shared with the presentation code.
struct PlayerLoopFrameFlags
{
    // Set by the shell before every frame.
    uint8_t shouldRenderFrame;
    // A frame was drawn and not yet presented.
    uint8_t framePending;
    // The next present happens even at device frame state 0.
    uint8_t presentForced;
    int32_t targetFrameRate;
};
PlayerLoopFrameFlags& GetPlayerLoopFrameFlags();

bool ShouldRenderFrame();
void SetShouldRenderFrame(bool render);
// Sampled from the object model's playing state at the start of each frame.
bool IsWorldPlaying();

// The shell's display link takes the rate through this function when it sets one.
typedef void (*TargetFrameRateFunction)(int32_t framesPerSecond);
void SetTargetFrameRateFunction(TargetFrameRateFunction function);
void SetTargetFrameRate(int32_t framesPerSecond);
int32_t GetTargetFrameRate();

// Copied by the graphics devices into the shell's present notification;
// nothing fills it yet, so it reads as zeros.
struct PlayerLoopFrameStatistics
{
    uint64_t values[7];
    uint32_t count;
};
const PlayerLoopFrameStatistics& GetPlayerLoopFrameStatistics();

// Draws one frame; with `present` set it also ends the device frame and presents.
void RenderFrame(bool present);
// Presents according to the device frame state.
void PresentFrame(int deviceFrameState);
