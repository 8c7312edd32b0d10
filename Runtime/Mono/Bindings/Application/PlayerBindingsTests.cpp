// The application, system, screen and asynchronous-operation bindings called
// from C#, and the platform events the player raises for scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/NotificationRecords.h"
#include "Runtime/Mono/Bridge/AsyncOperationWrapper.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/Player/PlayerBindings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The fixture installs PlayerSettings with fixed company, product and colour-space values that the
// script checks read. TearDown removes them and resets the target frame rate, so a rate a check
// sets does not leak into the next test.
class PlayerBindingsTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        PlayerSettings* settings = NewObject<PlayerSettings>();
        settings->companyName = "Checks Inc";
        settings->productName = "Checks";
        settings->m_ActiveColorSpace = 1;
        m_SettingsID = settings->GetInstanceID();
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    }

    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
        if (Object* settings = Object::IDToPointer(m_SettingsID))
            DestroySingleObject(settings);
        // Any target frame rate a check set, such as the 45 expected below, is put back to 0 here.
        SetTargetFrameRate(0);
        BindingTest::TearDown();
    }

    int32_t m_SettingsID = 0;
};

// A screen with a fixed 1334x750 size. It records the last resolution request and sleep timeout
// instead of applying them, so tests can read what the bindings asked for.
class PlayerBindingsTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 1334; }
    int GetHeight() override { return 750; }
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate) override
    {
        requested = {width, height, refreshRate};
        requestedFullScreen = fullScreen;
    }
    void SetSleepTimeout(int timeout) override { sleepTimeout = timeout; }

    Resolution requested = {0, 0, 0};
    bool requestedFullScreen = false;
    int sleepTimeout = 0;
};

// An operation that never finishes and reports 0.25 progress. Its destructor sets the caller's
// flag, so a test can see exactly when the wrapper released it.
class PlayerBindingsTestOperation : public AsyncOperation
{
public:
    explicit PlayerBindingsTestOperation(bool& destroyed) : AsyncOperation(kMemDefault), m_Destroyed(destroyed) {}
    ~PlayerBindingsTestOperation() override { m_Destroyed = true; }
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.25f; }

private:
    bool& m_Destroyed;
};
}

TEST_F(PlayerBindingsTest, ApplicationAndSystemRowsAnswerThisPlatformsValues)
{
    RunCheck("PlayerChecks", "ConstantsAndPlayerState");
    EXPECT_EQ(45, GetTargetFrameRate());
}

TEST_F(PlayerBindingsTest, WithoutDeviceQualitySettingsOrScreenTheAnswersAreThoseOfNone)
{
    // The test relies on no device and no screen manager being installed. Caps are reset so values
    // left by other tests cannot leak into the "none" answers.
    ASSERT_EQ(nullptr, GetGfxDevicePtr());
    ASSERT_EQ(nullptr, GetScreenManager());
    GetGraphicsCaps().Reset();
    RunCheck("PlayerChecks", "NoDeviceAnswers");
}

TEST_F(PlayerBindingsTest, WithADeviceItsRendererAndCapabilitiesAnswer)
{
    RecordingGfxDevice device;
    device.SetRenderer(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.graphicsDeviceVersion = "OpenGL ES 3.2 checks";
    // Caps are filled with distinct values so the check can confirm that each script property
    // reads its own field.
    caps.shaderCaps |= 1u << 14;
    caps.supports3DTextures = true;
    caps.npotRenderTextureSupport = 0;
    caps.supportsRenderTextureFormat[27] = true;
    RunCheck("PlayerChecks", "FilledCapsAnswers");
    // Caps and device are cleared before the local device leaves scope.
    caps.Reset();
    SetGfxDevice(nullptr);
}

TEST_F(PlayerBindingsTest, QueuedFramesAreClampedToTheDevicesRange)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // Each pair is the value set from script and the value the device receives. 25 becomes 10 and
    // -7 becomes -1, so values are clamped to the range -1..10 and values inside it pass
    // unchanged.
    const struct { int set; int passed; } cases[] = {{25, 10}, {-7, -1}, {10, 10}, {-1, -1}, {2, 2}};
    for (const auto& c : cases)
    {
        ScriptingInvocation set(ScriptingHost::ChecksMethod("PlayerChecks", "QueuedFramesAreClamped"));
        set.Arguments().AddInt(c.set);
        set.Invoke();
        EXPECT_EQ(c.passed, device.GetMaxBufferedFrames()) << c.set;
    }
    SetGfxDevice(nullptr);
}

