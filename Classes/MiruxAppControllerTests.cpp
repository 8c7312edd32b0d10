/*
 * Checks MiruxAppController against FakeAppEngine, which records each engine call as a string, so
 * a test drives life-cycle calls and compares the recorded sequence. The fixture resets the
 * shell's global flags, fixes the OS flags at "10.0", sends process exits into a list instead of
 * ending the binary, and builds a TestAppController per test. Deferred work runs only when a test
 * pumps the main run loop, so the pass count decides what has happened yet. The later tests run
 * the player binary as a child process on a feed file and read its output and its PNG screenshot;
 * the last one checks dotted-version comparison.
 */
#include "Classes/MiruxAppController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/DisplayTable.h"
#include "Classes/Mirux/DisplayManager.h"
#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/MetalHelper.h"
#include "Classes/MiruxAppEngine.h"
#include "Classes/MotionSensors.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/MiruxView.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/Shell/ShellApplicationMain.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/NotificationRecords.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Player/TouchTable.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/DisplayRequirement.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/XvfbDisplay.h"
#include "Runtime/Utilities/LogEntryOnce.h"

namespace
{
// Stands for the engine bridge: records every call the controller makes
// that changes engine state, and keeps the pause state the way the bridge
// does (MiruxPause 1 pauses, 0 resumes). Starting graphics reports the
// device ready through the shell slot, as the bridge does.
class FakeAppEngine : public MiruxAppEngine
{
public:
    // The text argument is ignored; only the name is recorded, so a launch shows this as its one
    // call until the run loop runs the second stage.
    void StartWithoutGraphics(const char*) override { calls.push_back("StartWithoutGraphics"); }
    // Reporting graphics ready through the shell slot lets the controller's graphics-ready
    // callback run as it would under the real bridge. Before a launch has installed a shell the
    // slot is null and only the call is recorded.
    void StartGraphics() override
    {
        calls.push_back("StartGraphics");
        if (IApplicationShell* shell = GetIApplicationShell())
            shell->NotifyGraphicsReady();
    }
    void LoadFirstScene() override { calls.push_back("LoadFirstScene"); }
    void FrameBegin() override { calls.push_back("FrameBegin"); }
    // onFrame runs after the record, inside the controller's frame call, so a test can shut the
    // engine down or quit from within a frame and see what the controller does next.
    void RunFrame() override
    {
        calls.push_back("RunFrame");
        if (onFrame)
            onFrame();
    }
    // Any nonzero value pauses, so "Pause 1" and "Pause 0" are the only two strings this records.
    void Pause(int pause) override
    {
        calls.push_back(pause != 0 ? "Pause 1" : "Pause 0");
        paused = pause != 0;
    }
    // Tests also set paused directly, which pauses the engine without a recorded call; Repaint
    // reads it here and then skips RunOneFrame.
    bool IsPaused() override { return paused; }
    void PrepareInactive() override { calls.push_back("PrepareInactive"); }
    void PrepareActive() override { calls.push_back("PrepareActive"); }
    void SetFocus(bool hasFocus) override { calls.push_back(hasFocus ? "SetFocus 1" : "SetFocus 0"); }
    void LowMemory() override { calls.push_back("LowMemory"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
    // Copies at most capacity entries and returns the number copied, so the result never exceeds
    // capacity. An empty requestedAPIs returns 0, which SelectRenderingAPI turns into OpenGL ES 2.
    int GetRequestedRenderingAPIs(int capacity, int* apis) override
    {
        int count = 0;
        for (int api : requestedAPIs)
        {
            if (count < capacity)
                apis[count++] = api;
        }
        return count;
    }
    // Used by CallbackFramerateChange when the target is 0: a rate of 20 yields a frame interval
    // of 3 in the frame-rate test.
    int GetPreferredFrameRate() override { return preferredFrameRate; }
    // In the resign-active test, 0 and 1 make the controller pause the engine after one last
    // frame, while 2 only moves focus.
    int GetAppInBackgroundBehavior() override { return backgroundBehavior; }
    bool GetUseAnimatedAutorotation() override { return false; }

    // Each engine call in order; tests clear it after their set-up stages so a comparison covers
    // only the step under test.
    std::vector<std::string> calls;
    // With only OpenGL ES 3 requested, a plain launch chooses apiOpenGLES3, which the launch and
    // select-twice tests expect.
    std::vector<int> requestedAPIs { apiOpenGLES3 };
    int preferredFrameRate = 60;
    int backgroundBehavior = 0;
    bool paused = false;
    std::function<void()> onFrame;
};

// Counts PreStartMirux calls and answers all three deprecated-override queries from one flag, so
// the Init test can make all three messages appear at once.
class TestAppController : public MiruxAppController
{
public:
    explicit TestAppController(MiruxAppEngine& engine) : MiruxAppController(engine) {}

    void PreStartMirux() override { ++preStartCount; }
    bool RespondsToCreateMiruxViewImpl() const override { return deprecatedOverrides; }
    bool RespondsToCreateViewHierarchyImpl() const override { return deprecatedOverrides; }
    bool RespondsToCreateViewHierarchy() const override { return deprecatedOverrides; }

    int preStartCount = 0;
    bool deprecatedOverrides = false;
};

// RecordProcessExit is installed as the process exit function in SetUp, so EndProcess appends the
// status here instead of ending the test binary; TearDown passes null to restore std::exit.
std::vector<int> s_ExitStatuses;
void RecordProcessExit(int status)
{
    s_ExitStatuses.push_back(status);
}

// These globals outlive every controller. A flag left set would change the next test, for example
// appInactive true makes each display-link tick render nothing, so both SetUp and TearDown clear
// all seven.
void ResetShellFlags()
{
    renderingInited = false;
    engineInitialized = false;
    pausedWhenResigned = false;
    suppressPresent = false;
    appInactive = false;
    startRequested = false;
    processTouchesBetweenFrames = false;
}

// Runs the blocks and performs the controller queued.
void RunMainLoopPasses(int count)
{
    // One pass runs what was queued before it; the second start stage queued by the first
    // become-active needs one, as Start shows by asserting engineInitialized after a single pass.
    for (int i = 0; i < count; ++i)
        ShellRunLoop::Main().RunOnce(0.0);
}

// Linear search: true when call occurs anywhere in the list, whatever its position or repeats.
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class MiruxAppControllerTest : public ::testing::Test
{
protected:
    // The engine is replaced by a fresh FakeAppEngine so the loops that call TearDown and SetUp
    // per case start each case with no calls and the default fields. The exit function and OS
    // flags are set before the controller exists, since Init and launch read them.
    void SetUp() override
    {
        engine = FakeAppEngine();
        MIRUX_REQUIRE_DISPLAY(IsGlesDisplayAvailable(), "no EGL display: " << GetGlesDisplayError());
        ResetShellFlags();
        ComputeOSVersionFlags("10.0");
        s_ExitStatuses.clear();
        SetProcessExitFunction(RecordProcessExit);
        controller.reset(new TestAppController(engine));
        controller->Init();
    }

    void TearDown() override
    {
        // The controller goes first; the two passes then run blocks it had queued, which its
        // m_Alive guard should let do nothing once it is gone. The keyboard delegate outlives the
        // controller, so it is destroyed here or the next launch would find it.
        controller.reset();
        RunMainLoopPasses(2);
        if (KeyboardDelegate::Exists())
            KeyboardDelegate::DestroyInstanceForTests();
        SetProcessExitFunction(nullptr);
        ResetShellFlags();
    }

    // ASSERT_TRUE inside a helper only returns from the helper; the calling test carries on after
    // a failed launch.
    void Launch()
    {
        ASSERT_TRUE(controller->DidFinishLaunchingWithOptions(ShellLaunchOptions()));
    }

    // Launch, first become-active and the second start stage.
    void Start()
    {
        // Clearing calls afterwards means tests using Start see only the engine calls of what they
        // do next, not the start sequence.
        Launch();
        controller->DidBecomeActive();
        RunMainLoopPasses(1);
        ASSERT_TRUE(engineInitialized);
        engine.calls.clear();
    }

    FakeAppEngine engine;
    std::unique_ptr<TestAppController> controller;
};

namespace
{
// Records the order in which the scene-load hooks fire, shared by the two free functions and the
// physics class below.
std::vector<std::string> s_SceneHookEvents;
void RecordPreviousSceneUnloaded() { s_SceneHookEvents.push_back("previous scene unloaded"); }
void RecordSceneLoaded() { s_SceneHookEvents.push_back("scene loaded"); }

class SceneHookPhysics : public IPhysics
{
public:
    void AwakePhysicsManager() override { s_SceneHookEvents.push_back("physics awoken"); }
};
}

// The scene loader calls the hooks of a single-mode load in this order (its
// own tests show it): what the shell installs loses the keyboard's focus,
// removes the previous scene and runs the engine's after-load steps.
TEST_F(MiruxAppControllerTest, LaunchInstallsTheHooksOfASingleModeSceneLoad)
{
    // Launch must add at least one scene-manager hook client, and resetting the controller at the
    // end must bring the count back.
    const int clientsBefore = GetSceneManagerHooksCount();
    Launch();
    ASSERT_LT(clientsBefore, GetSceneManagerHooksCount());

    // A keyboard is shown first so the focus-loss hook has a first responder to resign.
    ShowKeyboardWithParams(0, 1, false, false, 0, "text", "placeholder");
    ShowKeyboard();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    ASSERT_TRUE(keyboard.GetTextField().IsFirstResponder());

    // With this IPhysics installed, the post-load hook's physics wake-up lands in the event list
    // after the two callbacks.
    SceneHookPhysics physics;
    SetIPhysics(&physics);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterPreviousSceneUnloaded.Register(&RecordPreviousSceneUnloaded);
    callbacks.afterSceneLoaded.Register(&RecordSceneLoaded);
    s_SceneHookEvents.clear();
    // Logging the same message twice records one entry; after the post-level-load hooks run below
    // it is logged again, showing the hooks reset the once-per-level record.
    size_t loggedBefore = 0;
    {
        LogCapture log;
        LogEntryOnce("reported once per level", kLogModeLog, 0);
        LogEntryOnce("reported once per level", kLogModeLog, 0);
        loggedBefore = log.Entries().size();
    }

    // Stdout is captured around the hooks because unloading the previous scene prints an
    // "UnloadTime: " line.
    testing::internal::CaptureStdout();
    InvokeKeyboardLoseFocusHooks();
    EXPECT_TRUE(InvokeUnloadPreviousSceneHooks());
    InvokePostLevelLoadHooks();
    const std::string output = testing::internal::GetCapturedStdout();
    size_t loggedAfter = 0;
    {
        LogCapture log;
        LogEntryOnce("reported once per level", kLogModeLog, 0);
        loggedAfter = log.Entries().size();
    }

    // The callbacks and physics are global and would fire in later tests, so they are removed
    // before the expectations.
    callbacks.afterPreviousSceneUnloaded.Unregister(&RecordPreviousSceneUnloaded);
    callbacks.afterSceneLoaded.Unregister(&RecordSceneLoaded);
    SetIPhysics(nullptr);

    EXPECT_EQ(kKeyboardStatusLostFocus, keyboard.GetStatus());
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
    EXPECT_EQ((std::vector<std::string>{ "previous scene unloaded", "scene loaded", "physics awoken" }), s_SceneHookEvents);
    EXPECT_NE(std::string::npos, output.find("UnloadTime: ")) << output;
    EXPECT_EQ(1u, loggedBefore);
    EXPECT_EQ(1u, loggedAfter) << "the new level reports it again";

    controller.reset();
    EXPECT_EQ(clientsBefore, GetSceneManagerHooksCount());
}

TEST_F(MiruxAppControllerTest, LaunchFillsTheBridgesMotionHooksAndTheEnginesKeyboardShell)
{
    // Each hook is compared with the exact function the shell installs; resetting the controller
    // clears them again, except processTouchFrame, which belongs to the touch table.
    Launch();
    EXPECT_EQ(&StartMotionSensors, GetEngineBridgeHooks().startMotionSensors);
    EXPECT_EQ(&ReadDeviceMotion, GetEngineBridgeHooks().updateMotionSensors);
    EXPECT_EQ(&PollControllers, GetGameControllerHooks().poll);
    EXPECT_NE(nullptr, GetEngineBridgeHooks().processTouchFrame) << "the touch table's entries stay";
    EXPECT_NE(nullptr, GetOnScreenKeyboardShell());
    // The display list goes through the engine's table: the main screen in slot 0.
    DisplayManager::Instance().UpdateDisplayListInMirux();
    ASSERT_NE(nullptr, GetDisplayInfo(0));
    EXPECT_EQ(&ShellScreen::Main(), GetDisplayInfo(0)->display);
    ASSERT_NE(nullptr, GetScreenManager());
    // GetDisplayTableCount() is one past the last slot, so this asks for a display that does not
    // exist and expects a zero width.
    EXPECT_EQ(0.0f, GetScreenManager()->GetDisplayRect(GetDisplayTableCount()).width) << "no such display";

    controller.reset();
    EXPECT_EQ(nullptr, GetGameControllerHooks().poll);
    EXPECT_EQ(0, GetDisplayTableCount());
    EXPECT_EQ(nullptr, GetEngineBridgeHooks().startMotionSensors);
    EXPECT_EQ(nullptr, GetEngineBridgeHooks().updateMotionSensors);
    EXPECT_NE(nullptr, GetEngineBridgeHooks().processTouchFrame);
    EXPECT_EQ(nullptr, GetOnScreenKeyboardShell());
}

TEST_F(MiruxAppControllerTest, LaunchPrintsItsLineStartsTheEngineWithoutGraphicsAndShowsTheSplash)
{
    // fflush before reading the capture makes buffered lines reach the redirected output before it
    // is collected.
    testing::internal::CaptureStdout();
    Launch();
    controller->DidBecomeActive();
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();

    // An exact match shows launch and become-active print only their own lines.
    EXPECT_EQ("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n", output);
    // Only the first stage has run: graphics wait for a run-loop pass, so startRequested is true
    // while engineInitialized is still false.
    ASSERT_EQ(1u, engine.calls.size());
    EXPECT_EQ("StartWithoutGraphics", engine.calls[0]);
    EXPECT_EQ(apiOpenGLES3, controller->GetRenderingAPI());
    EXPECT_EQ(1, controller->preStartCount);
    EXPECT_TRUE(controller->GetWindow()->IsKeyWindow());
    EXPECT_NE(nullptr, SplashScreen::Instance());
    EXPECT_NE(nullptr, controller->GetRootViewController());
    EXPECT_EQ(static_cast<ShellView*>(controller->GetMiruxView()), controller->GetRootView());
    EXPECT_TRUE(KeyboardDelegate::Exists());
    EXPECT_NE(nullptr, GetIApplicationShell());
    EXPECT_FALSE(engineInitialized);
    EXPECT_TRUE(startRequested);
}

// A resign and a second become-active before any pass must still give one StartGraphics, since
// only the first become-active schedules the second stage.
TEST_F(MiruxAppControllerTest, FirstBecomeActiveStartsGraphicsOnceOnALaterPass)
{
    Launch();
    controller->DidBecomeActive();
    controller->WillResignActive();
    controller->DidBecomeActive();
    EXPECT_FALSE(Contains(engine.calls, "StartGraphics"));

    RunMainLoopPasses(3);
    const std::vector<std::string> expected = {
        "StartWithoutGraphics", "StartGraphics", "LoadFirstScene",
        "FrameBegin", "RunFrame",   // the unpresented frame of showing the game
        "FrameBegin", "RunFrame",   // the first presented one
        "SetFocus 1",
    };
    // Display-link ticks of the later passes add frames after these.
    ASSERT_GE(engine.calls.size(), expected.size());
    // Only the prefix is compared because display-link ticks on the later passes add more frames.
    EXPECT_EQ(expected, std::vector<std::string>(engine.calls.begin(), engine.calls.begin() + expected.size()));
    EXPECT_TRUE(renderingInited);
    EXPECT_TRUE(engineInitialized);
    EXPECT_NE(nullptr, controller->GetDisplayLink());
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    ASSERT_NE(nullptr, controller->GetMainDisplay()->GetSurface());
    EXPECT_EQ(1, controller->GetMainDisplay()->GetSurface()->screenshotAllowed);

    // A second StartMirux after initialisation logs one assertion and makes no engine call.
    LogCapture log;
    controller->StartMirux();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("[MiruxAppController startMirux:] called after Mirux has been initialized", log.Entries()[0].message);
}

// With startRequested set by hand and the queued start never run, the controller sees a start on
// its way but no initialised engine.
TEST_F(MiruxAppControllerTest, ResignActiveBeforeTheStartOnlyMarksTheApplicationInactive)
{
    Launch();
    engine.calls.clear();
    appInactive = false;
    startRequested = true;   // the start is on its way but has not run

    controller->WillResignActive();
    EXPECT_TRUE(appInactive);
    EXPECT_TRUE(engine.calls.empty());

    controller->DidBecomeActive();
    EXPECT_FALSE(appInactive);
    EXPECT_TRUE(engine.calls.empty());
}

// TearDown then SetUp per case gives each behaviour a fresh controller and engine; the first
// iteration tears down the fixture's own.
TEST_F(MiruxAppControllerTest, ResignActivePausesAfterOneMoreFrameOnlyUnderBackgroundBehaviourZeroOrOne)
{
    struct Case
    {
        int behavior;
        bool pauses;
    };
    const Case cases[] = { { 0, true }, { 1, true }, { 2, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behavior);
        TearDown();
        SetUp();
        engine.backgroundBehavior = c.behavior;
        Start();

        controller->WillResignActive();
        // The pausing sequence renders exactly one frame between PrepareInactive and Pause 1.
        // pausedWhenResigned stays false because the game had not paused itself.
        const std::vector<std::string> paused = { "SetFocus 0", "PrepareInactive", "FrameBegin", "RunFrame", "Pause 1" };
        const std::vector<std::string> focusOnly = { "SetFocus 0" };
        EXPECT_EQ(c.pauses ? paused : focusOnly, engine.calls);
        EXPECT_EQ(c.pauses, engine.paused);
        EXPECT_FALSE(pausedWhenResigned);
        EXPECT_TRUE(appInactive);

        engine.calls.clear();
        controller->DidBecomeActive();
        const std::vector<std::string> resumed = { "PrepareActive", "Pause 0", "SetFocus 1" };
        const std::vector<std::string> focusBack = { "SetFocus 1" };
        EXPECT_EQ(c.pauses ? resumed : focusBack, engine.calls);
        EXPECT_FALSE(engine.paused);
        EXPECT_FALSE(appInactive);
    }
}

// A game paused through SetPaused before the resign sets pausedWhenResigned, and become-active
// then only restores focus, so the engine stays paused.
TEST_F(MiruxAppControllerTest, AGameThatPausedItselfStaysPausedAcrossResignAndBecomeActive)
{
    Start();
    controller->SetPaused(true);
    engine.calls.clear();

    controller->WillResignActive();
    EXPECT_TRUE(pausedWhenResigned);
    controller->DidBecomeActive();

    const std::vector<std::string> expected = { "SetFocus 0", "SetFocus 1" };
    EXPECT_EQ(expected, engine.calls);
    EXPECT_TRUE(engine.paused);
}

// The snapshot view is added by a block queued on resign-active; a become-active before that block
// runs means none appears. While it is up it is the window's last subview, and become-active
// removes it after a pass.
TEST_F(MiruxAppControllerTest, SnapshotCoversTheViewOnlyWhileTheApplicationStaysInactive)
{
    Start();
    ShellWindow* window = controller->GetWindow();
    const size_t subviews = window->GetSubviews().size();

    // Active again before the queued block ran: no snapshot.
    controller->WillResignActive();
    controller->DidBecomeActive();
    RunMainLoopPasses(1);
    EXPECT_EQ(nullptr, controller->GetSnapshotView());
    EXPECT_EQ(subviews, window->GetSubviews().size());

    controller->WillResignActive();
    RunMainLoopPasses(1);
    ASSERT_NE(nullptr, controller->GetSnapshotView());
    EXPECT_EQ(controller->GetSnapshotView(), window->GetSubviews().back());

    controller->DidBecomeActive();
    RunMainLoopPasses(1);
    EXPECT_EQ(nullptr, controller->GetSnapshotView());
    EXPECT_EQ(subviews, window->GetSubviews().size());
}

// RepaintDisplayLink pauses the link for the tick and unpauses it after, so an inactive tick
// leaves it running while calling the engine not at all.
TEST_F(MiruxAppControllerTest, DisplayLinkTickWhileInactiveRendersNothing)
{
    Start();
    ShellDisplayLink* link = controller->GetDisplayLink();
    ASSERT_NE(nullptr, link);

    appInactive = true;
    controller->RepaintDisplayLink();
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_FALSE(link->IsPaused());

    appInactive = false;
    controller->RepaintDisplayLink();
    const std::vector<std::string> frame = { "FrameBegin", "RunFrame" };
    EXPECT_EQ(frame, engine.calls);

    // A paused engine gets its preparations but no frame.
    engine.calls.clear();
    engine.paused = true;
    controller->RepaintDisplayLink();
    EXPECT_TRUE(engine.calls.empty());
}

// A target of 30 gives a frame interval of 2 and no input draining between frames; a target of 0
// falls back to the engine's preferred rate, and 20 gives 3.
TEST_F(MiruxAppControllerTest, FrameIntervalFollowsTheTargetAndTheEnginesDefaultRate)
{
    Start();
    ShellDisplayLink* link = controller->GetDisplayLink();
    ASSERT_NE(nullptr, link);
    controller->CallbackFramerateChange(30);
    EXPECT_EQ(2, link->GetFrameInterval());
    EXPECT_FALSE(processTouchesBetweenFrames);

    engine.preferredFrameRate = 20;
    controller->CallbackFramerateChange(0);
    EXPECT_EQ(3, link->GetFrameInterval());
}

// A requested resolution is applied only by a present, so the surface width shows whether either
// blocked present happened.
TEST_F(MiruxAppControllerTest, PresentIsIgnoredWhileTheShellForcesAFrameOrTheApplicationIsInactive)
{
    Start();
    DisplayConnection* main = controller->GetMainDisplay();
    ASSERT_NE(nullptr, main->GetSurface());
    const uint32_t width = main->GetSurface()->renderWidth;
    // A requested resolution is applied by the next present: it shows
    // whether a present happened.
    main->RequestRenderingResolution(64, 32);

    suppressPresent = true;
    controller->CallbackPresent(nullptr);
    suppressPresent = false;
    appInactive = true;
    controller->CallbackPresent(nullptr);
    appInactive = false;
    EXPECT_EQ(width, main->GetSurface()->renderWidth);

    controller->CallbackPresent(nullptr);
    EXPECT_EQ(64u, main->GetSurface()->renderWidth);
    EXPECT_EQ(32u, main->GetSurface()->renderHeight);
}

// The lambda captures posted and senders by reference, so the observer is removed while they still
// exist. An empty sourceApplication is left out of the map, while all three entries appear when
// each has text.
TEST_F(MiruxAppControllerTest, OpenURLPostsOnlyTheEntriesThatHaveValues)
{
    std::vector<MiruxOpenURLInfo> posted;
    std::vector<MiruxAppController*> senders;
    ShellNotificationCenter::Default().AddObserver(this, kMiruxOnOpenURL, [&](const std::string&, void* object)
    {
        const MiruxAppDelegateNotification* notification = static_cast<const MiruxAppDelegateNotification*>(object);
        senders.push_back(notification->appDelegate);
        posted.push_back(*static_cast<const MiruxOpenURLInfo*>(notification->userInfo));
    });

    EXPECT_TRUE(controller->OpenURL("mirux://level/2", ""));
    EXPECT_TRUE(controller->OpenURL("mirux://level/3", "org.example.mail", "note"));
    ShellNotificationCenter::Default().RemoveObserver(this);

    ASSERT_EQ(2u, posted.size());
    const MiruxOpenURLInfo onlyURL = { { "url", "mirux://level/2" } };
    EXPECT_EQ(onlyURL, posted[0]);
    const MiruxOpenURLInfo all = { { "url", "mirux://level/3" }, { "sourceApplication", "org.example.mail" }, { "annotation", "note" } };
    EXPECT_EQ(all, posted[1]);
    EXPECT_EQ(controller.get(), senders[0]);
}

// The new notification is read at index before, the first slot past the list's earlier length.
TEST_F(MiruxAppControllerTest, AReceivedLocalNotificationJoinsTheEnginesList)
{
    const size_t before = GetReceivedLocalNotificationCount();
    controller->DidReceiveLocalNotification("alarm");
    ASSERT_EQ(before + 1, GetReceivedLocalNotificationCount());
    EXPECT_EQ("alarm", *GetReceivedLocalNotification(before));
}

// Without a quit handler QuitApplication ends the process with status 0, recorded here; with one
// it calls the handler once and ends nothing. Both ways set appInactive.
TEST_F(MiruxAppControllerTest, QuitEndsTheProcessWithZeroUnlessAQuitHandlerIsSet)
{
    QuitApplication();
    EXPECT_EQ(std::vector<int>{ 0 }, s_ExitStatuses);
    EXPECT_TRUE(appInactive);

    s_ExitStatuses.clear();
    appInactive = false;
    int handled = 0;
    controller->SetQuitHandler([&]() { ++handled; });
    QuitApplication();
    EXPECT_EQ(1, handled);
    EXPECT_TRUE(s_ExitStatuses.empty());
    EXPECT_TRUE(appInactive);
}

// Four cases: the frame that shuts the engine down either quits through the handler or destroys
// the display link, during a plain tick or during resign-active's last frame. In the resign case
// no "Pause 1" follows "Shutdown". Afterwards every life-cycle call and tick must leave calls
// empty.
TEST_F(MiruxAppControllerTest, NoEngineCallFollowsTheEnginesShutdownAfterAQuit)
{
    // The two ways the engine ends a frame that asked to quit (the quit
    // handler, which keeps the process alive here, or the display link's
    // end), from a display-link tick or from the last frame of a resign-active.
    struct Case
    {
        bool viaQuitHandler;
        bool duringResign;
    };
    const Case cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.viaQuitHandler) + " " + std::to_string(c.duringResign));
        TearDown();
        SetUp();
        Start();
        int handled = 0;
        controller->SetQuitHandler([&]() { ++handled; });
        engine.onFrame = [&]()
        {
            engine.Shutdown();
            if (c.viaQuitHandler)
                QuitApplication();
            else
                DestroyDisplayLink();
        };
        if (c.duringResign)
        {
            controller->WillResignActive();
            const std::vector<std::string> resign = { "SetFocus 0", "PrepareInactive", "FrameBegin", "RunFrame", "Shutdown" };
            EXPECT_EQ(resign, engine.calls);
        }
        else
        {
            controller->RepaintDisplayLink();
        }
        engine.onFrame = nullptr;
        EXPECT_EQ(c.viaQuitHandler ? 1 : 0, handled);
        EXPECT_TRUE(s_ExitStatuses.empty());
        engine.calls.clear();

