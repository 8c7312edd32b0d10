// Script component bindings called from C#: delayed invokes and coroutines
// through the real delayed-call passes.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Teardown runs the DestroyInvoker check before the shared base teardown, so the script-side
// cleanup happens while everything the base teardown undoes is still in place.
class MonoBehaviourBindingsTest : public BindingTest
{
protected:
    void TearDown() override
    {
        RunCheck("MonoBehaviourChecks", "DestroyInvoker");
        BindingTest::TearDown();
    }
};
}

// StartInvokes schedules the calls, and the first TakeLog throws away anything logged while
// scheduling, so only frame output is compared. One frame runs both the single call and the
// repeating call, and the frame after it must log nothing.
TEST_F(MonoBehaviourBindingsTest, InvokeOnceRepeatAndCancelByName)
{
    RunCheck("MonoBehaviourChecks", "StartInvokes");
    TakeLog();
    Frame();
    EXPECT_EQ("Once, Repeated", TakeLog());
    Frame();
    EXPECT_EQ("", TakeLog());
}

// Both start checks run and their log is discarded before CancelAll. One frame afterwards must
// produce no output from either set of calls.
TEST_F(MonoBehaviourBindingsTest, CancelInvokeWithoutANameCancelsEveryInvoke)
{
    RunCheck("MonoBehaviourChecks", "StartInvokes");
    RunCheck("MonoBehaviourChecks", "StartRepeatingThenCancelAll");
    TakeLog();
    RunCheck("MonoBehaviourChecks", "CancelAll");
    Frame();
    EXPECT_EQ("", TakeLog());
}

namespace
{
// Has the same shape as the delayed-call fixture: the CoroutineBindingChecks Destroy check runs
// before the base teardown.
class CoroutineBindingsTest : public BindingTest
{
protected:
    void TearDown() override
    {
        RunCheck("CoroutineBindingChecks", "Destroy");
        BindingTest::TearDown();
    }

    // True only for an entry whose text matches exactly and whose type is error, so a warning with
    // the same text does not count.
    static bool Logged(const LogCapture& capture, const std::string& text)
    {
        for (const LogCapture::Entry& entry : capture.Entries())
        {
            if (entry.message == text && entry.type == kLogTypeError)
                return true;
        }
        return false;
    }
};
}

TEST_F(CoroutineBindingsTest, TheArgumentIsCheckedBeforeTheReceiver)
{
    RunCheck("CoroutineBindingChecks", "ArgumentsAreCheckedBeforeTheReceiver");
}

// StartThree's progress is read in one TakeLog and must include an error for the Missing
// coroutine. After stopping one coroutine by handle and one by name, a frame leaves only the kept
// coroutine's second step.
TEST_F(CoroutineBindingsTest, StartedByEnumeratorOrNameAndStoppedByHandleOrName)
{
    LogCapture capture;
    RunCheck("CoroutineBindingChecks", "StartThree");
    EXPECT_EQ("handle 1, by name 1, kept 1, ends", TakeLog());
    EXPECT_TRUE(Logged(capture, "Coroutine 'Missing' couldn't be started!"));
    RunCheck("CoroutineBindingChecks", "StopByHandleAndName");
    Frame();
    EXPECT_EQ("kept 2", TakeLog());
}

TEST_F(CoroutineBindingsTest, StopAllCoroutinesStopsEveryOne)
{
    RunCheck("CoroutineBindingChecks", "StartThree");
    TakeLog();
    RunCheck("CoroutineBindingChecks", "StopAll");
    Frame();
    EXPECT_EQ("", TakeLog());
}

// Both the enumerator form and the by-name form are refused, each with its own error, and no
// coroutine writes any output.
TEST_F(CoroutineBindingsTest, NothingStartsOnAnInactiveGameObject)
{
    LogCapture capture;
    RunCheck("CoroutineBindingChecks", "StartOnAnInactiveObject");
    EXPECT_EQ("", TakeLog());
    EXPECT_TRUE(Logged(capture, "Coroutine couldn't be started because the the game object 'Stepper' is inactive!"));
    EXPECT_TRUE(Logged(capture, "Coroutine 'Named' couldn't be started because the the game object 'Stepper' is inactive!"));
}

TEST_F(CoroutineBindingsTest, CustomYieldInstructionsAskKeepWaitingAndRealTimeWaitsEndOnTime)
{
    RunCheck("YieldInstructionChecks", "CustomInstructionsAskKeepWaiting");
}

TEST_F(CoroutineBindingsTest, TheStepEntryWritesOneByteAndTheMemberEntryCallsByName)
{
    RunCheck("YieldInstructionChecks", "TheEngineEntryPointsStepAndCall");
}

TEST_F(CoroutineBindingsTest, TrackedReferencesCompareAndHashByTheirPointer)
{
    RunCheck("YieldInstructionChecks", "TrackedReferencesCompareByPointer");
}

// The message is matched with its literal braces, so Print must not treat its text as a format
// string.
TEST_F(CoroutineBindingsTest, PrintLogsItsMessageLiterally)
{
    LogCapture capture;
    RunCheck("YieldInstructionChecks", "PrintLogsItsMessage");
    EXPECT_TRUE(capture.HasMessageContaining("printed {0}"));
}
