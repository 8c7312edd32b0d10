// The order in which the three axis rotations of a set of Euler angles are
// applied to a vector: in kOrderXYZ the x rotation acts first, then y, then z.
// Stored and passed as a 32-bit integer; the script API and the animation data
// use the same numbers.
#pragma once

#include <cstdint>

enum RotationOrder : int32_t
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kDefaultRotationOrder = kOrderZXY,
};
