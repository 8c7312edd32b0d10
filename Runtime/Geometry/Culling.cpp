/*
 * Decides whether boxes and spheres survive a set of planes, where each plane keeps the points
 * with n·p + d ≥ 0. The plain box tests loop over Plane structs through one box-versus-plane
 * helper. PrepareOptimizedPlanes first regroups planes four to a group in structure-of-arrays
 * form; the regrouped box and sphere tests then evaluate a whole group per step, with an SSE2 path
 * where available. The transformed box-sphere test and the plane depth query stand alone.
 */
#include "Runtime/Geometry/Culling.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The box's furthest reach in front of the plane: negative means wholly behind.
static inline bool GeometryBoxBehindPlane(const Vector3f& center, const Vector3f& extent, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    // |n|·extent picks, on each axis, the corner that leans furthest along n. A reach of exactly 0
    // means touching and is kept. Planes need not be unit length.
    const float reach = plane.distance + n.x * center.x + n.y * center.y + n.z * center.z
        + std::fabs(n.x) * extent.x + std::fabs(n.y) * extent.y + std::fabs(n.z) * extent.z;
    return reach < 0.0f;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    const Vector3f& center = box.GetCenter();
    const Vector3f& extent = box.GetExtent();
    // Returns at the first plane that culls, so plane order changes the cost but not the result. A
    // count ≤ 0 skips the loop.
    for (int i = 0; i < count; ++i)
    {
        if (GeometryBoxBehindPlane(center, extent, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane frustum[6])
{
    return IntersectAABBPlaneBounds(box, frustum, 6);
}

bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    const Vector3f& center = box.GetCenter();
    const Vector3f& extent = box.GetExtent();
    // Bit k selects planes[k]. Shifting the mask down ends the loop after its highest set bit, so
    // 0x5 reads planes 0 and 2 only.
    for (int k = 0; mask != 0; ++k, mask >>= 1)
    {
        if ((mask & 1u) != 0 && GeometryBoxBehindPlane(center, extent, planes[k]))
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out)
{
    const int rounded = RoundUpPlaneCount(count);
    for (int i = 0; i < rounded; ++i)
    {
        // Lanes past count repeat planes[count − 1]. For count 6, rounded is 8, and lanes 2 and 3
        // of group 1 copy plane 5, which can only cull what plane 5 already culls.
        const Plane& plane = planes[i < count ? i : count - 1];
        OptimizedPlaneGroup& group = out[i / 4];
        const int lane = i % 4;
        group.normalX[lane] = plane.normal.x;
        group.normalY[lane] = plane.normal.y;
        group.normalZ[lane] = plane.normal.z;
        group.distance[lane] = plane.distance;
    }
    return rounded;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int count)
{
    // Ceiling division, so a count of 6 reads two groups. Padding lanes repeat a real plane and
    // leave the result unchanged.
    const int groupCount = count > 0 ? (count + 3) / 4 : 0;
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
#if defined(__SSE2__)
    // ANDing with this mask clears each float's sign bit, giving |n| per lane for the extent term.
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
    const __m128 ex = _mm_set1_ps(e.x), ey = _mm_set1_ps(e.y), ez = _mm_set1_ps(e.z);
    for (int g = 0; g < groupCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        const __m128 nx = _mm_loadu_ps(group.normalX.GetPtr());
        const __m128 ny = _mm_loadu_ps(group.normalY.GetPtr());
        const __m128 nz = _mm_loadu_ps(group.normalZ.GetPtr());
        __m128 reach = _mm_loadu_ps(group.distance.GetPtr());
        reach = _mm_add_ps(reach, _mm_mul_ps(nx, cx));
        reach = _mm_add_ps(reach, _mm_mul_ps(ny, cy));
        reach = _mm_add_ps(reach, _mm_mul_ps(nz, cz));
        reach = _mm_add_ps(reach, _mm_mul_ps(_mm_and_ps(nx, signMask), ex));
        reach = _mm_add_ps(reach, _mm_mul_ps(_mm_and_ps(ny, signMask), ey));
        reach = _mm_add_ps(reach, _mm_mul_ps(_mm_and_ps(nz, signMask), ez));
        // movemask packs the four lane comparisons into bits, so any lane with reach below zero
        // culls the box.
        if (_mm_movemask_ps(_mm_cmplt_ps(reach, _mm_setzero_ps())) != 0)
            return false;
    }
#else
    for (int g = 0; g < groupCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float nx = group.normalX[lane], ny = group.normalY[lane], nz = group.normalZ[lane];
            const float reach = group.distance[lane] + nx * c.x + ny * c.y + nz * c.z
                + std::fabs(nx) * e.x + std::fabs(ny) * e.y + std::fabs(nz) * e.z;
            if (reach < 0.0f)
                return false;
        }
    }
#endif
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int count)
{
    const int groupCount = count > 0 ? (count + 3) / 4 : 0;
    const Vector3f& c = sphere.center;
    // Culls when the centre lies more than radius behind a plane. A distance equal to −radius
    // keeps the sphere.
    const float limit = -sphere.radius;
    for (int g = 0; g < groupCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float distance = group.normalX[lane] * c.x + group.normalY[lane] * c.y + group.normalZ[lane] * c.z + group.distance[lane];
            if (distance < limit)
                return false;
        }
    }
    return true;
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, uint32_t flags, const Sphere& sphere)
{
    const Vector3f& extent = box.GetExtent();
    const float radius = sphere.radius;
    const Vector3f columns[3] = { matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ() };

    // Without non-uniform scale the box's axes stay orthogonal and equally scaled, so the sphere
    // remains a sphere in box space.
    if ((flags & kTransformedAABBNonUniformScale) == 0)
    {
        // Rigid or uniformly scaled: bring the sphere into the box's space.
        const float s = flags != 0 ? 1.0f / Magnitude(columns[0]) : 1.0f;
        const Vector3f offset = sphere.center - matrix.GetPosition();
        // Dotting with a column and scaling by s² gives the local coordinate. With scale 2, the
        // column has length 2 and s = 0.5, so a world offset of 4 along it becomes 4·2·0.25 = 2.
        const Vector3f q(s * s * Dot(offset, columns[0]), s * s * Dot(offset, columns[1]), s * s * Dot(offset, columns[2]));
        const float r = s * radius;
        // Strict comparison: a sphere that only touches the box counts as a miss here.
        return SqrDistancePointAABB(q, box) < r * r;
    }

    const Vector3f v = sphere.center - matrix.MultiplyPoint3(box.GetCenter());
    if (SqrMagnitude(v) < radius * radius)
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int j = 0; j < 3; ++j)
    {
        lengths[j] = Magnitude(columns[j]);
        axes[j] = lengths[j] > 0.0f ? columns[j] / lengths[j] : Vector3f::zero;
    }
    // The largest |cos| between any pair of unit axes. Above 1e-4, the axes are treated as
    // non-orthogonal.
    const float skew = std::max(std::max(std::fabs(Dot(axes[0], axes[1])), std::fabs(Dot(axes[1], axes[2]))), std::fabs(Dot(axes[2], axes[0])));
    const bool skewed = skew > 0.0001f;

    float u[3];
    if (skewed)
    {
        // Skewed axes: measure along the face normals of the parallelepiped.
        Matrix4x4f basis;
        basis.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f normalMatrix;
        // After inversion and transpose, each column is perpendicular to the other two axes,
        // giving the parallelepiped's face normals.
        basis.InvertGeneral3D(normalMatrix);
        normalMatrix.Transpose();
        const Vector3f normals[3] = { normalMatrix.GetAxisX(), normalMatrix.GetAxisY(), normalMatrix.GetAxisZ() };
        for (int j = 0; j < 3; ++j)
        {
            const Vector3f normal = NormalizeSafe(normals[j]);
            // h is the box's half thickness along this face normal, and u[j] is how far the offset
            // reaches beyond that slab.
            const float h = extent[j] * Dot(columns[j], normal);
            u[j] = std::max(std::fabs(Dot(v, normal)) - std::fabs(h), 0.0f);
        }
        // A hit unless some slab gap reaches the radius. For the sheared box in the tests, a
        // centre 0.5 above the top face hits with radius 0.55.
        return std::max(std::max(u[0], u[1]), u[2]) < radius;
    }

    for (int j = 0; j < 3; ++j)
    {
        const float h = extent[j] * lengths[j];
        // With orthogonal axes, u[j] is the outside distance along each axis, and their squared
        // sum is the squared distance to the box.
        u[j] = std::max(std::fabs(Dot(v, axes[j])) - std::fabs(h), 0.0f);
    }
    return u[0] * u[0] + u[1] * u[1] + u[2] * u[2] < radius * radius;
}

float SmallestPlaneDepth(const Vector3f& p, const Plane* planes, int count)
{
    bool behindAny = false;
    float leastDepth = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(p);
        // Keeps the least depth among planes with a negative distance: distances −1 and −3 give 1.
        // If no distance is negative, the result stays 0.
        if (distance < 0.0f && (!behindAny || -distance < leastDepth))
        {
            leastDepth = -distance;
            behindAny = true;
        }
    }
    return leastDepth;
}
