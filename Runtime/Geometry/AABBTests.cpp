/*
 * Tests the box operations against hand-worked numbers. Most cases use kUnitBox, centred at the
 * origin with half-size 1, so its faces lie at ±1 and distances can be checked by hand. The
 * transform tests compare the tight, corner-based and min-max paths, and the pose forms, on the
 * same inputs rather than against fixed values. The last test checks the serialized layout through
 * a type tree and then a byte round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Each component is compared within a tolerance, because transform results pass through float
// rotation and scale arithmetic.
void ExpectNearVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

const AABB kUnitBox(Vector3f::zero, Vector3f::one);

TEST(AABBTest, GetVerticesFollowsTheCornerBits)
{
    // This box has min (0.5,1,1) and max (1.5,3,5), so each corner picks per axis between those
    // values.
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 2.0f));
    Vector3f corners[8];
    box.GetVertices(corners);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 1.0f), corners[0]);
    EXPECT_EQ(Vector3f(1.5f, 1.0f, 1.0f), corners[1]);
    EXPECT_EQ(Vector3f(0.5f, 3.0f, 1.0f), corners[2]);
    EXPECT_EQ(Vector3f(1.5f, 3.0f, 1.0f), corners[3]);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 5.0f), corners[4]);
    // Corner 7 has all three bits set, so it is the maximum corner.
    EXPECT_EQ(Vector3f(1.5f, 3.0f, 5.0f), corners[7]);
}

TEST(AABBTest, ClosestPointAndSquaredDistance)
{
    struct Case
    {
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    // Edge case: x is 1 past the face and y is 2 past, giving 1 + 4 = 5. Corner case: 1 + 1 + 4 =
    // 6.
    const Case cases[] = {
        { Vector3f(0.5f, -0.5f, 0.25f), Vector3f(0.5f, -0.5f, 0.25f), 0.0f }, // inside: unchanged
        { Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 0.0f },     // on a corner
        { Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 4.0f },     // beside a face
        { Vector3f(-2.0f, 3.0f, 0.5f), Vector3f(-1.0f, 1.0f, 0.5f), 5.0f },   // beside an edge
        { Vector3f(2.0f, -2.0f, 3.0f), Vector3f(1.0f, -1.0f, 1.0f), 6.0f },   // beside a corner
    };
    for (const Case& c : cases)
    {
        Vector3f closest;
        // Seeded with -1 so the check proves the function wrote the value.
        float sqrDistance = -1.0f;
        ClosestPointToAABB(c.point, kUnitBox, closest, sqrDistance);
        EXPECT_EQ(c.closest, closest);
        EXPECT_FLOAT_EQ(c.sqrDistance, sqrDistance);
        EXPECT_FLOAT_EQ(c.sqrDistance, SqrDistancePointAABB(c.point, kUnitBox));
    }
}

TEST(AABBTest, ContainmentIncludesTheBounds)
{
    EXPECT_TRUE(IsPointInsideAABB(kUnitBox, Vector3f(1.0f, -1.0f, 1.0f)));
    EXPECT_FALSE(IsPointInsideAABB(kUnitBox, Vector3f(1.0001f, 0.0f, 0.0f)));
    EXPECT_TRUE(IsAABBInsideAABB(kUnitBox, kUnitBox));
    // This box spans x from 0 to 1 and shares the face at x = 1. The next one reaches 1.1 and
    // fails.
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)), kUnitBox));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.6f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)), kUnitBox));
    EXPECT_FALSE(IsAABBInsideAABB(kUnitBox, AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f))));
}

// Strict, inclusive and min-max forms over the same pairs: only the touching
// cases tell them apart.
TEST(AABBTest, StrictAgainstInclusiveOverlap)
{
    struct Case
    {
        const char* what;
        Vector3f otherCenter;
        bool strict;
        bool inclusive;
    };
    // The other box also has half-size 1, so the reach is 2 on every axis. A centre offset of
    // exactly 2 touches, and 2.001 separates.
    const Case cases[] = {
        { "overlapping", Vector3f(1.5f, 0.0f, 0.0f), true, true },
        { "touching faces on x", Vector3f(2.0f, 0.0f, 0.0f), false, true },
        { "touching faces on z", Vector3f(0.0f, 0.0f, -2.0f), false, true },
        { "touching edges", Vector3f(2.0f, 2.0f, 0.0f), false, true },
        { "touching corners", Vector3f(2.0f, -2.0f, 2.0f), false, true },
        { "apart on y only", Vector3f(0.0f, 2.001f, 0.0f), false, false },
        { "same box", Vector3f::zero, true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const AABB other(c.otherCenter, Vector3f::one);
        EXPECT_EQ(c.strict, IntersectAABBAABB(kUnitBox, other));
        // Checked in both orders, since the result must not depend on argument order.
        EXPECT_EQ(c.strict, IntersectAABBAABB(other, kUnitBox));
        EXPECT_EQ(c.inclusive, IntersectAABBAABBInclusive(kUnitBox, other));
        const MinMaxAABB a(kUnitBox.GetMin(), kUnitBox.GetMax());
        const MinMaxAABB b(other.GetMin(), other.GetMax());
        EXPECT_EQ(c.inclusive, IntersectMinMaxAABB(a, b));
    }
}

TEST(AABBTest, IntersectionBoxOrOutputUntouched)
{
    // Seeded with values neither box contains, so a false result can be shown to leave it
    // untouched.
    MinMaxAABB out(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(8.0f, 8.0f, 8.0f));
    const MinMaxAABB a(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    const MinMaxAABB apart(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(4.0f, 1.0f, 1.0f));
    EXPECT_FALSE(IntersectionAABBAABB(a, apart, out));
    EXPECT_EQ(Vector3f(7.0f, 7.0f, 7.0f), out.GetMin());
    EXPECT_EQ(Vector3f(8.0f, 8.0f, 8.0f), out.GetMax());

    const MinMaxAABB b(Vector3f(1.0f, -1.0f, 2.0f), Vector3f(3.0f, 1.0f, 5.0f));
    ASSERT_TRUE(IntersectionAABBAABB(a, b, out));
    // On z, a spans 0 to 2 and b spans 2 to 5. They only touch, so the result is flat with min.z =
    // max.z = 2.
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 2.0f), out.GetMin());
    EXPECT_EQ(Vector3f(2.0f, 1.0f, 2.0f), out.GetMax());
}

TEST(AABBTest, SphereMustReachStrictlyInside)
{
    // The nearest face is x = 1, so the distance is 1.5, and 2.25 < 2.56. In the next case the
    // distance is 2 with radius 2, and 4 < 4 fails.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(2.5f, 0.0f, 0.0f), 1.6f)));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3.0f, 0.0f, 0.0f), 2.0f)));  // touching
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f::zero, 0.1f)));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(0.5f, 0.0f, 0.0f), 0.0f)));  // zero radius never reaches
}

Matrix4x4f AABBTestMatrix()
{
    Matrix4x4f m;
    // The rotation is normalized to a unit quaternion, and the scale is non-uniform, so the
    // absolute-extent path is tested with scaling too.
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f));
    m.SetTRS(Vector3f(4.0f, -2.0f, 1.0f), rotation, Vector3f(2.0f, 0.5f, 3.0f));
    return m;
}

// The tight transform must equal the box around the transformed corners.
TEST(AABBTest, TransformsAgreeWithTheCorners)
{
    const AABB box(Vector3f(1.0f, -2.0f, 0.5f), Vector3f(0.5f, 1.5f, 2.0f));
    const Matrix4x4f m = AABBTestMatrix();
    AABB tight, byCorners;
    TransformAABB(box, m, tight);
    TransformAABBByCorners(box, m, byCorners);
    ExpectNearVector(byCorners.GetCenter(), tight.GetCenter());
    ExpectNearVector(byCorners.GetExtent(), tight.GetExtent());

    MinMaxAABB slow;
    // The min-max path is compared through the corner result's min and max, since the two forms
    // differ.
    TransformAABBSlow(MinMaxAABB(box.GetMin(), box.GetMax()), m, slow);
    ExpectNearVector(byCorners.GetMin(), slow.GetMin());
    ExpectNearVector(byCorners.GetMax(), slow.GetMax());
}

TEST(AABBTest, PoseTransformAndItsInverse)
{
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 0.5f));
    const Vector3f position(-3.0f, 1.0f, 2.0f);
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));

    AABB posed;
    TransformAABBByPose(box, position, rotation, posed);
    Matrix4x4f m;
    // The matrix built from the same position and rotation must give the same box as the pose
    // form.
    m.SetTR(position, rotation);
    AABB expected;
    TransformAABB(box, m, expected);
    ExpectNearVector(expected.GetCenter(), posed.GetCenter());
    ExpectNearVector(expected.GetExtent(), posed.GetExtent());

    AABB back;
    InverseTransformAABBByPose(posed, position, rotation, back);
    ExpectNearVector(box.GetCenter(), back.GetCenter());
    // Rotating a box twice grows it, except for a quarter turn: the centre round-trips exactly.
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    // This rotation's 3x3 entries are 0 or ±1, so the absolute extent only permutes axes and the
    // inverse permutes them back without growth.
    TransformAABBByPose(box, position, quarterTurn, posed);
    InverseTransformAABBByPose(posed, position, quarterTurn, back);
    ExpectNearVector(box.GetCenter(), back.GetCenter());
    ExpectNearVector(box.GetExtent(), back.GetExtent());
}

TEST(AABBTest, ZeroBoxStaysZeroThroughALinearMatrix)
{
    Matrix4x4f m = AABBTestMatrix();
    // Clearing the translation column makes the matrix linear, so the zero centre stays at zero
    // and the zero extent stays zero.
    m.Get(0, 3) = 0.0f;
    m.Get(1, 3) = 0.0f;
    m.Get(2, 3) = 0.0f;
    // Seeded with non-zero values so the comparison proves out was overwritten.
    AABB out(Vector3f::one, Vector3f::one);
    TransformAABB(AABB::zero, m, out);
    EXPECT_EQ(AABB::zero, out);
}

TEST(AABBTest, SerializedAsCenterAndExtent)
{
    AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    generator.Transfer(box, "m_AABB");
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("AABB", root.Type());
    const TypeTreeIterator center = root.FirstChild();
    EXPECT_STREQ("m_Center", center.Name());
    EXPECT_STREQ("Vector3f", center.Type());
    EXPECT_STREQ("m_Extent", center.Next().Name());
    // The path lookup must reach the float leaf under m_Extent.
    EXPECT_STREQ("float", root.FindChildByPath("m_Extent.z").Type());

    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(box, "m_AABB");
    writer.GetCachedWriter().Finish();
    // 24 bytes is six 4-byte floats, with nothing written around them.
    ASSERT_EQ(24u, bytes.size());

    AABB read;
    MemoryCacheReader source(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    reader.GetCachedReader().Open(&source, 0, bytes.size());
    reader.Transfer(read, "m_AABB");
    reader.GetCachedReader().Close();
    // Exact equality is expected, because floats written and read back as bytes keep every bit.
    EXPECT_EQ(box, read);
}
}
