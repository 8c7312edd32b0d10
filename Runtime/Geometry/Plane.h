// A plane as normal and distance: the signed distance of p is
// normal·p + distance, and points with a negative distance lie behind it.
// A frustum is six planes facing inwards.
#pragma once

#include "Runtime/Math/Vector3f.h"

struct Plane
{
    constexpr Plane() : distance(0.0f) {}
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}

    // The plane through point with that normal.
    static Plane FromNormalAndPoint(const Vector3f& inNormal, const Vector3f& point) { return Plane(inNormal, -Dot(inNormal, point)); }

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }

    Vector3f normal;
    float distance;
};
