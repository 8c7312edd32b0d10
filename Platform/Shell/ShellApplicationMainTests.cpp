/*
 * Exercises ShellApplicationMain end to end through scripted feeds written into a temporary
 * folder, a SIGTERM sent to the process, and a display link. RecordingApplicationDelegate logs
 * each delegate call by name. It also offers hooks that run inside launch, activation, resignation
 * and termination, so a test can act at an exact point of the run. TouchRecordingView logs each
 * touch with its current and previous position. Each test checks the exact sequence of calls that
 * reached the delegate, and what the run leaves behind.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellApplicationMain.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellView.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Utilities/Time.h"

namespace
{
class TouchRecordingView : public ShellView
{
public:
    TouchRecordingView() : ShellView(100.0f, 100.0f) {}
    void TouchesBegan(const std::vector<ShellTouch>& touches) override { Record("began", touches); }
    void TouchesMoved(const std::vector<ShellTouch>& touches) override { Record("moved", touches); }
    void TouchesEnded(const std::vector<ShellTouch>& touches) override { Record("ended", touches); }
    void TouchesCancelled(const std::vector<ShellTouch>& touches) override { Record("cancelled", touches); }

    void Record(const char* phase, const std::vector<ShellTouch>& touches)
    {
        for (const ShellTouch& touch : touches)
        {
            char line[96];
            // Both current and previous positions are logged, so a test can check how the previous
            // point carries from one phase to the next.
            snprintf(line, sizeof(line), "%s %d %g,%g from %g,%g", phase, touch.identifier,
                touch.x, touch.y, touch.previousX, touch.previousY);
            calls.push_back(line);
        }
    }
    std::vector<std::string> calls;
};

class RecordingApplicationDelegate : public ShellApplicationDelegate
{
public:
    bool WillFinishLaunchingWithOptions(const ShellLaunchOptions&) override { return Record("willFinishLaunching"); }
    bool DidFinishLaunchingWithOptions(const ShellLaunchOptions&) override
    {
        // Stamped before any hook runs, as the reference point for the feed's timing check.
        launchTime = GetTimeSinceStartup();
        if (onLaunch)
            onLaunch();
        return Record("didFinishLaunching");
    }
    void DidBecomeActive() override
    {
        Record("didBecomeActive");
        if (onBecomeActive)
            onBecomeActive();
    }
    void WillResignActive() override
    {
        Record("willResignActive");
        if (onResign)
            onResign();
    }
    void DidEnterBackground() override { Record("didEnterBackground"); }
    void WillEnterForeground() override { Record("willEnterForeground"); }
    void DidReceiveMemoryWarning() override { Record("didReceiveMemoryWarning"); }
    void WillTerminate() override
    {
        terminationTime = GetTimeSinceStartup();
        Record("willTerminate");
        if (onTerminate)
            onTerminate();
    }
    ShellWindow* GetWindow() override { return window; }

    bool Record(const char* call)
    {
        calls.push_back(call);
        return true;
    }

    std::vector<std::string> calls;
    std::function<void()> onLaunch;
    std::function<void()> onBecomeActive;
    std::function<void()> onResign;
    std::function<void()> onTerminate;
    ShellWindow* window = nullptr;
    // -1 marks a call that never happened.
    double launchTime = -1.0;
    double terminationTime = -1.0;
};

class ShellApplicationMainTest : public TemporaryFolderTest
{
protected:
    ShellApplicationMainTest() : TemporaryFolderTest("mirux-appmain") {}

    ShellLaunchOptions Feed(const std::string& text)
    {
        ShellLaunchOptions options;
        // The file is rewritten on each call; its path appears in the feed's error messages.
        options.eventFeedPath = m_Root + "/events.txt";
        FILE* file = fopen(options.eventFeedPath.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        return options;
    }
};

TEST_F(ShellApplicationMainTest, FeedDrivesTheDelegateThroughItsStatesInOrder)
{
    RecordingApplicationDelegate delegate;
    // Traced against the flags: the second resign and the second become-active are dropped,
    // enter-background while active adds its own willResignActive, and the resign at 0.07 comes
    // after terminate and never arrives.
    const ShellLaunchOptions options = Feed(
        "0 resign-active\n"
        "0 resign-active\n"
        "0.01 become-active\n"
        "0.01 become-active\n"
        "0.02 enter-background\n"
        "0.02 enter-foreground\n"
        "0.02 become-active\n"
        "0.03 memory-warning\n"
        "0.06 terminate\n"
        "0.07 resign-active\n");
    EXPECT_EQ(ShellApplicationMain(delegate, options), 0);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ "willFinishLaunching", "didFinishLaunching",
        "didBecomeActive", "willResignActive", "didBecomeActive",
        "willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive",
        "didReceiveMemoryWarning", "willTerminate" }));
    // The feed's clock starts after launch, at the first become-active.
    EXPECT_GE(delegate.terminationTime - delegate.launchTime, 0.06);
    // Terminate leaves active set, but ShellApplicationMain resets the state on return, so nothing
    // reads as active afterwards.
    EXPECT_FALSE(ShellApplicationIsActive());
}

TEST_F(ShellApplicationMainTest, FeedTypesKeysAndTouchesTheKeyWindowsTopView)
{
    RecordingApplicationDelegate delegate;
    ShellWindow window(100.0f, 100.0f);
    ShellView below(100.0f, 100.0f);
    TouchRecordingView top;
    window.AddSubview(&below);
    // Added last, top is the topmost subview, the one that receives the feed's touches.
    window.AddSubview(&top);
    window.MakeKeyAndVisible();
    // Without a window from the delegate, feed touches are dropped.
    delegate.window = &window;

    std::vector<std::string> keys;
    ShellApplication::Shared().SetKeyEventHandler([&](const ShellKeyEvent& event)
    {
        // Special keys are logged by their enum number, so they cannot be mistaken for typed text.
        keys.push_back(event.key == ShellKeyEvent::kText ? event.text : std::to_string(event.key));
    });
    const ShellLaunchOptions options = Feed(
        "0 touch-began 2 10 20\n"
        "0 touch-moved 2 15 25\n"
        "0 touch-ended 2 16 26\n"
        "0 key hi\n"
        "0 key return\n"
        "0 terminate\n"
        "0 key late\n"                 // after terminate: never delivered
        "0 touch-began 3 1 1\n");
    EXPECT_EQ(ShellApplicationMain(delegate, options), 0);
    // The handler is process-wide and captures locals, so it is removed before they go out of
    // scope.
    ShellApplication::Shared().SetKeyEventHandler(nullptr);

    // began reports its own point as the previous one; each later phase reports the point of the
    // phase before it.
    EXPECT_EQ(top.calls, (std::vector<std::string>{ "began 2 10,20 from 10,20", "moved 2 15,25 from 10,20",
        "ended 2 16,26 from 15,25" }));
    // Nothing after terminate reaches the application: neither the late key nor the second
    // touch-began.
    EXPECT_EQ(keys, (std::vector<std::string>{ "hi", std::to_string(ShellKeyEvent::kReturn) }));
}

TEST_F(ShellApplicationMainTest, MalformedFeedLaunchesNothingAndFails)
{
    RecordingApplicationDelegate delegate;
    const ShellLaunchOptions options = Feed("0 become-active\n1 explode\n");
    LogCapture capture;
    EXPECT_EQ(ShellApplicationMain(delegate, options), 1);
    EXPECT_TRUE(delegate.calls.empty());
    bool named = false;
    for (const LogCapture::Entry& entry : capture.Entries())
        named = named || entry.message.find(options.eventFeedPath + ":2: unknown event \"explode\"") != std::string::npos;
    EXPECT_TRUE(named);
}

// A separate handler whose address shows whether ShellApplicationMain put the previous handler
// back.
void ShellTestPreviousTerminateHandler(int)
{
}

TEST_F(ShellApplicationMainTest, SigtermEndsTheRunWithWillTerminateAndRestoresHandlers)
{
    struct sigaction mine = {};
    mine.sa_handler = ShellTestPreviousTerminateHandler;
    sigemptyset(&mine.sa_mask);
    struct sigaction original = {};
    // The original handler is kept so it can be restored at the end, leaving the process as it was
    // for other tests.
    ASSERT_EQ(sigaction(SIGTERM, &mine, &original), 0);

    RecordingApplicationDelegate delegate;
    // Sent once the loop runs; with no feed nothing else would end the run.
    delegate.onBecomeActive = [] { ShellRunLoop::Main().PerformAfterDelay(0.0, [] { kill(getpid(), SIGTERM); }); };
    EXPECT_EQ(ShellApplicationMain(delegate, ShellLaunchOptions()), 0);
    // With no feed, only the signal ends this run, and it yields exactly one willTerminate.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ "willFinishLaunching", "didFinishLaunching",
        "didBecomeActive", "willTerminate" }));

    struct sigaction restored = {};
    sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, &ShellTestPreviousTerminateHandler);
    sigaction(SIGTERM, &original, nullptr);
}

TEST_F(ShellApplicationMainTest, LifecycleEventsInsideAFrameWaitForTheTickToReturn)
{
    RecordingApplicationDelegate delegate;
    bool inTick = false;
    std::vector<bool> inTickAtCall;
    std::unique_ptr<ShellDisplayLink> link;
    delegate.onLaunch = [&]
    {
        link.reset(new ShellDisplayLink([&]
        {
            inTick = true;
            // Both calls come from inside the link's action; inTick records whether each reached
            // the delegate while the action was still running.
            ShellSendLifecycleEvent(kShellWillResignActive);
            ShellSendLifecycleEvent(kShellWillTerminate);
            inTick = false;
        }));
        link->AddToRunLoop(ShellRunLoop::Main());
    };
    delegate.onResign = [&] { inTickAtCall.push_back(inTick); };
    delegate.onTerminate = [&] { inTickAtCall.push_back(inTick); };
    EXPECT_EQ(ShellApplicationMain(delegate, ShellLaunchOptions()), 0);
    link.reset();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ "willFinishLaunching", "didFinishLaunching",
        "didBecomeActive", "willResignActive", "willTerminate" }));
    // Both calls arrived after the tick had returned, so each saw inTick false.
    EXPECT_EQ(inTickAtCall, (std::vector<bool>{ false, false }));
}

TEST_F(ShellApplicationMainTest, TerminateDuringLaunchStillEndsCleanly)
{
    RecordingApplicationDelegate delegate;
    // Terminate is sent from inside the first did-become-active, before the loop has started
    // running.
    delegate.onBecomeActive = [] { ShellSendLifecycleEvent(kShellWillTerminate); };
    EXPECT_EQ(ShellApplicationMain(delegate, ShellLaunchOptions()), 0);
    EXPECT_EQ(delegate.calls.back(), "willTerminate");
    // Four calls: the two launch calls, did-become-active and one will-terminate; the check after
    // Run adds no second one.
    EXPECT_EQ(delegate.calls.size(), 4u);
    // Sent after the run has ended, when the state has been reset and no delegate is set.
    ShellSendLifecycleEvent(kShellDidBecomeActive);
    EXPECT_EQ(delegate.calls.size(), 4u) << "no delegate once the application has ended";
    // The stop asked for during launch was consumed by Run, so it cannot end the next run early.
    EXPECT_FALSE(ShellRunLoop::Main().IsStopRequested());
}
}