        controller->WillResignActive();
        controller->DidEnterBackground();
        controller->DidReceiveMemoryWarning();
        controller->WillEnterForeground();
        controller->DidBecomeActive();
        RunMainLoopPasses(1);
        controller->RepaintDisplayLink();
        controller->Repaint();
        controller->WillTerminate();
        EXPECT_EQ(std::vector<std::string>(), engine.calls);
    }
}

// WillTerminate before the queued second stage runs means the later passes start no graphics, set
// no engineInitialized and make no display link.
TEST_F(MiruxAppControllerTest, TerminateBeforeTheSecondStartStageRanStartsNoGraphics)
{
    Launch();
    controller->DidBecomeActive();
    controller->WillTerminate();
    engine.calls.clear();
    RunMainLoopPasses(2);
    EXPECT_EQ(std::vector<std::string>(), engine.calls);
    EXPECT_FALSE(engineInitialized);
    EXPECT_EQ(nullptr, controller->GetDisplayLink());
}

// A second controller made here is told at Init about all three deprecated overrides, in a fixed
// order, and the first message is logged as an assertion.
TEST_F(MiruxAppControllerTest, DeprecatedOverridesAreNamedAtInit)
{
    TestAppController subclass(engine);
    subclass.deprecatedOverrides = true;
    LogCapture log;
    subclass.Init();
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("createMiruxViewImpl is deprecated and will not be called. Override createMiruxView", entries[0].message);
    EXPECT_EQ("createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController", entries[1].message);
    EXPECT_EQ("createViewHierarchy is deprecated and will not be implemented. Use createUI", entries[2].message);
    EXPECT_EQ(kLogTypeAssert, entries[0].type);
}

