// Culling tests of boxes and spheres against plane sets (camera frustums,
// light volumes), in the plain form and in the regrouped form that tests
// four planes per step.
//
// A box is culled only when it lies wholly behind some plane: a box that
// exactly touches a plane (d + n·centre + |n|·extent = 0) stays visible.
//
// Threading: pure functions of their arguments.
//
// Limits: the regrouped form needs RoundUpPlaneCount(count) / 4 groups of
// four Vector4f (one OptimizedPlaneGroup each); the last group is padded with
// the last plane, so padding never culls anything the real planes keep.
//
//   OptimizedPlaneGroup groups[2];
//   const int regrouped = PrepareOptimizedPlanes(frustum, 6, groups);   // 8
//   bool visible = IntersectAABBOptimizedPlanes(bounds, groups, regrouped);
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/Vector4f.h"

// Four planes side by side: all normal x, all normal y, all normal z, all d.
struct OptimizedPlaneGroup
{
    Vector4f normalX;
    Vector4f normalY;
    Vector4f normalZ;
    Vector4f distance;
};

// count rounded up to a multiple of 4; 0 for a count ≤ 0.
inline int RoundUpPlaneCount(int count) { return count > 0 ? ((count + 3) / 4) * 4 : 0; }

// False as soon as one plane has the whole box behind it; true for count ≤ 0.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane frustum[6]);
// As IntersectAABBPlaneBounds for plane k only where bit k of mask is set;
// mask 0 gives true. planes must hold as many planes as the highest set bit names.
bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Writes RoundUpPlaneCount(count) / 4 groups and returns RoundUpPlaneCount(count).
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out);
// count is the number of regrouped planes (as PrepareOptimizedPlanes returns);
// a count that is not a multiple of 4 still reads its whole last group.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int count);
// False when for some plane n·centre + d < −radius.
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int count);

// Transform type bits of the matrix in IntersectTransformedAABBSphere.
enum TransformedAABBScaleFlags
{
    kTransformedAABBUniformScale = 1,
    kTransformedAABBNonUniformScale = 2,
};

// Whether the box, carried by the matrix, meets the sphere. flags: 0 no scale,
// bit 0 uniform scale, bit 1 non-uniform scale (the transform-type bits);
// skewed matrices are tested against the parallelepiped's face normals.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, uint32_t flags, const Sphere& sphere);

// Of the planes p lies behind, how deep it is behind the one it is least
// behind (positive); 0 when behind none or for count ≤ 0.
float SmallestPlaneDepth(const Vector3f& p, const Plane* planes, int count);
