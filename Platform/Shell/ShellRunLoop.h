// The main run loop of the shell: a single-threaded loop of passes that
// handles waiting input of its event sources, fires delayed performs, runs
// blocks posted to the main queue and ticks the display links, then sleeps
// until the next due item (or a wake-up) when nothing is due now.
//
// One pass, in this order:
//   1. input already waiting in the event sources (HasWaitingInput),
//   2. performs whose time has come and that were scheduled before the pass,
//   3. main-queue blocks posted before the pass, in posting order,
//   4. display links that are due: at the display refresh rate / the frame
//      interval (a headless screen is a 60 Hz screen, as a window's is).
// Anything scheduled or posted during a pass runs on a later pass, never
// inside the current one.
//
// Threading: main thread only, except DispatchAsync and Wake, which any
// thread may call (Wake is also async-signal-safe). Limits: the wait is a
// poll on one wake-up descriptor; sources without a descriptor are asked for
// their next event time (a polled source returns a time a little ahead).
//
//   ShellRunLoop& loop = ShellRunLoop::Main();
//   loop.PerformAfterDelay(0.0, [] { StartSecondStage(); });   // next pass
//   loop.DispatchAsync([] { RemoveSnapshot(); });
//   loop.Run();                                                 // until Stop()
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

class ShellDisplayLink;

// A source of input for the run loop (the scripted feed, the window's
// events, the signal flag).
class ShellEventSource
{
public:
    virtual ~ShellEventSource() {}

    // True when input is waiting now. Never blocks.
    virtual bool HasWaitingInput() = 0;
    // Handles the input that is waiting now; never waits for more.
    virtual void HandleWaitingInput() = 0;
    // When input is next expected, in seconds on the engine clock
    // (GetTimeSinceStartup); kNoEventTime when the source cannot tell and
    // will wake the loop itself (ShellRunLoop::Wake).
    virtual double NextEventTime() { return kNoEventTime; }

    static constexpr double kNoEventTime = std::numeric_limits<double>::infinity();
};

class ShellRunLoop
{
public:
    ShellRunLoop();
    ~ShellRunLoop();
    ShellRunLoop(const ShellRunLoop&) = delete;
    ShellRunLoop& operator=(const ShellRunLoop&) = delete;

    // The main thread's loop.
    static ShellRunLoop& Main();

    // Posts a block to the main queue: it runs on a later pass, after the
    // blocks posted before it. Thread-safe; wakes a waiting loop.
    void DispatchAsync(std::function<void()> block);

    // Runs action once, on the first pass that starts at least seconds from
    // now; 0 (or less) means the next pass. Performs due on the same pass run
    // in time order, then scheduling order.
    void PerformAfterDelay(double seconds, std::function<void()> action);

    // The loop does not own the source; remove it before destroying it.
    // Adding twice does nothing; removing during a pass is safe.
    void AddEventSource(ShellEventSource* source);
    void RemoveEventSource(ShellEventSource* source);

    // Handles only the input already waiting in the sources and returns at
    // once: never waits, fires no performs, blocks or links.
    void HandleWaitingInput();

    // One pass, first waiting at most maxWaitSeconds for something to become
    // due when nothing is due now. False once Stop was called (the pass is
    // not run then).
    bool RunOnce(double maxWaitSeconds);
    // Runs passes until Stop; clears the stop request on return so the loop
    // can run again.
    void Run();
    // Ends Run after the current pass. Main thread (or use DispatchAsync).
    void Stop();
    bool IsStopRequested() const { return m_StopRequested; }

    // Interrupts a wait. Thread-safe and async-signal-safe.
    void Wake();

    // The rate of a screen that reports none of its own: the headless screen.
    static constexpr double kHeadlessDisplayRefreshRate = 60.0;

    // The refresh rate the display links follow, in hertz. The window layer
    // sets its screen's rate while a window is shown; 0 (or any rate that is
    // not a positive number) goes back to the headless screen's.
    void SetDisplayRefreshRate(double hertz);
    double GetDisplayRefreshRate() const { return m_DisplayRefreshRate; }

    // The clock the loop schedules by, in seconds: the engine clock
    // (GetTimeSinceStartup) unless replaced; null restores it. Tests drive
    // the loop on a simulated clock and pass no wait to RunOnce then.
    void SetClock(std::function<double()> clock);
    double Now() const;

    // True while a display link's action runs: the shell defers life-cycle
    // events that arrive then until the tick has returned.
    bool IsInDisplayLinkTick() const { return m_DisplayLinkTickDepth > 0; }

private:
    friend class ShellDisplayLink;
    void AddDisplayLink(ShellDisplayLink* link);
    void RemoveDisplayLink(ShellDisplayLink* link);

    struct Perform
    {
        double dueTime;
        uint64_t sequence;
        std::function<void()> action;
    };
    struct SourceEntry
    {
        ShellEventSource* source;
        uint64_t registration;
    };
    struct LinkEntry
    {
        ShellDisplayLink* link;
        uint64_t registration;
    };

    void HandleSources();
    void FirePerforms(uint64_t passStartSequence, double now);
    std::vector<std::function<void()>> TakeBlocks();
    void RunBlocks(std::vector<std::function<void()>>& blocks);
    void TickDisplayLinks(double now);
    double TimeOfNextDueItem(double now);
    void WaitUntil(double now, double wakeTime);
    bool IsSourceRegistered(uint64_t registration) const;
    bool IsLinkRegistered(uint64_t registration) const;

    std::mutex m_BlocksMutex;
    std::vector<std::function<void()>> m_Blocks;
    std::vector<Perform> m_Performs;
    std::vector<SourceEntry> m_Sources;
    std::vector<LinkEntry> m_Links;
    uint64_t m_NextSequence = 1;
    uint64_t m_NextRegistration = 1;
    int m_WakeDescriptor = -1;
    double m_DisplayRefreshRate = kHeadlessDisplayRefreshRate;
    std::function<double()> m_Clock;
    int m_DisplayLinkTickDepth = 0;
    bool m_StopRequested = false;
};
