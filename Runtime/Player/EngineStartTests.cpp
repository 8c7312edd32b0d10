/*
 * Checks the engine's start and stop sequence in three ways. Two tests run the built player
 * executable as a shell command on a prepared bundle folder and check its exit code and printed
 * lines. A bundle with an empty Data folder, or with a manager file that has the wrong class in a
 * slot, must exit with 1 and print both the reason and the shell's failure line; the sample data
 * must exit with 0 and print the version line once. One test runs the whole life, from the start
 * without graphics to the clean-up, inside a forked child. Global callbacks append tokens to one
 * shared string, so the order of events can be compared as text. The last test calls
 * UnloadPreviousScene on its own against a recording device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Player/EngineStart.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ForkedChild.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

namespace
{
// Counts the finishes asked of it while the asynchronous read manager exists.
class ReadManagerWatchingDevice : public RecordingGfxDevice
{
public:
    // Forwards to the recording base first, then counts the call only while an asynchronous read
    // manager exists. The life test uses a non-zero count to show that the clean-up finished the
    // device's work before it stopped the read manager.
    void FinishRendering() override
    {
        RecordingGfxDevice::FinishRendering();
        if (GetAsyncReadManagerPtr() != nullptr)
            ++finishesWithReadManager;
    }
    int finishesWithReadManager = 0;
};
}

namespace
{
CommandRun RunEngineStartTestCommand(const std::string& command)
{
    return RunCommandCapturingOutput(command);
}

// The path joins the process id with the test's name, so separate test processes get separate
// folders. Any folder left at the same path is removed first; then the bundle and an empty Data
// folder inside it are created.
std::string MakeEngineStartTestBundle(const char* name)
{
    const std::string bundle = std::string("/tmp/mirux-engine-start-") + std::to_string(getpid()) + "-" + name;
    RunEngineStartTestCommand("rm -rf '" + bundle + "'");
    mkdir(bundle.c_str(), 0700);
    mkdir((bundle + "/Data").c_str(), 0700);
    return bundle;
}

class EngineStartPlayerTest : public ::testing::Test
{
protected:
    // Finds the build folder from the test executable's location and requires the player and the
    // data tool to be built there. When either is missing, the ASSERT ends each test before
    // anything runs.
    void SetUp() override
    {
        m_Build = ExecutableAncestorFolder(3);
        m_Player = m_Build + "/Classes/mirux-player";
        m_DataTool = m_Build + "/tools/mirux-data/mirux-data";
        ASSERT_TRUE(PathExists(m_Player) && PathExists(m_DataTool))
            << "mirux-player or mirux-data not built in " << m_Build;
    }

    CommandRun RunPlayer(const std::string& bundle)
    {
        // The bundle reaches the player only through the MIRUX_BUNDLE_PATH variable, which is
        // added after the child environment. Both paths are wrapped in single quotes for the
        // shell.
        return RunEngineStartTestCommand(PlayerChildEnvironment() + "MIRUX_BUNDLE_PATH='" + bundle + "' '" + m_Player + "'");
    }

    std::string m_Build;
    std::string m_Player;
    std::string m_DataTool;
};
}

TEST_F(EngineStartPlayerTest, FailedStartPrintsTheReasonAndTheShellLineAndExitsWithOne)
{
    const std::string empty = MakeEngineStartTestBundle("empty");
    // The empty Data folder has no globalgamemanagers file, so the start fails before any version
    // line can be printed. The reason and the indented shell line must appear together, in that
    // order.
    const CommandRun missing = RunPlayer(empty);
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.output.find("No GlobalGameManagers file was found at " + empty + "/Data, quitting player!\n"
                                                     "   engine intialization failed\n"))
        << missing.output;
    EXPECT_EQ(std::string::npos, missing.output.find("Initialize engine version"));

    // A TagManager where the InputManager belongs: the loader names the slot's class.
    const std::string wrong = MakeEngineStartTestBundle("wrong-class");
    {
        std::ofstream description(wrong + "/managers.json");
        description << R"({ "objects": [ { "class": "PlayerSettings", "local": 1 }, { "class": "TagManager", "local": 2 } ] })";
    }
    // The data tool turns the JSON description into the globalgamemanagers file. If that build
    // fails, the ASSERT ends the test here and skips the folder removal at the end.
    const CommandRun build = RunEngineStartTestCommand("'" + m_DataTool + "' build '" + wrong + "/managers.json' '" + wrong + "/Data/globalgamemanagers'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const CommandRun wrongClass = RunPlayer(wrong);
    EXPECT_EQ(1, wrongClass.exitCode);
    // The expected text uses \r\n inside the loader's message and \n after it, and the search
    // matches it byte for byte.
    EXPECT_NE(std::string::npos, wrongClass.output.find(
        "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\n"
        "Most likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.\n"
        "   engine intialization failed\n"))
        << wrongClass.output;

    // Reached only when no ASSERT fired earlier, so a failed run leaves its bundles under /tmp.
    RunEngineStartTestCommand("rm -rf '" + empty + "' '" + wrong + "'");
}

TEST_F(EngineStartPlayerTest, SampleDataStartsAndStopsWithOneVersionLine)
{
    ASSERT_TRUE(PathExists(m_Build + "/Classes/Data/globalgamemanagers")) << "the sample Data folder is not built";
    const CommandRun run = RunPlayer(m_Build + "/Classes");
    EXPECT_EQ(0, run.exitCode) << run.output;
    const size_t version = run.output.find("Initialize engine version: 2017.2.0f3 (46dda1414e51)\n");
    EXPECT_NE(std::string::npos, version) << run.output;
    // Searching again from one past the first match shows there is exactly one version line in the
    // whole output.
    EXPECT_EQ(std::string::npos, run.output.find("Initialize engine version", version + 1));
}

namespace
{
// Shared by every callback below. Each callback appends its own token, so the string reads as the
// order in which the engine fired them; for example, it holds "started;graphics;" after both start
// phases.
std::string s_EngineStartTestEvents;
void EngineStartTestGraphicsInitialized() { s_EngineStartTestEvents += "graphics;"; }
void EngineStartTestStarted() { s_EngineStartTestEvents += "started;"; }
void EngineStartTestBeforeDestroy() { s_EngineStartTestEvents += "before-destroy;"; }
void EngineStartTestSceneObjectsDestroyed() { s_EngineStartTestEvents += "scene-objects;"; }
void EngineStartTestAllDestroyed() { s_EngineStartTestEvents += "all-destroyed;"; }
void EngineStartTestPreviousUnloaded() { s_EngineStartTestEvents += "previous-unloaded;"; }
void EngineStartTestSceneLoaded() { s_EngineStartTestEvents += "scene-loaded;"; }

// Stands in for the scripting bridge: notes the script components whose
// destruction callbacks the shut-down runs.
class EngineStartTestScriptCallbacks : public UnusedAssetScripting
{
public:
    void LivenessBegin(UnusedAssetScan&) override {}
    void LivenessFromScriptComponent(Object&, UnusedAssetScan&) override {}
    void LivenessFromStatics(UnusedAssetScan&) override {}
    void LivenessEnd() override {}
    // Only the first component adds the token, so the event string marks where the destruction
    // callbacks begin, however many script components there are. Every component's instance ID is
    // still recorded.
    void RunDestructionCallbacks(Object& component) override
    {
        if (components.empty())
            s_EngineStartTestEvents += "script-callbacks;";
        components.push_back(component.GetInstanceID());
    }
    std::vector<int32_t> components;
};

// The engine's steps around a scene load, as the shell installs them.
const SceneManagerHooks kEngineStartTestSceneHooks = { nullptr, nullptr, nullptr, nullptr, &AfterSceneLoad, &UnloadPreviousScene };
}

// The whole life in one fresh child: the engine's start is once per process.
TEST_F(EngineStartPlayerTest, EngineStartsRunsFramesOnTheFirstSceneAndStopsInOrder)
{
    const std::string data = m_Build + "/Classes/Data";
    ASSERT_TRUE(PathExists(data + "/level0")) << "the sample Data folder is not built";

    // The lambda's result is the verdict. An empty string passes, and each failed check returns a
    // text that names what went wrong.
    EXPECT_EQ("", RunInForkedChild([&]() -> std::string {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.engineStartedWithoutGraphics.Register(&EngineStartTestStarted);
        callbacks.graphicsInitialized.Register(&EngineStartTestGraphicsInitialized);
        callbacks.beforeDestroyAllObjects.Register(&EngineStartTestBeforeDestroy);
        callbacks.afterSceneObjectsDestroyed.Register(&EngineStartTestSceneObjectsDestroyed);
        callbacks.afterAllObjectsDestroyed.Register(&EngineStartTestAllDestroyed);
        callbacks.afterPreviousSceneUnloaded.Register(&EngineStartTestPreviousUnloaded);
        callbacks.afterSceneLoaded.Register(&EngineStartTestSceneLoaded);
        AddSceneManagerHooks(&kEngineStartTestSceneHooks);

        if (!PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string((m_Build + "/Classes").c_str())))
            return "start without graphics failed";
        if (GetManagerFromContext(ManagerContext::kPlayerSettings) == nullptr || GetManagerFromContext(ManagerContext::kBuildSettings) == nullptr)
            return "start managers missing";

        std::string versionLines;
        {
            // Graphics start is called twice under one console capture. Exactly one version line
            // must come out, which shows that the second call returns at once.
            ConsoleCapture console;
            InitializeEngineGraphics();
            InitializeEngineGraphics();
            versionLines = console.Text();
        }
        if (versionLines != "Initialize engine version: 2017.2.0f3 (46dda1414e51)\n")
            return "version lines: " + versionLines;
        if (!IsEngineGraphicsInitialized())
            return "graphics flag not set";

        // The load is synchronous, so the returned operation is null and holds no reference to
        // release.
        PrepareFirstSceneLoad(false);
        // The loader removed the empty scene, then ran the after-load steps.
        if (s_EngineStartTestEvents != "started;graphics;previous-unloaded;scene-loaded;")
            return "events of the first scene load: " + s_EngineStartTestEvents;
        // Three frames of the player loop run on the first scene before the active scene is
        // checked as loaded.
        for (int frame = 0; frame < 3; ++frame)
            PlayerLoop();
        Scene* active = GetRuntimeSceneManager().GetActiveScene();
        if (active == nullptr || !active->IsLoaded())
            return "first scene not loaded";

        EngineStartTestScriptCallbacks scripts;
        // The scripting callbacks are installed before the script component is created, so
        // destroying that component at clean-up has to reach scripts.RunDestructionCallbacks.
        SetUnusedAssetScripting(&scripts);
        const int32_t component = NewObject<MonoBehaviour>()->GetInstanceID();
        // The render thread's upload passes read through the read manager.
        ReadManagerWatchingDevice device;
        // The watching device replaces the current one only for the clean-up. The old device is
        // put back before any return, because the local device goes out of scope when the lambda
        // ends.
        GfxDevice* previousDevice = GetGfxDevicePtr();
        SetGfxDevice(&device);
        const bool cleaned = PlayerCleanup(true);
        SetGfxDevice(previousDevice);
        if (!cleaned)
            return "cleanup failed";
        if (device.finishesWithReadManager == 0)
            return "the device's work was not finished while the read manager existed";
        if (GetAsyncReadManagerPtr() != nullptr)
            return "the read manager outlived the clean-up";
        SetUnusedAssetScripting(nullptr);
        if (std::find(scripts.components.begin(), scripts.components.end(), component) == scripts.components.end())
            return "the script component heard no destruction callbacks";
        // After the clean-up the player must be paused, every manager slot must be empty and the
        // graphics flag must be cleared.
        if (GetPlayerPause() != kPlayerPaused)
            return "pause state not 2";
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            if (GetManagerFromContext(slot) != nullptr)
                return "manager slot " + std::to_string(slot) + " still set";
        }
        if (IsEngineGraphicsInitialized())
            return "graphics flag still set";
        // The full order: both start phases, then the first scene's unload and after-load steps,
        // then the shut-down's callbacks around object destruction, with the script callbacks
        // between before-destroy and scene-objects.
        if (s_EngineStartTestEvents != "started;graphics;previous-unloaded;scene-loaded;before-destroy;script-callbacks;scene-objects;all-destroyed;")
            return "events: " + s_EngineStartTestEvents;
        return "";
    }));
}

namespace
{
RecordingGfxDevice* s_EngineStartTestDevice = nullptr;
std::vector<std::string> s_EngineStartTestCallsAtUnload;
// Takes a copy of the device's recorded calls at the moment the unload callback fires.
void EngineStartTestRecordDeviceCalls() { s_EngineStartTestCallsAtUnload = s_EngineStartTestDevice->calls; }
}

// The console output of UnloadPreviousScene must begin with "UnloadTime: ". By the time
// afterPreviousSceneUnloaded fires, the only call the device has recorded must be WaitAsyncJobs.
TEST(EngineStartSceneSweep, WaitsForTheDevicesJobsBeforeTheSceneGoes)
{
    RecordingGfxDevice device;
    GfxDevice* previous = GetGfxDevicePtr();
    SetGfxDevice(&device);
    s_EngineStartTestDevice = &device;
    s_EngineStartTestCallsAtUnload.clear();
    GlobalCallbacks::Get().afterPreviousSceneUnloaded.Register(&EngineStartTestRecordDeviceCalls);
    {
        ConsoleCapture console;
        UnloadPreviousScene();
        EXPECT_EQ(0u, console.Text().find("UnloadTime: ")) << console.Text();
    }
    // The callback is unregistered before the device pointer is cleared and before the local
    // device goes out of scope, so a later unload cannot copy from a device that no longer exists.
    GlobalCallbacks::Get().afterPreviousSceneUnloaded.Unregister(&EngineStartTestRecordDeviceCalls);
    SetGfxDevice(previous);
    s_EngineStartTestDevice = nullptr;
    EXPECT_EQ(std::vector<std::string>{ "WaitAsyncJobs" }, s_EngineStartTestCallsAtUnload);
}
