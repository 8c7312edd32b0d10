// Transform and rectangle-transform bindings called from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
class TransformBindingsTest : public BindingTest
{
};
}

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
