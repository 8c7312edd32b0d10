// Input, Random and Time bindings called from C#.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
class InputBindingsTest : public BindingTest
{
};
}

TEST_F(InputBindingsTest, KeysButtonsAndTouchIndicesOutsideTheirRangesRaiseTheChecksMessages)
{
    RunCheck("InputChecks", "MisuseRaisesTheInputChecksMessages");
}

TEST_F(InputBindingsTest, RandomRangesAndClocksFromScripts)
{
    RunCheck("InputChecks", "RandomRangesAndTime");
}