// Each case uses a fresh controller because one selects only once. Metal needs system 8.0, so
// before it Metal is skipped; before 7.0 OpenGL ES 3 falls to 2; an empty list becomes OpenGL ES
// 2. MiruxSelectedRenderingAPI reaches the fresh controller through Get, the last one made.
TEST_F(MiruxAppControllerTest, RenderingAPIChoiceFollowsTheListAndTheSystemVersion)
{
    struct Case
    {
        const char* name;
        std::vector<int> requested;
        const char* systemVersion;
        int chosen;
    };
    const Case cases[] = {
        { "Metal only, before 8.0", { apiMetal }, "7.1", kRenderingAPINone },
        { "GL ES 3 then 2 before 7.0", { apiOpenGLES3, apiOpenGLES2 }, "6.1", apiOpenGLES2 },
        { "Metal then GL ES 3: the Metal layer's device", { apiMetal, apiOpenGLES3 }, "10.0", apiMetal },
        { "Metal then GL ES 3 before 8.0", { apiMetal, apiOpenGLES3 }, "7.1", apiOpenGLES3 },
        { "empty list", {}, "10.0", apiOpenGLES2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The OS flags are global; each case sets its own and SetUp restores "10.0" for the next
        // test.
        ComputeOSVersionFlags(c.systemVersion);
        engine.requestedAPIs = c.requested;
        TestAppController fresh(engine);
        fresh.SelectRenderingAPI();
        EXPECT_EQ(c.chosen, fresh.GetSelectedRenderingAPI());
        EXPECT_EQ(c.chosen, MiruxSelectedRenderingAPI());
        if (c.chosen == apiMetal)
        {
            EXPECT_NE(nullptr, GetMiruxMetalDevice());
        }
        else if (c.chosen != kRenderingAPINone)
        {
            ASSERT_NE(nullptr, GetDataContextEAGL());
            EXPECT_EQ(c.chosen, static_cast<int>(GetGlesContextAPI(GetDataContextEAGL())));
        }
        else
        {
            LogCapture log;
            fresh.GetRenderingAPI();
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ("[MiruxAppController renderingAPI] called before [MiruxAppController selectRenderingApi]", log.Entries()[0].message);
        }
    }
}

// With only Metal requested on 7.1 no API can be made: launch prints the line, ends with status 1
// (recorded, so the call returns), returns false and makes no window.
TEST_F(MiruxAppControllerTest, LaunchWithoutAnyRenderingAPIEndsWithStatusOne)
{
    // Metal needs system 8.0.
    ComputeOSVersionFlags("7.1");
    engine.requestedAPIs = { apiMetal };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(controller->DidFinishLaunchingWithOptions(ShellLaunchOptions()));
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("   no rendering API could be created\n")) << output;
    EXPECT_EQ(std::vector<int>{ 1 }, s_ExitStatuses);
    EXPECT_EQ(nullptr, controller->GetWindow());
}

