// Transform and rectangle-transform bindings called from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class TransformBindingsTest : public BindingTest
{
};
}

// Each test passes a checks class name and a method name to RunCheck; the assertions for these
// cases live in the managed check.
TEST_F(TransformBindingsTest, ChildIndexAtChildCountOrBelowZeroRaisesOutOfBounds)
{
    RunCheck("TransformChecks", "ChildIndicesOutsideTheChildrenRaise");
}

TEST_F(TransformBindingsTest, PositionsRotationsScalesAndConversionsCrossByReference)
{
    RunCheck("TransformChecks", "ValuesCrossInWorldAndLocalSpace");
}

TEST_F(TransformBindingsTest, LookAtAndRotationAboutAnAxis)
{
    RunCheck("TransformChecks", "LookAtTurnsForwardOntoTheTarget");
}

TEST_F(TransformBindingsTest, ReparentingKeepsWorldOrLocalValuesAndRefusalsReturnNormally)
{
    RunCheck("TransformChecks", "ReparentingKeepsWorldOrLocalValues");
}

TEST_F(TransformBindingsTest, PathSearchAndSiblingOrder)
{
    RunCheck("TransformChecks", "PathsAndSiblings");
}

TEST_F(TransformBindingsTest, RectangleValuesIgnoreChangesWithinTenUnitsInTheLastPlace)
{
    RunCheck("TransformChecks", "RectTransformValuesIgnoreTinyChanges");
}

// The loop stopped at the first refused child before (and, as first
// described, would have repeated it for ever).
TEST_F(TransformBindingsTest, DetachChildrenSkipsAChildWhoseDetachingIsRefused)
{
    RunCheck("TransformChecks", "DetachChildrenSkipsAChildThatCannotMove");
}

TEST_F(TransformBindingsTest, TranslationsAndRotationsInWorldAndSelfSpaceMatchIndependentRotations)
{
    RunCheck("TransformChecks", "TranslationsAndRotationsInWorldAndSelfSpace");
}

TEST_F(TransformBindingsTest, TheChildEnumeratorSeesTheLiveChildList)
{
    RunCheck("TransformChecks", "ChildrenAreEnumeratedLive");
}

TEST_F(TransformBindingsTest, RectangleEdgesSizesOffsetsAndCornersAndTheirBadArrays)
{
    // The capture is created before RunCheck so that every log entry the managed check produces is
    // collected for the counts below.
    LogCapture capture;
    RunCheck("TransformChecks", "RectangleLayoutArithmetic");
    int errors = 0;
    int warnings = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        // An error counts when its text contains the phrase anywhere. Exactly two are expected,
        // one for an array that is too short and one for a null array.
        errors += entry.type == kLogTypeError && entry.message.find("less than 4 elements") != std::string::npos ? 1 : 0;
        // A warning counts only when its text starts with the phrase (find returns 0) and its
        // instance ID is nonzero, so it must be tied to an object and not merely logged.
        warnings += entry.type == kLogTypeWarning && entry.message.find("Parent of RectTransform is being set with parent property") == 0 &&
            entry.instanceID != 0 ? 1 : 0;
    }
    // A third matching error, such as one more bad array in the check, makes this fail. The same
    // holds for a warning that is not tied to its object.
    EXPECT_EQ(2, errors) << "the short array and the null one";
    EXPECT_EQ(1, warnings) << "the parent property of a rect transform, tied to it";
}

TEST_F(TransformBindingsTest, ReapplyHandlersAddedFromSeveralThreadsAllLand)
{
    RunCheck("TransformChecks", "ReapplyHandlersChangeWithoutALock");
}

// A script's parent-changed handler may destroy the moved object, its
// parents or its subtree; nothing of it is read afterwards.
TEST_F(TransformBindingsTest, ParentChangedHandlersThatDestroyObjectsEndTheChangeCleanly)
{
    // The two checks run one after the other in the same test. The second starts only after the
    // first has returned, so a crash or leftover state from the first shows up in the second.
    RunCheck("TransformMessageChecks", "SetParentSurvivesAHandlerThatDestroysTheMovedObject");
    RunCheck("TransformMessageChecks", "DetachChildrenSurvivesChildrenThatDestroyThemselves");
}
