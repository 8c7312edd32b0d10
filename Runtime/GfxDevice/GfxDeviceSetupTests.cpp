/*
 * Tests the device start-up logic at two levels. The pure functions (DecideGfxThreading, the
 * switch parsers, IsThreadableRenderer and ApplyGraphicsJobsSwitch) are driven with tables of
 * inputs and expected outputs. The start-up tests swap in a stub shell, a factory that returns
 * recording devices and start hooks that count their calls. They then run InitializeGfxDevice and
 * inspect the process-wide pointers, the client state and the hooks. The fixture saves and
 * restores every global it changes, because the device state is process-wide and would otherwise
 * leak from one test into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Registers the object types before any test runs, so the graphics-jobs test can create
// PlayerSettings with NewObject.
class GfxSetupTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry::Get().RegisterNonObjectTypes();
        RegisterClassesForTests<GameManager, GlobalGameManager, PlayerSettings>();
        PlayerSettings::InitializeClass();
    }
};

::testing::Environment* const s_GfxSetupTestEnvironment = ::testing::AddGlobalTestEnvironment(new GfxSetupTestEnvironment);

// One row of the decision table: the inputs, and the four fields DecideGfxThreading is expected to
// produce from them.
struct ThreadingCase
{
    const char* name;
    GfxThreadingInputs inputs;
    int mode;
    int renderer;
    bool threaded;
    uint32_t flags;
};

// In the API 5 row, renderer 4 keeps flags 0. The missing device only shows up later, when
// CreateRealGfxDevice refuses renderer 4.
TEST(GfxThreadingDecisionTest, FollowsTheModeTheSettingsAndTheRenderer)
{
    // Worked row, "direct mode keeps Metal direct": mode 0 with 8 processors and an interactive
    // session gives threaded, so the base is the threaded bit and direct mode adds the direct bit.
    // Metal is threadable, so both bits stay.
    const int kNotChosen = kGfxThreadingModeNotChosen;
    // { mode, has settings, settings multithreaded, processors, interactive, api }
    const ThreadingCase cases[] = {
        { "mode 1 threads on one processor", { 1, false, false, 1, false, 4 }, 1, 16, true, kGfxCreateThreaded },
        { "no switch, several processors, interactive", { kNotChosen, false, false, 4, true, 4 }, kNotChosen, 16, true, kGfxCreateThreaded },
        { "no switch, one processor", { kNotChosen, false, false, 1, true, 4 }, kNotChosen, 16, false, 0 },
        { "a test run is not interactive: Metal gets a non-threaded client", { kNotChosen, true, true, 8, false, 4 }, kNotChosen, 16, false, 0 },
        { "single-threaded client never threads", { 2, false, false, 8, true, 4 }, 2, 16, false, 0 },
        { "multithreading off in the settings forces direct", { 1, true, false, 8, true, 4 }, 0, 16, false, kGfxCreateDirect },
        { "direct mode keeps Metal direct", { 0, false, false, 8, true, 4 }, 0, 16, true, kGfxCreateThreaded | kGfxCreateDirect },
        { "OpenGL ES 3 is always direct", { 1, false, false, 8, true, 3 }, 1, 11, true, kGfxCreateThreaded | kGfxCreateDirect },
        { "OpenGL ES 2 is always direct", { kNotChosen, false, false, 1, false, 2 }, kNotChosen, 8, false, kGfxCreateDirect },
        { "API 5 has no renderer", { kNotChosen, false, false, 1, false, 5 }, kNotChosen, 4, false, 0 },
    };
    // Each row is reported by name, so a failing row is identified and the remaining rows still
    // run.
    for (const ThreadingCase& c : cases)
    {
        const GfxThreadingDecision decision = DecideGfxThreading(c.inputs);
        EXPECT_EQ(c.mode, decision.threadingMode) << c.name;
        EXPECT_EQ(c.renderer, decision.renderer) << c.name;
        EXPECT_EQ(c.threaded, decision.threaded) << c.name;
        EXPECT_EQ(c.flags, decision.createFlags) << c.name;
    }
}

TEST(GfxThreadingDecisionTest, SwitchesAreTestedDirectThenSingleThenMulti)
{
    EXPECT_EQ(0, ChooseGraphicsThreadingModeFromSwitches(true, false, true));
    EXPECT_EQ(0, ChooseGraphicsThreadingModeFromSwitches(true, true, true));
    EXPECT_EQ(2, ChooseGraphicsThreadingModeFromSwitches(false, true, true));
    EXPECT_EQ(1, ChooseGraphicsThreadingModeFromSwitches(false, false, true));
    EXPECT_EQ(3, ChooseGraphicsThreadingModeFromSwitches(false, false, false));

    // Both switches are given. Direct wins because it is tested first, whatever the order or
    // spelling on the command line.
    const char* argv[] = { "player", "-FORCE-GFX-MT", "-force-gfx-direct" };
    ParseCommandLineOptions(3, argv);
    EXPECT_EQ(0, ChooseGraphicsThreadingMode());
    EXPECT_EQ(0, GetGfxThreadingMode());
    // Clears the parsed options and the stored mode, so later tests start with no switches and
    // mode not chosen.
    ParseCommandLineOptions(0, nullptr);
    SetGfxThreadingMode(kGfxThreadingModeNotChosen);
}

// Ids 1 and 22 are the ends of the range the mask covers. 0 and 23 fall outside it and are
// rejected without shifting.
TEST(GfxThreadingDecisionTest, OnlyMetalOfOurRenderersIsThreadable)
{
    EXPECT_TRUE(IsThreadableRenderer(16));
    EXPECT_FALSE(IsThreadableRenderer(8));
    EXPECT_FALSE(IsThreadableRenderer(11));
    EXPECT_FALSE(IsThreadableRenderer(17));
    EXPECT_TRUE(IsThreadableRenderer(1));
    EXPECT_TRUE(IsThreadableRenderer(22));
    EXPECT_FALSE(IsThreadableRenderer(23));
    EXPECT_FALSE(IsThreadableRenderer(0));
}

// Only the exact, case-sensitive values native and legacy set the mode. "nat", "Native", the empty
// string and null all turn jobs on and keep mode 7.
TEST(GraphicsJobsSwitchTest, ExactValuesOnlyChooseTheMode)
{
    struct Case
    {
        const char* value;
        bool jobs;
        int mode;
    };
    // Settings start with jobs off and mode 7, so a kept mode shows.
    const Case cases[] = {
        { "native", true, 0 }, { "legacy", true, 1 }, { "off", false, 7 },
        { "nat", true, 7 }, { "Native", true, 7 }, { "", true, 7 }, { nullptr, true, 7 },
    };
    PlayerSettings* settings = NewObject<PlayerSettings>();
    for (const Case& c : cases)
    {
        settings->graphicsJobs = false;
        settings->graphicsJobMode = 7;
        ApplyGraphicsJobsSwitch(settings, c.value);
        EXPECT_EQ(c.jobs, settings->graphicsJobs) << (c.value != nullptr ? c.value : "(none)");
        EXPECT_EQ(c.mode, settings->graphicsJobMode) << (c.value != nullptr ? c.value : "(none)");
    }
    DestroySingleObject(settings);
    // Without settings the switch does nothing (and writes nowhere).
    ApplyGraphicsJobsSwitch(nullptr, "native");
}

// api sets what GetSelectedRenderingAPI returns, and graphicsReady counts the NotifyGraphicsReady
// calls.
class StubShell : public IApplicationShell
{
public:
    void NotifyGraphicsReady() override { ++graphicsReady; }
    void NotifyPresent(const MiruxFrameStats*) override {}
    void NotifyFramerateChange(int32_t) override {}
    void QuitApplication() override {}
    void DestroyDisplayLink() override {}
    void ReleaseDisplayRenderBuffers() override {}
    int32_t GetSelectedRenderingAPI() override { return api; }

    // Defaults to 3 (OpenGL ES 3), which starts direct.
    int api = 3;
    int graphicsReady = 0;
};

// Counts filled by the hooks, callbacks and factory. factoryRenderer stays 0 when the factory is
// never called.
struct StartRecord
{
    int beforeCreation = 0;
    int capsFinished = 0;
    int renderTextureTable = 0;
    int backBufferActive = 0;
    void (*installedStep)() = nullptr;
    int factoryRenderer = 0;
};
StartRecord s_Record;

// Every supported renderer gets a RecordingGfxDevice, and CreateRealGfxDevice stamps the renderer
// id on it.
GfxDevice* MakeRecordingDevice(int renderer)
{
    s_Record.factoryRenderer = renderer;
    return MIRUX_NEW(RecordingGfxDevice, kMemGfxDevice)();
}

class GfxDeviceStartTest : public ::testing::Test
{
protected:
    // The hooks are copied before they are replaced, and the destroy hook is cleared, so TearDown
    // can restore whatever was registered before.
    void SetUp() override
    {
        s_Record = StartRecord();
        SetIApplicationShell(&m_Shell);
        SetRealGfxDeviceFactory(&MakeRecordingDevice);
        GfxDeviceStartHooks& hooks = GetGfxDeviceStartHooks();
        m_SavedHooks = hooks;
        hooks.createRenderTextureIdMap = [] { ++s_Record.renderTextureTable; };
        hooks.destroyRenderTextureIdMap = nullptr;
        hooks.setBackBufferActive = [] { ++s_Record.backBufferActive; };
        hooks.installGraphicsJobsSyncStep = [](void (*step)()) { s_Record.installedStep = step; };
        GlobalCallbacks::Get().beforeGfxDeviceCreation.Register(&CountBeforeCreation);
        GlobalCallbacks::Get().graphicsCapsFinished.Register(&CountCapsFinished);
        SetGfxThreadingMode(kGfxThreadingModeNotChosen);
    }

    // DestroyGfxDevice runs first, while the test hooks are still installed, so the step removal
    // reaches the recording hook. DestroyTextureIdMap is also called directly, because
    // DestroyGfxDevice does nothing when start-up failed after the map was created.
    void TearDown() override
    {
        DestroyGfxDevice();
        GlobalCallbacks::Get().beforeGfxDeviceCreation.Unregister(&CountBeforeCreation);
        GlobalCallbacks::Get().graphicsCapsFinished.Unregister(&CountCapsFinished);
        GetGfxDeviceStartHooks() = m_SavedHooks;
        SetRealGfxDeviceFactory(nullptr);
        SetIApplicationShell(nullptr);
        DestroyTextureIdMap();
        SetGfxThreadingMode(kGfxThreadingModeNotChosen);
    }

    static void CountBeforeCreation() { ++s_Record.beforeCreation; }
    static void CountCapsFinished() { ++s_Record.capsFinished; }

    StubShell m_Shell;
    GfxDeviceStartHooks m_SavedHooks;
};

// API 3 maps to renderer 11, which is outside the threadable mask, so the device is created
// directly. The installed and underlying pointers are the same object, and the test thread is the
// owner.
TEST_F(GfxDeviceStartTest, OpenGLESStartsDirectAndInstallsEverything)
{
    m_Shell.api = 3;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(11, s_Record.factoryRenderer);
    EXPECT_EQ(11, device->GetRenderer());
    EXPECT_EQ(device, GetGfxDevicePtr());
    EXPECT_EQ(device, GetUnderlyingGfxDevicePtr());
    EXPECT_TRUE(GfxDeviceExists());
    EXPECT_TRUE(IsGfxDeviceOwnerThread());
    EXPECT_EQ(kGfxNoClient, GetGfxClientCreationState());
    EXPECT_NE(nullptr, GetTextureIdMap());
    EXPECT_EQ(1, s_Record.beforeCreation);
    EXPECT_EQ(1, s_Record.capsFinished);
    EXPECT_EQ(1, s_Record.renderTextureTable);
    EXPECT_EQ(1, s_Record.backBufferActive);
    EXPECT_EQ(&PlayerLoopSyncGraphicsJobs, s_Record.installedStep);
    EXPECT_EQ(1, m_Shell.graphicsReady);

    // Destruction empties the step slot and frees the texture-id map.
    DestroyGfxDevice();
    EXPECT_FALSE(GfxDeviceExists());
    EXPECT_EQ(nullptr, GetUnderlyingGfxDevicePtr());
    EXPECT_EQ(nullptr, s_Record.installedStep);
    EXPECT_EQ(nullptr, GetTextureIdMap());
}

// API 5 maps to renderer 4, which CreateRealGfxDevice rejects before calling the factory.
// factoryRenderer therefore stays 0, and nothing after creation runs.
TEST_F(GfxDeviceStartTest, UnknownRenderingAPIGivesNoDeviceAndInstallsNothing)
{
    m_Shell.api = 5;
    EXPECT_EQ(nullptr, InitializeGfxDevice(0));
    EXPECT_EQ(0, s_Record.factoryRenderer);
    EXPECT_FALSE(GfxDeviceExists());
    EXPECT_EQ(0, s_Record.capsFinished);
    EXPECT_EQ(nullptr, s_Record.installedStep);
    EXPECT_EQ(0, m_Shell.graphicsReady);
}

// A test run is not interactive. With no player settings and mode not chosen, the decision is
// therefore not threaded, and threadable Metal gets flags 0: a non-threaded client around the
// recording device.
TEST_F(GfxDeviceStartTest, MetalRunsBehindANonThreadedClientInATestRun)
{
    m_Shell.api = 4;
    const char* argv[] = { "player", "-runTests" };
    ParseCommandLineOptions(2, argv);
    ConsoleCapture console;
    LogCapture log;
    GfxDevice* device = InitializeGfxDevice(0);
    // The options are cleared right after start-up and before the ASSERTs, so a failed assertion
    // cannot skip the reset.
    ParseCommandLineOptions(0, nullptr);
    ASSERT_NE(nullptr, device);
    // A test run is not interactive: a non-threaded client was asked for.
    EXPECT_NE(std::string::npos, console.Text().find("GfxDevice: creating device client; threaded=0\n"));
    EXPECT_EQ(kGfxNonThreadedClient, GetGfxClientCreationState());
    EXPECT_EQ(device, GetGfxDevicePtr());
    ASSERT_NE(nullptr, GetUnderlyingGfxDevicePtr());
    // The installed device is the client; the underlying one is the real recording device.
    EXPECT_NE(device, GetUnderlyingGfxDevicePtr());
    EXPECT_EQ(16, device->GetRenderer());
    EXPECT_FALSE(device->IsThreadedRendering());
    EXPECT_TRUE(log.Entries().empty());
}

// The stored direct mode sets the direct flag, so even threadable Metal skips the client, and the
// installed device is also the underlying one.
TEST_F(GfxDeviceStartTest, MetalInDirectModeRunsTheRealDevice)
{
    m_Shell.api = 4;
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(16, device->GetRenderer());
    EXPECT_EQ(device, GetUnderlyingGfxDevicePtr());
}

// Uses the default API 3. CreateClientGfxDevice still records this device as the underlying one,
// so the test clears that pointer before deleting the device, leaving no process-wide pointer to
// freed memory.
TEST_F(GfxDeviceStartTest, AnAuxiliaryDeviceIsNotInstalled)
{
    GfxDevice* device = InitializeGfxDevice(kGfxCreateAuxiliary);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(nullptr, GetGfxDevicePtr());
    EXPECT_EQ(0, s_Record.beforeCreation);
    EXPECT_EQ(1, s_Record.capsFinished);
    EXPECT_EQ(nullptr, s_Record.installedStep);
    EXPECT_EQ(1, m_Shell.graphicsReady);
    // CreateClientGfxDevice installed it as the underlying device; the caller owns it.
    SetUnderlyingGfxDevice(nullptr);
    MIRUX_DELETE(device, kMemGfxDevice);
}

// The recording device starts out skipping the sync, so the first call records nothing. Once it
// asks for the sync, each call waits for jobs and hands over a frame number one greater than the
// last.
TEST_F(GfxDeviceStartTest, GraphicsJobsSyncRunsOnlyWhenTheDeviceAsksForIt)
{
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    RecordingGfxDevice& recording = static_cast<RecordingGfxDevice&>(*device);

    PlayerLoopSyncGraphicsJobs();
    EXPECT_TRUE(recording.calls.empty());

    recording.skipGraphicsJobsSync = false;
    PlayerLoopSyncGraphicsJobs();
    PlayerLoopSyncGraphicsJobs();
    ASSERT_EQ(2u, recording.dynamicVBOFrames.size());
    EXPECT_EQ(recording.dynamicVBOFrames[0] + 1, recording.dynamicVBOFrames[1]);
    EXPECT_EQ((std::vector<std::string>{ "WaitAsyncJobs", "WaitAsyncJobs" }), recording.calls);
}

// No settings object exists here, so the switch is dropped and start-up still succeeds.
TEST_F(GfxDeviceStartTest, ForceGfxJobsWithoutPlayerSettingsIsIgnored)
{
    const char* argv[] = { "player", "-force-gfx-jobs", "native" };
    ParseCommandLineOptions(3, argv);
    ASSERT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_NE(nullptr, InitializeGfxDevice(0));
    ParseCommandLineOptions(0, nullptr);
}
}
