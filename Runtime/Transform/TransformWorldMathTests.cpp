/*
 * Tests the world-space math of Transform: how local position, rotation and scale combine through
 * parents, including negative, zero and non-uniform scale. Each test builds transforms in a
 * TransformTestScene, links them with SetParent, sets local values, and then checks the world
 * getters against hand-worked numbers or against a second path such as a matrix or an inverse
 * call. The helpers below compare vectors and quaternions within a tolerance and build rotations
 * from an axis and an angle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformTestSupport.h"

namespace
{
// Checks each component within a tolerance instead of exact equality, for results that pass
// through division, inversion or several multiplications.
void ExpectTransformVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// q and -q are the same rotation.
void ExpectTransformRotationNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 1e-5f)
{
    // For example, expected (0,0,0,1) and actual (0,0,0,-1) have a dot product of -1, so actual is
    // negated before comparing and the check passes.
    const float sign = Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, tolerance);
    EXPECT_NEAR(expected.y, sign * actual.y, tolerance);
    EXPECT_NEAR(expected.z, sign * actual.z, tolerance);
    EXPECT_NEAR(expected.w, sign * actual.w, tolerance);
}

// Returns a unit quaternion from the sine of half the angle (in radians) on the normalized axis,
// with the cosine of half the angle in w; for example, axis (0,0,5) with angle π gives (0,0,1,0).
Quaternionf TransformTestAxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f n = Normalize(axis);
    const float s = std::sin(0.5f * angle);
    return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(0.5f * angle));
}
}

TEST(TransformWorldMath, NegativeScaleParentTable)
{
    struct Case
    {
        Vector3f parentScale;
        Quaternionf childRotation;
        Quaternionf worldRotation;
    };
    const Case cases[] = {
        { Vector3f(-1.0f, 1.0f, 1.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(0.5f, -0.5f, -0.5f, 0.5f) },
        { Vector3f(1.0f, -1.0f, 1.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(-0.5f, 0.5f, -0.5f, 0.5f) },
        { Vector3f(-1.0f, -1.0f, 1.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(-0.5f, -0.5f, 0.5f, 0.5f) },
        // -0 counts as negative.
        { Vector3f(-0.0f, 1.0f, 1.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(0.5f, -0.5f, -0.5f, 0.5f) },
        { Vector3f(2.0f, 2.0f, 2.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f) },
    };
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    // The same parent and child are reused across cases; each iteration overwrites both the parent
    // scale and the child rotation, so no case depends on an earlier one.
    for (const Case& c : cases)
    {
        parent.SetLocalScale(c.parentScale);
        child.SetLocalRotation(c.childRotation);
        const Quaternionf world = child.GetRotation();
        // Exact equality holds for these inputs. A parent scale of (-1,1,1) flips the signs of y
        // and z in (0.5,0.5,0.5,0.5), and a uniform scale of 2 leaves it unchanged.
        EXPECT_EQ(c.worldRotation, world);
        Vector3f position;
        Quaternionf rotation;
        child.GetPositionAndRotation(position, rotation);
        // The combined getter must give a bit-identical rotation to GetRotation, not just a close
        // one.
        EXPECT_EQ(world, rotation);
        // Setting the world rotation back reproduces the local one.
        child.SetRotation(world);
        // Compared only up to sign, since the round trip may return -q for the same rotation.
        ExpectTransformRotationNear(c.childRotation, child.GetLocalRotation());
    }
}

TEST(TransformWorldMath, DirectionsAndVectorsUnderNegativeScale)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    parent.SetLocalScale(Vector3f(-2.0f, 1.0f, 1.0f));
    parent.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    child.SetLocalPosition(Vector3f(1.0f, 1.0f, 0.0f));

    // Direction ignores the magnitude of the parent scale but keeps its sign, so (1,0,0) becomes
    // (-1,0,0). Vector applies the full scale and gives (-2,0,0).
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), child.TransformDirection(Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Vector3f(-2.0f, 0.0f, 0.0f), child.TransformVector(Vector3f(1.0f, 0.0f, 0.0f)));
    // 10 + (-2 × 1) = 8 on x; y passes through unscaled.
    EXPECT_EQ(Vector3f(8.0f, 1.0f, 0.0f), child.GetPosition());
    // The local point (1,0,0) plus the child offset (1,1,0) is (2,1,0) in parent space, and 10 +
    // (-2 × 2) = 6 on x.
    EXPECT_EQ(Vector3f(6.0f, 1.0f, 0.0f), child.TransformPoint(Vector3f(1.0f, 0.0f, 0.0f)));
    ExpectTransformVectorNear(Vector3f(1.0f, 0.0f, 0.0f), child.InverseTransformPoint(Vector3f(6.0f, 1.0f, 0.0f)));
    ExpectTransformVectorNear(Vector3f(1.0f, 0.0f, 0.0f), child.InverseTransformDirection(child.TransformDirection(Vector3f(1.0f, 0.0f, 0.0f))));
    ExpectTransformVectorNear(Vector3f(-2.0f, 1.0f, 1.0f), child.GetLossyScale());

    child.SetPosition(Vector3f(4.0f, 2.0f, 3.0f));
    // On x, (4 - 10) / -2 = 3; on y and z the parent scale is 1, so those values pass through.
    ExpectTransformVectorNear(Vector3f(3.0f, 2.0f, 3.0f), child.GetLocalPosition());
    ExpectTransformVectorNear(Vector3f(4.0f, 2.0f, 3.0f), child.GetPosition());
}

TEST(TransformWorldMath, ZeroScaleGivesZeroInsteadOfInfinity)
{
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    t.SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    t.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // With a zero x scale, the inverse must zero row 0 rather than dividing by zero. Row 1 keeps 1
    // on the diagonal and -2 for translation, undoing the y position of 2.
    const Matrix4x4f worldToLocal = t.GetWorldToLocalMatrix();
    for (int column = 0; column < 4; column++)
        EXPECT_EQ(0.0f, worldToLocal.Get(0, column));
    EXPECT_EQ(1.0f, worldToLocal.Get(1, 1));
    EXPECT_EQ(-2.0f, worldToLocal.Get(1, 3));
    // x maps to 0, y becomes 5 - 2 = 3, and z becomes 5 - 3 = 2.
    const Vector3f local = t.InverseTransformPoint(Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(0.0f, local.x);
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 2.0f), local);
}

TEST(TransformWorldMath, TransformTypeTable)
{
    struct Case
    {
        Vector3f scale;
        uint32_t type;
    };
    // The value 1.00005 classifies like 1, so the check allows a small tolerance. -0 gives a
    // different result from +0, so the sign bit of zero counts as negative.
    const Case cases[] = {
        { Vector3f(1.0f, 1.0f, 1.0f), 0 },
        { Vector3f(1.0f, 1.0f, 1.00005f), 0 },
        { Vector3f(2.0f, 2.0f, 2.0f), 1 },
        { Vector3f(1.0f, 2.0f, 1.0f), 2 },
        { Vector3f(-1.0f, 1.0f, 1.0f), 6 },
        { Vector3f(-1.0f, -1.0f, 1.0f), 2 },
        { Vector3f(-1.0f, -1.0f, -1.0f), 6 },
        { Vector3f(-0.0f, 0.0f, 0.0f), 6 },
        { Vector3f(0.0f, 0.0f, 0.0f), 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, TransformHierarchy::CalculateTransformType(c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;

    struct HierarchyCase
    {
        Vector3f parentScale;
        Vector3f childScale;
        uint32_t type;
    };
    const HierarchyCase hierarchyCases[] = {
        { Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 0 },
        { Vector3f(2.0f, 2.0f, 2.0f), Vector3f(1.0f, 1.0f, 1.0f), 1 },
        { Vector3f(2.0f, 2.0f, 2.0f), Vector3f(1.0f, 3.0f, 1.0f), 2 },
        { Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 6 },
        // Two odd negative levels cancel; the non-uniform bit stays.
        { Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(1.0f, -1.0f, 1.0f), 2 },
    };
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    for (const HierarchyCase& c : hierarchyCases)
    {
        parent.SetLocalScale(c.parentScale);
        child.SetLocalScale(c.childScale);
        // Classification is taken over the whole chain, so parent and child scales combine. For
        // example, a single negative axis at each of two levels ends up like a plain non-uniform
        // scale.
        EXPECT_EQ(c.type, child.CalculateTransformTypeInHierarchy());
    }
}

TEST(TransformWorldMath, MatricesAgreeWithPointTransforms)
{
    TransformTestScene scene;
    Transform& root = scene.Make("root");
    Transform& middle = scene.Make("middle");
    Transform& leaf = scene.Make("leaf");
    ASSERT_TRUE(middle.SetParent(&root));
    ASSERT_TRUE(leaf.SetParent(&middle));
    // Three levels with arbitrary axes, non-uniform scale and one negative axis keep the matrices
    // away from trivial forms. The 1e-4 tolerance allows for rounding accumulated over the chain.
    root.SetLocalPositionRotationScale(Vector3f(1.0f, -2.0f, 3.0f), TransformTestAxisAngle(Vector3f(1.0f, 2.0f, 3.0f), 0.7f), Vector3f(2.0f, 3.0f, 0.5f));
    middle.SetLocalPositionRotationScale(Vector3f(0.5f, 0.0f, -1.0f), TransformTestAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.2f), Vector3f(1.0f, -1.0f, 2.0f));
    leaf.SetLocalPositionRotationScale(Vector3f(0.0f, 4.0f, 0.0f), TransformTestAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), -0.4f), Vector3f(1.5f, 1.5f, 1.5f));

    const Vector3f point(0.3f, -0.7f, 1.1f);
    const Matrix4x4f localToWorld = leaf.GetLocalToWorldMatrix();
    // The point path and the matrix path must agree, and each inverse must undo its forward
    // counterpart.
    ExpectTransformVectorNear(leaf.TransformPoint(point), localToWorld.MultiplyPoint3(point), 1e-4f);
    ExpectTransformVectorNear(leaf.GetPosition(), localToWorld.GetPosition(), 1e-4f);
    ExpectTransformVectorNear(point, leaf.GetWorldToLocalMatrix().MultiplyPoint3(localToWorld.MultiplyPoint3(point)), 1e-4f);
    ExpectTransformVectorNear(point, leaf.InverseTransformPoint(leaf.TransformPoint(point)), 1e-4f);

    // The scale-free matrices must still be mutual inverses and share the same translation as the
    // full matrix.
    const Matrix4x4f noScale = leaf.GetLocalToWorldMatrixNoScale();
    ExpectTransformVectorNear(point, leaf.GetWorldToLocalMatrixNoScale().MultiplyPoint3(noScale.MultiplyPoint3(point)), 1e-4f);
    ExpectTransformVectorNear(leaf.GetPosition(), noScale.GetPosition(), 1e-4f);

    // World rotation-scale with the world rotation taken out: rotation part of M.
    const Matrix3x3f rotationScale = leaf.GetWorldRotationAndScale();
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(leaf.GetRotation(), rotation);
    const Matrix3x3f rebuilt = rotation * rotationScale;
    // The bool comparisons convert to 0 or 1, giving the basis vector for each column.
    for (int column = 0; column < 3; column++)
        ExpectTransformVectorNear(localToWorld.MultiplyVector3(Vector3f(column == 0, column == 1, column == 2)), rebuilt.GetColumn(column), 1e-4f);
}

TEST(TransformWorldMath, ReparentingKeepsWorldValuesUnderUniformScale)
{
    TransformTestScene scene;
    Transform& from = scene.Make("from");
    Transform& to = scene.Make("to");
    Transform& toChild = scene.Make("toChild");
    Transform& moved = scene.Make("moved");
    ASSERT_TRUE(toChild.SetParent(&to));
    ASSERT_TRUE(moved.SetParent(&from));
    from.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), TransformTestAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.5f), Vector3f(2.0f, 2.0f, 2.0f));
    to.SetLocalPositionRotationScale(Vector3f(-4.0f, 0.0f, 1.0f), TransformTestAxisAngle(Vector3f(1.0f, 1.0f, 0.0f), 1.1f), Vector3f(0.5f, 0.5f, 0.5f));
    toChild.SetLocalPositionRotationScale(Vector3f(0.0f, 1.0f, 0.0f), TransformTestAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), -0.3f), Vector3f(3.0f, 3.0f, 3.0f));
    moved.SetLocalPositionRotationScale(Vector3f(0.5f, 0.5f, 0.5f), TransformTestAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.9f), Vector3f(1.0f, 2.0f, 3.0f));

    // World values are captured before reparenting so they can be compared afterwards.
    const Vector3f position = moved.GetPosition();
    const Quaternionf rotation = moved.GetRotation();
    const Vector3f scale = moved.GetLossyScale();
    ASSERT_TRUE(moved.SetParent(&toChild, Transform::kWorldPositionStays));
    ExpectTransformVectorNear(position, moved.GetPosition(), 1e-4f);
    ExpectTransformRotationNear(rotation, moved.GetRotation(), 1e-5f);
    // Lossy scale survives a world-preserving reparent because every ancestor here has uniform
    // scale, even though the moved transform itself is non-uniform (1,2,3).
    ExpectTransformVectorNear(scale, moved.GetLossyScale(), 1e-4f);

    // Without bit 0 the local values stay.
    const Vector3f local = moved.GetLocalPosition();
    // The local position is carried over unchanged, so the world position moves to follow the new
    // parent.
    ASSERT_TRUE(moved.SetParent(&from, Transform::kLocalPositionStays));
    EXPECT_EQ(local, moved.GetLocalPosition());
    // Back to a root: the world values become the local ones.
    const Vector3f world = moved.GetPosition();
    // Detaching with the world kept copies the world position into local storage.
    ASSERT_TRUE(moved.SetParent(nullptr, Transform::kWorldPositionStays));
    ExpectTransformVectorNear(world, moved.GetLocalPosition(), 1e-4f);
}

TEST(TransformWorldMath, EulerAnglesMatchTheMathLibraryForEveryOrder)
{
    const Vector3f angles[] = {
        Vector3f(30.0f, 0.0f, 0.0f), Vector3f(0.0f, 45.0f, 0.0f), Vector3f(0.0f, 0.0f, 60.0f),
        Vector3f(10.0f, 20.0f, 30.0f), Vector3f(-75.0f, 160.0f, 5.0f), Vector3f(400.0f, -200.0f, 90.0f),
    };
    TransformTestScene scene;
    Transform& t = scene.Make("t");
    // Every order is tried with every angle, including values past ±180 (400, -200). Degrees are
    // converted with kDeg2Rad, and the tolerance is 2e-5.
    for (int order = 0; order < kRotationOrderCount; order++)
    {
        for (const Vector3f& degrees : angles)
        {
            t.SetLocalEulerAngles(degrees, RotationOrder(order));
            const Quaternionf expected = EulerToQuaternion(degrees * kDeg2Rad, RotationOrder(order));
            ExpectTransformRotationNear(expected, t.GetLocalRotation(), 2e-5f);
        }
    }
    // The capture is created after the loop, so it records only the entries from the call below.
    LogCapture log;
    const Quaternionf before = t.GetLocalRotation();
    // Order 6 must leave the rotation untouched and add exactly one log entry.
    t.SetLocalEulerAngles(Vector3f(1.0f, 2.0f, 3.0f), RotationOrder(6));
    EXPECT_EQ(before, t.GetLocalRotation());
    EXPECT_EQ(1u, log.Entries().size());
}

TEST(TransformWorldMath, RotateAround)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    parent.SetLocalRotation(TransformTestAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.8f));
    child.SetLocalRotation(TransformTestAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.3f));

    const Quaternionf world = child.GetRotation();
    // The axis (0,2,0) is not unit length, and the angle is π/2. The expected result premultiplies
    // a world-space turn about +y onto the previous world rotation, even though the parent itself
    // is rotated.
    child.RotateAround(Vector3f(0.0f, 2.0f, 0.0f), 0.5f * kPI);
    ExpectTransformRotationNear(TransformTestAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f * kPI) * world, child.GetRotation(), 1e-5f);

    // A zero axis or angle applies the identity.
    const Quaternionf local = child.GetLocalRotation();
    // A zero axis and then a zero angle must each leave the local rotation as it was, within 1e-6.
    child.RotateAround(Vector3f::zero, 1.0f);
    ExpectTransformRotationNear(local, child.GetLocalRotation(), 1e-6f);
    child.RotateAround(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    ExpectTransformRotationNear(local, child.GetLocalRotation(), 1e-6f);

    // On a root the world rotation is stored directly.
    parent.SetRotation(Quaternionf(0.0f, 0.0f, 2.0f, 0.0f));
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f), parent.GetLocalRotation());
}

TEST(TransformWorldMath, MoveLocalPointToAndPositionAndRotation)
{
    TransformTestScene scene;
    Transform& parent = scene.Make("parent");
    Transform& child = scene.Make("child");
    ASSERT_TRUE(child.SetParent(&parent));
    parent.SetLocalPositionRotationScale(Vector3f(1.0f, 1.0f, 1.0f), TransformTestAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.6f), Vector3f(2.0f, 2.0f, 2.0f));
    child.SetLocalRotation(TransformTestAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.2f));

    // After the move, the child's local point (0,1,0) must land on world (5,-1,2) under the
    // rotated, scaled parent.
    child.MoveLocalPointTo(Vector3f(5.0f, -1.0f, 2.0f), Vector3f(0.0f, 1.0f, 0.0f));
    ExpectTransformVectorNear(Vector3f(5.0f, -1.0f, 2.0f), child.TransformPoint(Vector3f(0.0f, 1.0f, 0.0f)), 1e-4f);

    const Quaternionf target = TransformTestAxisAngle(Vector3f(1.0f, 1.0f, 1.0f), 1.0f);
    // Position and rotation are set together in world space, then checked through the world
    // getters.
    child.SetPositionAndRotation(Vector3f(-3.0f, 0.0f, 0.0f), target);
    ExpectTransformVectorNear(Vector3f(-3.0f, 0.0f, 0.0f), child.GetPosition(), 1e-4f);
    ExpectTransformRotationNear(target, child.GetRotation(), 1e-5f);

    // The values set without notification must still read back, and the child's entry in
    // pendingChanges must stay 0.
    child.SetPositionWithoutNotification(Vector3f(0.0f, 0.0f, 0.0f));
    child.SetRotationWithoutNotification(Quaternionf::identity);
    ExpectTransformVectorNear(Vector3f::zero, child.GetPosition(), 1e-4f);
    ExpectTransformRotationNear(Quaternionf::identity, child.GetRotation(), 1e-5f);
    const TransformAccess access = child.GetTransformAccess();
    EXPECT_EQ(0, access.hierarchy->pendingChanges[access.index]);
}
