#include "Classes/MotionSensors.h"

#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/SensorInput.h"

TEST(MotionSensors, RotationRatesTurnWithTheInterface)
{
    const Vector3f device(1.0f, 2.0f, 3.0f);
    const struct
    {
        int orientation;
        Vector3f expected;
    } cases[] = {
        { kScreenOrientationPortrait, Vector3f(1.0f, 2.0f, 3.0f) },
        { kScreenOrientationPortraitUpsideDown, Vector3f(-1.0f, -2.0f, 3.0f) },
        { kScreenOrientationLandscapeLeft, Vector3f(2.0f, -1.0f, 3.0f) },
        { kScreenOrientationLandscapeRight, Vector3f(-2.0f, 1.0f, 3.0f) },
        { kScreenOrientationUnknown, Vector3f(1.0f, 2.0f, 3.0f) },
    };
    for (const auto& c : cases)
    {
        const Vector3f turned = TurnToInterfaceOrientation(device, c.orientation);
        EXPECT_EQ(c.expected.x, turned.x) << c.orientation;
        EXPECT_EQ(c.expected.y, turned.y) << c.orientation;
        EXPECT_EQ(c.expected.z, turned.z) << c.orientation;
    }
}

TEST(MotionSensors, AccelerometerReadingsBecomeGravityUnitsPointingDown)
{
    const float faceUp[3] = { 0.0f, 0.0f, 9.80665f };
    const Vector3f resting = AccelerationFromSensor(faceUp);
    EXPECT_EQ(0.0f, resting.x);
    EXPECT_FLOAT_EQ(-1.0f, resting.z);
    const float uprightPortrait[3] = { 0.0f, 9.80665f, 0.0f };
    EXPECT_FLOAT_EQ(-1.0f, AccelerationFromSensor(uprightPortrait).y);
}

// This machine has no motion sensors: starting and reading them stores
// nothing and reports no gyroscope.
TEST(MotionSensors, WithoutSensorsTheRecordsStayAtRest)
{
    StartMotionSensors();
    StartMotionSensors();
    for (int i = 0; i < 3; ++i)
        ReadMotionSensors();
    EXPECT_FALSE(IsGyroAvailableOnDevice());
    EXPECT_FALSE(IsGyroAvailable());
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, GetGyroRotationRate().x);
    EXPECT_EQ(0.0f, GetAcceleration().z);
}
