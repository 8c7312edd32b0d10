/*
 * Runs one engine frame by calling function pointers from a table of slots in a fixed order: the
 * steps before the fixed-rate section, then the fixed steps repeated for each fixed time step the
 * time manager grants, then the remaining steps. RegisterPlayerLoopCallbacks fills the core slots
 * with the step functions below. Other code fills further slots, including hooks that steps run by
 * slot number through RunPlayerLoopHook. The steps share one set of frame flags: RenderFrame marks
 * a drawn frame as pending, and a device present or a resolution change clears it. A guard rejects
 * a nested PlayerLoop call, and the play state is sampled once per frame.
 */
#include "Runtime/PlayerLoop/PlayerLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IFramePacing.h"
#include "Runtime/Interfaces/IProceduralMaterialQueue.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Components/QueuedSendMessage.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Null entries are skipped by RunPlayerLoopSlots and RunPlayerLoopHook, so an unfilled slot costs
// only a check.
PlayerLoopFunction s_PlayerLoopTable[kPlayerLoopSlotCount] = {};
PlayerLoopFrameFlags s_PlayerLoopFrameFlags = {1, 0, 0, 0};
const PlayerLoopFrameStatistics s_PlayerLoopFrameStatistics = {};
TargetFrameRateFunction s_TargetFrameRateFunction = nullptr;
// Re-entry guard, set only by PlayerLoopGuard for the length of one PlayerLoop call.
bool s_PlayerLoopIsRunning = false;
// Play state sampled at the start of each frame and returned by IsWorldPlaying, so every step of a
// frame sees the same answer even if play mode changes partway through.
bool s_PlayerLoopWorldPlaying = false;
// The text-field flag at SampleInputResetFlag, for the later ResetInputAxes step.
bool s_PlayerLoopSampledTextFieldInput = false;
// The display being drawn while RenderFrame runs the canvas overlay and GUI hooks; it is 0 outside
// that loop.
int s_PlayerLoopHookDisplayIndex = 0;

// Call order of the step slots: not their numeric order. Slots 7 and 116
// are never called, 102 and 117-128 are hooks.
const uint8_t kPlayerLoopStepsBeforeFixed[] = {
    0, 1, 3, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    37, 29, 30, 31, 32, 33, 34, 35, 36, 38};
// Run as a group once per granted fixed step, which can be zero or several times in one frame;
// slot 52 runs second.
const uint8_t kPlayerLoopFixedSteps[] = {39, 52, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
const uint8_t kPlayerLoopStepsAfterFixed[] = {
    53, 54, 55, 56, 61, 57, 58, 59, 60, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76,
    81, 82, 114, 77, 78, 79, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 80, 93, 94, 95, 115, 96, 97, 98,
    99, 100, 101, 113, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};

template<size_t N>
inline void RunPlayerLoopSlots(const uint8_t (&slots)[N])
{
    // Slots run in the array's order, and an empty slot is skipped without stopping the ones after
    // it.
    for (size_t i = 0; i < N; ++i)
    {
        if (PlayerLoopFunction step = s_PlayerLoopTable[slots[i]])
            step();
    }
}

// Clears the re-entry guard however the frame ends, unwinding included.
struct PlayerLoopGuard
{
    PlayerLoopGuard() { s_PlayerLoopIsRunning = true; }
    ~PlayerLoopGuard() { s_PlayerLoopIsRunning = false; }
    PlayerLoopGuard(const PlayerLoopGuard&) = delete;
    PlayerLoopGuard& operator=(const PlayerLoopGuard&) = delete;
};

// Step 2 of presenting: the device present, unless a VR device presented
// the frame itself.
void PresentDeviceFrame(IPlayerLoopGraphics& graphics)
{
    // If the VR device presents the frame, the pending flag is left as it is; only the device
    // present below clears it.
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && vr->PresentFrame())
        return;
    graphics.SetInvertProjectionMatrix(false);
    graphics.PresentFrame();
    s_PlayerLoopFrameFlags.framePending = 0;
}

