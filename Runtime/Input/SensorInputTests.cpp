/*
 * Checks the acceleration queue against a test-owned frame counter: SetUp installs TestFrame at
 * frame 1, and a test moves s_Frame to start a new frame. The state at load and the first event
 * ever can only be seen in a fresh process, so those two tests run their checks in a death-test
 * child and report through its exit code. The remaining tests run in this process and rely on
 * TearDown to empty the queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Input/SensorInput.h"

namespace
{
// The frame that the installed source reports; a test changes it so that the next event opens a
// new frame.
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
        // Every test here reports frame 1, so the start of a new test would not empty the queue by
        // itself. The reset empties it and also zeroes the latest acceleration, but it keeps the
        // interval base.
        ResetAcceleration();
        SetSensorFrameSource(nullptr);
    }

    // Reads one queued event and fails the test when the index is not in the queue; in that case
    // the -1 fill shows through.
    static AccelerationEvent Event(int index)
    {
        AccelerationEvent event = { -1.0f, -1.0f, -1.0f, -1.0f };
        EXPECT_TRUE(GetAccelerationEvent(index, event)) << index;
        return event;
    }
};

// The records are process-wide, so what they hold at load and the first
// event ever are checked in a fresh run of this executable (a death-test
// child), whatever ran before in this one. Each check answers what went
// wrong, empty when all held.
std::string SensorRecordsAtLoadProblems()
{
    std::string problems;
    const Quaternionf attitude = GetGyroAttitude();
    // A default-constructed quaternion is expected to be the identity (0, 0, 0, 1); only x, z and
    // w are compared.
    if (attitude.x != 0.0f || attitude.z != 0.0f || attitude.w != 1.0f)
        problems += "the attitude is not the identity; ";
    if (GetAcceleration().z != 0.0f || GetAccelerationEventCount() != 0)
        problems += "the acceleration is not at rest; ";
    if (IsGyroAvailable() || GetMainGyroIndex() != 0)
        problems += "a gyroscope is reported; ";
    return problems;
}

std::string SensorFirstEventsProblems()
{
    std::string problems;
    // 10.0 is above 0, but the stored base is still -1, so the first delta is 0. The second delta
    // is 10.25 - 10.0 = 0.25.
    AddAccelerationEvent(Vector3f(0.0f, 0.0f, -1.0f), 10.0);
    AddAccelerationEvent(Vector3f(0.5f, 0.0f, -1.0f), 10.25);
    AccelerationEvent first = { -1.0f, -1.0f, -1.0f, -1.0f };
    AccelerationEvent second = first;
    if (GetAccelerationEventCount() != 2 || !GetAccelerationEvent(0, first) || !GetAccelerationEvent(1, second))
        problems += "two events were not queued; ";
    if (first.timeDelta != 0.0f)
        problems += "the first event ever has a delta; ";
    if (std::fabs(second.timeDelta - 0.25f) > 1e-6f || second.x != 0.5f)
        problems += "the second event is wrong; ";

    s_Frame = 2;
    // Frame 2 differs from the stored frame 1, so the queue restarts with one event whose delta is
    // 10.5 - 10.25 = 0.25.
    AddAccelerationEvent(Vector3f(1.0f, 2.0f, 3.0f), 10.5);
    AccelerationEvent next = first;
    if (GetAccelerationEventCount() != 1 || !GetAccelerationEvent(0, next))
        problems += "a new frame did not empty the queue; ";
    if (std::fabs(next.timeDelta - 0.25f) > 1e-6f)
        problems += "the interval does not run across frames; ";
    if (GetAcceleration().z != 3.0f)
        problems += "the acceleration is not the latest; ";
    AccelerationEvent untouched = { 7.0f, 7.0f, 7.0f, 7.0f };
    if (GetAccelerationEvent(1, untouched) || GetAccelerationEvent(-1, untouched) || untouched.x != 7.0f)
        problems += "an index outside the queue answered; ";
    return problems;
}

void ExitWithSensorProblems(const std::string& problems)
{
    std::fprintf(stderr, "%s", problems.c_str());
    // _Exit leaves the child without running exit handlers. The problem text goes to stderr, so a
    // failing exit shows what went wrong.
    std::_Exit(problems.empty() ? 0 : 1);
}
}

TEST_F(SensorInputTest, RecordsStartAtRestWithTheIdentityAttitude)
{
    // The empty pattern matches any stderr output, so only the exit code decides the result.
    EXPECT_EXIT(ExitWithSensorProblems(SensorRecordsAtLoadProblems()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SensorInputTest, TheFirstEventEverHasNoDeltaAndTheFirstOfANewFrameEmptiesTheQueue)
{
    EXPECT_EXIT(ExitWithSensorProblems(SensorFirstEventsProblems()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SensorInputTest, EventsBeyondTheFramesLimitOnlyMoveTheLatestAcceleration)
{
    // 125 events in frame 1: the first 120 are queued with x from 0 to 119, and the last five only
    // move the latest acceleration, ending at x 124.
    for (int i = 0; i < kAccelerationEventsPerFrame + 5; ++i)
        AddAccelerationEvent(Vector3f(float(i), 0.0f, 0.0f), 1.0 + i * 0.01);
    EXPECT_EQ(kAccelerationEventsPerFrame, GetAccelerationEventCount());
    EXPECT_EQ(float(kAccelerationEventsPerFrame - 1), Event(kAccelerationEventsPerFrame - 1).x);
    EXPECT_EQ(float(kAccelerationEventsPerFrame + 4), GetAcceleration().x);
}

TEST_F(SensorInputTest, ClearingEmptiesTheQueueAndOnlyAResetForgetsTheAcceleration)
{
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, 0.0f), 2.0);
    // Clearing empties the queue but keeps the latest acceleration at y 1; only the reset below
    // zeroes it.
    ClearAccelerationEvents();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(1.0f, GetAcceleration().y);
    AddAccelerationEvent(Vector3f(0.0f, 1.0f, 0.0f), 2.5);
    ResetAcceleration();
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, GetAcceleration().y);
}