TEST_F(PlayerBindingsTest, FullScreenIsRequestedOnlyWhenItDiffersFromThePendingOrStoredState)
{
    PlayerBindingsTestScreen screen;
    screen.SetScreenOrientation(kScreenOrientationLandscapeLeft);
    SetScreenManager(&screen);
    RunCheck("PlayerChecks", "ScreenRows");
    // Reading screen properties alone requests no full-screen change. The check sets the sleep
    // timeout to -1.
    EXPECT_EQ(ScreenManager::kNoRequest, screen.GetRequestedFullScreen());
    EXPECT_EQ(-1, screen.sleepTimeout);

    RunCheck("PlayerChecks", "FullScreenOn");
    EXPECT_EQ(1, screen.GetRequestedFullScreen());
    // The resolution and refresh rate come from the values the FullScreenOn check requests.
    EXPECT_EQ(1920, screen.requested.width);
    EXPECT_EQ(30, screen.requested.refreshRate);
    EXPECT_TRUE(screen.requestedFullScreen);
    SetScreenManager(nullptr);
}

TEST_F(PlayerBindingsTest, QuitRaisesBothOfTheInputManagersQuitFlags)
{
    // A fresh InputManager is installed only for this test and destroyed at the end, so the quit
    // flag it raises cannot affect other tests.
    InputManager* input = NewObject<InputManager>();
    SetManagerInContext(ManagerContext::kInputManager, input);
    ASSERT_FALSE(input->ShouldQuit());
    RunCheck("PlayerChecks", "QuitRequest");
    EXPECT_TRUE(input->ShouldQuit());
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
}

TEST_F(PlayerBindingsTest, InternalDestroyGivesBackTheReferenceOnceAndLaterReadsRaiseGetRef)
{
    bool destroyed = false;
    AsyncOperation* operation = MIRUX_NEW(PlayerBindingsTestOperation, kMemDefault)(destroyed);
    // The wrapper takes over the reference created by MIRUX_NEW. The first script destroy gives it
    // back and runs the destructor. Reading the operation after that must raise GetRef instead of
    // touching freed memory.
    ScriptingObject* wrapper = ScriptingWrapAsyncOperation(operation);
    ASSERT_NE(nullptr, wrapper);
    RunCheck("PlayerChecks", "ReadOperation", wrapper);
    RunCheck("PlayerChecks", "DestroyOperation", wrapper);
    EXPECT_TRUE(destroyed);
    RunCheck("PlayerChecks", "DestroyedOperationRaisesGetRef", wrapper);
}

TEST_F(PlayerBindingsTest, InternalDestroyFromTheFinaliserThreadReleasesOnTheMainThread)
{
    bool destroyed = false;
    AsyncOperation* operation = MIRUX_NEW(PlayerBindingsTestOperation, kMemDefault)(destroyed);
    ScriptingObject* wrapper = ScriptingWrapAsyncOperation(operation);
    ASSERT_NE(nullptr, wrapper);
    // The destroy runs on a separate attached thread, standing in for the finaliser thread.
    std::thread finaliser([wrapper]() {
        ScriptingAttachThreadScope attach;
        BindingTest::RunCheck("PlayerChecks", "DestroyOperation", wrapper);
    });
    finaliser.join();
    // Off the main thread, the cached pointer is cleared at once but the operation is not
    // destroyed until the main thread runs its queued tasks.
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(wrapper));
    RunMainThreadTasks();
    EXPECT_TRUE(destroyed);
}

