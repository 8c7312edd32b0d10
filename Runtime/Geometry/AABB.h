// Axis-aligned boxes in their two forms and the box operations: corners,
// point distance and containment, box overlap (strict and inclusive) and
// boxes carried through matrices and poses.
//
// Threading: plain values, pure functions; AABB::zero is constant.
//
// Limits: IntersectAABBAABB treats touching boxes as apart, while
// IntersectAABBAABBInclusive and IntersectMinMaxAABB treat them as
// overlapping; callers choose by what a shared face should mean to them.
//
//   AABB box(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
//   AABB world;
//   TransformAABB(box, localToWorld, world);
//   if (IntersectAABBAABB(world, other)) { ... }
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

struct Sphere;

// Centre and half-size per axis.
class AABB
{
public:
    constexpr AABB() {}
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }

    // Corner i takes the maximum on x when bit 0 of i is set, on y for bit 1,
    // on z for bit 2.
    void GetVertices(Vector3f outVertices[8]) const;

    // Stored as "AABB" with "m_Center" and "m_Extent"; the passes that use it
    // include the math serialize traits for the Vector3f fields.
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    static const AABB zero;

private:
    Vector3f m_Center;
    Vector3f m_Extent;
};

inline constexpr AABB AABB::zero{};

inline bool operator==(const AABB& a, const AABB& b) { return a.GetCenter() == b.GetCenter() && a.GetExtent() == b.GetExtent(); }
inline bool operator!=(const AABB& a, const AABB& b) { return !(a == b); }

// Minimum and maximum corners. A default box is empty (+infinity, −infinity)
// so that the first Encapsulate makes it the point itself.
class MinMaxAABB
{
public:
    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& minimum, const Vector3f& maximum) : m_Min(minimum), m_Max(maximum) {}

    void Init();
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    Vector3f m_Min;
    Vector3f m_Max;
};

// Squared distance from p to the box; 0 inside or on it.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
// p clamped into the box and the squared distance between them; a point
// inside comes back unchanged with distance 0.
void ClosestPointToAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);

// Bounds included on every axis.
bool IsPointInsideAABB(const AABB& box, const Vector3f& p);
// a lies within b (shared faces allowed).
bool IsAABBInsideAABB(const AABB& a, const AABB& b);

// Strict: boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Inclusive: touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Inclusive, on the min-max form.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// When the boxes meet (IntersectMinMaxAABB), out is their common box and the
// result true; otherwise false and out is left as it was.
bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
// The sphere's centre strictly closer than its radius.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// The box through an affine matrix, kept tight for rotations: the centre as a
// point, each extent axis through the absolute 3x3 part.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The inverse of TransformAABBByPose's mapping, for a unit rotation.
void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The box around the eight transformed corners.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out);
