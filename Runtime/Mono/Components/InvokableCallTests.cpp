// Invokable calls and the call list of serializable events, run from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The fixture adds nothing to BindingTest; each test hands one named check of a C# class to
// RunCheck, and some also inspect the log afterwards.
class InvokableCallTest : public BindingTest
{
};
}

TEST_F(InvokableCallTest, CallsRunForLiveStaticAndPlainTargetsAndSkipDestroyedOnesSilently)
{
    // The capture is opened before the check, so every entry logged while it runs is seen;
    // skipping a call whose target is destroyed must leave the log empty.
    LogCapture capture;
    RunCheck("InvokableCallChecks", "CallsRunUnlessTheirTargetIsDestroyed");
    EXPECT_TRUE(capture.Entries().empty()) << "a skipped call reports nothing";
}

TEST_F(InvokableCallTest, ArrayInvokesCheckLengthAndTypesAndCachedCallsKeepTheirArgument)
{
    RunCheck("InvokableCallChecks", "ArrayInvokesCheckTheirArguments");
}

// The check name says the target is matched by reference, so a destroyed object that compares
// equal to null still finds its own call.
TEST_F(InvokableCallTest, FindMatchesTheTargetByReferenceNotByNullAwareEquality)
{
    RunCheck("InvokableCallChecks", "FindMatchesTheTargetByReference");
}

TEST_F(InvokableCallTest, TheListRunsPersistentCallsFirstAndRebuildsOnlyAfterAChange)
{
    RunCheck("InvokableCallChecks", "TheListRunsPersistentCallsFirstAndRebuildsOnlyAfterAChange");
}

TEST_F(InvokableCallTest, StoredListenersRunFirstByTheirModeAndBrokenOnesAreSkippedSilently)
{
    // Broken stored listeners are skipped, and the capture must stay empty to show that skipping
    // them logs nothing.
    LogCapture capture;
    RunCheck("EventChecks", "StoredListenersRunFirstByTheirMode");
    EXPECT_TRUE(capture.Entries().empty());
}

// Only the C# check runs here; no log entries are inspected for this case.
TEST_F(InvokableCallTest, ListenersChangedDuringAnInvocationWaitAndALoadRebuildsOnlyTheStoredCalls)
{
    RunCheck("EventChecks", "ListenersChangedDuringAnInvocationWaitForTheNext");
}

// A null listener used to be stored as a call that made every later
// invocation throw before the listeners behind it.
TEST_F(InvokableCallTest, ANullListenerIsRefusedWithOneWarningNamingTheEvent)
{
    LogCapture capture;
    RunCheck("EventChecks", "NullListenersAreRefusedWithAWarning");
    // Only warnings whose message names the event type are counted, and exactly one must appear,
    // so both silence and repeated warnings fail.
    int warnings = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        warnings += entry.type == kLogTypeWarning && entry.message.find("MiruxTests.FloatEvent") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, warnings);
}

TEST_F(InvokableCallTest, ListenerMethodsAreFoundOnTheClassChainWithAgreeingParameters)
{
    RunCheck("EventChecks", "MethodsAreFoundOnTheClassChainWithAgreeingParameters");
}

TEST_F(InvokableCallTest, ObjectArgumentsResolveTheirStoredTypeAndTypeNamesAreTidied)
{
    RunCheck("EventChecks", "ObjectArgumentsResolveTheirStoredType");
}

TEST_F(InvokableCallTest, EveryValueTypeInstanceRunsItsTypedAndArrayPaths)
{
    RunCheck("GenericInstanceChecks", "ValueTypeInstancesRunBothPaths");
}

TEST_F(InvokableCallTest, AColourEventReachesStoredAndRunTimeCalls)
{
    RunCheck("GenericInstanceChecks", "AColourEventReachesStoredCallsOnBothPaths");
}
