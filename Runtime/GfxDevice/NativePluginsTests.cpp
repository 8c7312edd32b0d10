/*
 * Tests plug-in loading and dispatch end to end. The first test loads the recording plug-in
 * library named by MIRUX_RECORDING_TEST_PLUGIN and reads its RecordingPluginRecord through an
 * exported getter. From that record it follows loads, device events, callbacks registered through
 * the graphics interface, and unloads. The other tests add linked-in plug-ins built from
 * captureless lambdas. The plug-in list is process-wide and later counts and indices assume it
 * starts empty, so each test that adds a plug-in ends with UnloadNativePlugins.
 * NativeRecordingDevice and RenderEventTraceDevice expose the native handle and the bracket calls
 * around callbacks.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NativePluginEvents.h"
#include "Runtime/GfxDevice/NativePlugins.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TestPlugins/RecordingPlugin.h"
#include "Runtime/Testing/LogCapture.h"

#include <string>
#include <vector>

namespace
{
// A device whose native device is an address the plug-in can report back,
// and which counts the brackets around plug-in callbacks.
class NativeRecordingDevice : public RecordingGfxDevice
{
public:
    // Metal is set so that NotifyPluginsOfDeviceEvent has a known renderer to pass on.
    NativeRecordingDevice() { SetRenderer(kGfxRendererMetal); }
    // The address of nativeDevice lets the test match the handle the plug-in was given.
    void* GetNativeGfxDevice() override { return &nativeDevice; }
    // Only counts, without the base behaviour, because this test checks how often the brackets
    // run.
    void BeginPluginEvent() override { ++begins; }
    void EndPluginEvent() override { ++ends; }
    int nativeDevice = 0;
    int begins = 0;
    int ends = 0;
};

TEST(NativePluginsTest, ALoadedLibraryHearsDeviceEventsUntilItIsUnloaded)
{
    ASSERT_TRUE(LoadNativePlugin(MIRUX_RECORDING_TEST_PLUGIN));
    // Our own reference keeps the library readable after the engine unloads it.
    void* library = dlopen(MIRUX_RECORDING_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD never opens a library, so a null here would mean the engine's load did not leave
    // it open.
    ASSERT_NE(nullptr, library);
    RecordingPluginGetRecordFunction getRecord = reinterpret_cast<RecordingPluginGetRecordFunction>(dlsym(library, "MiruxTestPluginGetRecord"));
    ASSERT_NE(nullptr, getRecord);
    // A reference into the library's own data, valid while the test's handle keeps the library
    // mapped.
    const RecordingPluginRecord& record = *getRecord();

    EXPECT_EQ(1, record.loads);
    EXPECT_TRUE(record.hadGraphicsInterface);
    EXPECT_TRUE(record.hadMetalInterface);
    // The plug-in reserved two ranges during its load. The second starting 4 after the first shows
    // the first range was 4 ids and nothing else reserved ids in between.
    EXPECT_EQ(record.firstEventRange + 4, record.secondEventRange);
    // The same library again is the same plug-in.
    EXPECT_TRUE(LoadNativePlugin(MIRUX_RECORDING_TEST_PLUGIN));
    EXPECT_EQ(1, record.loads);
    EXPECT_EQ(1, GetPluginCount());

    int nativeDevice = 0;
    PluginsSetGraphicsDevice(&nativeDevice, kGfxRendererMetal, kGfxDeviceEventInitialize);
    // callbackEventCount counts events reaching the callback the plug-in registered with the
    // graphics interface. deviceEventCount counts calls of its exported device-event function.
    ASSERT_EQ(1, record.callbackEventCount);
    EXPECT_EQ(kGfxDeviceEventInitialize, record.callbackEvents[0]);
    ASSERT_EQ(1, record.deviceEventCount);
    EXPECT_EQ(kGfxDeviceEventInitialize, record.deviceEvents[0]);
    EXPECT_EQ(kGfxRendererMetal, record.deviceRenderers[0]);
    EXPECT_EQ(&nativeDevice, record.deviceHandles[0]);
    // The renderer is recorded before the plug-ins hear of it.
    EXPECT_EQ(kGfxRendererMetal, record.rendererAtLastEvent);

    // Behind a threaded client the plug-in hears a device event on the render thread, in brackets.
    {
        NativeRecordingDevice real;
        GfxDeviceClient client(kMemGfxDevice, kGfxCreateThreaded, 0x100000);
        client.SetRealDevice(&real);
        client.StartRenderThread();
        // Sent through the client, and expected to reach the plug-in with the real device's handle
        // and renderer.
        client.NotifyPluginsOfDeviceEvent(7);
        client.FinishRendering();
        ASSERT_EQ(2, record.deviceEventCount);
        EXPECT_EQ(7, record.deviceEvents[1]);
        EXPECT_EQ(&real.nativeDevice, record.deviceHandles[1]);
        EXPECT_EQ(kGfxRendererMetal, record.deviceRenderers[1]);
        // The recorded thread differs from the test's own, so the call ran on the render thread.
        EXPECT_FALSE(pthread_equal(pthread_self(), record.deviceThreads[1]));
        EXPECT_EQ(1, real.begins);
        EXPECT_EQ(1, real.ends);
    }

    UnloadNativePlugins();
    EXPECT_EQ(1, record.unloads);
    EXPECT_EQ(0, GetPluginCount());
    PluginsSetGraphicsDevice(&nativeDevice, kGfxRendererMetal, kGfxDeviceEventShutdown);
    // The unloaded plug-in no longer hears device events, so the count stays at 2.
    EXPECT_EQ(2, record.deviceEventCount);
    // The plug-in took its callback back when it was unloaded.
    EXPECT_EQ(1, record.callbackEventCount);
    // Releases the reference the test took with RTLD_NOLOAD.
    dlclose(library);
}

TEST(NativePluginsTest, ALibraryThatCannotBeOpenedIsRefusedWithTheReason)
{
    LogCapture log;
    EXPECT_FALSE(LoadNativePlugin("/nonexistent/libNoSuchPlugin.so"));
    EXPECT_TRUE(log.HasMessageContaining("Native plug-in '/nonexistent/libNoSuchPlugin.so' could not be loaded: "));
    // The empty path and the null path are both refused before dlopen, with the no-path message.
    EXPECT_FALSE(LoadNativePlugin(""));
    EXPECT_FALSE(LoadNativePlugin(nullptr));
    EXPECT_TRUE(log.HasMessageContaining("no library path was given"));
    // A failed load adds nothing to the list.
    EXPECT_EQ(0, GetPluginCount());
}

MiruxInterfaces* s_LinkedInterfaces = nullptr;
int s_LinkedEvents = 0;
int s_LinkedUnloads = 0;

TEST(NativePluginsTest, ALinkedInPluginIsLoadedAndUnloadedLikeALibrary)
{
    NativePluginEntryPoints entryPoints;
    // Captureless lambdas convert to the plain function pointers the entry points hold, so they
    // report through these globals.
    entryPoints.load = [](MiruxInterfaces* interfaces) { s_LinkedInterfaces = interfaces; };
    entryPoints.unload = [] { ++s_LinkedUnloads; };
    entryPoints.deviceEvent = [](void*, int, int event) { s_LinkedEvents += event == kGfxDeviceEventShutdown ? 1 : 0; };
    ASSERT_TRUE(AddNativePlugin(entryPoints));
    // A plug-in without a device-event function is skipped.
    ASSERT_TRUE(AddNativePlugin(NativePluginEntryPoints{ nullptr, nullptr, nullptr }));
    EXPECT_NE(nullptr, s_LinkedInterfaces);
    PluginsSetGraphicsDevice(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventShutdown);
    EXPECT_EQ(1, s_LinkedEvents);
    // Two plug-ins were added, so index 2 is one past the end, just as -1 is before the start.
    EXPECT_EQ(nullptr, GetNativePluginDeviceEventFunction(2));
    EXPECT_EQ(nullptr, GetNativePluginDeviceEventFunction(-1));
    UnloadNativePlugins();
    // Only the first plug-in has an unload function; the second is removed without a call.
    EXPECT_EQ(1, s_LinkedUnloads);
}

std::vector<std::string> s_RenderEventCalls;

// A device that records its brackets into the same trace as the callbacks.
class RenderEventTraceDevice : public RecordingGfxDevice
{
public:
    void BeginPluginEvent() override { s_RenderEventCalls.push_back("begin"); }
    void EndPluginEvent() override { s_RenderEventCalls.push_back("end"); }
};

TEST(NativePluginsTest, RenderEventsReachEachPluginInsideTheDevicesBrackets)
{
    NativePluginEntryPoints first;
    first.renderEvent = [](int id) { s_RenderEventCalls.push_back("first " + std::to_string(id)); };
    NativePluginEntryPoints second;
    second.renderEvent = [](int id) { s_RenderEventCalls.push_back("second " + std::to_string(id)); };
    ASSERT_TRUE(AddNativePlugin(first));
    ASSERT_TRUE(AddNativePlugin(NativePluginEntryPoints()));
    ASSERT_TRUE(AddNativePlugin(second));

    s_RenderEventCalls.clear();
    GfxDevice* const previous = GetGfxDevicePtr();
    // With no device installed, PluginsIssueRenderEvent calls nothing; the earlier device is put
    // back afterwards.
    SetGfxDevice(nullptr);
    PluginsIssueRenderEvent(3);
    EXPECT_TRUE(s_RenderEventCalls.empty()) << "no device: nothing is called";

    RenderEventTraceDevice device;
    SetGfxDevice(&device);
    PluginsIssueRenderEvent(5);
    // Restored before the local device goes out of scope, so the global does not keep pointing at
    // a destroyed object.
    SetGfxDevice(previous);
    // The middle plug-in has no render-event function, so it gets no brackets either.
    EXPECT_EQ((std::vector<std::string>{ "begin", "first 5", "end", "begin", "second 5", "end" }), s_RenderEventCalls);
    UnloadNativePlugins();
}

int s_PluginAudioDefinitionCalls = 0;

TEST(NativePluginsTest, AudioEffectDefinitionsComeFromPluginsThatHaveThem)
{
    // Any non-null address serves as a marker here; it is only compared, never dereferenced.
    AudioEffectDefinition** definitions = reinterpret_cast<AudioEffectDefinition**>(&s_PluginAudioDefinitionCalls);
    // With no plug-ins every index is out of range.
    EXPECT_EQ(0, GetPluginAudioEffectDefinitions(0, &definitions)) << "no plug-ins";

    NativePluginEntryPoints withAudio;
    withAudio.audioEffectDefinitions = [](AudioEffectDefinition*** out) {
        ++s_PluginAudioDefinitionCalls;
        *out = nullptr;
        // Writing null makes the call visible as a change from the marker.
        return 2;
    };
    ASSERT_TRUE(AddNativePlugin(NativePluginEntryPoints()));
    ASSERT_TRUE(AddNativePlugin(withAudio));
    ASSERT_EQ(2, GetPluginCount());
    const struct
    {
        int index;
        int count;
        bool touched;
    } cases[] = { { 0, 0, false }, { 1, 2, true }, { 2, 0, false }, { -1, 0, false } };
    // Index 0 has no audio callback, index 1 has one, and 2 and -1 are out of range. Only index 1
    // returns 2 and writes *definitions.
    for (const auto& c : cases)
    {
        AudioEffectDefinition** marker = reinterpret_cast<AudioEffectDefinition**>(&s_PluginAudioDefinitionCalls);
        definitions = marker;
        EXPECT_EQ(c.count, GetPluginAudioEffectDefinitions(c.index, &definitions)) << c.index;
        EXPECT_EQ(c.touched, definitions != marker) << c.index;
    }
    // The audio callback ran exactly once, for index 1.
    EXPECT_EQ(1, s_PluginAudioDefinitionCalls);
    UnloadNativePlugins();
}
}
