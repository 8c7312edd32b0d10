/*
 * Implements the box operations on both forms: the centre-extent AABB for most queries, and
 * MinMaxAABB where a box is grown point by point. The distance and sphere tests share
 * ClosestPointToAABB. The tight transforms share GeometryAbsTransformExtent, while the
 * corner-based transforms build a fresh MinMaxAABB from eight corners, so the two paths can be
 * checked against each other.
 */
#include "Runtime/Geometry/AABB.h"

#include <cmath>
#include <limits>

#include "Runtime/Geometry/Sphere.h"

void AABB::GetVertices(Vector3f outVertices[8]) const
{
    const Vector3f lo = m_Center - m_Extent;
    const Vector3f hi = m_Center + m_Extent;
    // For example, i = 5 (binary 101) gives (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        outVertices[i] = Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

void MinMaxAABB::Init()
{
    // An Init box with no points has min above max, so IntersectMinMaxAABB never reports it as
    // meeting a finite box.
    const float inf = std::numeric_limits<float>::infinity();
    m_Min = Vector3f(inf, inf, inf);
    m_Max = Vector3f(-inf, -inf, -inf);
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    Vector3f closest;
    float sqrDistance;
    // Only the distance is kept; the clamped point is discarded.
    ClosestPointToAABB(p, box, closest, sqrDistance);
    return sqrDistance;
}

void ClosestPointToAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    float sqrDistance = 0.0f;
    Vector3f closest = p;
    // Each axis is clamped on its own and adds to the sum. For p = (3,0,0) against the box from -1
    // to 1, x gives delta 2, adding 4, and y and z are inside and add 0. A coordinate exactly on a
    // face takes neither branch.
    for (int i = 0; i < 3; ++i)
    {
        if (p[i] < lo[i])
        {
            const float delta = p[i] - lo[i];
            sqrDistance += delta * delta;
            closest[i] = lo[i];
        }
        else if (p[i] > hi[i])
        {
            const float delta = p[i] - hi[i];
            sqrDistance += delta * delta;
            closest[i] = hi[i];
        }
    }
    outPoint = closest;
    outSqrDistance = sqrDistance;
}

bool IsPointInsideAABB(const AABB& box, const Vector3f& p)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool IsAABBInsideAABB(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax();
    const Vector3f bMin = b.GetMin(), bMax = b.GetMax();
    // Equal boxes pass, because every comparison allows equality.
    return aMin.x >= bMin.x && aMin.y >= bMin.y && aMin.z >= bMin.z && aMax.x <= bMax.x && aMax.y <= bMax.y && aMax.z <= bMax.z;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // The boxes are separate on an axis when their centre distance reaches the sum of their
    // half-sizes. For two half-size-1 boxes 2 apart on x, distance 2 < reach 2 is false, so boxes
    // that only touch are apart.
    const Vector3f distance = Abs(a.GetCenter() - b.GetCenter());
    const Vector3f reach = a.GetExtent() + b.GetExtent();
    return distance.x < reach.x && distance.y < reach.y && distance.z < reach.z;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    const Vector3f distance = Abs(a.GetCenter() - b.GetCenter());
    const Vector3f reach = a.GetExtent() + b.GetExtent();
    // With <=, the same touching pair (2 <= 2) counts as overlapping.
    return distance.x <= reach.x && distance.y <= reach.y && distance.z <= reach.z;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // An axis separates the boxes only when one starts strictly after the other ends, so a
        // shared face does not separate them.
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    // On failure, out is returned as it was.
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // The common box takes the larger of the mins and the smaller of the maxes. Boxes that only
    // touch give a flat box with min equal to max on that axis.
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // With a strict <, a sphere that only touches the box fails, and so does a zero-radius sphere
    // centred inside (0 < 0).
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

// Extent through the absolute values of a 3x3 given as element (row, column).
template<class MatrixType>
static Vector3f GeometryAbsTransformExtent(const MatrixType& m, const Vector3f& extent)
{
    Vector3f out;
    // Output axis i sums |m(i,j)| * extent_j, the rotated half-size projected onto axis i. For
    // rows (0,-1,0), (1,0,0), (0,0,1) and extent (1,2,3), this gives (2,1,3).
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0)) * extent.x + std::fabs(m.Get(i, 1)) * extent.y + std::fabs(m.Get(i, 2)) * extent.z;
    return out;
}

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    // The centre takes the translation, but the extent uses only the 3x3 part, so translation
    // never changes the size.
    const Vector3f center = matrix.MultiplyPoint3(box.GetCenter());
    out.SetCenterAndExtent(center, GeometryAbsTransformExtent(matrix, box.GetExtent()));
}

void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    const Vector3f center = m.MultiplyVector3(box.GetCenter()) + position;
    out.SetCenterAndExtent(center, GeometryAbsTransformExtent(m, box.GetExtent()));
}

void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f m;
    // The position is subtracted first and the conjugate rotation applied after, reversing
    // TransformAABBByPose's rotate-then-add. The extent goes through the absolute matrix again, so
    // it comes back the same size or larger.
    QuaternionToMatrix3x3(Conjugate(rotation), m);
    const Vector3f center = m.MultiplyVector3(box.GetCenter() - position);
    out.SetCenterAndExtent(center, GeometryAbsTransformExtent(m, box.GetExtent()));
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f corners[8];
    box.GetVertices(corners);
    // The box starts empty, so the first corner sets both min and max.
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    out.SetCenterAndExtent(bounds.GetCenter(), bounds.GetExtent());
}

void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    const Vector3f& lo = box.GetMin();
    const Vector3f& hi = box.GetMax();
    MinMaxAABB bounds;
    for (int i = 0; i < 8; ++i)
    {
        // These are the same corner bits as GetVertices, read directly from the min-max form.
        const Vector3f corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    }
    out = bounds;
}
