#include "Runtime/Utilities/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(EngineClock, SecondsAndTicksAdvanceTogetherAndNeverGoBack)
{
    const double secondsBefore = GetTimeSinceStartup();
    const uint64_t ticksBefore = GetHostTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double secondsAfter = GetTimeSinceStartup();
    const uint64_t ticksAfter = GetHostTicks();

    EXPECT_GE(secondsBefore, 0.0);
    EXPECT_GE(secondsAfter - secondsBefore, 0.02);
    EXPECT_GE(HostTicksToNanoseconds(ticksAfter - ticksBefore), 20000000u);
    // Both come from one source: the tick span cannot exceed the seconds span by much.
    EXPECT_NEAR(double(HostTicksToNanoseconds(ticksAfter - ticksBefore)) / 1e9, secondsAfter - secondsBefore, 0.01);
}