// The first call chose OpenGL ES 3 from the default list; changing the list before a second call
// logs one assertion and keeps that choice.
TEST_F(MiruxAppControllerTest, SelectingTheRenderingAPITwiceAssertsAndKeepsTheFirstChoice)
{
    controller->SelectRenderingAPI();
    engine.requestedAPIs = { apiOpenGLES2 };
    LogCapture log;
    controller->SelectRenderingAPI();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("[MiruxAppController selectRenderingApi] called twice", log.Entries()[0].message);
    EXPECT_EQ(apiOpenGLES3, controller->GetRenderingAPI());
}

// The whole application under the shell's main loop, its life cycle played
// from a feed file.
TEST_F(MiruxAppControllerTest, FeedWithResignActivePausesAfterOneLastFrameAndResumesOnBecomeActive)
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    char folder[] = "/tmp/mirux-app-feed-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string feed = std::string(folder) + "/resign.feed";
    {
        std::ofstream out(feed);
        // The terminate leaves room for a frame after the resume on a busy machine.
        out << "0.3 resign-active\n0.5 become-active\n1.5 terminate\n";
    }
    ShellLaunchOptions options;
    options.eventFeedPath = feed;
    testing::internal::CaptureStdout();
    // ShellApplicationMain runs the whole loop on this controller and plays the feed's timed
    // events, returning the process status instead of exiting.
    const int status = ShellApplicationMain(*controller, options);
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    unlink(feed.c_str());
    rmdir(folder);

    EXPECT_EQ(0, status);
    const size_t launched = output.find("-> applicationDidFinishLaunching()");
    const size_t resigned = output.find("-> applicationWillResignActive()");
    const size_t terminated = output.find("-> applicationWillTerminate()");
    ASSERT_NE(std::string::npos, launched);
    ASSERT_NE(std::string::npos, resigned);
    ASSERT_NE(std::string::npos, terminated);
    EXPECT_LT(launched, resigned);
    EXPECT_LT(resigned, terminated);

    // From the resign-active on: focus lost, one last frame, paused; nothing
    // rendered while paused; the resume before the first frame after it.
    const std::vector<std::string>& calls = engine.calls;
    // The comparison starts at the first lost focus, since the launch and the frames before the
    // resign vary with timing.
    const auto focusLost = std::find(calls.begin(), calls.end(), "SetFocus 0");
    ASSERT_NE(calls.end(), focusLost);
    const std::vector<std::string> expected = {
        "SetFocus 0", "PrepareInactive", "FrameBegin", "RunFrame", "Pause 1",
        "PrepareActive", "Pause 0", "SetFocus 1", "FrameBegin", "RunFrame",
    };
    ASSERT_GE(static_cast<size_t>(calls.end() - focusLost), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(focusLost, focusLost + expected.size()));
    EXPECT_EQ("Shutdown", calls.back());
}

