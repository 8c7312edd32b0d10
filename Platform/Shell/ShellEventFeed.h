// The scripted event feed: a text file of timed touches, key presses and
// life-cycle events that stands in for a user when there is no window.
//
// Format: one event per line, "<time> <event> [arguments]"; blank lines and
// lines whose first non-blank character is '#' are ignored ('#' elsewhere is
// text, so "key #" types a '#'). Time: seconds from the first become-active,
// a non-negative decimal; times may repeat but never go backwards (a feed is
// read in order, so a decreasing time is an authoring mistake and refused).
//   touch-began|touch-moved|touch-ended|touch-cancelled <id> <x> <y>
//       id: integer 0..1000000; x, y: finite decimals in points. A touch
//       moves, ends or is cancelled only after it began and before it ended;
//       it begins only when not already down.
//   key <text>            UTF-8 text (the rest of the line, trailing blanks
//                         removed; no control characters)
//   key return|backspace|escape
//   resign-active  become-active  enter-background  enter-foreground
//   memory-warning  terminate     (no arguments)
//   screenshot <file>     the next presented frame is written to the file
//                         as PNG (the rest of the line, trailing blanks
//                         removed; no control characters)
// Feeds are data: nothing in them is ever executed or used as a format.
//
// Threading: main thread only. Parsing (ShellEventFeed::Parse) is separate
// from delivery so it can be checked on strings.
//
//   std::vector<ShellFeedEvent> events;
//   std::string error;
//   if (!ShellEventFeed::Parse(text, "events.txt", events, error))
//       ErrorString(error.c_str());   // "events.txt:3: unknown event \"jump\""
#pragma once

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellApplicationDelegate.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellTouch.h"

#include <functional>
#include <string>
#include <vector>

enum ShellFeedEventType
{
    kShellFeedTouch = 0,
    kShellFeedKey,
    kShellFeedLifecycle,
    kShellFeedScreenshot,
};

struct ShellFeedEvent
{
    double time = 0.0;
    int line = 0;
    ShellFeedEventType type = kShellFeedLifecycle;
    // kShellFeedTouch: identifier, phase, location (previous location as
    // the feed last placed that touch).
    ShellTouch touch;
    // kShellFeedKey
    ShellKeyEvent key;
    // kShellFeedLifecycle
    ShellLifecycleEvent lifecycle = kShellDidBecomeActive;
    // kShellFeedScreenshot
    std::string path;
};

class ShellEventFeed : public ShellEventSource
{
public:
    // Parses a whole feed. On failure events is left empty and error reads
    // "<fileName>:<line>: <reason>".
    static bool Parse(const std::string& text, const std::string& fileName,
        std::vector<ShellFeedEvent>& events, std::string& error);

    // Reads and parses a feed file; error names the file (and line).
    bool LoadFile(const std::string& path, std::string& error);
    void SetEvents(std::vector<ShellFeedEvent> events);

    // Receives each event when it is due. Set before Start.
    void SetDeliver(std::function<void(const ShellFeedEvent&)> deliver) { m_Deliver = std::move(deliver); }
    // Starts the clock: event times count from startTime on the engine clock.
    void Start(double startTime);
    bool IsFinished() const { return m_Next >= m_Events.size(); }

    bool HasWaitingInput() override;
    // Delivers every event due now, in file order.
    void HandleWaitingInput() override;
    double NextEventTime() override;

private:
    std::vector<ShellFeedEvent> m_Events;
    std::function<void(const ShellFeedEvent&)> m_Deliver;
    size_t m_Next = 0;
    double m_StartTime = 0.0;
    bool m_Started = false;
};
