// The Android bridge called from C#: the argument union, global-reference
// holders (whose deletion from the finaliser thread waits for the main
// thread), the Java error, signatures and argument packing, and the Java
// object and class wrappers over natives that answer zero.
#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds nothing to BindingTest; each test names script-side check methods by class and method and
// runs them through RunCheck.
class AndroidBridgeTest : public BindingTest
{
};
}

TEST_F(AndroidBridgeTest, JavaValuesAreEightBytesWithEveryMemberAtOffsetZero)
{
    RunCheck("AndroidChecks", "JavaValuesShareTheirFirstEightBytes");
}

TEST_F(AndroidBridgeTest, GlobalReferenceHoldersAndJavaErrors)
{
    RunCheck("AndroidChecks", "GlobalReferenceHoldersOwnTheirReference");
    RunCheck("AndroidChecks", "JavaErrorsCarryTheJavaStackTraceFirst");
}

TEST_F(AndroidBridgeTest, AHolderReleasedOffTheMainThreadDeletesOnceOnTheMainThread)
{
    // Kept as an invocation so the same factory can make a second holder below.
    ScriptingInvocation make(ScriptingHost::ChecksMethod("AndroidChecks", "NewHolderOfAReference"));
    ScriptingObject* holder = make.Invoke();
    ASSERT_NE(nullptr, holder);
    // A baseline rather than zero, so items left by the fixture or by earlier tests do not change
    // the expected counts.
    const size_t pending = GetPendingMainThreadItemCount();
    std::thread finaliser([holder]() {
        // Attaches this thread to the runtime for the lambda's lifetime, as a finaliser thread
        // would be, before any script call.
        ScriptingAttachThreadScope attach;
        BindingTest::RunCheck("AndroidChecks", "DisposeAndFinalize", holder);
    });
    // Joined before counting, so the hand-off has finished.
    finaliser.join();
    EXPECT_EQ(pending + 1, GetPendingMainThreadItemCount()) << "one deletion, waiting for the main thread";
    // Draining on the main thread runs the deletion and brings the queue back to the baseline.
    RunMainThreadTasks();
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());

    // On the main thread the deletion runs at once.
    holder = make.Invoke();
    ASSERT_NE(nullptr, holder);
    RunCheck("AndroidChecks", "DisposeAndFinalize", holder);
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());
}

TEST_F(AndroidBridgeTest, FinalisedHoldersDeleteTheirReferenceOnTheMainThread)
{
    const size_t pending = GetPendingMainThreadItemCount();
    RunCheck("AndroidChecks", "DropHoldersAndFinalize");
    // The collector scans stacks conservatively: most holders go, not
    // necessarily all. None deletes on the finaliser thread.
    EXPECT_GE(GetPendingMainThreadItemCount(), pending + 1);
    // Runs every queued deletion; the count must return exactly to the baseline, not merely drop.
    RunMainThreadTasks();
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());
    // Runs after the queue is back at the baseline, so anything it releases is not part of the
    // counts above.
    RunCheck("AndroidChecks", "ReleaseSurvivors");
}

TEST_F(AndroidBridgeTest, SignaturesArgumentsArraysAndLookups)
{
    RunCheck("AndroidWrapperChecks", "SignaturesFollowTheJniGrammar");
    RunCheck("AndroidWrapperChecks", "ArgumentsPackIntoTheirUnionMember");
    RunCheck("AndroidWrapperChecks", "JavaArraysAndLookupsOverZeroNatives");
}

TEST_F(AndroidBridgeTest, ByNameConstructorsLogTheirLineThenThrowAtEveryAttempt)
{
    LogCapture capture;
    RunCheck("AndroidWrapperChecks", "ByNameConstructorsThrowAtEveryAttempt");
    // Each line appears twice, one entry per attempt, so an attempt that skipped its log line or
    // logged twice changes the count.
    const char* const expected[] = {
        "Creating a Java object of the class java/lang/StringBuilder", "Creating a Java object of the class java/lang/StringBuilder",
        "Looking up the Java class java.lang.Math", "Looking up the Java class java.lang.Math",
        "Looking up the Java class java.util.Comparator", "Looking up the Java class java.util.Comparator",
        "Looking up the Java class java.lang.Runnable", "Looking up the Java class java.lang.Runnable",
        "Looking up the Java class java.lang.Runnable", "Looking up the Java class java.lang.Runnable",
    };
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(std::size(expected), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // find returning 0 means the message begins with the expected line; text after it is
        // allowed.
        EXPECT_EQ(0u, entries[i].message.find(expected[i])) << entries[i].message;
        EXPECT_EQ(LogType(kLogTypeLog), entries[i].type);
    }
}

TEST_F(AndroidBridgeTest, RawReferenceWrappersAnswerZeroResults)
{
    LogCapture capture;
    RunCheck("AndroidWrapperChecks", "RawReferenceWrappersAnswerZeroResults");
    EXPECT_TRUE(capture.Entries().empty()) << "nothing is logged while debug logging is off";
}

TEST_F(AndroidBridgeTest, AWrapperDisposedOffTheMainThreadDeletesEachReferenceOnce)
{
    ScriptingInvocation make(ScriptingHost::ChecksMethod("AndroidWrapperChecks", "WrapperOfTwoReferences"));
    ScriptingObject* wrapper = make.Invoke();
    ASSERT_NE(nullptr, wrapper);
    const size_t pending = GetPendingMainThreadItemCount();
    // Plays the finaliser thread's part, attached to the runtime as in the holder test above.
    std::thread finaliser([wrapper]() {
        ScriptingAttachThreadScope attach;
        BindingTest::RunCheck("AndroidWrapperChecks", "DisposeAndFinalizeWrapper", wrapper);
    });
    finaliser.join();
    EXPECT_EQ(pending + 2, GetPendingMainThreadItemCount()) << "the object's and the class's reference";
    // One drain runs both deletions; each reference is deleted once, so the queue returns exactly
    // to the baseline.
    RunMainThreadTasks();
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());
}