// Both paths are wrapped in single quotes so the shell passes them as single arguments after the
// child's environment prefix.
std::string PlayerCommand(const std::string& feed)
{
    return PlayerChildEnvironment() + "'" + MIRUX_PLAYER_PATH + "' -feed '" + feed + "'";
}

TEST(MiruxPlayerTest, RunsAShortFeedHeadlessLoadsTheFirstSceneAndExitsWithZero)
{
    char folder[] = "/tmp/mirux-player-feed-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string feed = std::string(folder) + "/short.feed";
    {
        std::ofstream out(feed);
        // The first scene must have loaded by the end, on a loaded machine too.
        out << "0.2 touch-began 1 100 100\n0.3 touch-ended 1 100 100\n0.4 resign-active\n0.5 become-active\n3.0 terminate\n";
    }
    const CommandRun run = RunCommandCapturingOutput(PlayerCommand(feed));
    unlink(feed.c_str());
    rmdir(folder);

    EXPECT_FALSE(run.crashed) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const char* const lines[] = {
        "-> applicationDidFinishLaunching()",
        "-> applicationDidBecomeActive()",
        "-> applicationWillResignActive()",
        "-> applicationWillTerminate()",
    };
    // Each line is searched from where the last was found, so the four must appear in order; a
    // missing line leaves position unchanged and later lines are still checked.
    size_t position = 0;
    for (const char* line : lines)
    {
        const size_t found = run.output.find(line, position);
        EXPECT_NE(std::string::npos, found) << line << "\n" << run.output;
        if (found != std::string::npos)
            position = found;
    }
    // The player's closing line: frames ran and the first scene came from "level0".
    const size_t closing = run.output.find(" frames run; scene \"");
    ASSERT_NE(std::string::npos, closing) << run.output;
    // The closing line starts with "-> ", found backwards from the marker; atoi after those three
    // characters reads the frame count that opens it.
    const size_t lineStart = run.output.rfind("-> ", closing);
    const size_t lineEnd = run.output.find('\n', closing);
    ASSERT_NE(std::string::npos, lineStart) << run.output;
    const std::string line = run.output.substr(lineStart, lineEnd - lineStart);
    const int frames = atoi(line.c_str() + 3);
    EXPECT_GT(frames, 0) << line;
    // Paced at 30 frames a second, the 3-second feed draws about 85; an
    // unpaced loop would draw thousands.
    EXPECT_LE(frames, 120) << line;
    const std::string tail = "\" loaded from \"level0\"";
    EXPECT_TRUE(line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) << line;
}

