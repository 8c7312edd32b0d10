/*
 * Tests the event side of native plug-ins without loading a library. PluginsSetGraphicsDevice and
 * the graphics interface from the registry are driven directly, with RecordEvent as a listener
 * that appends each event to s_Events. The renderer id and the event-id counter are process-wide,
 * so tests check them against what came just before. The renderer's starting value is read in a
 * separate process. The last test runs the GfxDevice callback members on a device that records its
 * brackets, both directly and behind a threaded GfxDeviceClient.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"
#include "Runtime/GfxDevice/NativePluginEvents.h"
#include "Runtime/GfxDevice/PluginInterfaces/MiruxGraphicsInterface.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<int> s_Events;

void RecordEvent(int event)
{
    s_Events.push_back(event);
}

MiruxGraphicsInterface& Graphics()
{
    // Dereferenced without a check; TheEngineInterfacesAreThereAndOthersAreNull asserts that the
    // graphics interface is registered.
    return *static_cast<MiruxGraphicsInterface*>(GetMiruxInterfaces()->GetInterface(kMiruxGraphicsInterfaceGUID));
}

// The renderer id is process-wide and outlives its device, so the answer
// before any device is asked in a fresh run of this executable.
TEST(NativePluginEventsTest, TheRendererIsNoneBeforeAnyDeviceInitialises)
{
    // The block runs in a death-test child process. std::_Exit ends it at once without
    // destructors, and the line it wrote to stderr is matched against the expected text.
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "renderer %d\n", GetPluginRendererID());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "renderer 4\n");
}

TEST(NativePluginEventsTest, InitialiseRecordsTheRendererAndEveryEventReachesTheListeners)
{
    s_Events.clear();
    // Sent before RecordEvent is registered, so it only sets the renderer and does not appear in
    // s_Events.
    PluginsSetGraphicsDevice(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventInitialize);
    ASSERT_EQ(kGfxRendererOpenGLES3x, GetPluginRendererID());
    GlobalCallbacks::Get().nativeDeviceEvent.Register(&RecordEvent);
    PluginsSetGraphicsDevice(nullptr, 16, kGfxDeviceEventInitialize);
    // Recorded as event 1, but a shutdown leaves the renderer at the 16 from the initialise before
    // it.
    PluginsSetGraphicsDevice(nullptr, 11, kGfxDeviceEventShutdown);
    GlobalCallbacks::Get().nativeDeviceEvent.Unregister(&RecordEvent);
    EXPECT_EQ((std::vector<int>{ 0, 1 }), s_Events);
    EXPECT_EQ(16, GetPluginRendererID());
}

TEST(NativePluginEventsTest, TheGraphicsInterfaceReportsTheRendererAndCarriesDeviceEvents)
{
    MiruxGraphicsInterface& graphics = Graphics();
    s_Events.clear();
    // Counted first so the test can show that unregistering brings the list back to this size.
    const uint32_t listeners = GlobalCallbacks::Get().nativeDeviceEvent.GetCount();
    graphics.RegisterDeviceEventCallback(&RecordEvent);
    PluginsSetGraphicsDevice(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererOpenGLES3x, graphics.GetRenderer());
    // Shutdown leaves the last renderer.
    PluginsSetGraphicsDevice(nullptr, kGfxRendererMetal, kGfxDeviceEventShutdown);
    EXPECT_EQ(kGfxRendererOpenGLES3x, graphics.GetRenderer());
    graphics.UnregisterDeviceEventCallback(&RecordEvent);
    EXPECT_EQ(listeners, GlobalCallbacks::Get().nativeDeviceEvent.GetCount());
    // Removing a callback that is not registered changes nothing.
    graphics.UnregisterDeviceEventCallback(&RecordEvent);
    EXPECT_EQ(listeners, GlobalCallbacks::Get().nativeDeviceEvent.GetCount());
    // Sent after the callback is gone, so s_Events still ends with the shutdown.
    PluginsSetGraphicsDevice(nullptr, kGfxRendererMetal, kGfxDeviceEventInitialize);
    EXPECT_EQ((std::vector<int>{ 0, 1 }), s_Events);
}

TEST(NativePluginEventsTest, ReservedEventRangesNeverOverlap)
{
    MiruxGraphicsInterface& graphics = Graphics();
    const int first = graphics.ReserveEventIDRange(4);
    const int second = graphics.ReserveEventIDRange(4);
    EXPECT_EQ(first + 4, second);
    // A count of 0 returns the next free id without advancing the counter.
    EXPECT_EQ(second + 4, graphics.ReserveEventIDRange(0));

    LogCapture log;
    EXPECT_EQ(-1, graphics.ReserveEventIDRange(-8));
    EXPECT_TRUE(log.HasMessageContaining("must not be negative"));
    // The refused negative request left the counter in place, so this still returns second + 4.
    EXPECT_EQ(second + 4, graphics.ReserveEventIDRange(1));
}

// Records the brackets around every callback it runs.
class BracketRecordingDevice : public RecordingGfxDevice
{
public:
    void BeginPluginEvent() override
    {
        calls.push_back("Begin");
        // Forwards to the base so its bracket handling still runs; the cull-mode check at the end
        // depends on it.
        RecordingGfxDevice::BeginPluginEvent();
    }
    void EndPluginEvent() override
    {
        calls.push_back("End");
        RecordingGfxDevice::EndPluginEvent();
    }
};

// Free callbacks cannot capture, so they reach the device under test through this pointer, which
// is cleared after the test.
BracketRecordingDevice* s_CallbackDevice = nullptr;

void PlainCallback(int eventId)
{
    s_CallbackDevice->calls.push_back("plain " + std::to_string(eventId));
    // A plug-in changes state behind the device.
    s_CallbackDevice->SetForcedCullMode(2);
}

void DataCallback(int eventId, void* data)
{
    s_CallbackDevice->calls.push_back("data " + std::to_string(eventId) + " " + static_cast<const char*>(data));
}

TEST(NativePluginEventsTest, DeviceCallbacksRunInsidePluginBracketsOnTheDeviceThread)
{
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded ? "behind a threaded client" : "direct");
        BracketRecordingDevice real;
        s_CallbackDevice = &real;
        // Device is the client when threaded and the real device otherwise. The trace always comes
        // from the real device, where every callback must end up.
        GfxDeviceClient client(kMemGfxDevice, threaded ? uint32_t(kGfxCreateThreaded) : 0u, 0x100000);
        client.SetRealDevice(&real);
        client.StartRenderThread();
        GfxDevice& device = threaded ? static_cast<GfxDevice&>(client) : static_cast<GfxDevice&>(real);

        char text[] = "state";
        device.InvokePluginCallback(&PlainCallback, 3);
        device.InvokePluginEventCallback(&DataCallback, 4, text);
        device.InvokePluginCallbackWithState(reinterpret_cast<void*>(&DataCallback), 5, text);
        device.InvokePluginCallback(nullptr, 6);
        // The trace is read only after FinishRendering, by which point the expectations require
        // the threaded client to have passed every call on to the real device.
        client.FinishRendering();

        std::vector<std::string> seen;
        // Keeps only brackets and callback lines (those containing a space) and drops whatever
        // else the recording device logs.
        for (const std::string& call : real.calls)
            if (call == "Begin" || call == "End" || call.find(' ') != std::string::npos)
                seen.push_back(call);
        // Three bracketed callbacks; the null callback adds neither a line nor a bracket.
        EXPECT_EQ((std::vector<std::string>{ "Begin", "plain 3", "End", "Begin", "data 4 state", "End", "Begin", "data 5 state", "End" }), seen);
        // The state the plug-in set is forgotten: the device re-applies its own.
        EXPECT_EQ(-1, real.GetBuiltinParamValues().forcedCullMode);
    }
    s_CallbackDevice = nullptr;
}
}
