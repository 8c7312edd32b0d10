/*
 * Geometry for frustums and light volumes: frustum corners from a clip-to-world matrix, slices
 * between those corners, bounding and circumscribed spheres, spot light pyramids, projected bounds
 * of clipped polygons, and clipping a frustum solid against a box. Polygons are point arrays
 * stored back to back with one count per polygon. They are clipped one plane at a time through
 * ClipPolygonByPlane, which also yields the crossing points. ClipFrustumByBox chains six such
 * clips, alternating between two polygon sets and capping each cut with the crossings.
 */
#include "Runtime/Geometry/Frustum.h"

#include <cmath>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Vector4f.h"

static const float kGeometryMinimumW = 1e-7f;

static Vector3f GeometryProjectPoint(const Matrix4x4f& matrix, const Vector3f& p)
{
    const Vector4f h = matrix.MultiplyVector4(Vector4f(p, 1.0f));
    // Points whose w is within 1e-7 of zero project to the origin rather than dividing by nearly
    // zero.
    if (std::fabs(h.w) <= kGeometryMinimumW)
        return Vector3f::zero;
    return Vector3f(h.x / h.w, h.y / h.w, h.z / h.w);
}

void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f outPoints[8])
{
    static const float kCornerX[4] = { -1.0f, 1.0f, 1.0f, -1.0f };
    static const float kCornerY[4] = { -1.0f, -1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 8; ++i)
    {
        // Corners 0 to 3 lie at clip z = −1 and corners 4 to 7 at z = +1. Each group is ordered
        // (−1, −1), (1, −1), (1, 1), (−1, 1), so corner i + 4 lies opposite corner i.
        const float z = i < 4 ? -1.0f : 1.0f;
        outPoints[i] = GeometryProjectPoint(clipToWorld, Vector3f(kCornerX[i % 4], kCornerY[i % 4], z));
    }
}

void InterpolateFrustumPoints(const Vector3f points[8], float nearFraction, float farFraction, Vector3f outPoints[8])
{
    // Read every corner before writing: out may be the input.
    Vector3f nearPoints[4], farPoints[4];
    for (int i = 0; i < 4; ++i)
    {
        nearPoints[i] = points[i];
        farPoints[i] = points[i + 4];
    }
    for (int i = 0; i < 4; ++i)
    {
        // Fraction 0 gives the z = −1 corner and 1 gives the z = +1 corner. Fractions 0.25 and 0.5
        // cut a slab from a quarter to half way along each edge.
        outPoints[i] = Lerp(nearPoints[i], farPoints[i], nearFraction);
        outPoints[i + 4] = Lerp(nearPoints[i], farPoints[i], farFraction);
    }
}

void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& a = points[0];
    const Vector3f& b = points[3];
    const Vector3f& c = points[5];
    const Vector3f& d = points[7];

    // First candidate: the sphere whose diameter joins corners 5 and 7. It is kept when corners 0
    // and 3 also fit, and a corner exactly on the sphere counts as inside.
    Vector3f center = (c + d) * 0.5f;
    float sqrRadius = SqrMagnitude(c - center);
    if (SqrMagnitude(a - center) <= sqrRadius && SqrMagnitude(b - center) <= sqrRadius)
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    // Second candidate: the diameter from corner 0 to corner 3, kept when corners 5 and 7 fit.
    center = (a + b) * 0.5f;
    sqrRadius = SqrMagnitude(a - center);
    if (SqrMagnitude(c - center) <= sqrRadius && SqrMagnitude(d - center) <= sqrRadius)
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    CircumsphereOfFourPoints(a, b, c, d, outCenter, outRadius);
}