void RunPlayerLoopGUIPass(IPlayerLoopGraphics& graphics, int displayIndex)
{
    // sRGB writing is turned off for the IMGUI repaint hook and the display finish, then set back
    // to its earlier value, so the pass leaves the caller's state unchanged.
    const bool sRGBWrite = graphics.GetSRGBWrite();
    graphics.SetSRGBWrite(false);
    RunPlayerLoopHook(kPlayerLoopHookIMGUIRepaint);
    graphics.FinishDisplay(displayIndex);
    graphics.SetSRGBWrite(sRGBWrite);
}
}

// The core's steps, stored by RegisterPlayerLoopCallbacks. Each tests its
// own condition and the objects it needs.
namespace PlayerLoopSteps
{
void EmptyStep()
{
}

void UpdateTime()
{
    IFramePacing* pacing = GetIFramePacing();
    // A frame the pacer rejects skips both the per-frame camera step and the time update.
    if (pacing != nullptr && !pacing->AcceptFrame())
        return;
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->RunPerFrameCameraStep();
    if (TimeManager* time = GetTimeManager())
        time->Update();
}

void UpdateAsyncUploadTimeSliced()
{
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->ApplyAsyncUploadSettings();
}

void RunMainThreadJobs()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ExecuteMainThreadJobs();
}

void UpdateMouseInsideWindow()
{
    if (IsBatchMode())
        return;
    ScreenManager* screen = GetScreenManager();
    InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const float x = input->GetMousePositionX();
    const float y = input->GetMousePositionY();
    // Both edges count as inside: on a 1000 × 500 screen, a mouse at (1000, 500) is inside and one
    // at (−0.5, 10) is outside.
    screen->SetCursorInsideWindow(x >= 0.0f && y >= 0.0f && x <= static_cast<float>(screen->GetWidth()) && y <= static_cast<float>(screen->GetHeight()));
}

void CheckGraphicsDeviceState()
{
    if (IsBatchMode())
        return;
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    // Presents a frame that RenderFrame left pending when the device reports frame state 0, which
    // covers a frame that PresentFrame declined to present in the previous loop.
    if (graphics != nullptr && graphics->GetFrameState() == 0 && s_PlayerLoopFrameFlags.framePending)
        PresentDeviceFrame(*graphics);
}

void BeginFrameStats()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    // Statistics are reset here at frame state 0; BeginNextFrameStats resets them at state 1, so
    // each state has one reset point in the loop.
    if (graphics != nullptr && graphics->GetFrameState() == 0)
        graphics->ResetFrameStats();
}

// One-shot platform events raised since the last frame: a change of the
// display list, then the deferred "OnApplicationPause" messages.
void DeliverPlatformEvents()
{
    DeliverDisplaysChangedEvent();
    DeliverDeferredApplicationPauseMessages();
}

void UpdatePreloading()
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->IntegrateFrame();
}

void NotifyInvisibleRenderers()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    if (graphics != nullptr && ShouldRenderFrame())
        graphics->NotifyInvisibleRenderers();
}

void ReleaseStaleRenderTextures()
{
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->ReleaseStaleRenderTextures(15);
    // The text mesh cache hook runs even when there is no graphics device.
    RunPlayerLoopHook(kPlayerLoopHookTextMeshCache);
}

void ProcessInput()
{
    InputManager* input = GetInputManager();
    if (input != nullptr && IsWorldPlaying())
        input->ProcessInput();
}

void RunDelayedCalls(int32_t mask)
{
    // The mask picks which group of delayed calls runs; without a manager, nothing runs.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(mask);
}

void RunDelayedCallsEarly()
{
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
}

void RunFixedUpdate()
{
    // Called once per fixed step from the fixed group, and only while playing.
    if (IsWorldPlaying())
        GetFixedBehaviourManager().Update();
}

void RunDelayedCallsFixed()
{
    if (IsWorldPlaying())
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
}

void CompletePendingItems()
{
    RunMainThreadTasks();
}

void SendMouseEvents()
{
    if (!IsWorldPlaying())
        return;
    BuildSettings* settings = GetBuildSettings();
    // Mouse events reach scripts only when build settings exist and report that scripts use them.
    if (settings != nullptr && settings->GetUsesOnMouseEvents())
        SendMouseEventsToScripts();
}