// A short run whose feed asks for a screenshot: the run and the PNG
// header's size (0 x 0 when no PNG was written).
struct PlayerScreenshotRun
{
    CommandRun run;
    uint32_t width = 0;
    uint32_t height = 0;
};

// On a mkdtemp failure this returns a default run and a 0 x 0 size. The switches are appended
// after the feed argument.
PlayerScreenshotRun RunPlayerWithScreenshot(const std::string& switches)
{
    PlayerScreenshotRun result;
    char folder[] = "/tmp/mirux-player-shot-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return result;
    const std::string feed = std::string(folder) + "/shot.feed";
    const std::string shot = std::string(folder) + "/out.png";
    {
        std::ofstream out(feed);
        // The terminate comes late enough that a frame is presented after the
        // request on a loaded machine, where llvmpipe may draw only a few
        // 1280 x 720 frames a second: a request delivered together with the
        // terminate gets no frame.
        out << "0.3 screenshot " << shot << "\n6.0 terminate\n";
    }
    result.run = RunCommandCapturingOutput(PlayerCommand(feed) + switches);
    std::ifstream png(shot, std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), 24);
    const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // A PNG file starts with an 8-byte signature and then the IHDR chunk, whose length and type
    // take 8 bytes, so width and height are the big-endian words at offsets 16 and 20; bytes 00 00
    // 05 00 at 16 give 5 << 8 = 1280.
    if (png.gcount() == 24 && std::equal(signature, signature + 8, header))
    {
        const auto big = [&](size_t at) { return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) | (uint32_t(header[at + 2]) << 8) | header[at + 3]; };
        result.width = big(16);
        result.height = big(20);
    }
    unlink(shot.c_str());
    unlink(feed.c_str());
    rmdir(folder);
    return result;
}

