// Frustum shapes for shadow and light set-up: frustum corners from a matrix,
// slices between two depths, bounding spheres, spot-light pyramids, the
// projected bounds of clipped polygons and the part of a frustum inside a box.
//
// Corner order, relied on by every routine here: the near face (clip z = −1)
// then the far face (z = +1), each as (−1, −1), (1, −1), (1, 1), (−1, 1) in
// clip (x, y). Corner i and corner i + 4 lie on the same frustum edge.
//
// Threading: pure functions of their arguments.
//
// Limits: a corner whose w is within 1e-7 of 0 becomes (0, 0, 0).
//
//   Vector3f corners[8];
//   GetFrustumPoints(inverseViewProjection, corners);
//   Vector3f center; float radius;
//   CalculateBoundingSphereFromFrustumPoints(corners, center, radius);
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

// The clip cube's corners through matrix, divided by w.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f outPoints[8]);
// Near corner i becomes lerp(near_i, far_i, nearFraction), far corner i
// lerp(near_i, far_i, farFraction).
void InterpolateFrustumPoints(const Vector3f points[8], float nearFraction, float farFraction, Vector3f outPoints[8]);

void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius);
// The sphere through four points (from 4x4 determinants in double precision).
void CircumsphereOfFourPoints(const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, const Vector3f& p4, Vector3f& outCenter, float& outRadius);
// The full 24-term expansion evaluated in double precision.
float Determinant4x4(const Matrix4x4f& m);

// Point 0 the apex (the matrix's translation), points 1-4 the base corners
// at depth range, in the frustum corner order.
void GetSpotPyramidPoints(const Matrix4x4f& lightToWorld, Vector3f outPoints[5], float range, float cotangent);

// Clips each polygon (pointCounts[i] points taken in turn from points) by the
// plane and grows bounds (min x, y, z, then max x, y, z; the values passed in
// are the start) by the kept points through matrix with division by w. At the
// end the x and y bounds are limited to [−1, 1].
void CalculateProjectedClippedBounds(const int* pointCounts, int polygonCount, const Vector3f* points, const Plane& plane, const Matrix4x4f& matrix, float bounds[6]);

// Appends the points spanning the part of the frustum inside the box, each
// followed by where a ray from it along −direction leaves the box. Nothing
// is appended when no part of the frustum is inside.
void ClipFrustumByBox(const Vector3f frustumPoints[8], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& outPoints);
