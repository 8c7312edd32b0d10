#include "Platform/SDL/SdlMotionSensors.h"

#include <gtest/gtest.h>

// The machines this runs on have no accelerometer or gyroscope: the
// subsystem starts, stops and starts again, and reads answer false.
TEST(SdlMotionSensors, StartsAndStopsAgainAndReadsNothingWithoutSensors)
{
    SdlMotionSensors sensors;
    ASSERT_TRUE(sensors.Start());
    EXPECT_TRUE(sensors.Start());
    sensors.Stop();
    sensors.Stop();
    ASSERT_TRUE(sensors.Start());
    float value[3] = { 5.0f, 5.0f, 5.0f };
    double seconds = 7.0;
    if (sensors.HasAccelerometer() || sensors.HasGyroscope())
        GTEST_SKIP() << "this machine has motion sensors";
    EXPECT_FALSE(sensors.ReadAccelerometer(value, seconds));
    EXPECT_FALSE(sensors.ReadGyroscope(value));
    EXPECT_EQ(5.0f, value[0]);
    EXPECT_EQ(7.0, seconds);
}