// The sample asks for Metal first, and the Metal layer has a device here.
void ExpectDeviceStartLines(const std::string& output)
{
    // The Metal device-caps line must appear and no OpenGL ES context line, showing Metal was
    // chosen and no GL fallback ran.
    EXPECT_NE(std::string::npos, output.find("Initializing Metal device caps: ")) << output;
    EXPECT_EQ(std::string::npos, output.find("OPENGL LOG: Creating OpenGL ES")) << output;
}

TEST(MiruxPlayerTest, HeadlessRunStartsTheMetalDeviceDirectOrBehindTheClientAndWritesTheScreenshot)
{
    // Runs once as plain headless and once with -force-gfx-direct, and expects the same device
    // lines and a 1280 x 720 screenshot both times.
    for (const char* switches : { "", " -force-gfx-direct" })
    {
        SCOPED_TRACE(switches);
        const PlayerScreenshotRun shot = RunPlayerWithScreenshot(switches);
        EXPECT_FALSE(shot.run.crashed) << shot.run.output;
        EXPECT_EQ(0, shot.run.exitCode) << shot.run.output;
        ExpectDeviceStartLines(shot.run.output);
        // The back buffer read through the Metal device.
        EXPECT_EQ(1280u, shot.width) << shot.run.output;
        EXPECT_EQ(720u, shot.height) << shot.run.output;
    }
}