void DispatchQueuedMessages()
{
    DeliverQueuedSendMessages(GetQueuedSendMessageQueue());
}

void SampleInputResetFlag()
{
    InputManager* input = GetInputManager();
    // A missing input manager counts as no text-field input.
    s_PlayerLoopSampledTextFieldInput = input != nullptr && input->GetTextFieldInput();
}

void RunUpdate()
{
    GetBehaviourManager().Update();
}

void RunDelayedCallsFrame()
{
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
}

void RunNetworkUpdate(int managerSlot)
{
    if (!IsWorldPlaying())
        return;
    // The slot's object must be a GameManager to receive NetworkUpdate; an empty slot or an object
    // of another type is skipped.
    Object* manager = GetManagerFromContext(managerSlot);
    if (manager != nullptr && manager->Is<GameManager>())
        static_cast<GameManager*>(manager)->NetworkUpdate();
}

void UpdateNetworkManager()
{
    RunNetworkUpdate(ManagerContext::kNetworkManager);
}

void UpdateMasterServer()
{
    RunNetworkUpdate(ManagerContext::kMasterServerInterface);
}

void RunLateUpdate()
{
    GetLateBehaviourManager().Update();
}

void RunBeforeRenderHooks()
{
    RunPlayerLoopHook(kPlayerLoopHookVRBeforeRender);
    RunPlayerLoopHook(kPlayerLoopHookBeforeRenderSecond);
    RunPlayerLoopHook(kPlayerLoopHookBeforeRenderThird);
    RunPlayerLoopHook(kPlayerLoopHookScriptsBeforeRender);
}

void RunCanvasHooks()
{
    RunPlayerLoopHook(kPlayerLoopHookCanvasPrepareCameras);
    RunPlayerLoopHook(kPlayerLoopHookCanvasWillRender);
}

void UpdateProceduralMaterials()
{
    if (IProceduralMaterialQueue* materials = GetIProceduralMaterialQueue())
        materials->ProcessPendingWork(false);
}

void UpdateCustomRenderTextures()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    if (graphics != nullptr && ShouldRenderFrame() && graphics->IsValidState())
        graphics->UpdateCustomRenderTextures();
}

void UpdateRendererData()
{
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->UpdateRendererData();
}

void EmitCanvasGeometry()
{
    RunPlayerLoopHook(kPlayerLoopHookCanvasEmitForTextures);
    RunPlayerLoopHook(kPlayerLoopHookCanvasEmitForDisplays);
}

void RenderFrame()
{
    // Draws without presenting, which is left to the PresentFrame step.
    if (ShouldRenderFrame() && !IsBatchMode())
        ::RenderFrame(false);
}

void ClearCameraIntermediates()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    // This is the opposite condition to RenderFrame: in batch mode nothing is drawn, but camera
    // intermediates are still cleared on frames that would render.
    if (graphics != nullptr && ShouldRenderFrame() && IsBatchMode())
        graphics->ClearCameraIntermediateRenderers();
}

void RunEndOfFrameCalls()
{
    // End-of-frame delayed calls and the VR end-of-frame hook run only on frames that render.
    if (!ShouldRenderFrame())
        return;
    RunDelayedCalls(DelayedCallManager::kEndOfFrame);
    RunPlayerLoopHook(kPlayerLoopHookVREndOfFrame);
}

void PresentFrame()
{
    if (!ShouldRenderFrame() || IsBatchMode())
        return;
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        ::PresentFrame(graphics->GetFrameState());
}

void ClearIntermediateRenderers()
{
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->ClearIntermediateRenderers();
}

void RunVRPostPresent()
{
    if (ShouldRenderFrame())
        RunPlayerLoopHook(kPlayerLoopHookVRPostPresent);
}

void UpdateScreen()
{
    ScreenManager* screen = GetScreenManager();
    // After a resolution change, any pending frame is dropped and the next ::PresentFrame call at
    // frame state 0 presents anyway.
    if (screen != nullptr && screen->UpdateResolution())
    {
        s_PlayerLoopFrameFlags.framePending = 0;
        s_PlayerLoopFrameFlags.presentForced = 1;
    }
}

void EndInputFrame()
{
    if (InputManager* input = GetInputManager())
        input->EndInputFrame();
}

