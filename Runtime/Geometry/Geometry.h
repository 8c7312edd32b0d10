// The engine's bounding-volume vocabulary and the tests built on it, for
// culling (renderers and cameras), shadow and light fitting, physics,
// navigation, particles and the UI:
//   AABB.h            boxes (centre-extent and min-max) and box transforms
//   Plane.h, Sphere.h, Ray.h   the other shapes
//   Culling.h         boxes and spheres against plane sets, regrouped planes
//   Intersection.h    rays, segments, triangles, polygon clipping
//   Frustum.h         frustum corners, slices, bounding spheres, clipping
//   RendererBounds.h  the bounds of a game object's renderer
//
// Threading: everything but RendererBounds.h is a pure function of its
// arguments, safe on any thread; nothing allocates except the routines that
// are handed a result array.
//
// Limits: tolerances are fixed and stated beside each routine; degenerate
// input gives a neutral result (no hit, zero points, zero boxes), never a
// message.
//
//   Plane frustum[6];              // inward-facing camera planes
//   OptimizedPlaneGroup groups[2];
//   const int count = PrepareOptimizedPlanes(frustum, 6, groups);
//   for (const AABB& bounds : rendererBounds)
//       visible.push_back(IntersectAABBOptimizedPlanes(bounds, groups, count));
#pragma once

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Culling.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Geometry/Sphere.h"
