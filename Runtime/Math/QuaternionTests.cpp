/*
 * Google Test checks of the quaternion functions. Each expectation is compared against something
 * built independently: hand-made axis-angle quaternions, one matrix applied per Euler axis, or a
 * double-precision Newton iteration for the polar factor. Random inputs come from MathTestRandom
 * with a fixed seed, so every run sees the same values. The tests share only the constant order
 * tables in the anonymous namespace. Those tables are indexed by the RotationOrder value itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Listed in the same sequence as the rows of kOrderAxes and kSequence, which are looked up by the
// order's value, so kOrderXYZ through kOrderZYX are taken to be 0 through 5.
const RotationOrder kAllRotationOrders[] = { kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX };

// Which angle is the middle (arcsine) one and which acts first, per order.
struct QuaternionTestOrderAxes
{
    // Component indices, 0 = x, 1 = y, 2 = z; the third, last-applied angle is 3 − first − middle,
    // since the three indices sum to 3. For XYZ, {1, 0}: x first, y middle, z last.
    int middle;
    int first;
};
const QuaternionTestOrderAxes kOrderAxes[] = {
    { 1, 0 }, // XYZ
    { 2, 0 }, // XZY
    { 2, 1 }, // YZX
    { 0, 1 }, // YXZ
    { 0, 2 }, // ZXY
    { 1, 2 }, // ZYX
};

// Unit quaternion for a turn of angle about axis, whose length does not matter since it is
// normalised: vector part axis·sin(angle/2), w = cos(angle/2). For zAxis and π/2 this gives (0, 0,
// √½, √½).
Quaternionf QuaternionTestAxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f a = Normalize(axis) * std::sin(angle * 0.5f);
    return Quaternionf(a.x, a.y, a.z, std::cos(angle * 0.5f));
}

// Applies the three axis rotations one after the other, in the order's
// sequence, without going through quaternion products.
Vector3f QuaternionTestRotateInSequence(const Vector3f& angles, RotationOrder order, Vector3f v)
{
    // Row per order lists the axes in the sequence they act: XYZ is x, y, z and ZXY (row 4) is z,
    // x, y. Each step multiplies the already-rotated v, so later axes act on the result of earlier
    // ones.
    static const int kSequence[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 2, 0 }, { 1, 0, 2 }, { 2, 0, 1 }, { 2, 1, 0 } };
    const Vector3f axes[3] = { Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis };
    for (int step = 0; step < 3; ++step)
    {
        const int axis = kSequence[order][step];
        Matrix3x3f m;
        m.SetAxisAngle(axes[axis], angles[axis]);
        v = m.MultiplyVector3(v);
    }
    return v;
}
}

TEST(Quaternion, HamiltonProductAppliesTheRightOperandFirst)
{
    // Built from sine and cosine rather than EulerToQuaternion, so these checks depend only on the
    // product and RotateVectorByQuat.
    const Quaternionf aboutZ = QuaternionTestAxisAngle(Vector3f::zAxis, 0.5f * kPI);
    const Quaternionf aboutX = QuaternionTestAxisAngle(Vector3f::xAxis, 0.5f * kPI);

    // x first takes y to z, which z then leaves alone.
    EXPECT_TRUE(VectorsNear(Vector3f::zAxis, RotateVectorByQuat(aboutZ * aboutX, Vector3f::yAxis), 1e-6f));
    // z first takes y to −x, which x then leaves alone.
    EXPECT_TRUE(VectorsNear(-Vector3f::xAxis, RotateVectorByQuat(aboutX * aboutZ, Vector3f::yAxis), 1e-6f));

    // Random triples check that the product matches nested rotation and that Inverse undoes a
    // product, which need not come out exactly unit length.
    MathTestRandom random(3);
    for (int i = 0; i < 100; ++i)
    {
        const Quaternionf a = random.Rotation();
        const Quaternionf b = random.Rotation();
        const Quaternionf c = random.Rotation();
        const Vector3f v = random.Vector(-2.0f, 2.0f);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(a, RotateVectorByQuat(b, v)), RotateVectorByQuat(a * b, v), 1e-5f));
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(a, RotateVectorByQuat(b, RotateVectorByQuat(c, v))),
            RotateVectorByQuat(QuaternionMultiply3(a, b, c), v), 1e-5f));
        EXPECT_TRUE(VectorsNear(v, RotateVectorByQuat(Inverse(a * b), RotateVectorByQuat(a * b, v)), 1e-5f));
    }
}

TEST(Quaternion, MatrixConversionsAgreeWithVectorRotation)
{
    MathTestRandom random(5);
    for (int i = 0; i < 200; ++i)
    {
        const Quaternionf q = random.Rotation();
        const Vector3f v = random.Vector(-3.0f, 3.0f);
        Matrix4x4f m4;
        m4.SetZero();
        // m4 is zeroed first, so the checks on the position, the bottom row and element 15 show
        // that QuaternionToMatrix writes them itself.
        QuaternionToMatrix(q, m4);
        Matrix3x3f m3;
        QuaternionToMatrix3x3(q, m3);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, v), m4.MultiplyVector3(v), 1e-5f));
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, v), m3.MultiplyVector3(v), 1e-5f));
        EXPECT_EQ(Vector3f::zero, m4.GetPosition());
        EXPECT_EQ(0.0f, m4.Get(3, 0));
        EXPECT_EQ(1.0f, m4[15]);
        // q and −q give the same matrix, so the round trip cannot be required to return q's exact
        // signs.
        EXPECT_TRUE(SameRotation(q, MatrixToQuaternion(m3), 1e-6f));
        EXPECT_TRUE(SameRotation(q, MatrixToQuaternion(m4), 1e-6f));
    }

    // Half turns have a trace of −1 and take the largest-diagonal branch for
    // each axis in turn.
    const Vector3f axes[] = { Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis, Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 1.0f) };
    for (const Vector3f& axis : axes)
    {
        // A half turn has w = cos(π/2) ≈ 0. The diagonal axes (1,1,0) and (0,1,1) make two
        // diagonal entries tie for largest.
        const Quaternionf q = QuaternionTestAxisAngle(axis, kPI);
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        const Quaternionf back = MatrixToQuaternion(m);
        EXPECT_TRUE(SameRotation(q, back, 1e-6f)) << axis.x << ", " << axis.y << ", " << axis.z;
        // Whichever branch is taken must still produce unit length.
        EXPECT_NEAR(1.0f, Magnitude(back), 1e-6f);
    }
}

TEST(Quaternion, NormalizeSafeGivesTheIdentityForNoRotation)
{
    // (0, 3, 0, 4) has length 5 and scales to (0, 0.6, 0, 0.8).
    EXPECT_TRUE(SameRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), NormalizeSafe(Quaternionf(0.0f, 3.0f, 0.0f, 4.0f)), 1e-7f));
    // Squared length 5e-20 is tiny but above 1e-30, so this is normalised rather than replaced.
    EXPECT_NEAR(1.0f, Magnitude(NormalizeSafe(Quaternionf(1e-10f, 0.0f, 0.0f, 2e-10f))), 1e-6f);
    EXPECT_EQ(Quaternionf::identity, NormalizeSafe(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    // Squared length 1e-32 is at or below 1e-30, so the identity comes back.
    EXPECT_EQ(Quaternionf::identity, NormalizeSafe(Quaternionf(1e-16f, 0.0f, 0.0f, 0.0f)));
    // A NaN makes the squared length fail the > comparison, which also yields the identity.
    EXPECT_EQ(Quaternionf::identity, NormalizeSafe(Quaternionf(std::nanf(""), 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(Quaternionf::identity, Quaternionf());
}

TEST(EulerToQuaternion, AppliesTheAxesInTheNamedSequence)
{
    MathTestRandom random(7);
    for (RotationOrder order : kAllRotationOrders)
    {
        for (int i = 0; i < 50; ++i)
        {
            const Vector3f angles = random.Vector(-kPI, kPI);
            const Vector3f v = random.Vector(-1.0f, 1.0f);
            // The quaternion must rotate v exactly as the per-axis matrix sequence does, for every
            // order and random angles in [−π, π].
            EXPECT_TRUE(VectorsNear(QuaternionTestRotateInSequence(angles, order, v), RotateVectorByQuat(EulerToQuaternion(angles, order), v), 1e-5f))
                << "order " << order;
        }
    }
    // The default order argument must behave as kOrderZXY.
    EXPECT_EQ(EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), kOrderZXY), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)));
    // Values on either side of 0–5 both give the all-zero quaternion.
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), RotationOrder(6)));
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), RotationOrder(-1)));
}

TEST(QuaternionToEuler, RoundTripsAnglesInsideThePrincipalRanges)
{
    MathTestRandom random(13);
    for (RotationOrder order : kAllRotationOrders)
    {
        EXPECT_EQ(Vector3f::zero, QuaternionToEuler(Quaternionf::identity, order)) << "order " << order;
        for (int i = 0; i < 300; ++i)
        {
            // Kept 0.01 inside [−π, π] and, for the middle angle, inside [−π/2, π/2]. This makes
            // the decomposition unique, away from wrap-around and from gimbal lock.
            Vector3f angles = random.Vector(-kPI + 0.01f, kPI - 0.01f);
            angles[kOrderAxes[order].middle] = random.Range(-0.5f * kPI + 0.01f, 0.5f * kPI - 0.01f);
            const Vector3f back = QuaternionToEuler(EulerToQuaternion(angles, order), order);
            EXPECT_TRUE(VectorsNear(angles, back, 2e-4f)) << "order " << order;
        }
    }
    // An order outside 0–5 yields zero angles even for a real rotation.
    EXPECT_EQ(Vector3f::zero, QuaternionToEuler(QuaternionTestAxisAngle(Vector3f::xAxis, 1.0f), RotationOrder(9)));
}

TEST(QuaternionToEuler, GimbalLockAtTheThresholdOfEveryOrder)
{
    // Lock terms (half the sine of the middle angle) around the threshold
    // 0.499999: clearly below, just below, just above and at a quarter turn.
    struct Case
    {
        // Half the sine of the middle angle; its magnitude is compared with 0.499999.
        float lockTerm;
        bool locked;
    };
    // Middle angles follow from asin(2·term): 0.49999 is about 0.0063 short of a quarter turn,
    // 0.4999997 about 0.0011 short, and 0.5 is exactly π/2.
    const Case cases[] = {
        { 0.49999f, false },
        { 0.4999980f, false },
        { 0.4999997f, true },
        { 0.5f, true },
    };

    for (RotationOrder order : kAllRotationOrders)
    {
        const QuaternionTestOrderAxes axes = kOrderAxes[order];
        for (const Case& c : cases)
        {
            for (float sign : { 1.0f, -1.0f })
            {
                Vector3f angles(0.0f, 0.0f, 0.0f);
                // Non-zero first and last angles make an unlocked decomposition return a non-zero
                // first angle. In lock they give the combined turn something to fold into the last
                // angle.
                angles[axes.first] = 0.4f;
                angles[3 - axes.first - axes.middle] = -0.7f;
                // Computed in double so that a term of 0.5 reaches asin(1) = π/2 without float
                // rounding in the argument.
                angles[axes.middle] = sign * float(std::asin(2.0 * double(c.lockTerm)));
                const Quaternionf q = EulerToQuaternion(angles, order);
                const Vector3f euler = QuaternionToEuler(q, order);

                SCOPED_TRACE(testing::Message() << "order " << order << ", lock term " << sign * c.lockTerm);
                if (c.locked)
                    EXPECT_EQ(0.0f, euler[axes.first]);
                else
                    EXPECT_NE(0.0f, euler[axes.first]);
                // Locked or not, the angles describe the same rotation; the
                // lock formula is exact at a quarter turn and close above
                // the threshold.
                EXPECT_TRUE(SameRotation(q, EulerToQuaternion(euler, order), c.lockTerm == 0.5f ? 1e-6f : 2e-6f));
                // In lock the middle angle becomes ±π/2, which is about 0.0011 from the input at
                // 0.4999997, inside the 2e-3 tolerance.
                EXPECT_NEAR(angles[axes.middle], euler[axes.middle], 2e-3f);
            }
        }
    }

    // In lock the last-applied angle takes the whole turn about the shared
    // axis: −0.7 ∓ 0.4 exactly at a quarter turn, slightly off just above
    // the threshold. Expected values from the lock formulas in double precision.
    struct LockedCase
    {
        RotationOrder order;
        float lockTerm;
        float sign;
        float last;
    };
    // Per order, the sign of the middle angle picks the sum: XYZ, YZX and ZXY give −1.1 for a
    // positive middle angle, and the other three give −0.3.
    const LockedCase locked[] = {
        { kOrderXYZ, 0.4999997f, 1.0f, -1.099574f },
        { kOrderXYZ, 0.4999997f, -1.0f, -0.300426f },
        { kOrderXYZ, 0.5000000f, 1.0f, -1.100000f },
        { kOrderXYZ, 0.5000000f, -1.0f, -0.300000f },
        { kOrderXZY, 0.4999997f, 1.0f, -0.300426f },
        { kOrderXZY, 0.4999997f, -1.0f, -1.099574f },
        { kOrderXZY, 0.5000000f, 1.0f, -0.300000f },
        { kOrderXZY, 0.5000000f, -1.0f, -1.100000f },
        { kOrderYZX, 0.4999997f, 1.0f, -1.099574f },
        { kOrderYZX, 0.4999997f, -1.0f, -0.300426f },
        { kOrderYZX, 0.5000000f, 1.0f, -1.100000f },
        { kOrderYZX, 0.5000000f, -1.0f, -0.300000f },
        { kOrderYXZ, 0.4999997f, 1.0f, -0.300426f },
        { kOrderYXZ, 0.4999997f, -1.0f, -1.099574f },
        { kOrderYXZ, 0.5000000f, 1.0f, -0.300000f },
        { kOrderYXZ, 0.5000000f, -1.0f, -1.100000f },
        { kOrderZXY, 0.4999997f, 1.0f, -1.099574f },
        { kOrderZXY, 0.4999997f, -1.0f, -0.300426f },
        { kOrderZXY, 0.5000000f, 1.0f, -1.100000f },
        { kOrderZXY, 0.5000000f, -1.0f, -0.300000f },
        { kOrderZYX, 0.4999997f, 1.0f, -0.300426f },
        { kOrderZYX, 0.4999997f, -1.0f, -1.099574f },
        { kOrderZYX, 0.5000000f, 1.0f, -0.300000f },
        { kOrderZYX, 0.5000000f, -1.0f, -1.100000f },
    };
    for (const LockedCase& c : locked)
    {
        const QuaternionTestOrderAxes axes = kOrderAxes[c.order];
        // The remaining index once first and middle are taken.
        const int last = 3 - axes.first - axes.middle;
        Vector3f angles(0.0f, 0.0f, 0.0f);
        angles[axes.first] = 0.4f;
        angles[last] = -0.7f;
        angles[axes.middle] = c.sign * float(std::asin(2.0 * double(c.lockTerm)));
        const Vector3f euler = QuaternionToEuler(EulerToQuaternion(angles, c.order), c.order);
        EXPECT_NEAR(c.last, euler[last], 5e-5f) << "order " << c.order << ", lock term " << c.sign * c.lockTerm;
    }

    // Order 4, a quarter turn about x: X = π/2, Z = 0 (and Y = 0). √½ squared
    // rounds to just below ½ in single precision, which the arcsine magnifies.
    const float h = std::sqrt(0.5f);
    // A quarter turn about x, with x as the middle axis of ZXY.
    const Vector3f quarter = QuaternionToEuler(Quaternionf(h, 0.0f, 0.0f, h), kOrderZXY);
    EXPECT_NEAR(0.5f * kPI, quarter.x, 5e-4f);
    // Z is the first-applied axis of ZXY, so an exact 0 shows the lock branch ran despite the
    // rounding.
    EXPECT_EQ(0.0f, quarter.z);
    EXPECT_NEAR(0.0f, quarter.y, 1e-6f);
}

TEST(QuaternionSlerp, SineWeightsFarApartAndNormalisedBlendClose)
{
    const Quaternionf a = Quaternionf::identity;
    struct Case
    {
        float cosine;
        bool linear;
    };
    // Cosines below 0.95 take the sine-weighted path; −0.3 also exercises the shorter-arc flip.
    // 0.96 and 0.999 take the linear blend.
    const Case cases[] = { { 0.9f, false }, { 0.5f, false }, { -0.3f, false }, { 0.96f, true }, { 0.999f, true } };
    for (const Case& c : cases)
    {
        const float angle = std::acos(c.cosine);
        // A turn about y whose dot product with the identity a is the case's cosine.
        const Quaternionf b(0.0f, std::sin(angle), 0.0f, c.cosine);
        const float t = 0.25f;
        const Quaternionf result = QuaternionSlerp(a, b, t);

        // Against the shorter arc: b flipped when the cosine is negative.
        const Quaternionf target = c.cosine < 0.0f ? -b : b;
        const float arc = std::acos(std::fabs(c.cosine));
        // Fraction t of the shorter arc, signed like the target. For cosine −0.3, arc = acos(0.3)
        // ≈ 1.266, so the angle is 0.25·1.266 ≈ 0.317 with negative y.
        const Quaternionf slerp(0.0f, std::copysign(std::sin(t * arc), target.y), 0.0f, std::cos(t * arc));
        const Quaternionf blend = a + (target - a) * t;
        const Quaternionf expected = c.linear ? blend / Magnitude(blend) : slerp;
        SCOPED_TRACE(testing::Message() << "cosine " << c.cosine);
        EXPECT_NEAR(expected.y, result.y, 1e-6f);
        EXPECT_NEAR(expected.w, result.w, 1e-6f);
        EXPECT_NEAR(1.0f, Magnitude(result), 1e-6f);
    }

    // The two branches differ measurably at the cut-off's distances.
    const Quaternionf b(0.0f, std::sin(std::acos(0.96f)), 0.0f, 0.96f);
    const Quaternionf blend = Normalize(a + (b - a) * 0.25f);
    // At cosine 0.96 the normalised blend is more than 1e-4 from the true slerp, so the 1e-6
    // tolerance above really tells which branch ran.
    EXPECT_GT(std::fabs(blend.y - std::sin(0.25f * std::acos(0.96f))), 1e-4f);

    // With its negation: the second is flipped, the result is the first.
    MathTestRandom random(17);
    const Quaternionf q = random.Rotation();
    // The dot product of q and −q is −1, so −q is flipped to q and every t gives back q.
    const Quaternionf result = QuaternionSlerp(q, -q, 0.7f);
    EXPECT_NEAR(1.0f, Dot(q, result), 1e-6f);

    // t is not clamped.
    const Quaternionf far(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));
    // far has half-angle 0.5 and a cosine of about 0.88, so the sine path extrapolates to
    // half-angle 1 at t = 2.
    EXPECT_NEAR(std::sin(1.0f), QuaternionSlerp(a, far, 2.0f).y, 1e-5f);
}

TEST(QuaternionAngle, MeasuresTheAngleBetweenRotations)
{
    // A quarter turn about y is π/2 away from the identity.
    EXPECT_NEAR(0.5f * kPI, QuaternionAngle(Quaternionf::identity, QuaternionTestAxisAngle(Vector3f::yAxis, 0.5f * kPI)), 1e-5f);
    const Quaternionf q = QuaternionTestAxisAngle(Vector3f(1.0f, 2.0f, 3.0f), 1.0f);
    // −q is the same rotation, and the scale pushes the dot product's magnitude just past 1. An
    // exact 0 is still required.
    EXPECT_EQ(0.0f, QuaternionAngle(q, -q * 1.0000001f));
}

TEST(FromToRotation, TurnsOneDirectionOntoAnother)
{
    struct Case
    {
        Vector3f from, to;
    };
    // Cases: perpendicular, unequal lengths, general, exactly opposite along x and y, opposite in
    // general, nearly opposite (0.003 off), and identical.
    const Case cases[] = {
        { Vector3f::xAxis, Vector3f::yAxis },
        { Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f) },
        { Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-3.0f, 1.0f, 0.5f) },
        { Vector3f::xAxis, -Vector3f::xAxis },
        { Vector3f::yAxis, -Vector3f::yAxis },
        { Vector3f(0.3f, -0.4f, 0.5f), Vector3f(-0.3f, 0.4f, -0.5f) },
        { Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.003f, 0.0f, -1.0f) },
        { Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f) },
    };
    for (const Case& c : cases)
    {
        const Quaternionf q = FromToRotation(c.from, c.to);
        EXPECT_NEAR(1.0f, Magnitude(q), 1e-5f);
        EXPECT_TRUE(VectorsNear(Normalize(c.to), RotateVectorByQuat(q, Normalize(c.from)), 2e-4f))
            << c.from.x << ", " << c.from.y << ", " << c.from.z << " onto " << c.to.x << ", " << c.to.y << ", " << c.to.z;
    }

    // Within the opposite cut-off (about 0.0014 radians from a half turn) the
    // result is a half turn exactly.
    const Quaternionf halfTurn = FromToRotation(Vector3f::zAxis, Vector3f(0.0005f, 0.0f, -1.0f));
    // Here 0.0005 lies inside the cut-off, while the 0.003 case in the table lies outside it.
    EXPECT_TRUE(VectorsNear(-Vector3f::zAxis, RotateVectorByQuat(halfTurn, Vector3f::zAxis), 1e-6f));

    // A length of 0.000005 is below 0.00001, so no rotation is attempted.
    EXPECT_EQ(Quaternionf::identity, FromToRotation(Vector3f(0.000005f, 0.0f, 0.0f), Vector3f::yAxis));
    EXPECT_EQ(Quaternionf::identity, FromToRotation(Vector3f::yAxis, Vector3f::zero));
    // A NaN component also gives the identity rather than propagating.
    EXPECT_EQ(Quaternionf::identity, FromToRotation(Vector3f(std::nanf(""), 0.0f, 0.0f), Vector3f::yAxis));
}

TEST(Matrix3x3f, FromToRotationOfOppositeXUsesTheYAxis)
{
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f::xAxis, -Vector3f::xAxis);
    EXPECT_TRUE(VectorsNear(-Vector3f::xAxis, m.MultiplyVector3(Vector3f::xAxis), 1e-6f));
    // A half turn about y.
    EXPECT_TRUE(VectorsNear(Vector3f::yAxis, m.MultiplyVector3(Vector3f::yAxis), 1e-6f));
    EXPECT_TRUE(VectorsNear(-Vector3f::zAxis, m.MultiplyVector3(Vector3f::zAxis), 1e-6f));

    // Parallel within the cut-off: the identity, exactly.
    Matrix3x3f same;
    // About 0.0001 radians from z, inside the parallel cut-off.
    same.SetFromToRotation(Vector3f::zAxis, Normalize(Vector3f(0.0001f, 0.0f, 1.0f)));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Matrix3x3f::identity[i], same[i]);
}

TEST(LookRotation, BuildsABasisOrReportsDegenerateInput)
{
    Matrix3x3f m;
    // View (0, 0, 2) normalises onto z and up is y, so the basis is the identity.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0.0f, 0.0f, 2.0f), Vector3f::yAxis, m));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(Matrix3x3f::identity[i], m[i], 1e-6f);

    MathTestRandom random(19);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f view = random.Vector(-4.0f, 4.0f);
        const Vector3f up = random.Vector(-1.0f, 1.0f);
        // Views nearly parallel to up are skipped, since such input is rejected or
        // ill-conditioned.
        if (Magnitude(Cross(up, Normalize(view))) < 0.01f)
            continue;
        ASSERT_TRUE(LookRotationToMatrix(view, up, m));
        // Column 2 is the view, column 0 is perpendicular to up, column 1 is on up's side, and the
        // basis is right-handed.
        EXPECT_TRUE(VectorsNear(Normalize(view), m.GetColumn(2), 1e-5f));
        EXPECT_NEAR(0.0f, Dot(m.GetColumn(0), up), 1e-5f);
        EXPECT_GT(Dot(m.GetColumn(1), up), 0.0f);
        EXPECT_TRUE(VectorsNear(Cross(m.GetColumn(0), m.GetColumn(1)), m.GetColumn(2), 1e-5f));

        Quaternionf q;
        ASSERT_TRUE(LookRotationToQuaternion(view, up, q));
        // The quaternion form must turn z onto the view, as column 2 does.
        EXPECT_TRUE(VectorsNear(Normalize(view), RotateVectorByQuat(q, Vector3f::zAxis), 1e-5f));
    }

    // Zero view and view along up: false with the identity written.
    const Vector3f bad[][2] = { { Vector3f::zero, Vector3f::yAxis }, { Vector3f(0.0f, 3.0f, 0.0f), Vector3f::yAxis },
        { Vector3f::zAxis, Vector3f::zero }, { Vector3f(std::nanf(""), 0.0f, 1.0f), Vector3f::yAxis } };
    for (const auto& input : bad)
    {
        // Zeroed first, so the identity seen afterwards must have been written by the failing
        // call.
        m.SetZero();
        EXPECT_FALSE(LookRotationToMatrix(input[0], input[1], m));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(Matrix3x3f::identity[i], m[i]);
        // A non-unit value that no failing call could produce, so any write would show.
        Quaternionf q(1.0f, 2.0f, 3.0f, 4.0f);
        EXPECT_FALSE(LookRotationToQuaternion(input[0], input[1], q));
        EXPECT_EQ(Quaternionf(1.0f, 2.0f, 3.0f, 4.0f), q);
    }
}

TEST(ExtractPolarRotation, RemovesScaleAndShear)
{
    MathTestRandom random(23);
    for (int i = 0; i < 200; ++i)
    {
        const Quaternionf rotation = random.Rotation();
        Matrix4x4f m;
        // Positive scales from 0.1 to 4 with no shear leave the rotation itself as the polar
        // factor; translation is ignored.
        m.SetTRS(random.Vector(-5.0f, 5.0f), rotation, random.Vector(0.1f, 4.0f));
        EXPECT_TRUE(SameRotation(rotation, ExtractPolarRotation(m), 1e-6f));
    }

    // Sheared matrices against a polar factor found by Newton's iteration
    // R ← (R + R⁻ᵀ) / 2 in double precision.
    for (int i = 0; i < 200; ++i)
    {
        Matrix4x4f m = random.Matrix(-2.0f, 2.0f);
        double r[3][3];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                r[row][column] = m.Get(row, column);
        const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
            + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
        // Skips matrices with determinant below 0.5, keeping them well away from singular and
        // mirrored ones, where this reference iteration is not used.
        if (det < 0.5)
            continue;
        for (int iteration = 0; iteration < 60; ++iteration)
        {
            double c[3][3];
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    c[row][column] = r[(row + 1) % 3][(column + 1) % 3] * r[(row + 2) % 3][(column + 2) % 3]
                        - r[(row + 1) % 3][(column + 2) % 3] * r[(row + 2) % 3][(column + 1) % 3];
            // Determinant by expansion along the first row of cofactors.
            const double d = r[0][0] * c[0][0] + r[0][1] * c[0][1] + r[0][2] * c[0][2];
            // The inverse transpose is the cofactor matrix over the determinant.
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    r[row][column] = 0.5 * (r[row][column] + c[row][column] / d);
        }
        Matrix3x3f reference;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                reference.Get(row, column) = float(r[row][column]);
        // The reference goes through MatrixToQuaternion, so both sides are compared as rotations.
        EXPECT_TRUE(SameRotation(MatrixToQuaternion(reference), ExtractPolarRotation(m), 1e-6f)) << "matrix " << i;
    }

    // A mirroring matrix still gives a proper rotation.
    Matrix4x4f mirror;
    // A negative x scale gives a negative determinant; only a unit-length result is checked.
    mirror.SetScale(Vector3f(-1.0f, 2.0f, 3.0f));
    const Quaternionf q = ExtractPolarRotation(mirror);
    EXPECT_NEAR(1.0f, Magnitude(q), 1e-5f);
}
