// Invokable calls and the call list of serializable events, run from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class InvokableCallTest : public BindingTest
{
};
}

TEST_F(InvokableCallTest, CallsRunForLiveStaticAndPlainTargetsAndSkipDestroyedOnesSilently)
{
    // Collects log entries during the check; the expectation requires that calls skipped because
    // their target was destroyed log nothing at all.
    LogCapture capture;
    RunCheck("InvokableCallChecks", "CallsRunUnlessTheirTargetIsDestroyed");
    EXPECT_TRUE(capture.Entries().empty()) << "a skipped call reports nothing";
}

TEST_F(InvokableCallTest, ArrayInvokesCheckLengthAndTypesAndCachedCallsKeepTheirArgument)
{
    RunCheck("InvokableCallChecks", "ArrayInvokesCheckTheirArguments");
}

// The C# check finds calls by comparing target references, not by the null-aware equality used for
// engine objects.
TEST_F(InvokableCallTest, FindMatchesTheTargetByReferenceNotByNullAwareEquality)
{
    RunCheck("InvokableCallChecks", "FindMatchesTheTargetByReference");
}

TEST_F(InvokableCallTest, TheListRunsPersistentCallsFirstAndRebuildsOnlyAfterAChange)
{
    RunCheck("InvokableCallChecks", "TheListRunsPersistentCallsFirstAndRebuildsOnlyAfterAChange");
}
