// A ray: origin and direction. The direction need not be unit length unless
// the routine taking it says so; hit distances are in units of it.
#pragma once

#include "Runtime/Math/Vector3f.h"

struct Ray
{
    constexpr Ray() {}
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}

    Vector3f GetPoint(float distance) const { return origin + direction * distance; }

    Vector3f origin;
    Vector3f direction;
};
