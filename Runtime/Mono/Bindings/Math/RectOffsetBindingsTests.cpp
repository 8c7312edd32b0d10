// The geometric value types called from C# (rectangles, boxes, rays,
// planes, ranges and poses), and rectangle offsets: growing and shrinking
// rectangles in float, and records borrowed from an owner, which the
// borrower's finaliser leaves alone.
#include <gtest/gtest.h>

#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/NativeRecordTestAllocator.h"

namespace
{
class RectOffsetBindingsTest : public BindingTest
{
};
}

// The widths were computed from the int sum of two offsets, which wrapped
// for large offsets and rounded differently from the float sums.
TEST_F(RectOffsetBindingsTest, OffsetsGrowAndShrinkRectanglesInFloat)
{
    RunCheck("GeometryChecks", "OffsetsAddAndRemoveInFloat");
}

TEST_F(RectOffsetBindingsTest, FinalizedBorrowerLeavesItsOwnersRecord)
{
    std::vector<NativeRecordTestAllocator::Block> blocks;
    {
        NativeRecordTestAllocator recorder(kMemScriptingNativeRuntime);
        RunCheck("GeometryChecks", "BorrowedOffsetsLeaveTheRecordAlone");
        blocks = recorder.Blocks();
    }
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(0, blocks[0].frees);
}

TEST_F(RectOffsetBindingsTest, RectanglesContainOverlapAndMoveTheirEdges)
{
    RunCheck("GeometryChecks", "RectanglesContainOverlapAndMoveEdges");
}

TEST_F(RectOffsetBindingsTest, BoundsIntersectAndEncapsulateRaysHitPlanes)
{
    RunCheck("GeometryChecks", "BoundsRaysAndPlanes");
}

TEST_F(RectOffsetBindingsTest, RangesWrapAndPosesKeepTheirRotation)
{
    RunCheck("GeometryChecks", "RangesAndPoses");
}

TEST_F(RectOffsetBindingsTest, GeometryTextIgnoresTheCurrentCulture)
{
    RunCheck("GeometryChecks", "GeometryTextIsInvariant");
}