// Takes its display from the XvfbTest fixture, which the -window run needs.
class MiruxPlayerWindowTest : public XvfbTest
{
};

TEST_F(MiruxPlayerWindowTest, WithAWindowTheMetalPlayerRunsAndEndsCleanly)
{
    // Only the exit status and device lines are checked here, not the screenshot size.
    const PlayerScreenshotRun shot = RunPlayerWithScreenshot(" -window");
    EXPECT_EQ(0, shot.run.exitCode) << shot.run.output;
    ExpectDeviceStartLines(shot.run.output);
}

TEST(MiruxPlayerTest, TerminateAtOnceEndsWithZeroBeforeGraphicsStart)
{
    char folder[] = "/tmp/mirux-player-feed-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string feed = std::string(folder) + "/terminate.feed";
    {
        std::ofstream out(feed);
        // A terminate at time 0 arrives before the second start stage can start graphics, yet the
        // run must still end with 0.
        out << "0 terminate\n";
    }
    const CommandRun run = RunCommandCapturingOutput(PlayerCommand(feed));
    unlink(feed.c_str());
    rmdir(folder);

    EXPECT_FALSE(run.crashed) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}

TEST(MiruxPlayerTest, MalformedFeedIsRefusedWithExitOne)
{
    char folder[] = "/tmp/mirux-player-feed-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string feed = std::string(folder) + "/bad.feed";
    {
        std::ofstream out(feed);
        // "jump" is not a feed event: the player exits 1 naming file and line, and prints no
        // launch line, so the feed is parsed before launch.
        out << "0.1 jump\n";
    }
    const CommandRun run = RunCommandCapturingOutput(PlayerCommand(feed));
    unlink(feed.c_str());
    rmdir(folder);

    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("bad.feed:1")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("-> applicationDidFinishLaunching()")) << run.output;
}

TEST(MiruxSystemVersionTest, VersionsCompareNumericallyPartByPart)
{
    struct Case
    {
        const char* version;
        const char* threshold;
        bool atLeast;
    };
    // "9.10" beats "9.9", so parts compare as numbers, not text; "8" counts as at least "8.0", and
    // "7.1.2" as at least "7.0".
    const Case cases[] = {
        { "10.0", "9.1", true },
        { "9.0", "9.1", false },
        { "9.10", "9.9", true },
        { "8", "8.0", true },
        { "7.1.2", "7.0", true },
        { "6.1", "7.0", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.atLeast, IsSystemVersionAtLeast(c.version, c.threshold)) << c.version << " vs " << c.threshold;
}
}