void ClearInputEvents()
{
    if (InputEventQueue* events = GetInputEventQueue())
        events->Clear();
}

void HandleShaderErrors()
{
    if (IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics())
        graphics->HandleShaderErrors();
}

void ResetInputAxes()
{
    // Only a text field that gained input during this frame resets the axes.
    InputManager* input = GetInputManager();
    // For example, a flag sampled as false that is true now resets the axes; a flag that was true
    // at both points does not.
    if (input != nullptr && input->GetTextFieldInput() && !s_PlayerLoopSampledTextFieldInput)
        input->ResetInputAxes();
}

void AllocatorFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

void BeginNextFrameStats()
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    if (graphics != nullptr && graphics->GetFrameState() == 1)
        graphics->ResetFrameStats();
}
}

void SetPlayerLoopSlot(int slot, PlayerLoopFunction function)
{
    // An out-of-range slot logs an error and leaves the table untouched.
    if (slot < 0 || slot >= kPlayerLoopSlotCount)
    {
        ErrorString("Player loop slot index out of range.");
        return;
    }
    s_PlayerLoopTable[slot] = function;
}

PlayerLoopFunction GetPlayerLoopSlot(int slot)
{
    // Out-of-range reads return null without logging, so RunPlayerLoopHook silently ignores a bad
    // slot.
    if (slot < 0 || slot >= kPlayerLoopSlotCount)
        return nullptr;
    return s_PlayerLoopTable[slot];
}

void RunPlayerLoopHook(int slot)
{
    if (PlayerLoopFunction hook = GetPlayerLoopSlot(slot))
        hook();
}

int GetPlayerLoopHookDisplayIndex()
{
    return s_PlayerLoopHookDisplayIndex;
}

void PlayerLoop()
{
    // A nested call returns at once and leaves the outer frame to finish; the guard below keeps
    // the flag set for the whole frame.
    if (s_PlayerLoopIsRunning)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    PlayerLoopGuard guard;
    s_PlayerLoopWorldPlaying = IsPlaying();

    RunPlayerLoopSlots(kPlayerLoopStepsBeforeFixed);
    // Without a time manager, the fixed group is skipped entirely. With one, the group repeats
    // while StepFixedTime grants another step, so a slow frame may run it several times and a fast
    // frame not at all.
    if (TimeManager* time = GetTimeManager())
    {
        while (time->StepFixedTime())
            RunPlayerLoopSlots(kPlayerLoopFixedSteps);
    }
    RunPlayerLoopSlots(kPlayerLoopStepsAfterFixed);
}

