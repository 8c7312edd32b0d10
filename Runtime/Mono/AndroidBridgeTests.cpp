// The Android bridge called from C#: the argument union, global-reference
// holders (whose deletion from the finaliser thread waits for the main
// thread) and the Java error.
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/MainThreadTasks.h"
#include "Runtime/Mono/ScriptingRuntime.h"

namespace
{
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
    ScriptingInvocation make(ScriptingHost::ChecksMethod("AndroidChecks", "NewHolderOfAReference"));
    ScriptingObject* holder = make.Invoke();
    ASSERT_NE(nullptr, holder);
    const size_t pending = GetPendingMainThreadItemCount();
    std::thread finaliser([holder]() {
        ScriptingAttachThreadScope attach;
        BindingTest::RunCheck("AndroidChecks", "DisposeAndFinalize", holder);
    });
    finaliser.join();
    EXPECT_EQ(pending + 1, GetPendingMainThreadItemCount()) << "one deletion, waiting for the main thread";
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
    RunMainThreadTasks();
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());
    RunCheck("AndroidChecks", "ReleaseSurvivors");
}
