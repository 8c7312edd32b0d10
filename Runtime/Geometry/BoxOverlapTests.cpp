/*
 * Checks the four-lane overlap test against single items that hit, touch or miss a lane, and
 * against a batch of items and an empty count.
 */
#include "Runtime/Geometry/BoxOverlap.h"

#include <gtest/gtest.h>

namespace
{
FourBoxes UnitBoxesAlongX()
{
    // Unit half extents at x = 0, 10, 20, 30.
    FourBoxes boxes = {};
    for (int k = 0; k < 4; ++k)
    {
        boxes.centerX[k] = 10.0f * float(k);
        boxes.extentX[k] = boxes.extentY[k] = boxes.extentZ[k] = 1.0f;
    }
    return boxes;
}

TEST(BoxOverlap, FindsAnOverlapInAnyLane)
{
    const FourBoxes boxes = UnitBoxesAlongX();
    struct Case
    {
        const char* name;
        BoxItem item;
        bool overlaps;
    };
    // Touching: |12 − 10| = 2 equals 1 + 1. Between: 5 is more than 2 from both 0 and 10. The last
    // item overlaps on x and y, but its z offset of 2.5 exceeds 2.
    const Case cases[] = {
        {"inside the last box", {{30, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        {"touching a face", {{12, 0, 0}, {1, 1, 1}}, true},
        {"between boxes", {{5, 0, 0}, {1, 1, 1}}, false},
        {"apart on one axis only", {{10, 0, 2.5f}, {1, 1, 1}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.overlaps, AnyBoxOverlaps(boxes, &c.item, 1)) << c.name;

    const BoxItem several[] = {{{5, 0, 0}, {1, 1, 1}}, {{20, 1.5f, 0}, {1, 1, 1}}};
    EXPECT_TRUE(AnyBoxOverlaps(boxes, several, 2));
    EXPECT_FALSE(AnyBoxOverlaps(boxes, several, 0));
}
}
