/*
 * Table-driven checks of the frame interval and input-drain rules, and of how the inactive and
 * suppress-present flags gate ticks, input and presenting.
 */
#include <gtest/gtest.h>

#include "Classes/Mirux/DisplayLinkTiming.h"

TEST(DisplayLinkTimingTest, TheFrameIntervalIsSixtyOverTheTargetAndAtLeastOne)
{
    struct Case { int target; int defaultRate; int interval; };
    // Each row holds the target, the default rate and the expected interval. The processor count
    // is fixed at 4, so only the rates matter. A target of 0 or less uses the default, so 0 with a
    // default of 15 gives 60 / 15 = 4.
    const Case cases[] = {
        {60, 30, 1}, {30, 30, 2}, {45, 30, 1}, {20, 30, 3}, {120, 30, 1}, {1, 30, 60},
        {7, 30, 8}, {1000, 30, 1},
        // No target: the engine's default rate.
        {0, 30, 2}, {-1, 30, 2}, {-1, 60, 1}, {0, 15, 4},
        // Neither: one frame per tick.
        {0, 0, 1}, {-5, -5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.interval, ApplyFramerateChange(c.target, c.defaultRate, 4).frameInterval) << c.target << " default " << c.defaultRate;
}

TEST(DisplayLinkTimingTest, InputIsDrainedOnlyAtIntervalOneOnMoreThanOneProcessor)
{
    struct Case { int target; int processors; bool drains; };
    // 45 fps drains because 60 / 45 truncates to 1. 30 fps gives 2 and 1 fps gives 60, so neither
    // of them drains, even on 8 processors.
    const Case cases[] = {
        {60, 2, true}, {120, 8, true}, {45, 2, true},
        {60, 1, false}, {120, 1, false},
        {30, 8, false}, {1, 8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.drains, ApplyFramerateChange(c.target, 30, c.processors).processTouchesBetweenFrames) << c.target << " on " << c.processors;
}

TEST(DisplayLinkTimingTest, AnInactiveApplicationRendersNothingDrainsNothingAndPresentsNothing)
{
    DisplayLinkFrameState draining = ApplyFramerateChange(60, 30, 4);
    DisplayLinkFrameState notDraining = ApplyFramerateChange(30, 30, 4);

    DisplayLinkFlags active;
    EXPECT_TRUE(ShouldRunTick(active));
    EXPECT_TRUE(ShouldPresent(active));
    EXPECT_TRUE(ShouldDrainInput(draining, active, false));
    EXPECT_FALSE(ShouldDrainInput(draining, active, true));
    EXPECT_FALSE(ShouldDrainInput(notDraining, active, false));

    DisplayLinkFlags inactive;
    inactive.appInactive = true;
    EXPECT_FALSE(ShouldRunTick(inactive));
    EXPECT_FALSE(ShouldPresent(inactive));
    EXPECT_FALSE(ShouldDrainInput(draining, inactive, false));

    // suppressPresent alone still lets the tick run but blocks the present.
    DisplayLinkFlags forcedFrame;
    forcedFrame.suppressPresent = true;
    EXPECT_TRUE(ShouldRunTick(forcedFrame));
    EXPECT_FALSE(ShouldPresent(forcedFrame));
}
