// A four-wide box overlap test that culls batched queries against the boxes
// of a query batch: four axis-aligned boxes in structure-of-arrays form
// against a list of boxes (centre then half extents, six floats each).
// Boxes that touch exactly on a face overlap.
//
// Threading: pure functions of their arguments.
//
//   FourBoxes batch = ...;
//   if (AnyBoxOverlaps(batch, items, count)) ...
#pragma once

#include <cstddef>

struct FourBoxes
{
    float centerX[4];
    float centerY[4];
    float centerZ[4];
    float extentX[4];
    float extentY[4];
    float extentZ[4];
};

// centre x, y, z, then half extents x, y, z.
struct BoxItem
{
    float center[3];
    float extent[3];
};

// True when any item overlaps any of the four boxes; false for no items.
bool AnyBoxOverlaps(const FourBoxes& boxes, const BoxItem* items, size_t count);