// The determinant of four rows given as arrays of four doubles.
static double GeometryDeterminantRows(const double r[4][4])
{
    double sum = 0.0;
    // Every permutation of the columns with its sign: the 24-term expansion.
    static const int kPermutations[24][4] = {
        { 0, 1, 2, 3 }, { 0, 1, 3, 2 }, { 0, 2, 1, 3 }, { 0, 2, 3, 1 }, { 0, 3, 1, 2 }, { 0, 3, 2, 1 },
        { 1, 0, 2, 3 }, { 1, 0, 3, 2 }, { 1, 2, 0, 3 }, { 1, 2, 3, 0 }, { 1, 3, 0, 2 }, { 1, 3, 2, 0 },
        { 2, 0, 1, 3 }, { 2, 0, 3, 1 }, { 2, 1, 0, 3 }, { 2, 1, 3, 0 }, { 2, 3, 0, 1 }, { 2, 3, 1, 0 },
        { 3, 0, 1, 2 }, { 3, 0, 2, 1 }, { 3, 1, 0, 2 }, { 3, 1, 2, 0 }, { 3, 2, 0, 1 }, { 3, 2, 1, 0 },
    };
    static const int kSigns[24] = { 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1 };
    // Each term multiplies one entry from each row, taken in the columns of permutation p, with
    // that permutation's sign.
    for (int p = 0; p < 24; ++p)
    {
        const int* c = kPermutations[p];
        sum += kSigns[p] * r[0][c[0]] * r[1][c[1]] * r[2][c[2]] * r[3][c[3]];
    }
    return sum;
}

float Determinant4x4(const Matrix4x4f& m)
{
    double rows[4][4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            rows[r][c] = m.Get(r, c);
    }
    return float(GeometryDeterminantRows(rows));
}

void CircumsphereOfFourPoints(const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, const Vector3f& p4, Vector3f& outCenter, float& outRadius)
{
    const Vector3f* points[4] = { &p1, &p2, &p3, &p4 };
    // Each determinant is built in single precision like a Matrix4x4f and
    // evaluated in double.
    float x[4], y[4], z[4], w[4];
    for (int i = 0; i < 4; ++i)
    {
        x[i] = points[i]->x;
        y[i] = points[i]->y;
        z[i] = points[i]->z;
        w[i] = SqrMagnitude(*points[i]);
    }
    // det builds the rows (c0[i], c1[i], c2[i], 1 or c3[i]) for the four points and returns the
    // determinant rounded to float.
    auto det = [](const float* c0, const float* c1, const float* c2, const float* c3, bool lastIsOne) {
        double rows[4][4];
        for (int i = 0; i < 4; ++i)
        {
            rows[i][0] = c0[i];
            rows[i][1] = c1[i];
            rows[i][2] = c2[i];
            rows[i][3] = lastIsOne ? 1.0 : c3[i];
        }
        return float(GeometryDeterminantRows(rows));
    };
    // a is ± six times the tetrahedron's volume. dx, dy and dz each replace one coordinate column
    // with |p|².
    const float a = det(x, y, z, nullptr, true);
    const float dx = det(w, y, z, nullptr, true);
    const float dy = det(x, w, z, nullptr, true);
    const float dz = det(x, y, w, nullptr, true);
    const float c = det(w, x, y, z, false);

    // Centre = (dx, dy, dz) / (2a) and radius² = |centre|² − c/a. For (1,0,0), (0,1,0), (0,0,1)
    // and the origin, a = dx = dy = dz = 1 and c = 0, giving centre (0.5, 0.5, 0.5) and radius
    // √0.75.
    const double scale = 0.5 / double(a);
    const Vector3f center(float(dx * scale), float(dy * scale), float(dz * scale));
    outCenter = center;
    outRadius = std::sqrt(SqrMagnitude(center) - c / a);
}

void GetSpotPyramidPoints(const Matrix4x4f& lightToWorld, Vector3f outPoints[5], float range, float cotangent)
{
    // Half width of the base: range 10 with cotangent 2 gives s = 5, placing the base corners at
    // (±5, ±5, 10) in light space.
    const float s = range / cotangent;
    outPoints[0] = lightToWorld.GetPosition();
    outPoints[1] = lightToWorld.MultiplyPoint3(Vector3f(-s, -s, range));
    outPoints[2] = lightToWorld.MultiplyPoint3(Vector3f(s, -s, range));
    outPoints[3] = lightToWorld.MultiplyPoint3(Vector3f(s, s, range));
    outPoints[4] = lightToWorld.MultiplyPoint3(Vector3f(-s, s, range));
}

// Clipping storage on the stack for the small polygons of frustum work, in
// temporary memory only for larger ones.
static const int kGeometryStackPolygonPoints = 64;