void RegisterPlayerLoopCallbacks()
{
    using namespace PlayerLoopSteps;
    struct CoreStep
    {
        int slot;
        PlayerLoopFunction function;
    };
    // EmptyStep fills three slots, and RunDelayedCallsFrame fills two, so dynamic-frame-rate
    // delayed calls run at two points of the frame. The script before-render hook slot is filled
    // here too, and RunBeforeRenderHooks calls it.
    static const CoreStep kCoreSteps[] = {
        {kPlayerLoopUpdateTime, &UpdateTime},
        {kPlayerLoopUpdateAsyncUploadTimeSliced, &UpdateAsyncUploadTimeSliced},
        {kPlayerLoopEmptyStepEarly, &EmptyStep},
        {kPlayerLoopRunMainThreadJobs, &RunMainThreadJobs},
        {kPlayerLoopUpdateMouseInsideWindow, &UpdateMouseInsideWindow},
        {kPlayerLoopEmptyStepBeforeDevice, &EmptyStep},
        {kPlayerLoopCheckGraphicsDeviceState, &CheckGraphicsDeviceState},
        {kPlayerLoopBeginFrameStats, &BeginFrameStats},
        {kPlayerLoopCompletePendingItems, &CompletePendingItems},
        {kPlayerLoopDeliverPlatformEvents, &DeliverPlatformEvents},
        {kPlayerLoopUpdatePreloading, &UpdatePreloading},
        {kPlayerLoopNotifyInvisibleRenderers, &NotifyInvisibleRenderers},
        {kPlayerLoopReleaseStaleRenderTextures, &ReleaseStaleRenderTextures},
        {kPlayerLoopProcessInput, &ProcessInput},
        {kPlayerLoopRunDelayedCallsEarly, &RunDelayedCallsEarly},
        {kPlayerLoopEmptyStepFixed, &EmptyStep},
        {kPlayerLoopRunFixedUpdate, &RunFixedUpdate},
        {kPlayerLoopRunDelayedCallsFixed, &RunDelayedCallsFixed},
        {kPlayerLoopExecuteSynchronizationContextTasks, &ExecuteScriptSynchronizationContextTasks},
        {kPlayerLoopSampleInputResetFlag, &SampleInputResetFlag},
        {kPlayerLoopSendMouseEvents, &SendMouseEvents},
        {kPlayerLoopRunUpdate, &RunUpdate},
        {kPlayerLoopRunDelayedCallsFrame, &RunDelayedCallsFrame},
        {kPlayerLoopUpdateNetworkManager, &UpdateNetworkManager},
        {kPlayerLoopUpdateMasterServer, &UpdateMasterServer},
        {kPlayerLoopRunLateUpdate, &RunLateUpdate},
        {kPlayerLoopRunBeforeRenderHooks, &RunBeforeRenderHooks},
        {kPlayerLoopRunDelayedCallsFrameLate, &RunDelayedCallsFrame},
        {kPlayerLoopRunCanvasHooks, &RunCanvasHooks},
        {kPlayerLoopUpdateProceduralMaterials, &UpdateProceduralMaterials},
        {kPlayerLoopUpdateCustomRenderTextures, &UpdateCustomRenderTextures},
        {kPlayerLoopUpdateRendererData, &UpdateRendererData},
        {kPlayerLoopDispatchQueuedMessages, &DispatchQueuedMessages},
        {kPlayerLoopEmitCanvasGeometry, &EmitCanvasGeometry},
        {kPlayerLoopRenderFrame, &PlayerLoopSteps::RenderFrame},
        {kPlayerLoopClearCameraIntermediates, &ClearCameraIntermediates},
        {kPlayerLoopRunEndOfFrameCalls, &RunEndOfFrameCalls},
        {kPlayerLoopPresentFrame, &PlayerLoopSteps::PresentFrame},
        {kPlayerLoopClearIntermediateRenderers, &ClearIntermediateRenderers},
        {kPlayerLoopRunVRPostPresent, &RunVRPostPresent},
        {kPlayerLoopUpdateScreen, &UpdateScreen},
        {kPlayerLoopEndInputFrame, &EndInputFrame},
        {kPlayerLoopClearInputEvents, &ClearInputEvents},
        {kPlayerLoopHandleShaderErrors, &HandleShaderErrors},
        {kPlayerLoopResetInputAxes, &ResetInputAxes},
        {kPlayerLoopAllocatorFrameMaintenance, &AllocatorFrameMaintenance},
        {kPlayerLoopBeginNextFrameStats, &BeginNextFrameStats},
        {kPlayerLoopHookScriptsBeforeRender, &InvokeScriptsOnBeforeRender},
    };
    // Writes straight into the table, replacing anything already in these slots and leaving every
    // other slot as it was.
    for (const CoreStep& step : kCoreSteps)
        s_PlayerLoopTable[step.slot] = step.function;
    // The graphics-jobs slot is the device start's to fill.
    GetGfxDeviceStartHooks().installGraphicsJobsSyncStep = [](void (*step)()) { SetPlayerLoopSlot(kPlayerLoopSyncGraphicsJobs, step); };
}

PlayerLoopFrameFlags& GetPlayerLoopFrameFlags()
{
    return s_PlayerLoopFrameFlags;
}

bool ShouldRenderFrame()
{
    return s_PlayerLoopFrameFlags.shouldRenderFrame != 0;
}

void SetShouldRenderFrame(bool render)
{
    s_PlayerLoopFrameFlags.shouldRenderFrame = render ? 1 : 0;
}

bool IsWorldPlaying()
{
    return s_PlayerLoopWorldPlaying;
}

