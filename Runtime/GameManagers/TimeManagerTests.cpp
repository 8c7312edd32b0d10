/*
 * Drives a TimeManager through a hand-moved clock, so every test fully controls how much time
 * passes. The fixture installs TimeManagerTestClock with SetClockFunction before it creates the
 * manager, and each Frame call adds seconds to the shared static and then calls Update. SetUp
 * resets the manager, wakes it and calls ResetTime(true); TearDown destroys it and puts back
 * whatever clock function was installed before. The tests cover the skipped and nominal frames
 * after a reset or a scene load, the clamping and scaling of measured steps, capture framerate,
 * the fixed-step loop, range checks on settings and the four-float serialized form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
::testing::Environment* const s_TimeManagerTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, TimeManager>);

// Shared by the fixture and the clock function. SetUp sets it to 100.0, so each test starts from
// the same reading and only the differences Frame adds matter.
double s_TimeManagerTestNow = 0.0;

double TimeManagerTestClock()
{
    return s_TimeManagerTestNow;
}

// A manager with its defaults on a clock the test moves by hand, past the
// frame a reset skips.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_TimeManagerTestNow = 100.0;
        // Installed before the manager exists, so the manager never reads another clock; the
        // returned function is kept for TearDown to restore.
        m_PreviousClock = TimeManager::SetClockFunction(&TimeManagerTestClock);
        m_Time = NewObject<TimeManager>();
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Time);
        // Restored only after the manager is destroyed, the reverse of SetUp's order.
        TimeManager::SetClockFunction(m_PreviousClock);
    }

    void Frame(double seconds)
    {
        s_TimeManagerTestNow += seconds;
        // The clock moves first, so Update sees exactly the given elapsed seconds.
        m_Time->Update();
    }

    // Past the skipped first frame and the nominal second one.
    void StartMeasuring()
    {
        // After a reset the first frame keeps the time and the second takes the nominal 0.02
        // whatever the clock did; both move the clock by 0, so measuring starts from the current
        // reading.
        Frame(0.0);
        Frame(0.0);
    }

    int RunFixedSteps()
    {
        int steps = 0;
        // StepFixedTime returns true for each step it grants, so the count shows how many steps
        // fit the frame's budget.
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    TimeManager* m_Time = nullptr;
    TimeManager::ClockFunction m_PreviousClock = nullptr;
};

std::vector<std::string> TimeManagerTestErrors(const LogCapture& log)
{
    std::vector<std::string> messages;
    // Takes every captured entry in order, whatever its kind.
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}
}

TEST_F(TimeManagerTest, ResetSkipsOneFrameThenTakesTheNominalStepThenMeasures)
{
    // Five clock seconds pass, yet the time stays 0 with the nominal 0.02 delta, while the
    // unscaled frame clock still records the 5 s.
    Frame(5.0);
    EXPECT_EQ(1, m_Time->GetFrameCount());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_DOUBLE_EQ(5.0, m_Time->GetFrameClock().unscaledTime);

    Frame(5.0);
    EXPECT_EQ(2, m_Time->GetFrameCount());
    EXPECT_DOUBLE_EQ(double(0.02f), m_Time->GetCurTime());
    // The first smoothed value after a reset is the delta itself.
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetSmoothDeltaTime());

    // From the third frame the delta is measured: 0.02 + 0.1 = 0.12, and 1 / 0.1 = 10 for the
    // inverse delta.
    Frame(0.1);
    EXPECT_NEAR(0.12, m_Time->GetCurTime(), 1e-6);
    EXPECT_NEAR(0.1, m_Time->GetDeltaTime(), 1e-6);
    EXPECT_NEAR(10.0, m_Time->GetInvDeltaTime(), 1e-3);
    EXPECT_EQ(3, m_Time->GetRenderFrameCount());
}

TEST_F(TimeManagerTest, MeasuredStepIsClampedOnlyAboveTheMaximumAndFloored)
{
    StartMeasuring();
    struct Case
    {
        double elapsed;
        float scale;
        double expectedDelta;
    };
    // The maximum step is 0.33333334f, so 0.5 becomes that value, and with scale 2 the clamped
    // value is doubled to about 0.6667. An elapsed 0.3 stays as measured. An elapsed 0 is raised
    // to 1e-5 before scaling, so scale 0.5 gives 5e-6.
    const Case cases[] = {
        {0.5, 1.0f, double(0.33333334f)},            // clamped
        {0.5, 2.0f, double(0.33333334f * 2.0f)},     // clamped, then scaled
        {0.3, 1.0f, 0.3},                            // below the maximum: measured
        {0.0, 1.0f, double(1e-5f)},                  // floored
        {0.0, 0.5f, double(1e-5f * 0.5f)},
        {0.1, 0.5f, double(float(0.1) * 0.5f)},      // 32-bit product away from scale 1
    };
    for (const Case& c : cases)
    {
        m_Time->SetTimeScale(c.scale);
        // Each case measures only its own advance, so the time left by earlier cases does not
        // matter.
        const double before = m_Time->GetCurTime();
        Frame(c.elapsed);
        EXPECT_NEAR(c.expectedDelta, m_Time->GetCurTime() - before, 1e-9) << c.elapsed << " x " << c.scale;
    }
}

TEST_F(TimeManagerTest, ScaleOneKeepsFrameTimeOnTheClockIn64Bits)
{
    StartMeasuring();
    const double origin = m_Time->GetCurTime();
    // Many odd steps: a 32-bit sum would drift, the clock difference does not.
    for (int i = 0; i < 1000; ++i)
        Frame(0.0123456789);
    // 1000 × 0.0123456789 = 12.3456789 s past the origin, exact to 1e-9 only because frame time is
    // taken from the 64-bit clock difference.
    EXPECT_NEAR(origin + 1000 * 0.0123456789, m_Time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesByItsFractionWhateverTheClockSays)
{
    m_Time->SetCaptureFramerate(10);
    // The capture path ignores the skip-first-frame flag.
    Frame(3.0);
    // Capture framerate 10 gives 1/10 = 0.1 per frame, even though the clock moved 3 s.
    EXPECT_NEAR(0.1, m_Time->GetCurTime(), 1e-7);
    m_Time->SetTimeScale(2.0f);
    Frame(0.0);
    // Scale 2 doubles the fraction: 0.1 + 0.2 = 0.3.
    EXPECT_NEAR(0.3, m_Time->GetCurTime(), 1e-6);
    m_Time->SetCaptureFramerate(0);
    Frame(0.0);
    // Off again: the skip flag still stood, so this frame keeps its time.
    EXPECT_NEAR(0.3, m_Time->GetCurTime(), 1e-6);
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithoutALimitAndTheFirstDoesNotAdvance)
{
    // The first pass after a reset grants a step at time 0.
    EXPECT_TRUE(m_Time->HasPendingFixedStep());
    EXPECT_TRUE(m_Time->StepFixedTime());
    // The fixed clock starts at 0, and inside the step the delta reads 0.02.
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
    EXPECT_TRUE(m_Time->IsInFixedTimeStep());
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsInFixedTimeStep());

    StartMeasuring();
    m_Time->SetTimeScale(0.5f);
    // Frame time reaches 0.02 + 0.3 × 0.5 = 0.17. The fixed clock, starting at 0, fits steps up to
    // 0.16, which is eight.
    Frame(0.3);
    // 0.02 + 0.15 of frame time: eight more steps of 0.02 fit.
    EXPECT_EQ(8, RunFixedSteps());
    EXPECT_NEAR(0.16, m_Time->GetFixedTime(), 1e-6);
    // Once the loop ends, the current time is the frame time again, not the fixed time.
    EXPECT_DOUBLE_EQ(m_Time->GetFrameTime(), m_Time->GetCurTime());

    // A large budget (the clamped 0.33 s times scale 100) runs every step it
    // allows in one loop: the fixed clock ends within one step of the frame.
    m_Time->SetTimeScale(100.0f);
    Frame(1.0);
    // A budget of 0.33333334 × 100 ≈ 33.33 s at 0.02 per step is about 1666 steps.
    EXPECT_GT(RunFixedSteps(), 1600);
    EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime());
    EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime());
}

TEST_F(TimeManagerTest, FixedClockUnscaledTimeFollowsTheScale)
{
    StartMeasuring();
    RunFixedSteps();
    m_Time->SetTimeScale(0.5f);
    Frame(0.2);
    ASSERT_TRUE(m_Time->StepFixedTime());
    const TimeManager::TimeHolder& fixed = m_Time->GetFixedClock();
    const TimeManager::TimeHolder& frame = m_Time->GetFrameClock();
    // The fixed clock's unscaled time is the frame's unscaled time plus the fixed clock's offset
    // from the frame divided by the scale of 0.5.
    EXPECT_NEAR((fixed.currentTime - frame.currentTime) / 0.5 + frame.unscaledTime, fixed.unscaledTime, 1e-9);
    // During a fixed step, GetUnscaledTime reports the fixed clock's value.
    EXPECT_DOUBLE_EQ(fixed.unscaledTime, m_Time->GetUnscaledTime());
}

TEST_F(TimeManagerTest, TimeScaleOutsideTheRangeOrNaNIsRefusedWithTheMessage)
{
    LogCapture log;
    // 0 and 100 are the inclusive ends of the range and are accepted.
    m_Time->SetTimeScale(0.0f);
    m_Time->SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, m_Time->GetTimeScale());
    for (float bad : {-0.001f, 100.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        m_Time->SetTimeScale(bad);
    EXPECT_EQ(100.0f, m_Time->GetTimeScale());
    const std::vector<std::string> errors = TimeManagerTestErrors(log);
    // Each of the four refused values logs the same message once, and the scale stays at 100.
    ASSERT_EQ(4u, errors.size());
    for (const std::string& message : errors)
        EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.", message);
}

TEST_F(TimeManagerTest, FixedDeltaTimeIsClampedAndRaisesTheMaximum)
{
    struct Case
    {
        float requested;
        float expected;
    };
    // Requests are clamped to the range 1e-4 to 10, and NaN ends at 10. The inverse delta on the
    // fixed clock follows each result.
    const Case cases[] = {{0.01f, 0.01f}, {1e-6f, 1e-4f}, {50.0f, 10.0f}, {std::nanf(""), 10.0f}};
    for (const Case& c : cases)
    {
        m_Time->SetFixedDeltaTime(c.requested);
        EXPECT_FLOAT_EQ(c.expected, m_Time->GetFixedDeltaTime()) << c.requested;
        EXPECT_FLOAT_EQ(1.0f / c.expected, m_Time->GetFixedClock().inverseDeltaTime);
    }
    // The maximum timestep ends at 10, the largest step that was set.
    EXPECT_FLOAT_EQ(10.0f, m_Time->GetMaximumTimestep());
}

TEST_F(TimeManagerTest, SceneLoadKeepsTheNextFrameThenTakesTheNominalStep)
{
    StartMeasuring();
    Frame(1.0);
    const double loadedAt = m_Time->GetCurTime();
    // Marking the load zeroes the time since scene load.
    m_Time->MarkSceneLoaded();
    EXPECT_DOUBLE_EQ(0.0, m_Time->GetTimeSinceSceneLoad());
    Frame(2.0);
    // The first frame after the load keeps the time, despite 2 s on the clock.
    EXPECT_DOUBLE_EQ(loadedAt, m_Time->GetCurTime());
    Frame(2.0);
    // The second frame takes the nominal 0.02, so the time since the load is 0.02.
    EXPECT_NEAR(loadedAt + 0.02, m_Time->GetCurTime(), 1e-7);
    EXPECT_NEAR(0.02, m_Time->GetTimeSinceSceneLoad(), 1e-7);
    // Measured again from here: the skipped and nominal frames moved the zero time.
    Frame(0.05);
    // After that the delta is measured again: 0.02 + 0.05 = 0.07 past the load.
    EXPECT_NEAR(loadedAt + 0.07, m_Time->GetCurTime(), 1e-7);
}

TEST_F(TimeManagerTest, StreamFormIsFourFloatsInOrderAndLoadedValuesAreMadeConsistent)
{
    m_Time->SetFixedDeltaTime(0.01f);
    m_Time->SetTimeScale(0.75f);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(*m_Time, bytes, kReadWriteFromSerializedFile);
    // The form is four 32-bit floats, 16 bytes, with nothing before them.
    ASSERT_EQ(16u, bytes.size());
    float values[4];
    std::memcpy(values, bytes.data(), sizeof(values));
    // The order is fixed step, maximum step and scale, then a fourth value, written here as 0.03.
    EXPECT_EQ(0.01f, values[0]);
    EXPECT_EQ(0.33333334f, values[1]);
    EXPECT_EQ(0.75f, values[2]);
    EXPECT_EQ(0.03f, values[3]);

    // A stored step below the minimum, a maximum below the step, a scale out of range.
    const float stored[4] = {1e-6f, 0.0f, std::nanf(""), 0.0f};
    std::memcpy(bytes.data(), stored, sizeof(stored));
    ReadObjectFromMemory(*m_Time, bytes, kReadWriteFromSerializedFile);
    // The read values are checked only after CheckConsistency and the disk awake have brought them
    // back into range.
    m_Time->CheckConsistency();
    m_Time->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    // The 1e-6 step is raised to 1e-4, and the 0 maximum and the particle maximum are raised to
    // that step. The NaN scale falls back to 1, and the inverse is 1 / 1e-4 = 1e4.
    EXPECT_FLOAT_EQ(1e-4f, m_Time->GetFixedDeltaTime());
    EXPECT_FLOAT_EQ(1e-4f, m_Time->GetMaximumTimestep());
    EXPECT_FLOAT_EQ(1e-4f, m_Time->GetMaximumParticleTimestep());
    EXPECT_EQ(1.0f, m_Time->GetTimeScale());
    EXPECT_FLOAT_EQ(1e4f, m_Time->GetFixedClock().inverseDeltaTime);
}

TEST_F(TimeManagerTest, TwoSecondStallAdvancesTheMaximumAndGrantsSixteenFixedSteps)
{
    StartMeasuring();
    RunFixedSteps();
    const double frameBefore = m_Time->GetCurTime();
    const double fixedBefore = m_Time->GetFixedTime();
    Frame(2.0);
    // The 2 s stall is cut to the 0.33333334 maximum.
    EXPECT_NEAR(double(0.33333334f), m_Time->GetCurTime() - frameBefore, 1e-9);
    // 0.33333334 / 0.02 ≈ 16.67, so sixteen whole fixed steps fit.
    EXPECT_EQ(16, RunFixedSteps());
    EXPECT_NEAR(fixedBefore + 16 * double(0.02f), m_Time->GetFixedTime(), 1e-9);
}
