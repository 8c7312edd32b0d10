/*
 * Ray, segment and triangle queries and polygon clipping, taking a plane as normal·p + distance =
 * 0 and sharing one near-parallel tolerance of 1e-6 on dot products. ClipPolygonByPlane gets its
 * crossings from IntersectSegmentPlane, and IntersectRayPlanes calls IntersectRayPlane, so
 * changing an inner test changes its caller. Ray distances t count lengths of the direction, which
 * need not be unit length.
 */
#include "Runtime/Geometry/Intersection.h"

#include <cmath>

static const float kGeometryParallelEpsilon = 0.000001f;

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance)
{
    const float facing = Dot(ray.direction, plane.normal);
    if (facing > 0.0f || std::fabs(facing) <= kGeometryParallelEpsilon)
        return false;
    // Solves normal·(origin + t·direction) + distance = 0; origin (0, 5, 0) and direction (0, −1,
    // 0) against the floor give t = −5 / −1 = 5.
    const float t = (-Dot(ray.origin, plane.normal) - plane.distance) / facing;
    // Written as !(t > 0) so that t = 0 and NaN are both misses.
    if (!(t > 0.0f))
        return false;
    outDistance = t;
    return true;
}

float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int& outIndex)
{
    float nearest = -1.0f;
    outIndex = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // Strict < keeps the earlier plane on ties; outIndex < 0 admits the first hit even though
        // nearest starts at −1.
        if (IntersectRayPlane(ray, planes[i], t) && (outIndex < 0 || t < nearest))
        {
            nearest = t;
            outIndex = i;
        }
    }
    return nearest;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f ab = b - a;
    const float m = Dot(ab, plane.normal);
    if (std::fabs(m) <= kGeometryParallelEpsilon)
        return false;
    const float t = (-Dot(a, plane.normal) - plane.distance) / m;
    // m keeps its sign, so crossings in either direction are found.
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = a + ab * t;
    return true;
}

bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* out, int& outCount, Vector3f* extra, int& extraCount)
{
    outCount = 0;
    if (count < 3)
        return false;

    int emitted = 0;
    // Points exactly on the plane count as in front and are kept.
    bool currentInFront = plane.GetDistanceToPoint(points[0]) >= 0.0f;
    for (int j = 0; j < count; ++j)
    {
        // The wrap to point 0 closes the polygon; each edge emits only its end point, so the
        // output starts at point 1 or at edge 0's crossing.
        const int next = j + 1 < count ? j + 1 : 0;
        const bool nextInFront = plane.GetDistanceToPoint(points[next]) >= 0.0f;
        if (currentInFront != nextInFront)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(points[j], points[next], plane, crossing))
            {
                out[emitted++] = crossing;
                extra[extraCount++] = crossing;
            }
        }
        if (nextInFront)
            out[emitted++] = points[next];
        currentInFront = nextInFront;
    }
    outCount = emitted;
    return emitted != 0;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < kGeometryParallelEpsilon)
        return false;
    const Vector3f s = ray.origin - a;
    // u and v weight b and c; u, v ≥ 0 and u + v ≤ 1 keep edges and vertices as hits.
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // The sign of det is never checked, so both faces hit, and t = 0 counts.
    const float t = Dot(e2, q) / det;
    if (t < 0.0f)
        return false;
    outDistance = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float distance;
    return IntersectRayTriangle(ray, a, b, c, distance);
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f u(b.x - a.x, b.y - a.y);
    const float length = std::sqrt(u.x * u.x + u.y * u.y);
    if (length > 0.00001f)
        u /= length;
    float t = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
    // Clamping to [0, length] keeps the point on the segment; a zero-length segment returns a.
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    return Vector2f(a.x + u.x * t, a.y + u.y * t);
}
