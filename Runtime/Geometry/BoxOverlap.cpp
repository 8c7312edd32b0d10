/*
 * Reports whether any listed box overlaps any of four boxes, stopping at the first item that meets
 * some lane.
 */
#include "Runtime/Geometry/BoxOverlap.h"

#include <cmath>

bool AnyBoxOverlaps(const FourBoxes& boxes, const BoxItem* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const BoxItem& item = items[i];
        // All four lanes at once; the compiler vectorises the fixed loop.
        bool any = false;
        for (int k = 0; k < 4; ++k)
        {
            // An axis overlaps when the centre distance is at most the summed half extents:
            // centres 10 and 12 with half extents 1 give 2 ≤ 2, a hit.
            const bool x = std::fabs(item.center[0] - boxes.centerX[k]) <= item.extent[0] + boxes.extentX[k];
            const bool y = std::fabs(item.center[1] - boxes.centerY[k]) <= item.extent[1] + boxes.extentY[k];
            const bool z = std::fabs(item.center[2] - boxes.centerZ[k]) <= item.extent[2] + boxes.extentZ[k];
            any |= x & y & z;
        }
        if (any)
            return true;
    }
    return false;
}