void CalculateProjectedClippedBounds(const int* pointCounts, int polygonCount, const Vector3f* points, const Plane& plane, const Matrix4x4f& matrix, float bounds[6])
{
    // Stack buffers serve polygons of up to 64 points. Larger polygons resize the temporary
    // arrays, which are reused across polygons.
    Vector3f stackClipped[kGeometryStackPolygonPoints + kGeometryStackPolygonPoints / 2];
    Vector3f stackCrossings[kGeometryStackPolygonPoints];
    dynamic_array<Vector3f> heapClipped(kMemTempAlloc);
    dynamic_array<Vector3f> heapCrossings(kMemTempAlloc);

    const Vector3f* polygon = points;
    for (int i = 0; i < polygonCount; ++i)
    {
        // A negative count is treated as an empty polygon and does not advance the point pointer.
        const int count = pointCounts[i] > 0 ? pointCounts[i] : 0;
        Vector3f* clipped = stackClipped;
        Vector3f* crossings = stackCrossings;
        if (count > kGeometryStackPolygonPoints)
        {
            heapClipped.resize_uninitialized(MaxClippedPolygonPoints(count));
            heapCrossings.resize_uninitialized(count);
            // If a resize falls short of the requested size, the function returns before the final
            // clamp, leaving bounds as accumulated so far.
            if (heapClipped.size() != size_t(MaxClippedPolygonPoints(count)) || heapCrossings.size() != size_t(count))
                return;
            clipped = heapClipped.data();
            crossings = heapCrossings.data();
        }
        int clippedCount = 0;
        int crossingCount = 0;
        ClipPolygonByPlane(polygon, count, plane, clipped, clippedCount, crossings, crossingCount);
        for (int j = 0; j < clippedCount; ++j)
        {
            const Vector3f p = GeometryProjectPoint(matrix, clipped[j]);
            for (int axis = 0; axis < 3; ++axis)
            {
                // bounds holds the x, y, z minima and then the maxima, and must be seeded by the
                // caller. Each projected point can only widen them.
                bounds[axis] = p[axis] < bounds[axis] ? p[axis] : bounds[axis];
                bounds[axis + 3] = p[axis] > bounds[axis + 3] ? p[axis] : bounds[axis + 3];
            }
        }
        // Each polygon consumes its pointCounts[i] points, so points holds all polygons back to
        // back.
        polygon += count;
    }
    // Only x and y are clamped to [−1, 1]; z keeps its projected extent.
    bounds[0] = bounds[0] < -1.0f ? -1.0f : bounds[0];
    bounds[1] = bounds[1] < -1.0f ? -1.0f : bounds[1];
    bounds[3] = bounds[3] > 1.0f ? 1.0f : bounds[3];
    bounds[4] = bounds[4] > 1.0f ? 1.0f : bounds[4];
}

// A set of polygons stored back to back.
struct GeometryPolygonSet
{
    GeometryPolygonSet() : points(kMemTempAlloc), counts(kMemTempAlloc) {}
    dynamic_array<Vector3f> points;
    dynamic_array<int> counts;
};

// Clips every polygon of in by the plane into out (vanished ones dropped) and
// collects the crossing points; false when memory ran out.
static bool GeometryClipPolygonSet(const GeometryPolygonSet& in, const Plane& plane, GeometryPolygonSet& out, dynamic_array<Vector3f>& crossings)
{
    out.points.clear();
    out.counts.clear();
    crossings.clear();
    size_t offset = 0;
    for (size_t i = 0; i < in.counts.size(); ++i)
    {
        const int count = in.counts[i];
        const size_t start = out.points.size();
        const size_t crossingStart = crossings.size();
        // Room for the worst case is reserved before clipping and then trimmed to clippedCount.
        // Crossing storage grows by count for each polygon.
        out.points.resize_uninitialized(start + MaxClippedPolygonPoints(count));
        crossings.resize_uninitialized(crossingStart + count);
        if (out.points.size() != start + MaxClippedPolygonPoints(count) || crossings.size() != crossingStart + count)
            return false;
        int clippedCount = 0;
        // Starting crossingCount at crossingStart makes ClipPolygonByPlane append after the
        // crossings already collected from earlier polygons.
        int crossingCount = int(crossingStart);
        ClipPolygonByPlane(in.points.data() + offset, count, plane, out.points.data() + start, clippedCount, crossings.data(), crossingCount);
        out.points.resize_uninitialized(start + clippedCount);
        crossings.resize_uninitialized(crossingCount);
        // A polygon wholly behind the plane keeps no points and gets no count entry.
        if (clippedCount != 0)
            out.counts.push_back(clippedCount);
        offset += count;
    }
    return true;
}

