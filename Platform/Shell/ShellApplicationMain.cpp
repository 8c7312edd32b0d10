/*
 * Runs the application. It installs a signal bridge and the scripted feed as event sources of the
 * main run loop, drives the delegate through launch and activation, then runs the loop until
 * terminate. All lifecycle state lives in one file-level ShellApplicationState, reset at both ends
 * of ShellApplicationMain; its delegate pointer marks a run in progress and its flags filter
 * repeated state changes. Signals only set a flag and wake the loop, and ShellSignalSource turns
 * the flag into will-terminate on the main thread. Feed events go through DeliverShellFeedEvent,
 * which routes them to the lifecycle, key, screenshot or touch paths.
 */
#include "Platform/Shell/ShellApplicationMain.h"

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellEventFeed.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Time.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace
{
struct ShellApplicationState
{
    ShellApplicationDelegate* delegate = nullptr;
    // active and inBackground are separate flags: entering the background clears active, but an
    // application may also be inactive in the foreground.
    bool active = false;
    bool inBackground = false;
    // Once set, every later lifecycle or feed event is dropped until the run ends.
    bool terminated = false;
};

ShellApplicationState g_ShellApplicationState;

// volatile sig_atomic_t is the type a signal handler may write and ordinary code may then read.
volatile sig_atomic_t g_ShellTerminateSignal = 0;
// Atomic: the signal may arrive on any thread.
std::atomic<ShellRunLoop*> g_ShellSignalLoop(nullptr);

extern "C" void ShellHandleTerminateSignal(int)
{
    // Only async-signal-safe work here: the run loop turns the flag into
    // the terminate call on the main thread. The interrupted code may be
    // about to read errno, which the wake-up write could change.
    const int savedErrno = errno;
    g_ShellTerminateSignal = 1;
    if (ShellRunLoop* loop = g_ShellSignalLoop.load())
        loop->Wake();
    errno = savedErrno;
}

class ShellSignalSource : public ShellEventSource
{
public:
    // The handler also wakes the loop, so the loop gets to poll this.
    bool HasWaitingInput() override { return g_ShellTerminateSignal != 0; }
    void HandleWaitingInput() override
    {
        // Cleared before the terminate call, so a signal arriving during WillTerminate sets the
        // flag again; that delivery is then dropped because terminated is already set.
        g_ShellTerminateSignal = 0;
        ShellSendLifecycleEvent(kShellWillTerminate);
    }
};

void DeliverShellFeedEvent(const ShellFeedEvent& event)
{
    // Events due together with a terminate come after it in the same
    // delivery: once the application has ended nothing may reach it.
    if (g_ShellApplicationState.terminated)
        return;
    switch (event.type)
    {
        case kShellFeedLifecycle:
            ShellSendLifecycleEvent(event.lifecycle);
            break;
        case kShellFeedKey:
            ShellApplication::Shared().DeliverKeyEvent(event.key);
            break;
        case kShellFeedScreenshot:
            if (ShellApplicationDelegate* delegate = g_ShellApplicationState.delegate)
                delegate->ScreenshotRequested(event.path);
            break;
        case kShellFeedTouch:
        {
            ShellApplicationDelegate* delegate = g_ShellApplicationState.delegate;
            ShellWindow* window = delegate != nullptr ? delegate->GetWindow() : nullptr;
            if (window == nullptr)
                break;
            ShellTouch touch = event.touch;
            // Stamped at delivery on the same clock the rest of the run uses.
            touch.timestamp = GetTimeSinceStartup();
            // Each feed touch goes to the window alone, as a one-element batch.
            ShellDeliverTouches(*window, std::vector<ShellTouch>(1, touch));
            break;
        }
    }
}
}

bool ShellApplicationIsActive()
{
    return g_ShellApplicationState.delegate != nullptr && g_ShellApplicationState.active;
}

