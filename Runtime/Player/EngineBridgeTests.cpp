/*
 * Tests the engine bridge: when pause, resume and focus messages reach scripts, the preferred
 * frame rate, the requested rendering APIs, boot settings, and the full start, frame, quit and
 * shutdown sequence. EngineBridgePauseTest builds a small started engine in this process: a
 * manager table, one active game object whose receiver logs its messages, and the player loop's
 * platform-events step to stand for the next frame. EngineBridgeStartTest needs the built sample
 * Data folder and the mirux-data tool. Because its start steps change process-wide state or end
 * the process, it runs each one in a forked child. The bridge hooks write to one shared static
 * log, and tests drain it with EngineBridgeTake.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPauseTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Testing/TestVRDevice.h"

namespace
{
// The shell's half of the OpenGL ES device too: a headless context stands
// for the main display.
class EngineBridgeTestShell : public IApplicationShell, public IGLESDisplayShell
{
public:
    EngineBridgeTestShell()
    {
        // Asks the GL library to render in software, where it honours this variable, for contexts
        // made later in this process. Registering as the display shell means the shell must exist
        // before graphics start.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        SetGLESDisplayShell(this);
    }
    ~EngineBridgeTestShell() override
    {
        // Clears the registration only while it still points here, so a shell registered later
        // stays in place.
        if (GetGLESDisplayShell() == this)
            SetGLESDisplayShell(nullptr);
    }

    GlesContext* GetSharedGLESContext() override { return nullptr; }
    // Creates the context on the first call and returns that same context afterwards. Because
    // GetMainDisplayGLESContext goes through here, asking for the context before any init also
    // creates it.
    GlesContext* InitMainDisplayGLES() override
    {
        if (context == nullptr)
            context = CreateGlesContext(kGlesAPI3, nullptr);
        return context;
    }
    GlesContext* GetMainDisplayGLESContext() override { return InitMainDisplayGLES(); }

    // Each notification appends a fixed string, so a test checks the exact order of the engine's
    // shell calls. Presents are only counted, and that count is compared with the number of frames
    // run.
    void NotifyGraphicsReady() override { calls.push_back("graphics ready"); }
    void NotifyPresent(const MiruxFrameStats*) override { ++presents; }
    void NotifyFramerateChange(int32_t framesPerSecond) override { calls.push_back("frame rate " + std::to_string(framesPerSecond)); }
    void QuitApplication() override { calls.push_back("quit"); }
    void DestroyDisplayLink() override { calls.push_back("destroy display link"); }
    void ReleaseDisplayRenderBuffers() override { calls.push_back("release buffers"); }
    int32_t GetSelectedRenderingAPI() override { return 3; }

    std::vector<std::string> calls;
    int presents = 0;
    GlesContext* context = nullptr;
};

// Both answers are plain fields, so the frame-rate test can set them for each case before asking
// the bridge.
class EngineBridgeTestVRDevice : public TestVRDevice
{
public:
    bool UseDefaultFrameRate() override { return useDefault; }
    float GetRefreshRate() override { return refreshRate; }

    bool useDefault = false;
    float refreshRate = 0.0f;
};

// A fixed 640 by 480 screen, so the orientation test can start the engine with a screen manager it
// owns.
class EngineBridgeTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
};

// A function-local static: every hook function and every test share one log, made on first use.
// The fixture clears it in SetUp and TearDown.
std::vector<std::string>& EngineBridgeTestHookLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void EngineBridgeTestStartMotion() { EngineBridgeTestHookLog().push_back("start motion"); }
void EngineBridgeTestUpdateMotion() { EngineBridgeTestHookLog().push_back("motion"); }
void EngineBridgeTestResetTouches() { EngineBridgeTestHookLog().push_back("reset touches"); }
void EngineBridgeTestProcessTouches() { EngineBridgeTestHookLog().push_back("touches"); }
void EngineBridgeTestSyncPreferences() { EngineBridgeTestHookLog().push_back("sync preferences"); }
void EngineBridgeTestDisplaysUpdated() { EngineBridgeTestHookLog().push_back("displays updated"); }

EngineBridgeHooks MakeEngineBridgeTestHooks()
{
    // Value-initialised, so any hook not set below stays null.
    EngineBridgeHooks hooks = {};
    hooks.startMotionSensors = &EngineBridgeTestStartMotion;
    hooks.updateMotionSensors = &EngineBridgeTestUpdateMotion;
    hooks.resetTouchTable = &EngineBridgeTestResetTouches;
    hooks.processTouchFrame = &EngineBridgeTestProcessTouches;
    hooks.synchronizePreferences = &EngineBridgeTestSyncPreferences;
    hooks.fireDisplaysUpdated = &EngineBridgeTestDisplaysUpdated;
    return hooks;
}

// Swapping hands back what has built up and leaves the log empty. Each comparison then sees only
// the entries written since the last take.
template<class T>
std::vector<T> EngineBridgeTake(std::vector<T>& log)
{
    std::vector<T> taken;
    taken.swap(log);
    return taken;
}

// A started engine as far as pausing looks: the start managers in the
// table, one active game object that records its messages, and the player
// loop's platform-events step to play the next frame.
class EngineBridgePauseTest : public ::testing::Test
{
protected:
    // Managers are made through m_Managers so that TearDown can restore the table the test found.
    void SetUp() override
    {
        MakeManager<BuildSettings>(ManagerContext::kBuildSettings);
        MakeManager<PlayerSettings>(ManagerContext::kPlayerSettings);
        MakeManager<InputManager>(ManagerContext::kInputManager);

        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        // The name "a" becomes the prefix of every logged message, as in
        // "a:OnApplicationPause:true".
        gameObject->SetName("a");
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        AddComponentUnchecked(*gameObject, TypeOf<PlayerPauseTestReceiver>());
        gameObject->Activate();
        // The instance ID is kept instead of a pointer, so TearDown can use IDToPointer to check
        // whether the object still exists.
        m_GameObject = gameObject->GetInstanceID();

        // Callbacks are registered before the slot is looked up. The slot may still be null, and
        // NextFrame asserts on that.
        RegisterPlayerLoopCallbacks();
        m_PlatformEvents = GetPlayerLoopSlot(kPlayerLoopDeliverPlatformEvents);
        SetEngineBridgeHooks(MakeEngineBridgeTestHooks());
        PlayerPauseTestLog().clear();
        EngineBridgeTestHookLog().clear();
    }

    void TearDown() override
    {
        // Hooks are emptied before the draining calls below, so any hook those calls trigger
        // records nothing.
        SetEngineBridgeHooks(EngineBridgeHooks());
        SetIVRDevice(nullptr);
        // Drains what a test left deferred, with its deferral flag.
        MiruxPause(0);
        // Focus is restored so the next test starts focused.
        EngineSetFocus(true);
        // Delivers anything still deferred, so nothing pending leaks into the next test.
        DeliverDeferredApplicationPauseMessages();
        // The object may already be destroyed, so it is looked up by ID first.
        if (Object* object = Object::IDToPointer(m_GameObject))
            DestroyObjectImmediate(object);
        m_Managers.Restore();
        // Undoes any target frame rate a test set.
        SetTargetFrameRate(0);
        PlayerPauseTestLog().clear();
        EngineBridgeTestHookLog().clear();
    }

    template<class T>
    T* MakeManager(int slot)
    {
        return m_Managers.Make<T>(slot);
    }

    // Runs only the platform-events step, which is where the tests expect deferred pause messages
    // and the displays-changed flag to be delivered. A failing ASSERT here returns from NextFrame
    // only, not from the calling test.
    void NextFrame()
    {
        ASSERT_NE(nullptr, m_PlatformEvents);
        m_PlatformEvents();
    }

    // Drains the receiver's message log, so each check sees only the messages since the last call.
    static std::vector<std::string> Messages() { return EngineBridgeTake(PlayerPauseTestLog()); }

    PlayerTestManagerTable m_Managers;
    int32_t m_GameObject = 0;
    PlayerLoopFunction m_PlatformEvents = nullptr;
};

const std::vector<std::string> kEngineBridgePauseTrue = {"a:OnApplicationPause:true"};
const std::vector<std::string> kEngineBridgePauseFalse = {"a:OnApplicationPause:false"};
const std::vector<std::string> kEngineBridgeNothing = {};
}

TEST_F(EngineBridgePauseTest, SystemPauseAndResumeSendTheirMessagesOnceFromTheNextFrame)
{
    // Resign-active: focus lost, pause deferred, the extra frame, then the pause.
    EngineSetFocus(false);
    EXPECT_EQ((std::vector<std::string>{"a:OnApplicationFocus:false"}), Messages());
    // Preparing to go inactive defers the pause message, so nothing is sent yet.
    EnginePrepareInactive();
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    // The next frame delivers pause true even though MiruxPause(1) has not been called yet.
    NextFrame();
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());
    // The shell's pause that follows does not repeat a message scripts have already had.
    MiruxPause(1);
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    EXPECT_TRUE(EngineIsPaused());
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    // A paused frame sends nothing more.
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, Messages());

    // Become-active: resumed at once, told in the first frame after.
    EnginePrepareActive();
    MiruxPause(0);
    EXPECT_FALSE(EngineIsPaused());
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    NextFrame();
    EXPECT_EQ(kEngineBridgePauseFalse, Messages());
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    // Two preference syncs are recorded between SetUp and here.
    EXPECT_EQ((std::vector<std::string>{"sync preferences", "sync preferences"}), EngineBridgeTake(EngineBridgeTestHookLog()));

    // The shell's own pause (no prepare) is told at once, both ways.
    MiruxPause(1);
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());
    EXPECT_TRUE(EngineIsPaused());
    MiruxPause(0);
    EXPECT_EQ(kEngineBridgePauseFalse, Messages());
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, Messages());
}

TEST_F(EngineBridgePauseTest, PreparingIsRefusedWhenPausedAlreadyOrWhileTheOppositeMessageIsPending)
{
    // Resign while paused: no deferral, nothing next frame.
    MiruxPause(1);
    Messages();
    // While already paused, preparing to go inactive defers nothing, so the next frame sends
    // nothing.
    EnginePrepareInactive();
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(true));

    // Running: preparing to become active does nothing.
    MiruxPause(0);
    Messages();
    // While running, preparing to go active defers nothing, and the pause that follows is told
    // during the call.
    EnginePrepareActive();
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(false));
    MiruxPause(1);
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());

    // Paused with the resume message pending: a prepare-inactive is refused,
    // so the next pause is told at once.
    EnginePrepareActive();
    MiruxPause(0);
    EnginePrepareInactive();
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(true));
    MiruxPause(1);
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());
    NextFrame();
    EXPECT_EQ(kEngineBridgePauseFalse, Messages());

    // The reverse: running with the pause message pending.
    MiruxPause(0);
    Messages();
    // The mirror case: pause true is pending, so prepare-active is refused, false is sent at once,
    // and the pending true arrives next frame.
    EnginePrepareInactive();
    MiruxPause(1);
    EnginePrepareActive();
    EXPECT_FALSE(IsApplicationPauseMessageDeferred(false));
    MiruxPause(0);
    EXPECT_EQ(kEngineBridgePauseFalse, Messages());
    NextFrame();
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());
}

TEST_F(EngineBridgePauseTest, PauseFromAnotherThreadWarnsAndTakesEffectOnTheMainThreadsNextPass)
{
    // The exact text printed once for each call made off the main thread.
    const std::string warning = "Warning: Calling MiruxPause functions should be done on the main thread!\n";
    {
        // On the main thread the call prints nothing. The scope ends the first capture before the
        // second one starts.
        ConsoleCapture console;
        MiruxPause(1);
        EXPECT_EQ("", console.Text());
    }
    MiruxPause(0);
    Messages();
    EngineBridgeTake(EngineBridgeTestHookLog());

    ConsoleCapture console;
    // Both calls on the other thread warn, which gives two copies of the warning.
    std::thread other([]() {
        EnginePrepareInactive();
        MiruxPause(1);
    });
    other.join();
    EXPECT_EQ(warning + warning, console.Text());
    // Nothing changed on the other thread.
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ(kEngineBridgeNothing, EngineBridgeTake(EngineBridgeTestHookLog()));
    // EngineIsPaused on the main thread is what applies the request. Before it, the state is still
    // running and no hook has run. After it, the state is paused and one preference sync is
    // logged.
    EXPECT_TRUE(EngineIsPaused());
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_EQ((std::vector<std::string>{"sync preferences"}), EngineBridgeTake(EngineBridgeTestHookLog()));
    EXPECT_EQ(kEngineBridgeNothing, Messages());
    // The pause message is still sent from the next frame, as with a prepare made on the main
    // thread.
    NextFrame();
    EXPECT_EQ(kEngineBridgePauseTrue, Messages());
}

TEST_F(EngineBridgePauseTest, DisplaysChangedReachesTheScriptsOncePerRaiseBeforeThePauseMessage)
{
    // Two raises before one frame give a single "displays updated" call: the raises set a flag
    // that the frame clears.
    RaiseDisplaysChangedEvent();
    RaiseDisplaysChangedEvent();
    EnginePrepareInactive();
    PlayerPauseTestReceiver& receiver = *static_cast<GameObject*>(Object::IDToPointer(m_GameObject))->QueryComponent<PlayerPauseTestReceiver>();
    // The receiver writes to the hook log too, so the order between the scripts' hook and the
    // pause message shows in one sequence.
    receiver.onMessage = []() { EngineBridgeTestHookLog().push_back("pause message"); };
    NextFrame();
    EXPECT_EQ((std::vector<std::string>{"displays updated", "pause message"}), EngineBridgeTake(EngineBridgeTestHookLog()));
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, EngineBridgeTake(EngineBridgeTestHookLog()));
    receiver.onMessage = nullptr;

    // Without the scripts' hook the flag is still consumed.
    SetEngineBridgeHooks(EngineBridgeHooks());
    RaiseDisplaysChangedEvent();
    NextFrame();
    SetEngineBridgeHooks(MakeEngineBridgeTestHooks());
    NextFrame();
    EXPECT_EQ(kEngineBridgeNothing, EngineBridgeTake(EngineBridgeTestHookLog()));
}

TEST_F(EngineBridgePauseTest, PreferredFrameRateCapsTheTargetAndAsksTheVRDeviceOnlyWithoutOne)
{
    struct Case
    {
        int32_t target;
        bool vr;
        bool useDefault;
        float refreshRate;
        int expected;
    };
    // The rule these cases encode: a positive target is capped at 60, so 120 gives 60 and 45 stays
    // 45. A target of 0 or less gives 30 without a VR device. With a device, it gives 30 when the
    // device uses the default rate, and otherwise the device's refresh rate truncated, so 72.9
    // gives 72 and 0.0 gives 0. A VR device does not lift the cap: 90 still gives 60.
    const Case cases[] = {
        {120, false, false, 0.0f, 60},
        {60, false, false, 0.0f, 60},
        {45, false, false, 0.0f, 45},
        {1, false, false, 0.0f, 1},
        {0, false, false, 0.0f, 30},
        {-1, false, false, 0.0f, 30},
        {90, true, false, 72.9f, 60},
        {0, true, true, 72.9f, 30},
        {-1, true, false, 72.9f, 72},
        {0, true, false, 0.0f, 0},
    };
    EngineBridgeTestVRDevice vr;
    for (const Case& c : cases)
    {
        vr.useDefault = c.useDefault;
        vr.refreshRate = c.refreshRate;
        SetIVRDevice(c.vr ? &vr : nullptr);
        SetTargetFrameRate(c.target);
        // The streamed text names the failing case in the test output.
        EXPECT_EQ(c.expected, GetPreferredFrameRate()) << "target " << c.target << (c.vr ? " with VR" : "");
    }
}

TEST_F(EngineBridgePauseTest, RequestedRenderingAPIsWithoutRenderersAreOpenGLES2AndNothingIsWrittenPastTheArray)
{
    // The sentinel -7 shows any write, including one past the single code expected.
    int apis[3] = {-7, -7, -7};
    // The build settings made in SetUp list no renderers, so one code, 2, is written and apis[1]
    // stays untouched.
    EXPECT_EQ(1, GetRequestedRenderingAPIs(3, apis));
    EXPECT_EQ(2, apis[0]);
    EXPECT_EQ(-7, apis[1]);

    // With no build settings at all the fallback is the same.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    apis[0] = -7;
    EXPECT_EQ(1, GetRequestedRenderingAPIs(1, apis));
    EXPECT_EQ(2, apis[0]);

    apis[0] = -7;
    // Zero or negative capacity, or a null array, returns 0 and writes nothing.
    EXPECT_EQ(0, GetRequestedRenderingAPIs(0, apis));
    EXPECT_EQ(0, GetRequestedRenderingAPIs(-1, apis));
    EXPECT_EQ(0, GetRequestedRenderingAPIs(4, nullptr));
    EXPECT_EQ(-7, apis[0]);
}

namespace
{
// A bundle whose Data folder is the sample one, with the global managers
// rebuilt from the sample description plus the given player-settings and
// build-settings fields (JSON members, without braces).
std::string MakeEngineBridgeTestBundle(const std::string& build, const std::string& name, const std::string& playerFields,
    const std::string& buildFields, std::string& error)
{
    // The path holds the process ID and the case name, so separate runs and cases do not share a
    // folder. The rm -rf first removes anything left behind.
    const std::string bundle = "/tmp/mirux-engine-bridge-" + std::to_string(getpid()) + "-" + name;
    RunCommandCapturingOutput("rm -rf '" + bundle + "' && mkdir -p '" + bundle + "' && cp -r '" + build + "/Classes/Data' '" + bundle + "/Data'");
    {
        // The inner scope closes the stream, which flushes the file before mirux-data reads it.
        std::ofstream description(bundle + "/managers.json");
        // A comma is added before the extra fields only when there are some, which keeps the JSON
        // valid when a field string is empty.
        description << R"({ "objects": [
            { "class": "PlayerSettings", "local": 1, "fields": { "productName": "Bridge")" << (playerFields.empty() ? "" : ", ") << playerFields << R"( } },
            { "class": "InputManager", "local": 2 },
            { "class": "TagManager", "local": 3 },
            { "class": "TimeManager", "local": 8 },
            { "class": "BuildSettings", "local": 11, "fields": { "scenes": [ "Assets/Scenes/Sample.mirux" ], "m_Version": "2017.2.0f3")"
                    << (buildFields.empty() ? "" : ", ") << buildFields << R"( } },
            { "class": "ResourceManager", "local": 13 },
            { "class": "RuntimeInitializeOnLoadManager", "local": 19 } ] })";
    }
    // Builds globalgamemanagers from the description, replacing the one copied from the sample.
    const CommandRun run = RunCommandCapturingOutput("'" + build + "/tools/mirux-data/mirux-data' build '" + bundle + "/managers.json' '" + bundle + "/Data/globalgamemanagers'");
    // error is only set on failure, so the caller must pass it empty. The bundle path is returned
    // either way, so the caller can still remove it.
    if (run.exitCode != 0)
        error = run.output;
    return bundle;
}

class EngineBridgeStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build folder is three levels above the test executable. A fatal failure in SetUp
        // skips the test body.
        m_Build = ExecutableAncestorFolder(3);
        ASSERT_TRUE(PathExists(m_Build + "/Classes/Data/level0")) << "the sample Data folder is not built";
        ASSERT_TRUE(PathExists(m_Build + "/tools/mirux-data/mirux-data")) << "mirux-data is not built";
    }

    std::string m_Build;
};

struct EngineBridgeExit
{
    // -1 when the child did not exit normally, for example when it was killed by a signal.
    int code;
    std::string output;
};

// Runs a start step that may end the process, in a child whose standard
// output is collected.
EngineBridgeExit RunEngineBridgeStartInChild(const std::function<void()>& body)
{
    // One output file per parent process, read back and removed once the child is gone.
    const std::string outputPath = "/tmp/mirux-engine-bridge-out-" + std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0)
    {
        // Exit code 99 marks a failed redirect, so it is not confused with the body's own exit
        // codes.
        if (freopen(outputPath.c_str(), "w", stdout) == nullptr)
            _exit(99);
        // The body may end the process itself. If it returns, stdout is flushed by hand, because
        // _exit skips stdio flushing.
        body();
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream file(outputPath);
    EngineBridgeExit result = {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    remove(outputPath.c_str());
    return result;
}
}

TEST_F(EngineBridgeStartTest, WholeLifeLoadsTheFirstSceneBehindTheSplashAndQuitsAtTheEndOfTheRequestingFrame)
{
    const std::string bundle = m_Build + "/Classes";
    // The child reports the first failed check as text, and an empty string means every check
    // passed.
    EXPECT_EQ("", RunInForkedChild([&]() -> std::string {
        EngineBridgeTestShell shell;
        SetIApplicationShell(&shell);
        SetEngineBridgeHooks(MakeEngineBridgeTestHooks());

        EngineStartWithoutGraphics(bundle.c_str());
        if (GetEngineDataFolder() != (bundle + "/Data").c_str() || GetEngineScriptFolder() != (bundle + "/Data/Managed").c_str())
            return "folders: " + std::string(GetEngineDataFolder().c_str());
        if (strcmp(GetFileSystem()->FindHandler("res:level.bytes")->Name(), "AssetCatalog") != 0)
            return "no asset catalog under res:";
        if (!GetPlayerSettings().GetSplashScreen().GetShowSplashScreen())
            return "the sample's splash screen is expected on";
        // Set before graphics start, so the shell is told "frame rate 45" during start.
        SetTargetFrameRate(45);

        EngineStartGraphics();
        EngineLoadFirstScene();
        if (shell.calls != std::vector<std::string>{"frame rate 45", "graphics ready"})
            return "start calls: " + std::to_string(shell.calls.size());
        if (EngineBridgeTake(EngineBridgeTestHookLog()) != std::vector<std::string>{"start motion", "reset touches"})
            return "start hooks";

        Scene* active = nullptr;
        int frames = 0;
        // The load runs on the loading thread; frames go on until it is in.
        for (; frames < 2000 && (active == nullptr || !active->IsLoaded()); ++frames)
        {
            EngineFrameBegin();
            EngineRunFrame();
            active = GetRuntimeSceneManager().GetActiveScene();
            usleep(1000);
        }
        if (active == nullptr || !active->IsLoaded())
            return "first scene not loaded after " + std::to_string(frames) + " frames";
        // One present per frame, counting the frame on which the load finished.
        if (shell.presents != frames)
            return "presents " + std::to_string(shell.presents) + " for " + std::to_string(frames) + " frames";
        // The touch table is cleared once more at the first frame, then each frame reads input.
        std::vector<std::string> expectedHooks = {"reset touches"};
        for (int i = 0; i < frames; ++i)
        {
            expectedHooks.push_back("motion");
            expectedHooks.push_back("touches");
        }
        if (EngineBridgeTake(EngineBridgeTestHookLog()) != expectedHooks)
            return "frame hooks";

        // Paused: no input is read.
        MiruxPause(1);
        EngineFrameBegin();
        MiruxPause(0);
        if (EngineBridgeTake(EngineBridgeTestHookLog()) != std::vector<std::string>{"sync preferences", "sync preferences"})
            return "input read while paused";

        shell.calls.clear();
        // The quit request takes effect at the end of the frame that follows: render buffers are
        // released, then the shell is asked to quit.
        GetInputManager()->RequestQuit();
        EngineRunFrame();
        if (shell.calls != std::vector<std::string>{"release buffers", "quit"})
            return "quit calls: " + std::to_string(shell.calls.size());
        // Shut down: later frames and a second shutdown do nothing.
        const int presents = shell.presents;
        EngineFrameBegin();
        EngineRunFrame();
        EngineShutdown();
        if (shell.presents != presents || shell.calls.size() != 2)
            return "the engine ran after its shutdown";
        // After shutdown the file system may be gone. If it still exists, res: must no longer
        // resolve to the asset catalog.
        if (GetFileSystem() != nullptr && strcmp(GetFileSystem()->FindHandler("res:level.bytes")->Name(), "AssetCatalog") == 0)
            return "the asset catalog stays mounted after the shutdown";
        SetIApplicationShell(nullptr);
        return "";
    }));
}

TEST_F(EngineBridgeStartTest, DefaultOrientationAndRenderersComeFromThePlayerAndBuildSettings)
{
    struct Case
    {
        int setting;
        int requested;
    };
    // 2 and 3 are the landscape settings, mapped crosswise; 4 is automatic rotation.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5}, {7, -1}};
    for (const Case& c : cases)
    {
        std::string error;
        // Portrait autorotation is turned off and landscape-left on. The check below reads
        // landscape-left as landscape right, the same crosswise mapping.
        const std::string bundle = MakeEngineBridgeTestBundle(m_Build, "orientation", "\"defaultScreenOrientation\": " + std::to_string(c.setting) +
            ", \"allowedAutorotateToPortrait\": false, \"allowedAutorotateToLandscapeLeft\": true",
            "\"m_GraphicsAPIs\": [ 5, 11, 16, 8, 11 ]", error);
        ASSERT_EQ("", error);
        EXPECT_EQ("", RunInForkedChild([&]() -> std::string {
            EngineBridgeTestScreen* screen = new EngineBridgeTestScreen();
            // Read before start, because the last case, setting 7, expects the requested
            // orientation to be left as it was.
            const int before = screen->GetRequestedOrientation();
            SetScreenManager(screen);
            EngineStartWithoutGraphics(bundle.c_str());
            const int requested = screen->GetRequestedOrientation();
            if (requested != (c.requested < 0 ? before : c.requested))
                return "requested " + std::to_string(requested);
            if (screen->IsOrientationAllowed(kScreenOrientationPortrait) || !screen->IsOrientationAllowed(kScreenOrientationLandscapeRight))
                return "allowed rotations not applied";
            // From the list [5, 11, 16, 8, 11], four codes come back: 3, 4, 2, 3. So 5 gives
            // nothing, and each of the other four renderers gives one code.
            int apis[8] = {};
            const int count = GetRequestedRenderingAPIs(8, apis);
            if (count != 4 || apis[0] != 3 || apis[1] != 4 || apis[2] != 2 || apis[3] != 3)
                return "apis: " + std::to_string(count);
            // The capacity bounds the renderers looked at, not the codes
            // written: of 5 and 11 only 11 maps.
            if (GetRequestedRenderingAPIs(2, apis) != 1 || apis[0] != 3)
                return "capacity not respected";
            // With capacity 1 only the 5 is looked at. It gives no code, so the fallback 2 is
            // written.
            if (GetRequestedRenderingAPIs(1, apis) != 1 || apis[0] != 2)
                return "an unmapped first renderer must leave only OpenGL ES 2";
            return "";
        })) << "setting " << c.setting;
        RunCommandCapturingOutput("rm -rf '" + bundle + "'");
    }
}

TEST_F(EngineBridgeStartTest, MissingBootConfigWarnsOnceAndTheCommandLineStillCounts)
{
    for (bool withFile : {false, true})
    {
        const std::string bundle = "/tmp/mirux-engine-bridge-boot-" + std::to_string(getpid());
        RunCommandCapturingOutput("rm -rf '" + bundle + "' && mkdir -p '" + bundle + "/Data'");
        if (withFile)
            std::ofstream(bundle + "/Data/boot.config") << "gfx-enable-gfx-jobs=\nbatchmode=from file\nplayer-connection-debug=1\n";
        EXPECT_EQ("", RunInForkedChild([&]() -> std::string {
            // The variable is set inside the child, so the parent's environment is never changed.
            setenv("MIRUX_BUNDLE_PATH", bundle.c_str(), 1);
            LogCapture log;
            const char* argv[] = {"mirux-player", "-batchmode", nullptr};
            InitRuntimeFromCommandLine(2, argv);
            if (!HasCommandLineArgument("batchmode"))
                return "command line not parsed";
            // The file's settings with the command line's merged over them.
            const BootConfigData& config = GetBootConfig();
            // With the file, batchmode was "from file". After the merge the key has no values at
            // all, so the command line's valueless flag replaced the file's value.
            if (!config.HasKey("batchmode") || config.GetValueCount("batchmode") != 0)
                return "the command line's batchmode is not in the boot settings";
            if (withFile != (config.GetValue("player-connection-debug") != nullptr) || withFile != config.HasKey("gfx-enable-gfx-jobs"))
                return "the file's settings are not in the boot settings";
            int warnings = 0;
            for (const LogCapture::Entry& entry : log.Entries())
                warnings += entry.message == "no boot config - using default values" ? 1 : 0;
            // Exactly one log entry without the file, and none with it.
            if (warnings != (withFile ? 0 : 1) || log.Entries().size() != size_t(warnings))
                return "warnings: " + std::to_string(log.Entries().size());
            return "";
        })) << (withFile ? "with boot.config" : "without boot.config");
        RunCommandCapturingOutput("rm -rf '" + bundle + "'");
    }
}

TEST_F(EngineBridgeStartTest, StartFailuresPrintTheirLineAndExitWithOne)
{
    const std::string empty = "/tmp/mirux-engine-bridge-empty-" + std::to_string(getpid());
    RunCommandCapturingOutput("rm -rf '" + empty + "' && mkdir -p '" + empty + "/Data'");

    // An empty Data folder has no globalgamemanagers, so start prints its failure line and exits
    // with 1.
    const EngineBridgeExit missing = RunEngineBridgeStartInChild([&]() { EngineStartWithoutGraphics(empty.c_str()); });
    EXPECT_EQ(1, missing.code);
    EXPECT_NE(std::string::npos, missing.output.find("   engine intialization failed\n")) << missing.output;

    const EngineBridgeExit null = RunEngineBridgeStartInChild([]() { EngineStartWithoutGraphics(nullptr); });
    EXPECT_EQ(1, null.code);
    EXPECT_NE(std::string::npos, null.output.find("   engine intialization failed\n")) << null.output;

    // Once shut down, the runtime gives no root domain again.
    const EngineBridgeExit runtime = RunEngineBridgeStartInChild([&]() {
        const std::string managed = empty + "/Data/Managed";
        if (ScriptingInitialize(managed.c_str(), managed.c_str(), 0, nullptr, nullptr))
            ScriptingShutdown();
        EngineStartWithoutGraphics(empty.c_str());
    });
    EXPECT_EQ(1, runtime.code);
    EXPECT_NE(std::string::npos, runtime.output.find("   VX2QRT intialization failed\n")) << runtime.output;

    // Graphics before the engine started has no shell whose display the
    // device could start on.
    const EngineBridgeExit graphics = RunEngineBridgeStartInChild([]() { EngineStartGraphics(); });
    EXPECT_EQ(1, graphics.code);
    EXPECT_NE(std::string::npos, graphics.output.find("   gfx device intialization failed\n")) << graphics.output;
    RunCommandCapturingOutput("rm -rf '" + empty + "'");
}