void ClipFrustumByBox(const Vector3f frustumPoints[8], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& outPoints)
{
    // Corner indices of the frustum's six quads, following the 0–3 and 4–7 corner layout of
    // GetFrustumPoints.
    static const int kFaces[6][4] = {
        { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 0, 3, 7, 4 }, { 1, 5, 6, 2 }, { 4, 5, 1, 0 }, { 6, 7, 3, 2 },
    };
    const Vector3f& lo = box.GetMin();
    const Vector3f& hi = box.GetMax();
    // Inward planes of the box: lo.y ≤ y ≤ hi.y, then x, then z. A box spanning 0 to 2 on y gives
    // the planes y ≥ 0 and −y + 2 ≥ 0.
    const Plane boxPlanes[6] = {
        Plane(Vector3f(0.0f, 1.0f, 0.0f), -lo.y), Plane(Vector3f(0.0f, -1.0f, 0.0f), hi.y),
        Plane(Vector3f(1.0f, 0.0f, 0.0f), -lo.x), Plane(Vector3f(-1.0f, 0.0f, 0.0f), hi.x),
        Plane(Vector3f(0.0f, 0.0f, 1.0f), -lo.z), Plane(Vector3f(0.0f, 0.0f, -1.0f), hi.z),
    };

    GeometryPolygonSet sets[2];
    dynamic_array<Vector3f> crossings(kMemTempAlloc);
    GeometryPolygonSet* current = &sets[0];
    GeometryPolygonSet* next = &sets[1];
    for (const int* face : kFaces)
    {
        for (int k = 0; k < 4; ++k)
            current->points.push_back(frustumPoints[face[k]]);
        current->counts.push_back(4);
    }
    // 24 points and 6 counts confirm that every push succeeded; otherwise nothing is output.
    if (current->points.size() != 24 || current->counts.size() != 6)
        return;

    for (int p = 0; p < 6; ++p)
    {
        if (!GeometryClipPolygonSet(*current, boxPlanes[p], *next, crossings))
            return;
        // The cap keeps the clipped solid closed for the planes that follow;
        // fewer than three points would vanish at the next clip anyway.
        if (p < 5 && crossings.size() >= 3)
        {
            const size_t start = next->points.size();
            next->points.resize_uninitialized(start + crossings.size());
            if (next->points.size() != start + crossings.size())
                return;
            for (size_t i = 0; i < crossings.size(); ++i)
                next->points[start + i] = crossings[i];
            next->counts.push_back(int(crossings.size()));
        }
        // current and next swap, so the output of one plane becomes the input of the next without
        // copying.
        GeometryPolygonSet* swap = current;
        current = next;
        next = swap;
    }

    // Each kept point, then where the ray along −direction leaves the box.
    const Vector3f rayDirection = -direction;
    for (size_t i = 0; i < current->points.size(); ++i)
    {
        const Vector3f& origin = current->points[i];
        outPoints.push_back(origin);

        // Slab test: tNear and tFar narrow to the parameter range where the ray lies inside all
        // three slabs.
        float tNear = -1e30f;
        float tFar = 1e30f;
        bool missed = false;
        for (int axis = 0; axis < 3 && !missed; ++axis)
        {
            const float d = rayDirection[axis];
            if (std::fabs(d) <= 1e-10f)
            {
                // A ray parallel to a slab misses unless its origin already lies within that slab.
                missed = origin[axis] < lo[axis] || origin[axis] > hi[axis];
                continue;
            }
            float t0 = (lo[axis] - origin[axis]) / d;
            float t1 = (hi[axis] - origin[axis]) / d;
            if (t0 > t1)
            {
                const float t = t0;
                t0 = t1;
                t1 = t;
            }
            tNear = t0 > tNear ? t0 : tNear;
            tFar = t1 < tFar ? t1 : tFar;
            missed = tNear > tFar;
        }
        // tFar is where the ray leaves the box. For example, a point at y = 1 in a box up to y =
        // 3, with direction (0, −1, 0), exits at t = 2, at y = 3. A negative tFar puts the box
        // behind the ray, so no exit point is added.
        if (!missed && tFar >= 0.0f)
            outPoints.push_back(origin + rayDirection * tFar);
    }
}
