// The binding convention as scripts meet it: receivers, pointer holders,
// the result-slot fast path and booleans, through the real bindings.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// Exposes ScriptingHolderToNativeOrThrow to scripts. It returns the holder's native pointer, or
// null after raising NullReferenceException "GetRef".
void* Probe_HolderPointer(ScriptingObject* holder)
{
    return ScriptingHolderToNativeOrThrow<void>(holder);
}

class BindingConventionTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // Registered after the base setup, under the script-side name the ConventionChecks scripts
        // call.
        ScriptingAddInternalCall("MiruxTests.BindingProbe::HolderPointer", reinterpret_cast<const void*>(&Probe_HolderPointer));
    }
};
}

TEST_F(BindingConventionTest, DestroyedReceiversOfEveryFamilyRaiseAnEmptyNullReference)
{
    // Each test runs one named method of the script class ConventionChecks. That method exercises
    // the real bindings from the script side.
    RunCheck("ConventionChecks", "DestroyedReceiversRaiseAnEmptyNullReference");
}

TEST_F(BindingConventionTest, FastPathOnADestroyedObjectClearsTheResultSlotBeforeRaising)
{
    RunCheck("ConventionChecks", "FastPathOnADestroyedObjectClearsTheSlotThenRaises");
}

TEST_F(BindingConventionTest, PointerHoldersWithoutANativePartRaiseGetRef)
{
    RunCheck("ConventionChecks", "HoldersWithoutANativePointerRaiseGetRef");
}

TEST_F(BindingConventionTest, AnyNonZeroBooleanByteIsTrueAndResultsAreZeroOrOne)
{
    RunCheck("ConventionChecks", "BooleansAreNormalised");
}
