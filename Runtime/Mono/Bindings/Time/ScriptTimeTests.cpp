// Time as scripts read it: every read asks the time manager.
#include <gtest/gtest.h>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
// The fake clock the time manager reads; only SetUp and TimeFrame change it, so time moves only
// when a test says so.
double s_ScriptTimeNow = 0.0;

double ScriptTimeClock()
{
    return s_ScriptTimeNow;
}

class ScriptTimeTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        s_ScriptTimeNow = 10.0;
        // The fake clock is installed before the manager is created and reset, and the previous
        // clock is kept for TearDown.
        m_PreviousClock = TimeManager::SetClockFunction(&ScriptTimeClock);
        m_Time = NewObject<TimeManager>();
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
        // The previous time manager is saved so that TearDown can put it back before destroying
        // this one.
        m_PreviousManager = GetManagerFromContext(ManagerContext::kTimeManager);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }

    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kTimeManager, m_PreviousManager);
        DestroySingleObject(m_Time);
        TimeManager::SetClockFunction(m_PreviousClock);
        BindingTest::TearDown();
    }

    void TimeFrame(double seconds)
    {
        s_ScriptTimeNow += seconds;
        m_Time->Update();
    }

    // Passes the expected delta time and frame count to the C# check. An exception it throws
    // becomes a test failure, and SetLogException(false) keeps it from also being logged.
    void ExpectScriptsRead(float deltaTime, int frameCount)
    {
        ScriptingInvocation check(ScriptingHost::ChecksMethod("ScriptTimeChecks", "ReadsThisFrame"));
        check.SetLogException(false);
        check.Arguments().AddFloat(deltaTime);
        check.Arguments().AddInt(frameCount);
        ScriptingObject* exception = nullptr;
        check.Invoke(&exception);
        if (exception != nullptr)
        {
            ScriptingExceptionInfo info;
            ScriptingExtractExceptionInfo(exception, info);
            ADD_FAILURE() << info.message.c_str();
        }
    }

    TimeManager* m_Time = nullptr;
    Object* m_PreviousManager = nullptr;
    TimeManager::ClockFunction m_PreviousClock = nullptr;
};

TEST_F(ScriptTimeTest, DeltaTimeIsStableWithinAFrameAndFollowsTheManagerAcrossFrames)
{
    // Three frames with no time passing come first, so the 0.05 s frame is measured against a
    // settled manager.
    for (int frame = 0; frame < 3; ++frame)
        TimeFrame(0.0);
    TimeFrame(0.05);
    // The check below is only meaningful if this frame produced a nonzero delta.
    ASSERT_NE(0.0f, m_Time->GetDeltaTime());
    ExpectScriptsRead(m_Time->GetDeltaTime(), m_Time->GetFrameCount());
    TimeFrame(0.02);
    ASSERT_NE(0.0f, m_Time->GetDeltaTime());
    ExpectScriptsRead(m_Time->GetDeltaTime(), m_Time->GetFrameCount());
}

TEST_F(ScriptTimeTest, SettersReadBackWhatTheManagerStored)
{
    RunCheck("ScriptTimeChecks", "SettersReadBack");
    // After the setters check, the capture frame rate must be back at 0.
    EXPECT_EQ(0, m_Time->GetCaptureFramerate());
}
}
