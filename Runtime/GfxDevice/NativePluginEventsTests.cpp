#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/NativePluginEvents.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
std::vector<int> s_Events;

void RecordEvent(int event)
{
    s_Events.push_back(event);
}

TEST(NativePluginEventsTest, InitialiseRecordsTheRendererAndEveryEventReachesTheListeners)
{
    EXPECT_EQ(4, GetPluginRendererID());
    GlobalCallbacks::Get().nativeDeviceEvent.Register(&RecordEvent);
    SendDeviceEventToPlugins(nullptr, 16, kGfxDeviceEventInitialize);
    SendDeviceEventToPlugins(nullptr, 11, kGfxDeviceEventShutdown);
    GlobalCallbacks::Get().nativeDeviceEvent.Unregister(&RecordEvent);
    EXPECT_EQ((std::vector<int>{ 0, 1 }), s_Events);
    EXPECT_EQ(16, GetPluginRendererID());
}
}
