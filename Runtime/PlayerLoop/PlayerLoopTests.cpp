/*
 * Tests that drive PlayerLoop through its slot table and check what happens. The PlayerLoopTest
 * fixture starts each test from an emptied table, default frame flags and no graphics object, and
 * saves the process's table, flags and batch mode so TearDown can put them back. Each test fills
 * slots with trace steps, the core's callbacks or its own functions, and may install a recording
 * graphics object, a time manager, an input manager or other managers. It then runs one or more
 * frames and compares the recorded slot numbers, graphics calls, log entries or manager state with
 * the expected sequence. A global environment registers the types the core steps need once, before
 * any test runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Components/QueuedSendMessage.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopGraphics.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Testing/TestVRDevice.h"

// Stands in for the network managers of table slots 13 and 14.
class PlayerLoopTestNetworkManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(PlayerLoopTestNetworkManager, GlobalGameManager)
public:
    PlayerLoopTestNetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void NetworkUpdate() override;

    // NetworkUpdate pushes this value into s_PlayerLoopTrace. The tests use values above 128 so
    // they cannot be mistaken for slot numbers recorded by trace steps.
    int traceValue = 0;
};

Type PlayerLoopTestNetworkManager::s_TypeRecord;

void PlayerLoopTestNetworkManager::RegisterClass(TypeRegistry& registry)
{
    // Called from the environment's SetUp before InitializeAllTypes, so the type exists before a
    // test creates one with NewObject.
    registry.RegisterType(MakeTypeDescriptor<PlayerLoopTestNetworkManager>("PlayerLoopTestNetworkManager", "", 95201, kTypeNoFlags));
}

namespace
{
class PlayerLoopTestEnvironment : public ::testing::Environment
{
public:
    // Runs once for the whole test program. Every RegisterClass call comes before
    // InitializeAllTypes, which is why the test manager class is registered here as well.
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        GameManager::RegisterClass(registry);
        GlobalGameManager::RegisterClass(registry);
        TimeManager::RegisterClass(registry);
        InputManager::RegisterClass(registry);
        DelayedCallManager::RegisterClass(registry);
        PlayerLoopTestNetworkManager::RegisterClass(registry);
        registry.InitializeAllTypes();
        InputManager::InitializeClass();
        // The core's update steps run the behaviour lists, which the engine
        // creates with the Behaviour class.
        CreateBehaviourManagers();
    }
};

::testing::Environment* const s_PlayerLoopTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new PlayerLoopTestEnvironment);

// Each trace step and each PlayerLoopTestNetworkManager appends here in the order it ran.
// PlayerLoopTest::SetUp clears it before every test.
std::vector<int> s_PlayerLoopTrace;

// One distinct function per slot. PlayerLoopFunction takes no arguments, so the slot number is
// built into the template instance: PlayerLoopTraceStep<42> pushes 42.
template<int Slot>
void PlayerLoopTraceStep()
{
    s_PlayerLoopTrace.push_back(Slot);
}

// The fold over the comma operator calls SetPlayerLoopSlot in pack order. For example,
// integer_sequence<int, 0, 112> puts trace steps in slots 0 and 112, and
// make_integer_sequence<int, kPlayerLoopSlotCount> fills all 129 slots.
template<int... Slots>
void FillPlayerLoopWithTraceSteps(std::integer_sequence<int, Slots...>)
{
    (SetPlayerLoopSlot(Slots, &PlayerLoopTraceStep<Slots>), ...);
}
}

void PlayerLoopTestNetworkManager::NetworkUpdate()
{
    s_PlayerLoopTrace.push_back(traceValue);
}

namespace
{
// Records what the loop asks of the rendering side.
class RecordingPlayerLoopGraphics : public IPlayerLoopGraphics
{
public:
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override { Record("HandleInvalidState"); return recovers; }
    // Defaults to 1, the state in which PresentFrame presents. A test sets 0 to hold the present
    // back.
    int GetFrameState() override { return frameState; }
    bool IsInsideFrame() override { return insideFrame; }
    // BeginFrame and EndFrame keep insideFrame in step, so IsInsideFrame tells the loop whether a
    // device frame is open.
    void BeginFrame() override { Record("BeginFrame"); insideFrame = true; }
    void EndFrame() override { Record("EndFrame"); insideFrame = false; }
    void ResetFrameStats() override { Record("ResetFrameStats"); }
    void SetActiveDisplay(int) override {}
    void SetStereoActiveEye(int) override {}
    bool GetSRGBWrite() override { return sRGBWrite; }
    void SetSRGBWrite(bool enable) override { sRGBWrite = enable; }
    void FlushAsyncJobs() override {}
    // Always true here, so presenting depends only on the frame state, the forced flag and any VR
    // device.
    bool ShouldPresent() override { return true; }
    bool IsThreadedRendering() override { return false; }
    void WaitAsyncJobs() override {}
    void AdvanceDynamicVBOFrame() override {}
    void SetInvertProjectionMatrix(bool) override {}
    void PresentFrame() override { Record("Present"); }
    void ApplyAsyncUploadSettings() override {}
    void HandleShaderErrors() override {}
    // A single main display at index 0, so a rendered frame records RenderCamerasForDisplay
    // exactly once.
    int GetDisplayCount() override { return 1; }
    bool IsMainDisplay(int displayIndex) override { return displayIndex == 0; }
    void RunPerFrameCameraStep() override {}
    void RenderCamerasToTextures() override { Record("RenderCamerasToTextures"); }
    void RenderCamerasForDisplay(int) override { Record("RenderCamerasForDisplay"); }
    void ClearCameraIntermediateRenderers() override { Record("ClearCameraIntermediateRenderers"); }
    void SetBackBufferActive() override {}
    // Snapshots the sRGB write state at the end of the GUI pass. This lets a test see what the
    // loop had set during the pass, even after it has been restored.
    void FinishDisplay(int) override { sRGBWriteDuringGUI = sRGBWrite; }
    void ReleaseStaleRenderTextures(int) override {}
    void UpdateCustomRenderTextures() override {}
    void UpdateRendererData() override {}
    void NotifyInvisibleRenderers() override {}
    void ClearIntermediateRenderers() override {}

    void Record(const char* call) { calls.push_back(call); }
    // Counts how often a call name was recorded. For example, after one PresentFrame(1) with no VR
    // device, Count("Present") is 1.
    int Count(const std::string& call) const
    {
        int count = 0;
        for (const std::string& c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    // Only the calls whose order or count a test checks are recorded. The other overrides do
    // nothing or return the fields below.
    std::vector<std::string> calls;
    bool valid = true;
    // What HandleInvalidState returns when IsValidState reports false: false keeps the device lost
    // and RenderFrame skips drawing.
    bool recovers = false;
    int frameState = 1;
    bool insideFrame = false;
    bool sRGBWrite = true;
    bool sRGBWriteDuringGUI = true;
};

// Every test starts from an empty table, default flags and no device, and
// gets the process's table back afterwards.
class PlayerLoopTest : public ::testing::Test
{
protected:
    // Saves every slot and then empties it, so steps registered by the process or by an earlier
    // RegisterPlayerLoopCallbacks do not run. The flags become shouldRenderFrame 1 with every
    // other field 0. Batch mode is turned off so the rendering paths are taken.
    void SetUp() override
    {
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        {
            m_SavedTable[slot] = GetPlayerLoopSlot(slot);
            SetPlayerLoopSlot(slot, nullptr);
        }
        m_SavedFlags = GetPlayerLoopFrameFlags();
        GetPlayerLoopFrameFlags() = PlayerLoopFrameFlags{1, 0, 0, 0};
        m_SavedBatchMode = IsBatchMode();
        SetBatchMode(false);
        s_PlayerLoopTrace.clear();
    }
    // Clears the graphics object and the time manager from the context before destroying the
    // manager, so nothing reachable still points at it. Then it restores batch mode, the flags and
    // all 129 slots.
    void TearDown() override
    {
        SetIPlayerLoopGraphics(nullptr);
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        if (m_Time != nullptr)
            DestroySingleObject(m_Time);
        SetBatchMode(m_SavedBatchMode);
        GetPlayerLoopFrameFlags() = m_SavedFlags;
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            SetPlayerLoopSlot(slot, m_SavedTable[slot]);
    }

    // A time manager fresh from a reset: its first fixed-step pass is granted.
    void InstallTimeManager()
    {
        // The manager is put into the manager context, where GetTimeManager and the core time
        // steps find it. m_Time is kept so TearDown can destroy it.
        m_Time = NewObject<TimeManager>();
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }

    void InstallGraphics() { SetIPlayerLoopGraphics(&m_Graphics); }

    PlayerLoopFunction m_SavedTable[kPlayerLoopSlotCount];
    PlayerLoopFrameFlags m_SavedFlags;
    bool m_SavedBatchMode = false;
    TimeManager* m_Time = nullptr;
    // Owned by the fixture and alive for the whole test. InstallGraphics publishes its address,
    // and TearDown clears it before the fixture is destroyed.
    RecordingPlayerLoopGraphics m_Graphics;
};
}

TEST_F(PlayerLoopTest, EveryStepSlotRunsInTableOrderAndHooksOnlyFromTheirSteps)
{
    InstallTimeManager();
    // Every slot, hooks included, holds a trace step and no core step is registered. Since hooks
    // are called only from the core steps, none of them can appear in the trace.
    FillPlayerLoopWithTraceSteps(std::make_integer_sequence<int, kPlayerLoopSlotCount>());

    // The order is not numeric. For example, 3 runs before 2, 37 before 29, 52 right after 39, 61
    // before 57, and 81, 82 and 114 before 77. The fresh time manager grants exactly one
    // fixed-step pass.
    PlayerLoop();

    // The order column of the table, with one granted fixed-step pass
    // (39 ... 51). Slots 7, 116, 102 and 117-128 never appear.
    const std::vector<int> expected = {
        0, 1, 3, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
        37, 29, 30, 31, 32, 33, 34, 35, 36, 38,
        39, 52, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
        53, 54, 55, 56, 61, 57, 58, 59, 60, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76,
        81, 82, 114, 77, 78, 79, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 80, 93, 94, 95, 115, 96, 97, 98,
        99, 100, 101, 113, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
    EXPECT_EQ(expected, s_PlayerLoopTrace);
}

TEST_F(PlayerLoopTest, CoreStepsCallTheirHooksInOrder)
{
    // The core callbacks are registered first, and then only the hook slots get trace steps. The
    // trace therefore records just the hook calls that the core steps make.
    RegisterPlayerLoopCallbacks();
    FillPlayerLoopWithTraceSteps(std::integer_sequence<int, 102, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128>());
    // The rendering steps do nothing while no graphics object is published, so the hooks they call
    // would never run without this.
    InstallGraphics();

    PlayerLoop();

    // 128 after the render-texture release; 123, 127, 125, 126 before
    // rendering; canvases 117, 118 then 120, 119; per display 121 then the
    // GUI pass with 122; end of frame 124; VR post-present 102.
    const std::vector<int> expected = {128, 123, 127, 125, 126, 117, 118, 120, 119, 121, 122, 124, 102};
    EXPECT_EQ(expected, s_PlayerLoopTrace);
    // FinishDisplay found sRGB write off during the GUI pass, yet the recorder's flag, which
    // starts true, is on again once the frame ends.
    EXPECT_FALSE(m_Graphics.sRGBWriteDuringGUI);
    EXPECT_TRUE(m_Graphics.sRGBWrite);
}

namespace
{
int s_PlayerLoopRecursionUpdates = 0;

// Calls PlayerLoop again from inside a step, which the loop's guard must refuse.
void PlayerLoopRecursiveStep()
{
    ++s_PlayerLoopRecursionUpdates;
    PlayerLoop();
}

void PlayerLoopThrowingStep()
{
    // Leaves PlayerLoop by exception, to check that the guard does not stay set after unwinding.
    throw std::runtime_error("step failed");
}
}

TEST_F(PlayerLoopTest, RecursiveCallLogsOnceRunsNothingAndTheNextFrameIsNormal)
{
    // Slot 0 runs first and slot 112 last in the frame order. Seeing both shows that the outer
    // frame ran from start to end.
    FillPlayerLoopWithTraceSteps(std::integer_sequence<int, 0, 112>());
    SetPlayerLoopSlot(kPlayerLoopRunUpdate, &PlayerLoopRecursiveStep);
    s_PlayerLoopRecursionUpdates = 0;
    {
        LogCapture log;
        PlayerLoop();
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
            "Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.",
            entries[0].message);
        EXPECT_EQ(kLogTypeError, entries[0].type);
        // Instance ID 0: the error is not tied to any object.
        EXPECT_EQ(0, entries[0].instanceID);
    }
    // The inner call ran no step; the outer frame went on to its end.
    EXPECT_EQ(1, s_PlayerLoopRecursionUpdates);
    EXPECT_EQ((std::vector<int>{0, 112}), s_PlayerLoopTrace);

    // With the recursive step removed, the next frame must log nothing and run both trace steps,
    // which shows the guard was reset after the first frame.
    SetPlayerLoopSlot(kPlayerLoopRunUpdate, nullptr);
    s_PlayerLoopTrace.clear();
    LogCapture log;
    PlayerLoop();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ((std::vector<int>{0, 112}), s_PlayerLoopTrace);
}

TEST_F(PlayerLoopTest, GuardIsClearedWhenAStepUnwinds)
{
    SetPlayerLoopSlot(kPlayerLoopRunUpdate, &PlayerLoopThrowingStep);
    // The exception passes out of PlayerLoop unchanged. The clean frame that follows proves the
    // guard was released on the way out.
    EXPECT_THROW(PlayerLoop(), std::runtime_error);

    SetPlayerLoopSlot(kPlayerLoopRunUpdate, nullptr);
    FillPlayerLoopWithTraceSteps(std::integer_sequence<int, 0>());
    LogCapture log;
    PlayerLoop();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(std::vector<int>{0}, s_PlayerLoopTrace);
}

namespace
{
// What the time manager reported from inside one physics step: whether it was in a fixed step, and
// the delta it gave.
struct PlayerLoopFixedPass
{
    bool inFixedStep;
    float deltaTime;
};
std::vector<PlayerLoopFixedPass> s_PlayerLoopFixedPasses;
// The time in seconds that the test clock returns. Each frame of the test advances it before
// calling PlayerLoop.
double s_PlayerLoopTestNow = 0.0;

double PlayerLoopTestClock()
{
    return s_PlayerLoopTestNow;
}

void PlayerLoopRecordFixedPass()
{
    s_PlayerLoopFixedPasses.push_back({GetTimeManager()->IsInFixedTimeStep(), GetTimeManager()->GetDeltaTime()});
}
}

TEST_F(PlayerLoopTest, FixedStepSlotsRunOncePerGrantedStepSeeingFixedTime)
{
    s_PlayerLoopTestNow = 50.0;
    // Installed before the time manager is created and reset. SetClockFunction returns the
    // previous function, which is put back at the end of the test.
    const TimeManager::ClockFunction previousClock = TimeManager::SetClockFunction(&PlayerLoopTestClock);
    InstallTimeManager();
    RegisterPlayerLoopCallbacks();
    // The core fixed-step steps stay registered so the time manager's fixed-step handling runs.
    // Only slot 46, inside 39-52, is replaced by the recorder.
    SetPlayerLoopSlot(kPlayerLoopStepPhysics, &PlayerLoopRecordFixedPass);

    struct Frame
    {
        double seconds;
        size_t passes;
    };
    // After a reset: one pass at time 0; the nominal frame's step; a 2-second
    // stall clamps to 0.33333334 and grants 16; a frame of no time grants none.
    const Frame frames[] = {{0.0, 1}, {0.0, 1}, {2.0, 16}, {0.0, 0}};
    for (const Frame& frame : frames)
    {
        s_PlayerLoopFixedPasses.clear();
        s_PlayerLoopTestNow += frame.seconds;
        PlayerLoop();
        EXPECT_EQ(frame.passes, s_PlayerLoopFixedPasses.size()) << "frame of " << frame.seconds << " s";
        for (const PlayerLoopFixedPass& pass : s_PlayerLoopFixedPasses)
        {
            // Every pass sees the fixed step: IsInFixedTimeStep is true and the delta is the 0.02
            // step, not the frame's elapsed time.
            EXPECT_TRUE(pass.inFixedStep);
            EXPECT_FLOAT_EQ(0.02f, pass.deltaTime);
        }
        // After each frame the manager has left the fixed step again, whether it granted 0, 1 or
        // 16 passes.
        EXPECT_FALSE(m_Time->IsInFixedTimeStep());
    }
    TimeManager::SetClockFunction(previousClock);
}

TEST_F(PlayerLoopTest, RenderingOffSkipsRenderPresentAndEndOfFrameWhileScriptsRun)
{
    RegisterPlayerLoopCallbacks();
    FillPlayerLoopWithTraceSteps(std::integer_sequence<int, 102, 121, 122, 124, 126>());
    InstallGraphics();
    SetShouldRenderFrame(false);

    PlayerLoop();

    // Only the frame-statistics step (state 1), which does not test rendering.
    EXPECT_EQ(std::vector<std::string>{"ResetFrameStats"}, m_Graphics.calls);
    // Hook 126 runs even with rendering off. Hooks 121, 122, 124 and 102 belong to the skipped
    // render, end-of-frame and VR post-present paths.
    EXPECT_EQ(std::vector<int>{126}, s_PlayerLoopTrace);
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);

    // Rendering on again: drawn, presented (state 1), nothing left pending.
    s_PlayerLoopTrace.clear();
    m_Graphics.calls.clear();
    SetShouldRenderFrame(true);
    PlayerLoop();
    // Cameras render to textures before the device frame begins. The display is drawn inside it,
    // and the frame is ended and presented before the frame statistics reset.
    EXPECT_EQ((std::vector<std::string>{"RenderCamerasToTextures", "BeginFrame", "RenderCamerasForDisplay",
                  "EndFrame", "Present", "ResetFrameStats"}), m_Graphics.calls);
    EXPECT_EQ((std::vector<int>{126, 121, 122, 124, 102}), s_PlayerLoopTrace);
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);
}

TEST_F(PlayerLoopTest, BatchModeClearsCameraIntermediatesInsteadOfDrawing)
{
    RegisterPlayerLoopCallbacks();
    InstallGraphics();
    SetBatchMode(true);

    PlayerLoop();

    // In batch mode the frame clears the cameras' intermediate renderers once, and neither draws
    // nor presents.
    EXPECT_EQ(1, m_Graphics.Count("ClearCameraIntermediateRenderers"));
    EXPECT_EQ(0, m_Graphics.Count("RenderCamerasToTextures"));
    EXPECT_EQ(0, m_Graphics.Count("Present"));
}

TEST_F(PlayerLoopTest, PresentFollowsTheDeviceFrameStateAndTheForcedFlag)
{
    InstallGraphics();
    struct Case
    {
        int state;
        uint8_t forced;
        int presents;
    };
    // Each case is {frame state, forced, expected presents}. State 1 always presents, state 0
    // presents only when forced, and states 2 and -1 never present, even when forced.
    const Case cases[] = {{1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {2, 1, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        m_Graphics.calls.clear();
        // Each case starts inside an open device frame, as after a drawn frame, so PresentFrame
        // has a frame to end.
        m_Graphics.insideFrame = true;
        GetPlayerLoopFrameFlags().presentForced = c.forced;
        PresentFrame(c.state);
        EXPECT_EQ(1, m_Graphics.Count("EndFrame")) << "state " << c.state;
        EXPECT_EQ(c.presents, m_Graphics.Count("Present")) << "state " << c.state << " forced " << int(c.forced);
        // Every case clears presentForced, including the cases that do not present.
        EXPECT_EQ(0, GetPlayerLoopFrameFlags().presentForced);
    }
}

namespace
{
// A screen manager whose resolution change is controlled by the test and whose size is fixed at
// 640 x 480. The mouse-inside cases are built around those bounds.
class ChangingPlayerLoopScreen : public ScreenManager
{
public:
    bool UpdateResolution() override { return changed; }
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
    bool changed = true;
};
}

TEST_F(PlayerLoopTest, ScreenChangeForcesTheNextPresentAtFrameStateZero)
{
    RegisterPlayerLoopCallbacks();
    InstallGraphics();
    // State 0 means the previous frame must be presented before a new present.
    m_Graphics.frameState = 0;
    ChangingPlayerLoopScreen screen;
    ScreenManager* previousScreen = GetScreenManager();
    SetScreenManager(&screen);

    // The frame draws, but state 0 holds the present back; the screen step
    // then drops the pending frame and forces the next present.
    PlayerLoop();
    EXPECT_EQ(0, m_Graphics.Count("Present"));
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);
    EXPECT_EQ(1, GetPlayerLoopFrameFlags().presentForced);

    screen.changed = false;
    m_Graphics.calls.clear();
    // The forced flag lets this frame present at state 0, and presenting clears it.
    PlayerLoop();
    EXPECT_EQ(1, m_Graphics.Count("Present"));
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().presentForced);

    // A frame drawn and held at state 0 is presented by the next frame's device check.
    GetPlayerLoopFrameFlags().framePending = 1;
    m_Graphics.calls.clear();
    // Rendering is off, so the present seen here can only come from the device check that handles
    // the pending frame, not from drawing a new one.
    SetShouldRenderFrame(false);
    PlayerLoop();
    EXPECT_EQ(1, m_Graphics.Count("Present"));
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);
    SetScreenManager(previousScreen);
}

TEST_F(PlayerLoopTest, LostDeviceSkipsDrawingWithALogMessage)
{
    InstallGraphics();
    m_Graphics.valid = false;
    LogCapture log;

    // The device is invalid and HandleInvalidState returns false. Only the recovery attempt is
    // recorded, one plain log entry is written and no frame is left pending.
    RenderFrame(true);

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Skipped rendering frame because GfxDevice is in invalid state (device lost)", entries[0].message);
    EXPECT_EQ(kLogTypeLog, entries[0].type);
    EXPECT_EQ(std::vector<std::string>{"HandleInvalidState"}, m_Graphics.calls);
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);

    // A device that comes back draws the frame.
    m_Graphics.calls.clear();
    m_Graphics.recovers = true;
    // With recovery succeeding, the frame is drawn. Because present is false, the frame stays
    // pending.
    RenderFrame(false);
    EXPECT_EQ(1, m_Graphics.Count("RenderCamerasForDisplay"));
    EXPECT_EQ(1, GetPlayerLoopFrameFlags().framePending);
}

namespace
{
int32_t s_PlayerLoopShellFrameRate = 0;

// Receives the rate the way the shell's display link would.
void PlayerLoopRecordShellFrameRate(int32_t framesPerSecond)
{
    s_PlayerLoopShellFrameRate = framesPerSecond;
}
}

TEST_F(PlayerLoopTest, SlotsOutsideTheTableAreRefusedAndFrameRateReachesTheShell)
{
    {
        LogCapture log;
        // Both 129 (kPlayerLoopSlotCount) and -1 are outside 0-128. Each write is refused with its
        // own log entry.
        SetPlayerLoopSlot(kPlayerLoopSlotCount, &PlayerLoopTraceStep<0>);
        SetPlayerLoopSlot(-1, &PlayerLoopTraceStep<0>);
        EXPECT_EQ(2u, log.Entries().size());
    }
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopSlotCount));
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(-1));
    // The table is still empty because the refused writes stored nothing, so the frame records no
    // step.
    PlayerLoop();
    EXPECT_TRUE(s_PlayerLoopTrace.empty());

    SetTargetFrameRateFunction(&PlayerLoopRecordShellFrameRate);
    SetTargetFrameRate(30);
    // The rate was passed on while the function was set. GetTargetFrameRate still returns it after
    // the function is removed.
    SetTargetFrameRateFunction(nullptr);
    EXPECT_EQ(30, GetTargetFrameRate());
    EXPECT_EQ(30, s_PlayerLoopShellFrameRate);
    EXPECT_EQ(0u, GetPlayerLoopFrameStatistics().values[0]);
}

namespace
{
// Turns text-field input on from inside a step, after the frame has sampled the flag.
void PlayerLoopStartTextFieldInput()
{
    GetInputManager()->SetTextFieldInput(true);
}

class PlayerLoopInputTest : public PlayerLoopTest
{
protected:
    // Adds a freshly reset InputManager to the manager context. TearDown removes it from the
    // context before destroying it, then runs the base TearDown.
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        m_Input = NewObject<InputManager>();
        m_Input->Reset();
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
        PlayerLoopTest::TearDown();
    }

    InputManager* m_Input = nullptr;
};
}

TEST_F(PlayerLoopInputTest, AxesResetOnlyWhenTextFieldInputBeganDuringTheFrame)
{
    RegisterPlayerLoopCallbacks();
    const KeyCode key = KeyNameToCode("a");

    // Already on when the flag was sampled: the axes keep their state.
    m_Input->SetTextFieldInput(true);
    // The key is held down so the test can see whether the frame's axis reset cleared it.
    m_Input->SetKeyState(key, true);
    PlayerLoop();
    EXPECT_TRUE(m_Input->GetKey(key));

    // Turned on after the sample, in the same frame: reset.
    m_Input->SetTextFieldInput(false);
    // Slot 56 runs before the axis reset in slot 107. Input that starts in slot 56 therefore falls
    // in the same frame as the reset, after the sample.
    SetPlayerLoopSlot(kPlayerLoopSendQueuedGUIEvents, &PlayerLoopStartTextFieldInput);
    PlayerLoop();
    EXPECT_FALSE(m_Input->GetKey(key));
}

TEST_F(PlayerLoopInputTest, MouseInsideWindowIncludesTheScreenEdges)
{
    RegisterPlayerLoopCallbacks();
    ChangingPlayerLoopScreen screen;
    screen.changed = false;
    ScreenManager* previousScreen = GetScreenManager();
    SetScreenManager(&screen);

    struct Case
    {
        float x;
        float y;
        bool inside;
    };
    const Case cases[] = {{0.0f, 0.0f, true}, {640.0f, 480.0f, true}, {320.0f, 200.0f, true},
        {-0.5f, 10.0f, false}, {10.0f, -0.5f, false}, {640.5f, 10.0f, false}, {10.0f, 480.5f, false}};
    for (const Case& c : cases)
    {
        // The flag starts opposite to the expected result, so every frame has to write it. For
        // example, at (640, 480) the flag starts false and must become true.
        screen.SetCursorInsideWindow(!c.inside);
        m_Input->SetMousePosition(c.x, c.y);
        PlayerLoop();
        EXPECT_EQ(c.inside, screen.GetCursorInsideWindow()) << c.x << ", " << c.y;
    }

    // Batch mode leaves the flag alone.
    SetBatchMode(true);
    screen.SetCursorInsideWindow(false);
    m_Input->SetMousePosition(1.0f, 1.0f);
    PlayerLoop();
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    SetScreenManager(previousScreen);
}

namespace
{
int s_PlayerLoopMainThreadJobRuns = 0;

void PlayerLoopMainThreadJob(void* userData)
{
    // Adds the integer behind userData, so the count shows how many times the job ran.
    s_PlayerLoopMainThreadJobRuns += *static_cast<int*>(userData);
}
}

TEST_F(PlayerLoopTest, QueuedMainThreadJobsRunOnceInTheNextFrame)
{
    InitializeJobSystem();
    RegisterPlayerLoopCallbacks();
    s_PlayerLoopMainThreadJobRuns = 0;
    int weight = 1;
    // Two jobs share the same weight variable, which lives on the test's stack for as long as the
    // frames run.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&PlayerLoopMainThreadJob, &weight);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&PlayerLoopMainThreadJob, &weight);

    PlayerLoop();
    EXPECT_EQ(2, s_PlayerLoopMainThreadJobRuns);
    PlayerLoop();
    // Both jobs ran in the first frame and the queue is empty afterwards, so the second frame adds
    // nothing.
    EXPECT_EQ(2, s_PlayerLoopMainThreadJobRuns);
    ShutdownJobSystem();
    DestroyJobSystem();
}

namespace
{
char* PlayerLoopOwnedText(const char* text)
{
    // Returns a new[] copy of the text, with its terminating zero, for the queued message request.
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}
}

// The scripting bridge's steps: pending items completed early in the
// frame, queued messages delivered once, the script entry points harmless
// while no script runtime is up.
TEST_F(PlayerLoopTest, PendingItemsCompleteAndQueuedMessagesAreDeliveredOncePerFrame)
{
    InstallTimeManager();
    RegisterPlayerLoopCallbacks();
    // Each of these scripting-bridge slots must be filled by RegisterPlayerLoopCallbacks.
    for (int slot : {kPlayerLoopCompletePendingItems, kPlayerLoopExecuteSynchronizationContextTasks, kPlayerLoopSendMouseEvents,
             kPlayerLoopDispatchQueuedMessages, kPlayerLoopHookScriptsBeforeRender})
        EXPECT_NE(nullptr, GetPlayerLoopSlot(slot)) << slot;

    InitializePendingMainThreadItems();
    PendingItemPayload* payload = MIRUX_NEW(PendingItemPayload, kMemFile)(kMemFile);
    payload->AddRef();
    PendingMainThreadItem* item = NewPendingMainThreadItem("loop", payload);
    ASSERT_TRUE(LinkPendingMainThreadItem(item));
    RetainPendingMainThreadItem(item);
    // The item is linked, retained and marked ready, so the next pending-items step can complete
    // it.
    item->ready = 1;

    QueuedSendMessageQueue& queue = GetQueuedSendMessageQueue();
    {
        Mutex::AutoLock lock(queue.mutex);
        QueuedMessageArgument none = {};
        // A message to an object named Nowhere, which does not exist, so delivering it prints a
        // "not found" line.
        queue.requests.push_back({PlayerLoopOwnedText("Nowhere"), PlayerLoopOwnedText("Hit"), none});
    }
    ConsoleCapture console;
    PlayerLoop();
    PlayerLoop();
    // Two frames ran, but the item completed once and the message was reported once: the console
    // holds a single line.
    EXPECT_EQ(1, item->done);
    ReleasePendingMainThreadItem(item);
    EXPECT_EQ("SendMessage: object Nowhere not found!\n", console.Text());
}

namespace
{
std::vector<std::string> s_PlayerLoopDelayedLog;

int32_t PlayerLoopRecordDelayedCall(Object*, void* userData)
{
    s_PlayerLoopDelayedLog.push_back(static_cast<const char*>(userData));
    return 0;
}

void PlayerLoopRecordUpdate()
{
    s_PlayerLoopDelayedLog.push_back("Update");
}

class PlayerLoopZeroClock : public DelayedCallTimeSource
{
public:
    double GetFrameTime() const override { return 0.0; }
    double GetFixedTime() const override { return 0.0; }
    double GetActiveTime() const override { return 0.0; }
    // Every time read returns 0, so calls queued with 0 delay and 0 repeat are due in the first
    // frame.
    int32_t GetFrameCount() const override { return 0; }
};
}

TEST_F(PlayerLoopTest, DelayedCallsRunFromTheirStepsAndEndOfFrameOnlyWhenRendering)
{
    PlayerLoopZeroClock clock;
    SetDelayedCallTimeSource(&clock);
    DelayedCallManager* calls = NewObject<DelayedCallManager>();
    SetManagerInContext(ManagerContext::kDelayedCallManager, calls);
    RegisterPlayerLoopCallbacks();
    SetPlayerLoopSlot(kPlayerLoopRunUpdate, &PlayerLoopRecordUpdate);
    s_PlayerLoopDelayedLog.clear();

    // The calls belong to the manager itself, which stays in memory.
    const int32_t owner = calls->GetInstanceID();
    calls->CallDelayed(&PlayerLoopRecordDelayedCall, owner, const_cast<char*>("end of frame"), nullptr, DelayedCallManager::kEndOfFrame, 0.0f, 0.0f);
    calls->CallDelayed(&PlayerLoopRecordDelayedCall, owner, const_cast<char*>("coroutine"), nullptr, DelayedCallManager::kRunDynamicFrameRate, 0.0f, 0.0f);
    calls->CallDelayed(&PlayerLoopRecordDelayedCall, owner, const_cast<char*>("start"), nullptr, DelayedCallManager::kRunStartupFrame, 0.0f, 0.0f);

    SetShouldRenderFrame(false);
    // Rendering is off: the startup call runs before Update and the coroutine call after it. The
    // end-of-frame call stays queued.
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"start", "Update", "coroutine"}), s_PlayerLoopDelayedLog);
    EXPECT_EQ(1u, calls->GetQueuedCallCount());

    s_PlayerLoopDelayedLog.clear();
    SetShouldRenderFrame(true);
    PlayerLoop();
    // With rendering on, the held end-of-frame call runs after Update. The startup and coroutine
    // calls do not run again.
    EXPECT_EQ((std::vector<std::string>{"Update", "end of frame"}), s_PlayerLoopDelayedLog);

    // The manager is removed from the context before it is destroyed, and the time source is
    // cleared last.
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    DestroySingleObject(calls);
    SetDelayedCallTimeSource(nullptr);
}

namespace
{
class PresentingPlayerLoopVRDevice : public TestVRDevice
{
public:
    // Counts presents. Returning true means the VR device presented the frame itself.
    bool PresentFrame() override { ++presents; return presentsItself; }

    bool presentsItself = true;
    int presents = 0;
};
}

TEST_F(PlayerLoopTest, VRDeviceThatPresentsItselfReplacesTheDevicePresent)
{
    InstallGraphics();
    PresentingPlayerLoopVRDevice vr;
    SetIVRDevice(&vr);
    GetPlayerLoopFrameFlags().framePending = 1;

    // The VR device reports that it presented, so the graphics device's present is skipped.
    PresentFrame(1);
    EXPECT_EQ(1, vr.presents);
    EXPECT_EQ(0, m_Graphics.Count("Present"));

    vr.presentsItself = false;
    // The VR device declines, so the graphics device presents and the pending frame is cleared.
    PresentFrame(1);
    EXPECT_EQ(1, m_Graphics.Count("Present"));
    EXPECT_EQ(0, GetPlayerLoopFrameFlags().framePending);
    SetIVRDevice(nullptr);
}

TEST_F(PlayerLoopTest, NetworkManagersUpdateOncePerFrameBetweenUpdateAndLateUpdate)
{
    RegisterPlayerLoopCallbacks();
    // Trace steps replace slots 62 and 75. The core steps in slots 70 and 71 between them call the
    // two managers.
    FillPlayerLoopWithTraceSteps(std::integer_sequence<int, kPlayerLoopRunUpdate, kPlayerLoopRunLateUpdate>());
    PlayerLoopTestNetworkManager* network = NewObject<PlayerLoopTestNetworkManager>();
    PlayerLoopTestNetworkManager* masterServer = NewObject<PlayerLoopTestNetworkManager>();
    network->traceValue = 1013;
    masterServer->traceValue = 1014;
    SetManagerInContext(ManagerContext::kNetworkManager, network);
    SetManagerInContext(ManagerContext::kMasterServerInterface, masterServer);

    PlayerLoop();
    EXPECT_EQ((std::vector<int>{kPlayerLoopRunUpdate, 1013, 1014, kPlayerLoopRunLateUpdate}), s_PlayerLoopTrace);

    // A missing manager leaves its step idle.
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    s_PlayerLoopTrace.clear();
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{kPlayerLoopRunUpdate, 1014, kPlayerLoopRunLateUpdate}), s_PlayerLoopTrace);

    SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
    DestroySingleObject(masterServer);
    DestroySingleObject(network);
}

namespace
{
// An empty step: only its address is compared with the slot's contents.
void PlayerLoopTestGraphicsJobsStep()
{
}
}

TEST_F(PlayerLoopTest, TheDeviceStartFillsAndEmptiesTheGraphicsJobsSlot)
{
    RegisterPlayerLoopCallbacks();
    // RegisterPlayerLoopCallbacks leaves slot 73 empty. Only the graphics device start hook fills
    // it, and storing null through the same hook empties it again.
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopSyncGraphicsJobs));
    GfxDeviceStartHooks& hooks = GetGfxDeviceStartHooks();
    ASSERT_NE(nullptr, hooks.installGraphicsJobsSyncStep);
    hooks.installGraphicsJobsSyncStep(&PlayerLoopTestGraphicsJobsStep);
    EXPECT_EQ(&PlayerLoopTestGraphicsJobsStep, GetPlayerLoopSlot(kPlayerLoopSyncGraphicsJobs));
    hooks.installGraphicsJobsSyncStep(nullptr);
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopSyncGraphicsJobs));
}
