// Script curves over the native curve: the factories, empty and one-key
// curves, key copies and order, and the finaliser that frees the native curve.
#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
int64_t Probe_CurveAllocatorBytes()
{
    return int64_t(GetMemoryManager().GetAllocator(kMemAnimation)->GetAllocatedMemorySize());
}

class AnimationCurveBindingsTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        ScriptingAddInternalCall("MiruxTests.CurveProbe::CurveAllocatorBytes", reinterpret_cast<const void*>(&Probe_CurveAllocatorBytes));
    }
};
}

TEST_F(AnimationCurveBindingsTest, LinearAndEaseInOutBuildTheirKeysAndClampOutsideThem)
{
    RunCheck("AnimationCurveChecks", "FactoriesBuildTheirKeysAndClampOutsideThem");
}

TEST_F(AnimationCurveBindingsTest, EmptyCurvesGiveZeroAndRaiseForKeysAndOneKeyHoldsItsValue)
{
    RunCheck("AnimationCurveChecks", "EmptyAndSingleKeyCurves");
}

// Keys were sorted with NaN times among them, which breaks the sort's ordering.
TEST_F(AnimationCurveBindingsTest, KeysAreCopiedSortedAndKeysAtNaNTimesDropped)
{
    RunCheck("AnimationCurveChecks", "KeysAreCopiedInAndOutAndSorted");
}

TEST_F(AnimationCurveBindingsTest, FinalizersFreeNativeCurvesOnTheFinalizerThread)
{
    RunCheck("AnimationCurveChecks", "FinalizersFreeNativeCurvesOnTheFinalizerThread");
}
