/*
 * Exercises the run loop's pass order, and the display link through its use of the loop. Some
 * tests run on the real engine clock with bounded waits, others on a clock the test sets.
 * CountingRunLoopSource scripts a source's input, and SimulatedClockLoop replaces the loop's clock
 * so link timing can be stepped without sleeping.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// Counts how often the loop looks at it, and hands out scripted input.
class CountingRunLoopSource : public ShellEventSource
{
public:
    bool HasWaitingInput() override
    {
        // Counts every HasWaitingInput call, including those TimeOfNextDueItem makes while the
        // loop computes its wait.
        ++polls;
        return waiting > 0;
    }
    void HandleWaitingInput() override
    {
        ++handled;
        waiting = 0;
        if (onHandle)
            onHandle();
    }
    double NextEventTime() override { return nextTime; }

    int polls = 0;
    int handled = 0;
    int waiting = 0;
    double nextTime = kNoEventTime;
    std::function<void()> onHandle;
};

TEST(ShellRunLoop, BlocksAndZeroDelayPerformsRunOnALaterPassInOrder)
{
    ShellRunLoop loop;
    std::vector<std::string> log;
    loop.DispatchAsync([&]
    {
        log.push_back("block1");
        // Posted during a pass: must wait for the next one.
        loop.DispatchAsync([&] { log.push_back("nested block"); });
        loop.PerformAfterDelay(0.0, [&] { log.push_back("nested perform"); });
    });
    loop.DispatchAsync([&] { log.push_back("block2"); });
    loop.PerformAfterDelay(0.0, [&]
    {
        log.push_back("perform");
        loop.PerformAfterDelay(0.0, [&] { log.push_back("perform from perform"); });
    });
    EXPECT_TRUE(log.empty()) << "nothing runs inside the call that schedules it";

    loop.RunOnce(0.0);
    // Pass one: the perform precedes the blocks. The perform and block scheduled inside them are
    // numbered after the pass start, or posted after the queue was taken, so they are left out.
    EXPECT_EQ(log, (std::vector<std::string>{ "perform", "block1", "block2" }));
    loop.RunOnce(0.0);
    // Pass two: both performs run first, ordered by due time then sequence, so the one scheduled
    // by a perform in pass one precedes the one scheduled by block1. The nested block, the only
    // queued block, follows.
    EXPECT_EQ(log, (std::vector<std::string>{ "perform", "block1", "block2",
        "perform from perform", "nested perform", "nested block" }));
}

TEST(ShellRunLoop, BlocksPostedByInputOrPerformsWaitForTheNextPass)
{
    ShellRunLoop loop;
    std::vector<std::string> log;
    CountingRunLoopSource source;
    source.waiting = 1;
    source.onHandle = [&] { loop.DispatchAsync([&] { log.push_back("from input"); }); };
    loop.AddEventSource(&source);
    loop.PerformAfterDelay(0.0, [&] { loop.DispatchAsync([&] { log.push_back("from perform"); }); });
    loop.DispatchAsync([&] { log.push_back("before"); });

    loop.RunOnce(0.0);
    // The blocks posted by the input handler and by the perform land in the queue after TakeBlocks
    // emptied it, so only the block posted beforehand runs.
    EXPECT_EQ(log, (std::vector<std::string>{ "before" }));
    loop.RunOnce(0.0);
    EXPECT_EQ(log, (std::vector<std::string>{ "before", "from input", "from perform" }));
    loop.RemoveEventSource(&source);
}

TEST(ShellRunLoop, DelayedPerformsWaitForTheirTimeAndRunInTimeOrder)
{
    ShellRunLoop loop;
    std::vector<int> order;
    loop.PerformAfterDelay(0.06, [&] { order.push_back(2); });
    loop.PerformAfterDelay(0.03, [&] { order.push_back(1); });
    // A negative delay is treated as zero, so this perform is due on the very next pass while the
    // others wait.
    loop.PerformAfterDelay(-5.0, [&] { order.push_back(0); });
    loop.RunOnce(0.0);
    EXPECT_EQ(order, (std::vector<int>{ 0 }));
    const double start = GetTimeSinceStartup();
    while (order.size() < 3 && GetTimeSinceStartup() - start < 10.0)
        loop.RunOnce(1.0);
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2 }));
}

TEST(ShellRunLoop, HandleWaitingInputTakesOnlyWaitingInputAndNeverWaits)
{
    ShellRunLoop loop;
    CountingRunLoopSource idle;
    idle.nextTime = GetTimeSinceStartup() + 30.0;
    CountingRunLoopSource ready;
    ready.waiting = 1;
    loop.AddEventSource(&idle);
    loop.AddEventSource(&ready);
    bool performed = false;
    bool blockRan = false;
    loop.PerformAfterDelay(0.0, [&] { performed = true; });
    loop.DispatchAsync([&] { blockRan = true; });

    const double start = GetTimeSinceStartup();
    loop.HandleWaitingInput();
    // A hang guard only: a wait would last the source's 30 seconds.
    EXPECT_LT(GetTimeSinceStartup() - start, 5.0);
    EXPECT_EQ(idle.handled, 0);
    // Only ready reports waiting input, so only it is handled; the perform and the block stay
    // queued for a pass.
    EXPECT_EQ(ready.handled, 1);
    EXPECT_FALSE(performed);
    EXPECT_FALSE(blockRan);
    loop.RemoveEventSource(&idle);
    loop.RemoveEventSource(&ready);
}

TEST(ShellRunLoop, SleepsInsteadOfSpinningWhenNothingIsDue)
{
    ShellRunLoop loop;
    CountingRunLoopSource source;
    loop.AddEventSource(&source);
    // The source gives kNoEventTime, so Run's first pass can sleep until the perform is due. The
    // perform's Stop then makes RunOnce return false.
    loop.PerformAfterDelay(0.2, [&] { loop.Stop(); });
    loop.Run();
    // A spinning loop would poll the source tens of thousands of times.
    EXPECT_LT(source.polls, 50);
    EXPECT_FALSE(loop.IsStopRequested()) << "Run clears the request so the loop can run again";
    loop.RemoveEventSource(&source);
}

TEST(ShellRunLoop, SourceTimeAndOtherThreadsWakeAWaitingLoop)
{
    ShellRunLoop loop;
    CountingRunLoopSource source;
    source.nextTime = GetTimeSinceStartup() + 0.05;
    loop.AddEventSource(&source);
    const double start = GetTimeSinceStartup();
    // The wait is the smaller of the source's time, 50 ms ahead, and 30 seconds.
    loop.RunOnce(30.0);
    EXPECT_LT(GetTimeSinceStartup() - start, 10.0) << "the wait ends at the source's next event time";
    loop.RemoveEventSource(&source);

    bool ran = false;
    std::thread poster([&] { loop.DispatchAsync([&] { ran = true; }); });
    const double waitStart = GetTimeSinceStartup();
    // The block arrives in one of two ways. If posted before the wait, the pending block makes the
    // wait zero; if posted during it, Wake writes to the eventfd and ends poll. Either way the
    // block should run long before 30 seconds.
    while (!ran && GetTimeSinceStartup() - waitStart < 10.0)
        loop.RunOnce(30.0);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(GetTimeSinceStartup() - waitStart, 10.0);
}

TEST(ShellRunLoop, SourcesMayRemoveThemselvesAndOthersWhileHandled)
{
    ShellRunLoop loop;
    CountingRunLoopSource first;
    std::unique_ptr<CountingRunLoopSource> second(new CountingRunLoopSource());
    first.waiting = 1;
    second->waiting = 1;
    first.onHandle = [&]
    {
        loop.RemoveEventSource(&first);
        loop.RemoveEventSource(second.get());
        second.reset();
    };
    loop.AddEventSource(&first);
    // The repeated add is ignored, so first is asked once per pass.
    loop.AddEventSource(&first);
    loop.AddEventSource(second.get());
    // The pass works on a copy of the source list. second's entry is skipped because its
    // registration was removed, so its deleted object is never asked.
    loop.RunOnce(0.0);
    EXPECT_EQ(first.handled, 1);
    EXPECT_EQ(second, nullptr);
    first.waiting = 1;
    loop.RunOnce(0.0);
    EXPECT_EQ(first.handled, 1) << "a removed source is no longer asked";
}

TEST(ShellRunLoop, StopEndsRunAfterTheCurrentPass)
{
    ShellRunLoop loop;
    int passes = 0;
    CountingRunLoopSource source;
    source.waiting = 1;
    source.onHandle = [&]
    {
        ++passes;
        // Re-armed on each handle, so every pass finds input and Run keeps cycling until the third
        // pass stops it.
        source.waiting = 1;
        if (passes == 3)
            loop.Stop();
    };
    loop.AddEventSource(&source);
    loop.Run();
    EXPECT_EQ(passes, 3);
    // Run cleared the stop request on return, so a new pass runs and reports true.
    EXPECT_TRUE(loop.RunOnce(0.0));
    loop.RemoveEventSource(&source);
}

// A loop on a clock the test moves: each Pass() advances it by one step.
struct SimulatedClockLoop
{
    SimulatedClockLoop() { loop.SetClock([this] { return now; }); }
    void Pass(double step)
    {
        now += step;
        // A zero wait: on a simulated clock the loop must not sleep on real time.
        loop.RunOnce(0.0);
    }

    ShellRunLoop loop;
    double now = 5.0;
};

// Longer than a 60 Hz frame: every pass finds the link due.
const double kLongerThanAFrame = 0.02;

TEST(ShellDisplayLink, HeadlessLinkKeepsTheBeatOfA60HzScreen)
{
    const struct
    {
        int frameInterval;
        int ticksInASecond;
    } cases[] = { { 1, 60 }, { 2, 30 }, { 3, 20 } };
    for (const auto& c : cases)
    {
        SimulatedClockLoop simulated;
        EXPECT_EQ(ShellRunLoop::kHeadlessDisplayRefreshRate, simulated.loop.GetDisplayRefreshRate());
        int ticks = 0;
        ShellDisplayLink link([&] { ++ticks; });
        link.SetFrameInterval(c.frameInterval);
        link.AddToRunLoop(simulated.loop);
        // A pass every millisecond over one second: [5.000, 5.999].
        for (int millisecond = 0; millisecond < 1000; ++millisecond)
        {
            simulated.now = 5.0 + millisecond / 1000.0;
            simulated.loop.RunOnce(0.0);
        }
        EXPECT_EQ(c.ticksInASecond, ticks) << "frame interval " << c.frameInterval;
    }
}

TEST(ShellDisplayLink, LinkTicksWhenDueUnlessPausedOrInvalidated)
{
    SimulatedClockLoop simulated;
    int ticks = 0;
    ShellDisplayLink link([&] { ++ticks; });
    link.AddToRunLoop(simulated.loop);
    // The expected single tick per due frame shows that the repeated add changes nothing.
    link.AddToRunLoop(simulated.loop);
    simulated.Pass(kLongerThanAFrame);
    // 1 ms after a tick is less than a 60 Hz frame of about 16.7 ms, so no tick is due.
    simulated.Pass(0.001);
    EXPECT_EQ(ticks, 1) << "the next frame is not due yet";
    simulated.Pass(kLongerThanAFrame);
    EXPECT_EQ(ticks, 2);

    link.SetPaused(true);
    simulated.Pass(kLongerThanAFrame);
    EXPECT_EQ(ticks, 2);
    link.SetPaused(false);
    simulated.Pass(kLongerThanAFrame);
    EXPECT_EQ(ticks, 3);

    link.Invalidate();
    // The test expects an invalidated link to stay off the loop even when added again.
    link.AddToRunLoop(simulated.loop);
    simulated.Pass(kLongerThanAFrame);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(link.IsValid());
}

TEST(ShellDisplayLink, FrameIntervalIsAtLeastOne)
{
    ShellDisplayLink link([] {});
    EXPECT_EQ(link.GetFrameInterval(), 1);
    const int cases[][2] = { { 2, 2 }, { 60, 60 }, { 0, 1 }, { -3, 1 } };
    for (const int* values : cases)
    {
        link.SetFrameInterval(values[0]);
        EXPECT_EQ(link.GetFrameInterval(), values[1]) << values[0];
    }
}

TEST(ShellDisplayLink, ActionMayPauseAndEvenDestroyItsOwnLink)
{
    SimulatedClockLoop simulated;
    ShellRunLoop& loop = simulated.loop;
    int pausedTicks = 0;
    ShellDisplayLink pausing([&]
    {
        ++pausedTicks;
        // As the frame loop does: paused for the length of the tick.
        EXPECT_TRUE(loop.IsInDisplayLinkTick());
    });
    pausing.AddToRunLoop(loop);

    int ticks = 0;
    ShellDisplayLink* selfDestroying = nullptr;
    selfDestroying = new ShellDisplayLink([&]
    {
        ++ticks;
        // The test expects the loop to carry on after a link deletes itself in its own action, and
        // never to tick it again.
        delete selfDestroying;
        selfDestroying = nullptr;
    });
    selfDestroying->AddToRunLoop(loop);
    simulated.Pass(kLongerThanAFrame);
    simulated.Pass(kLongerThanAFrame);
    EXPECT_EQ(ticks, 1);
    // The deletion in the first pass does not stop pausing from ticking on both passes.
    EXPECT_EQ(pausedTicks, 2);
    EXPECT_FALSE(loop.IsInDisplayLinkTick());
}

TEST(ShellDisplayLink, WithARefreshRateTheLinkKeepsTheScreensBeat)
{
    ShellRunLoop loop;
    loop.SetDisplayRefreshRate(60.0);
    int ticks = 0;
    ShellDisplayLink link([&] { ++ticks; });
    link.SetFrameInterval(3);
    link.AddToRunLoop(loop);
    // Real clock at 60 Hz with interval 3: a tick every 3 / 60 = 50 ms, and the test expects the
    // first pass to find the link due already.
    loop.RunOnce(0.0);
    EXPECT_EQ(ticks, 1);
    loop.RunOnce(0.0);
    EXPECT_EQ(ticks, 1) << "the next tick is 50 ms away";
    const double start = GetTimeSinceStartup();
    // Nothing else is due, so the wait ends at the link's next tick time, some 50 ms ahead, rather
    // than at the 30-second limit.
    loop.RunOnce(30.0);
    EXPECT_EQ(ticks, 2) << "the loop waits for the link's next tick";
    EXPECT_GE(GetTimeSinceStartup() - start, 0.03);
    EXPECT_LT(GetTimeSinceStartup() - start, 10.0);

    loop.SetDisplayRefreshRate(0.0);
    EXPECT_EQ(ShellRunLoop::kHeadlessDisplayRefreshRate, loop.GetDisplayRefreshRate()) << "no rate: the headless screen's";
    loop.SetDisplayRefreshRate(-1.0);
    EXPECT_EQ(ShellRunLoop::kHeadlessDisplayRefreshRate, loop.GetDisplayRefreshRate());
}

TEST(ShellDisplayLink, OutlivesOrMovesBetweenLoops)
{
    int ticks = 0;
    ShellDisplayLink link([&] { ++ticks; });
    ShellRunLoop second;
    {
        ShellRunLoop first;
        // Since first's pass gives no tick, the test expects the link to be moved to second rather
        // than added to both.
        link.AddToRunLoop(first);
        link.AddToRunLoop(second);
        first.RunOnce(0.0);
        EXPECT_EQ(ticks, 0);
    }
    // first's destructor has run, and the link still ticks on second.
    second.RunOnce(0.0);
    EXPECT_EQ(ticks, 1);
}
}
