// fuzz-eventfeed: arbitrary bytes as a scripted event feed. Each input is
// parsed whole; a feed that parses must hold events in time order with
// touches that began before they move or end, or the parser let a bad line
// through.
//
// Seeds: the default feed's shape and one line of every event kind, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Platform/Shell/ShellEventFeed.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void EventFeedFuzzWriteSeeds(const std::string& folder)
{
    const char* const seeds[] = {
        "# a short run\n0.5 touch-began 1 640 360\n0.6 touch-moved 1 660 370\n0.7 touch-ended 1 660 370\n2.0 terminate\n",
        "0 resign-active\n0.1 enter-background\n0.2 enter-foreground\n0.3 become-active\n0.4 memory-warning\n",
        "0 key hello world\n0 key return\n0 key backspace\n0 key escape\n1 touch-began 2 0 0\n1 touch-cancelled 2 0 0\n",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = folder + "/feed" + std::to_string(index++);
        if (FILE* out = fopen(path.c_str(), "wb"))
        {
            fputs(seed, out);
            fclose(out);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, EventFeedFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ShellFeedEvent> events;
    std::string error;
    if (!ShellEventFeed::Parse(text, "fuzz.feed", events, error))
    {
        if (!events.empty() || error.empty())
            abort();
        return 0;
    }
    double last = 0.0;
    std::set<int> touchesDown;
    for (const ShellFeedEvent& event : events)
    {
        if (!(event.time >= last))
            abort();
        last = event.time;
        if (event.type != kShellFeedTouch)
            continue;
        const bool wasDown = touchesDown.count(event.touch.identifier) != 0;
        if ((event.touch.phase == kShellTouchBegan) == wasDown)
            abort();
        if (event.touch.phase == kShellTouchBegan)
            touchesDown.insert(event.touch.identifier);
        else if (event.touch.phase == kShellTouchEnded || event.touch.phase == kShellTouchCancelled)
            touchesDown.erase(event.touch.identifier);
    }
    return 0;
}
