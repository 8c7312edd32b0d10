// Script quaternions: Euler conversions against values computed apart from
// the engine, products, equality and angles, the native constructors and
// interpolations, the text form, and the layouts the natives rely on.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
class QuaternionBindingsTest : public BindingTest
{
};
}

TEST_F(QuaternionBindingsTest, EulerAnglesMatchTheTableAndReadBack)
{
    RunCheck("QuaternionChecks", "EulerAnglesConvertBothWays");
}

TEST_F(QuaternionBindingsTest, MakePositiveWrapsOnlyOutsideItsBounds)
{
    RunCheck("QuaternionChecks", "MakePositiveKeepsAnglesNearZeroAndAFullTurn");
}

TEST_F(QuaternionBindingsTest, ProductsFollowTheHamiltonRuleAndDoNotNormalise)
{
    RunCheck("QuaternionChecks", "ProductsFollowTheirSumsAndDoNotNormalise");
}

TEST_F(QuaternionBindingsTest, EqualityAngleAndRotateTowards)
{
    RunCheck("QuaternionChecks", "EqualityAnglesAndTurnsTowards");
}

TEST_F(QuaternionBindingsTest, AxisAngleFromToLookSlerpAndInverse)
{
    RunCheck("QuaternionChecks", "ConstructorsOfTheNativeSide");
}

TEST_F(QuaternionBindingsTest, TextHasOneDecimalUnderAnyCulture)
{
    RunCheck("QuaternionChecks", "TextUsesOneDecimalInEveryCulture");
}

TEST_F(QuaternionBindingsTest, ValueLayoutsMatchTheNativeOnes)
{
    RunCheck("QuaternionChecks", "LayoutsAreTheNativeOnes");
}
