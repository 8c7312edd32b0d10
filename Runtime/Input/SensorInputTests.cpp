#include <gtest/gtest.h>

#include "Runtime/Input/SensorInput.h"

namespace
{
uint32_t s_Frame = 1;
uint32_t TestFrame() { return s_Frame; }

class SensorInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Frame = 1;
        SetSensorFrameSource(&TestFrame);
    }
    void TearDown() override
    {
        ResetAcceleration();
        SetSensorFrameSource(nullptr);
    }

    static AccelerationEvent Event(int index)
    {
        AccelerationEvent event = { -1.0f, -1.0f, -1.0f, -1.0f };
        EXPECT_TRUE(GetAccelerationEvent(index, event)) << index;
        return event;
    }
};
}

// One process per test: these run first in theirs, so the records hold
// their load values.
TEST_F(SensorInputTest, RecordsStartAtRestWithTheIdentityAttitude)
{
    const Quaternionf attitude = GetGyroAttitude();
    EXPECT_EQ(0.0f, attitude.x);
    EXPECT_EQ(0.0f, attitude.z);
    EXPECT_EQ(1.0f, attitude.w);
    EXPECT_EQ(0.0f, GetAcceleration().z);
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_FALSE(IsGyroAvailable());
    EXPECT_EQ(0, GetMainGyroIndex());
}

TEST_F(SensorInputTest, TheFirstEventEverHasNoDeltaAndTheFirstOfANewFrameEmptiesTheQueue)
{
    AddAccelerationEvent(Vector3f(0.0f, 0.0f, -1.0f), 10.0);
    AddAccelerationEvent(Vector3f(0.5f, 0.0f, -1.0f), 10.25);
    ASSERT_EQ(2, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, Event(0).timeDelta);
    EXPECT_FLOAT_EQ(0.25f, Event(1).timeDelta);
    EXPECT_EQ(0.5f, Event(1).x);

    s_Frame = 2;
    AddAccelerationEvent(Vector3f(1.0f, 2.0f, 3.0f), 10.5);
    ASSERT_EQ(1, GetAccelerationEventCount());
    EXPECT_FLOAT_EQ(0.25f, Event(0).timeDelta) << "the interval runs across frames";
    EXPECT_EQ(3.0f, GetAcceleration().z);
    AccelerationEvent untouched = { 7.0f, 7.0f, 7.0f, 7.0f };
    EXPECT_FALSE(GetAccelerationEvent(1, untouched));
    EXPECT_FALSE(GetAccelerationEvent(-1, untouched));
    EXPECT_EQ(7.0f, untouched.x);
}

TEST_F(SensorInputTest, EventsBeyondTheFramesLimitOnlyMoveTheLatestAcceleration)
{
    for (int i = 0; i < kAccelerationEventsPerFrame + 5; ++i)
        AddAccelerationEvent(Vector3f(float(i), 0.0f, 0.0f), 1.0 + i * 0.01);
    EXPECT_EQ(kAccelerationEventsPerFrame, GetAccelerationEventCount());
    EXPECT_EQ(float(kAccelerationEventsPerFrame - 1), Event(kAccelerationEventsPerFrame - 1).x);
    EXPECT_EQ(float(kAccelerationEventsPerFrame + 4), GetAcceleration().x);
}

TEST_F(SensorInputTest, ClearingEmptiesTheQueueAndOnlyAResetForgetsTheAcceleration)
{
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, 0.0f), 2.0);
    ClearAccelerationEvents();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(1.0f, GetAcceleration().y);
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, 0.0f), 2.5);
    ResetAcceleration();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, GetAcceleration().y);
}