// A notification holder's finaliser runs on the runtime's own thread; the
// record, and the system's notification it holds, go on the main thread.
TEST_F(PlayerBindingsTest, ANotificationDestroyedOnTheFinaliserThreadIsReleasedOnTheMainThread)
{
    // Both holder classes take the same path: a record is attached by hand, then destroyed from
    // another thread.
    for (const char* holderClass : { "LocalNotification", "RemoteNotification" })
    {
        ScriptingClass* klass = ScriptingFindClass("MiruxEngine.CoreModule.dll", "MiruxEngine.iOS", holderClass);
        ASSERT_NE(nullptr, klass) << holderClass;
        ScriptingMethod* destroy = ScriptingFindMethod(klass, "Destroy", 0);
        ASSERT_NE(nullptr, destroy) << holderClass;
        // The test keeps one reference to the shared notification and the record keeps another, so
        // use_count shows whether the record has released it.
        const SystemNotification notification = std::make_shared<const std::string>("alarm");
        ScriptingObject* holder = ScriptingObjectNew(klass);
        if (strcmp(holderClass, "LocalNotification") == 0)
            ScriptingWrapperSetCachedPtr(holder, MIRUX_NEW(LocalNotificationRecord, kMemDefault)(LocalNotificationRecord{ notification }));
        else
            ScriptingWrapperSetCachedPtr(holder, MIRUX_NEW(RemoteNotificationRecord, kMemDefault)(RemoteNotificationRecord{ "first", "second", notification }));

        const size_t pending = GetPendingMainThreadItemCount();
        std::thread finaliser([holder, destroy]() {
            ScriptingAttachThreadScope attach;
            ScriptingInvocation(holder, destroy).Invoke();
            // The thread detaches itself from the runtime before it ends.
            ScriptingThreadDetach(ScriptingThreadCurrent());
        });
        finaliser.join();
        EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(holder)) << holderClass;
        // Still 2: the record has moved to the main-thread queue but has not been destroyed, and
        // one queued item is pending.
        EXPECT_EQ(2, notification.use_count()) << holderClass << ": released only on the main thread";
        EXPECT_EQ(pending + 1, GetPendingMainThreadItemCount()) << holderClass;
        RunMainThreadTasks();
        // Running the queued release drops the record's reference, leaving only the test's own.
        EXPECT_EQ(1, notification.use_count()) << holderClass;

        // A second Destroy (the finaliser after a release) finds nothing to release.
        ScriptingInvocation(holder, destroy).Invoke();
        // The holder's pointer is now null, so this second Destroy queues nothing.
        EXPECT_EQ(pending, GetPendingMainThreadItemCount()) << holderClass;
    }
}

TEST_F(PlayerBindingsTest, LowMemoryAndChangedDisplaysReachTheScriptsEvents)
{
    RunCheck("PlayerChecks", "ListenToPlatformEvents");
    // The expected text "1 2" is one low-memory event followed by two display-update events, one
    // for each call.
    HandleLowMemory();
    FireScriptsDisplaysUpdated();
    FireScriptsDisplaysUpdated();
    ScriptingInvocation counts(ScriptingHost::ChecksMethod("PlayerChecks", "PlatformEventCounts"));
    ScriptingString* text = counts.InvokeReturnString();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("1 2", ScriptingStringToCoreString(text).c_str());
}

namespace
{
int RelativeMouseAtProbe(int x, int y, int* rx, int* ry)
{
    *rx = x + 1;
    *ry = y + 2;
    return 3;
}
}

TEST_F(PlayerBindingsTest, TheEnginesDisplayListReplacesTheScriptsOnlyWhenItHasDisplays)
{
    void* const displays[] = {reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20)};
    RecreateScriptsDisplayList(displays, 2);
    RunCheck("DisplayChecks", "TwoDisplaysFromTheEngine");
    {
        LogCapture log;
        // An empty engine list leaves the script list unchanged and logs a warning. The check that
        // follows still finds the two displays from the first call.
        RecreateScriptsDisplayList(nullptr, 0);
        EXPECT_TRUE(log.HasMessageContaining("the current display list is kept")) << "an empty list warns";
    }
    RunCheck("DisplayChecks", "TwoDisplaysFromTheEngine");
    RunCheck("DisplayChecks", "ResolutionText");
}

TEST_F(PlayerBindingsTest, RelativeMouseAtPassesTruncatedCoordinatesAndAnswersTheDisplayIndex)
{
    SetDisplayRelativePositionFunction(&RelativeMouseAtProbe);
    RunCheck("DisplayChecks", "RelativeMouseAtTruncatesTowardZero");
    // The position function is removed so later tests do not call this probe.
    SetDisplayRelativePositionFunction(nullptr);
}

TEST_F(PlayerBindingsTest, LayoutMeasureRequestsAnswerOnlyThroughALiveMeasureFunction)
{
    RunCheck("LayoutAndDeviceChecks", "MeasureRequestsWriteOnlyForALiveMeasureFunction");
    RunCheck("LayoutAndDeviceChecks", "TheNotificationDateOriginIsTheTickCountOf2001");
}

TEST_F(PlayerBindingsTest, ManagedStreamEntryPointsCheckTheAddressThenTheStream)
{
    RunCheck("ConnectionChecks", "StreamEntryPointsCheckInOrderAndAnswerThroughTheAddress");
}

TEST_F(PlayerBindingsTest, ThePlayerConnectionRegistersOnceDeliversBySubscriptionAndLogsUnknownIds)
{
    LogCapture log;
    RunCheck("ConnectionChecks", "RegistrationsSubscriptionsAndSends");
    int unknown = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        unknown += entry.message.find("No actions found for messageId") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, unknown) << "one error for the message of an unknown id";
    RunCheck("ConnectionChecks", "TheEnginesOwnConnectionRefusesTheEmptyId");
}
