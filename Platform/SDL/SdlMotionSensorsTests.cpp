#include "Platform/SDL/SdlMotionSensors.h"

#include <cmath>

#include <gtest/gtest.h>

// The subsystem starts, stops and starts again. A sensor the machine lacks
// answers false and leaves the outputs alone; one it has gives finite values.
TEST(SdlMotionSensors, StartsAndStopsAgainAndReadsOnlySensorsThatExist)
{
    SdlMotionSensors sensors;
    ASSERT_TRUE(sensors.Start());
    EXPECT_TRUE(sensors.Start());
    sensors.Stop();
    sensors.Stop();
    EXPECT_FALSE(sensors.HasAccelerometer());
    EXPECT_FALSE(sensors.HasGyroscope());
    ASSERT_TRUE(sensors.Start());

    float value[3] = { 5.0f, 5.0f, 5.0f };
    double seconds = 7.0;
    if (sensors.HasAccelerometer())
    {
        if (sensors.ReadAccelerometer(value, seconds))
        {
            EXPECT_TRUE(std::isfinite(value[0]) && std::isfinite(value[1]) && std::isfinite(value[2]));
            EXPECT_GE(seconds, 0.0);
        }
    }
    else
    {
        EXPECT_FALSE(sensors.ReadAccelerometer(value, seconds));
        EXPECT_EQ(5.0f, value[0]);
        EXPECT_EQ(7.0, seconds);
    }

    float rate[3] = { 5.0f, 5.0f, 5.0f };
    if (sensors.HasGyroscope())
    {
        if (sensors.ReadGyroscope(rate))
        {
            EXPECT_TRUE(std::isfinite(rate[0]) && std::isfinite(rate[1]) && std::isfinite(rate[2]));
        }
    }
    else
    {
        EXPECT_FALSE(sensors.ReadGyroscope(rate));
        EXPECT_EQ(5.0f, rate[0]);
    }
}