void ShellSendLifecycleEvent(ShellLifecycleEvent event)
{
    ShellApplicationState& state = g_ShellApplicationState;
    if (state.delegate == nullptr || state.terminated)
        return;
    ShellRunLoop& loop = ShellRunLoop::Main();
    // A resign sent from a display link's action is re-posted to the main queue and reaches the
    // delegate only after the tick returns; the flags are tested at that later call, not now.
    if (loop.IsInDisplayLinkTick())
    {
        loop.DispatchAsync([event] { ShellSendLifecycleEvent(event); });
        return;
    }
    ShellApplicationDelegate& delegate = *state.delegate;
    switch (event)
    {
        case kShellWillResignActive:
            if (!state.active)
                return;
            state.active = false;
            delegate.WillResignActive();
            break;
        case kShellDidBecomeActive:
            if (state.active)
                return;
            state.active = true;
            delegate.DidBecomeActive();
            break;
        case kShellDidEnterBackground:
            if (state.inBackground)
                return;
            // An application always resigns before it goes to the background.
            if (state.active)
            {
                state.active = false;
                delegate.WillResignActive();
            }
            state.inBackground = true;
            delegate.DidEnterBackground();
            break;
        case kShellWillEnterForeground:
            if (!state.inBackground)
                return;
            state.inBackground = false;
            delegate.WillEnterForeground();
            break;
        case kShellDidReceiveMemoryWarning:
            delegate.DidReceiveMemoryWarning();
            break;
        case kShellWillTerminate:
            // Set before WillTerminate runs, so anything the delegate sends from inside it is
            // dropped.
            state.terminated = true;
            delegate.WillTerminate();
            // Stopping the loop is what makes Run in ShellApplicationMain return.
            loop.Stop();
            break;
    }
}

int ShellApplicationMain(ShellApplicationDelegate& delegate, const ShellLaunchOptions& options)
{
    // A delegate already set means another run is in progress; its state is left untouched.
    if (g_ShellApplicationState.delegate != nullptr)
    {
        ErrorString("ShellApplicationMain is already running");
        return 1;
    }

    ShellEventFeed feed;
    // Loaded before any global state changes, so a bad file returns 1 with no handler installed
    // and no delegate call made.
    if (!options.eventFeedPath.empty())
    {
        std::string error;
        if (!feed.LoadFile(options.eventFeedPath, error))
        {
            ErrorString(error.c_str());
            return 1;
        }
    }

    ShellRunLoop& loop = ShellRunLoop::Main();
    // Fresh state for this run, so flags from an earlier run cannot filter this run's events.
    g_ShellApplicationState = ShellApplicationState();
    g_ShellApplicationState.delegate = &delegate;

    g_ShellTerminateSignal = 0;
    // Published before the handlers are installed, so a signal that arrives at once already finds
    // a loop to wake.
    g_ShellSignalLoop = &loop;
    struct sigaction action = {};
    action.sa_handler = ShellHandleTerminateSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction previousInterrupt = {};
    struct sigaction previousTerminate = {};
    // The previous handlers are kept so they can be put back after the run.
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);

    ShellSignalSource signalSource;
    loop.AddEventSource(&signalSource);
    feed.SetDeliver(DeliverShellFeedEvent);
    loop.AddEventSource(&feed);

    delegate.WillFinishLaunchingWithOptions(options);
    delegate.DidFinishLaunchingWithOptions(options);
    // Taken after the launch calls, so times in the feed count from activation, not from process
    // start.
    const double activationTime = GetTimeSinceStartup();
    ShellSendLifecycleEvent(kShellDidBecomeActive);
    feed.Start(activationTime);

    // A terminate during launch already asked the loop to stop: Run then
    // returns at once and clears the request.
    loop.Run();
    // A loop that stopped without a terminate still ends with exactly one will-terminate.
    if (!g_ShellApplicationState.terminated)
        ShellSendLifecycleEvent(kShellWillTerminate);

    // Torn down in reverse order of set-up. The handlers are restored before the loop pointer is
    // cleared, so a late signal reaches either the old handler or a live loop.
    loop.RemoveEventSource(&feed);
    loop.RemoveEventSource(&signalSource);
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    g_ShellSignalLoop = nullptr;
    g_ShellTerminateSignal = 0;
    // Clearing the delegate lets a later ShellApplicationMain start and makes
    // ShellSendLifecycleEvent do nothing until then.
    g_ShellApplicationState = ShellApplicationState();
    return 0;
}
