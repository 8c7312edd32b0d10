/*
 * The plug-in callback list is driven through its public functions with entries built from free
 * functions that append what they saw to s_Heard. Each expectation compares that vector, so both
 * which callbacks ran and their order are checked. The list is process-wide, so each test removes
 * every entry it added. BracketCountingDevice writes the device's plug-in event brackets into the
 * same vector, which shows them interleaved with the events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/RenderingPluginCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Shared by every callback and by the device's bracket hooks; it is cleared before each checked
// call.
std::vector<std::string> s_Heard;

void EventA(int eventType, void*) { s_Heard.push_back("A" + std::to_string(eventType)); }
void EventB(int eventType, void*) { s_Heard.push_back("B" + std::to_string(eventType)); }
// Both query functions log before answering, so the NotifyAll count sees every call, including
// ones that decline.
bool Declines(int, int) { s_Heard.push_back("declines"); return false; }
bool Accepts(int, int) { s_Heard.push_back("accepts"); return true; }

// Only the bracket hooks are overridden; everything else is RecordingGfxDevice.
class BracketCountingDevice : public RecordingGfxDevice
{
public:
    void BeginPluginEvent() override { s_Heard.push_back("Begin"); }
    void EndPluginEvent() override { s_Heard.push_back("End"); }
};

struct QueryCase
{
    const char* name;
    std::vector<RenderingPluginCallbacks> entries;
    bool noneAccepts;
    bool anyAccepts;
};

TEST(RenderingPluginCallbacksTest, QueriesAnswerOverTheEntriesThatHaveAQueryFunction)
{
    // For "one of two accepts", Declines answers false and Accepts answers true, so NoneAccepts
    // gives false and AnyAccepts gives true. "only events" has no query function, so it answers as
    // the empty list does.
    const QueryCase cases[] = {
        { "empty", {}, true, false },
        { "only events", { { nullptr, &EventA, nullptr } }, true, false },
        { "one declines", { { nullptr, nullptr, &Declines } }, true, false },
        { "one of two accepts", { { nullptr, nullptr, &Declines }, { nullptr, &EventA, &Accepts } }, false, true },
    };
    for (const QueryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const RenderingPluginCallbacks& entry : c.entries)
            AddRenderingPluginCallbacks(entry);
        EXPECT_EQ(c.noneAccepts, QueryRenderingPlugins(0, kRenderingPluginQueryNoneAccepts));
        EXPECT_EQ(c.anyAccepts, QueryRenderingPlugins(0, kRenderingPluginQueryAnyAccepts));
        // Cleared after the two deciding queries, so only the NotifyAll calls are counted; for
        // "one of two accepts" that count is 2.
        s_Heard.clear();
        EXPECT_FALSE(QueryRenderingPlugins(0, kRenderingPluginQueryNotifyAll));
        // Every entry with a query function is told.
        size_t queries = 0;
        for (const RenderingPluginCallbacks& entry : c.entries)
            queries += entry.onQuery != nullptr ? 1 : 0;
        EXPECT_EQ(queries, s_Heard.size());
        for (const RenderingPluginCallbacks& entry : c.entries)
            RemoveRenderingPluginCallbacks(entry);
        EXPECT_EQ(0, GetRenderingPluginCallbackCount());
    }

    LogCapture log;
    // Kind 3 is outside the range, so the answer is false and an error is logged.
    EXPECT_FALSE(QueryRenderingPlugins(0, 3));
    EXPECT_TRUE(log.HasMessageContaining("Unknown rendering plug-in query kind"));
}

TEST(RenderingPluginCallbacksTest, EventsReachEveryEntryDirectlyOrAsBracketedDeviceEvents)
{
    const RenderingPluginCallbacks a = { nullptr, &EventA, nullptr };
    const RenderingPluginCallbacks queryOnly = { nullptr, nullptr, &Accepts };
    const RenderingPluginCallbacks b = { nullptr, &EventB, nullptr };
    AddRenderingPluginCallbacks(a);
    AddRenderingPluginCallbacks(queryOnly);
    AddRenderingPluginCallbacks(b);

    s_Heard.clear();
    RunRenderingPluginEvent(2, nullptr);
    EXPECT_EQ((std::vector<std::string>{ "A2", "B2" }), s_Heard);

    BracketCountingDevice device;
    s_Heard.clear();
    RunRenderingPluginEventOnDevice(device, 9, nullptr);
    // queryOnly has no event function and is skipped; each of the other two events gets its own
    // Begin/End pair.
    EXPECT_EQ((std::vector<std::string>{ "Begin", "A9", "End", "Begin", "B9", "End" }), s_Heard);

    // Removing an entry that is not there changes nothing.
    RemoveRenderingPluginCallbacks(RenderingPluginCallbacks{ nullptr, &EventB, &Declines });
    // The removed entry differs from b only in its query function, and matching needs all three
    // pointers, so nothing was erased.
    EXPECT_EQ(3, GetRenderingPluginCallbackCount());
    // Cleanup leaves the list empty for other tests.
    RemoveRenderingPluginCallbacks(a);
    RemoveRenderingPluginCallbacks(queryOnly);
    RemoveRenderingPluginCallbacks(b);
}
}
