// Mathf, the vectors and Random of the core module, run as managed checks.
#include <gtest/gtest.h>

#include "Runtime/Math/RandomState.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
// Adds nothing to BindingTest; each test runs one managed check method from ScriptMathChecks.
class ScriptMathTest : public BindingTest
{
};

TEST_F(ScriptMathTest, NormalisationCutOffAndEqualityTolerance)
{
    RunCheck("ScriptMathChecks", "NormalisationAndEquality");
}

// Equals calls +0 and -0, and any two NaNs, equal; their hashes must agree.
TEST_F(ScriptMathTest, HashCodesCombineComponentsAndFollowEquals)
{
    RunCheck("ScriptMathChecks", "HashCodesFollowEquals");
}

TEST_F(ScriptMathTest, IndexersRaiseOutsideTheComponents)
{
    RunCheck("ScriptMathChecks", "Indexers");
}

TEST_F(ScriptMathTest, TextIsTheSameUnderEveryCulture)
{
    RunCheck("ScriptMathChecks", "TextUsesTheInvariantCulture");
}

TEST_F(ScriptMathTest, VectorAlgorithms)
{
    RunCheck("ScriptMathChecks", "VectorAlgorithms");
}

TEST_F(ScriptMathTest, RoundingIsHalfToEvenAndConversionsSaturate)
{
    RunCheck("ScriptMathChecks", "RoundingAndConversions");
}

TEST_F(ScriptMathTest, ClampingWrappingAndComparison)
{
    RunCheck("ScriptMathChecks", "ClampingAndAngles");
}

TEST_F(ScriptMathTest, SmoothDampStepsAndResets)
{
    RunCheck("ScriptMathChecks", "SmoothDampSteps");
}

TEST_F(ScriptMathTest, RandomDrawsFromTheSharedState)
{
    // Reseeding the shared state first makes the check's draws repeatable, whatever earlier tests
    // drew.
    GetScriptingRandomState().InitFromSeed(42);
    RunCheck("ScriptMathChecks", "RandomFromSeed42");
}

TEST_F(ScriptMathTest, AnEmptyIntegerRangeLeavesTheStateAndSpherePointsAreUnitLength)
{
    // The state is copied before and after the call; four equal words show that the empty range
    // never called Step.
    const RandomState before = GetScriptingRandomState();
    ScriptingInvocation range(ScriptingHost::ChecksMethod("ScriptMathChecks", "RangeOfFive"));
    EXPECT_EQ(5, range.InvokeReturnInt());
    const RandomState after = GetScriptingRandomState();
    EXPECT_TRUE(before.x == after.x && before.y == after.y && before.z == after.z && before.w == after.w);
    // Runs after the state comparison, so its draws cannot change the states being compared.
    RunCheck("ScriptMathChecks", "SpherePointsAreUnitLength");
}
}
