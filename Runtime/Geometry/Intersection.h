// Ray, segment and triangle tests and the clipping of a polygon by a plane.
//
// Threading: pure functions of their arguments.
//
// Limits: near-parallel rays and segments (|direction·normal| ≤ 0.000001)
// never hit; rays hit a plane only from its front; a polygon of fewer than
// three points clips to nothing. ClipPolygonByPlane writes at most
// MaxClippedPolygonPoints(n) points and appends at most n crossing points.
//
//   float t;
//   if (IntersectRayTriangle(ray, a, b, c, t))
//       hitPoint = ray.GetPoint(t);
#pragma once

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector2f.h"

// A hit only for a ray coming at the plane's front at a positive distance.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance);
// The nearest hit among the planes, the first plane winning ties; −1 and
// index −1 when no plane is hit.
float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int& outIndex);

// The point where the segment a-b crosses the plane, ends included.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);

// The most points ClipPolygonByPlane can emit for an n-point polygon: each
// edge emits at most one point, or two when it comes back to the front,
// which at most every other edge can do.
inline int MaxClippedPolygonPoints(int n) { return n > 0 ? n + n / 2 : 0; }

// Keeps the part of the polygon in front of the plane (distance ≥ 0). out
// receives the clipped polygon and outCount its size (true when not empty);
// every crossing point is also appended to extra at extraCount, which is
// advanced. out holds MaxClippedPolygonPoints(count) points, extra room for
// count more.
bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* out, int& outCount, Vector3f* extra, int& extraCount);

// Möller–Trumbore; a hit at a distance ≥ 0 within the triangle, edges included.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The point of segment a-b nearest p; a degenerate segment (length ≤
// 0.00001) projects on the unnormalised direction.
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