void SetTargetFrameRateFunction(TargetFrameRateFunction function)
{
    s_TargetFrameRateFunction = function;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    // The rate is stored before the callback runs, so GetTargetFrameRate already returns the new
    // rate inside the callback.
    s_PlayerLoopFrameFlags.targetFrameRate = framesPerSecond;
    if (s_TargetFrameRateFunction != nullptr)
        s_TargetFrameRateFunction(framesPerSecond);
}

int32_t GetTargetFrameRate()
{
    return s_PlayerLoopFrameFlags.targetFrameRate;
}

const PlayerLoopFrameStatistics& GetPlayerLoopFrameStatistics()
{
    return s_PlayerLoopFrameStatistics;
}

void RenderFrame(bool present)
{
    // Nothing is drawn without a device.
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    if (graphics == nullptr)
        return;
    // An invalid device gets one chance to recover through HandleInvalidState; if that fails, the
    // frame is skipped and framePending keeps its old value.
    if (!graphics->IsValidState() && !graphics->HandleInvalidState())
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }

    graphics->RenderCamerasToTextures();
    graphics->SetBackBufferActive();
    // A device frame is begun only when none is open, so a frame that was left open is reused.
    if (!graphics->IsInsideFrame())
        graphics->BeginFrame();

    ScreenManager* screen = GetScreenManager();
    const int displayCount = graphics->GetDisplayCount();
    // Only main displays are drawn; for each one, the screen and the device are pointed at it
    // before its cameras and overlay run.
    for (int display = 0; display < displayCount; ++display)
    {
        if (!graphics->IsMainDisplay(display))
            continue;
        if (screen != nullptr)
            screen->SetActiveDisplay(display);
        graphics->SetActiveDisplay(display);
        graphics->RenderCamerasForDisplay(display);
        s_PlayerLoopHookDisplayIndex = display;
        RunPlayerLoopHook(kPlayerLoopHookCanvasOverlay);
        // Stereo runs the GUI pass twice, the second time with eye 1, and then returns the device
        // to eye 0.
        if (screen != nullptr && screen->IsStereoscopic())
        {
            RunPlayerLoopGUIPass(*graphics, display);
            graphics->SetStereoActiveEye(1);
            RunPlayerLoopGUIPass(*graphics, display);
            graphics->SetStereoActiveEye(0);
        }
        else
        {
            RunPlayerLoopGUIPass(*graphics, display);
        }
    }
    // Reset so that hooks called outside this loop read display 0.
    s_PlayerLoopHookDisplayIndex = 0;

    graphics->FlushAsyncJobs();
    // Only when presenting: threaded rendering waits for the async jobs, and the dynamic vertex
    // buffer moves on to its next frame.
    if (graphics->ShouldPresent())
    {
        if (graphics->IsThreadedRendering())
            graphics->WaitAsyncJobs();
        graphics->AdvanceDynamicVBOFrame();
    }
    graphics->SetBackBufferActive();
    // Marks the drawn frame as waiting to be presented; only PresentDeviceFrame or UpdateScreen
    // clears the flag.
    s_PlayerLoopFrameFlags.framePending = 1;

    // With present false, the frame stays open and pending for PresentFrame or
    // CheckGraphicsDeviceState.
    if (present)
    {
        graphics->EndFrame();
        PresentDeviceFrame(*graphics);
    }
    // The screen is returned to display 0 whether or not the frame was presented.
    if (screen != nullptr)
        screen->SetActiveDisplay(0);
}

void PresentFrame(int deviceFrameState)
{
    IPlayerLoopGraphics* graphics = GetIPlayerLoopGraphics();
    if (graphics == nullptr)
        return;
    // Closes any frame that RenderFrame left open before deciding whether to present.
    if (graphics->IsInsideFrame())
        graphics->EndFrame();
    // State 1 always presents, while state 0 presents only if UpdateScreen forced it, and the
    // force flag is consumed either way. For example, state 0 without the force ends the frame but
    // leaves framePending set, so CheckGraphicsDeviceState presents it in the next loop if the
    // state is still 0.
    const bool present = deviceFrameState == 1 || (deviceFrameState == 0 && s_PlayerLoopFrameFlags.presentForced);
    s_PlayerLoopFrameFlags.presentForced = 0;
    if (present)
        PresentDeviceFrame(*graphics);
}
