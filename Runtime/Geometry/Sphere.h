// A sphere as the culling and bounds routines take it: centre and radius,
// four floats in that order.
#pragma once

#include "Runtime/Math/Vector3f.h"

struct Sphere
{
    constexpr Sphere() : radius(0.0f) {}
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}

    Vector3f center;
    float radius;
};
