/*
 * Tests the density-based mass helper on a box, on two spheres beside a trigger and on a
 * trigger-only body. It then tests the four force modes, the point helpers, the error codes, and
 * gravity on sleeping and exempt bodies. Each expected number is traced from the formulas the
 * helpers use, with one 0.02 s step.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysicsWorld/BulletConversion.h"

namespace PhysicsWorldTesting
{
namespace
{
TEST_F(PhysicsWorldTest, MassSpreadsOverTheShapesVolumes)
{
    // One box: the box formula, centred, principal axes unrotated.
    RigidDynamic* box = AddBody(BoxGeometry(Vec3(1.0f, 0.5f, 0.25f)), Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RigidBodyExt::SetMassAndUpdateInertia(*box, 12.0f));
    EXPECT_EQ(12.0f, box->GetMass());
    const Vec3 boxInertia = box->GetMassSpaceInertiaTensor();
    // Diagonalization may put the moments in any axis order, so sorted lists are compared.
    const float sorted[3] = {boxInertia.x, boxInertia.y, boxInertia.z};
    // m/3 (b² + c²), m/3 (a² + c²), m/3 (a² + b²) in some axis order.
    float expected[3] = {4.0f * (0.25f + 0.0625f), 4.0f * (1.0f + 0.0625f), 4.0f * (1.0f + 0.25f)};
    std::vector<float> got(sorted, sorted + 3), want(expected, expected + 3);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(want[i], got[i], 1e-4f);

    // Two equal spheres: the centre between them, the parallel-axis terms.
    RigidDynamic* pair = physics->CreateRigidDynamic(Pose(Vec3(0.0f, 10.0f, 0.0f)));
    for (float x : {-1.0f, 3.0f})
    {
        Shape* sphere = physics->CreateShape(SphereGeometry(0.5f), *material);
        sphere->SetLocalPose(Pose(Vec3(x, 0.0f, 0.0f)));
        pair->AttachShape(*sphere);
    }
    // The large trigger box must add nothing; counted, it would move the centre and the moments
    // below.
    Shape* trigger = physics->CreateShape(BoxGeometry(Vec3(5.0f, 5.0f, 5.0f)), *material, true, kShapeTrigger);
    pair->AttachShape(*trigger);
    ASSERT_TRUE(RigidBodyExt::SetMassAndUpdateInertia(*pair, 2.0f));
    // Equal volumes at x = −1 and 3 put the centre at 1.
    EXPECT_NEAR(1.0f, pair->GetCMassLocalPose().p.x, 1e-5f);
    const Vec3 inertia = pair->GetMassSpaceInertiaTensor();
    const float sphereOwn = 0.4f * 1.0f * 0.25f;
    const float largest = std::max(inertia.x, std::max(inertia.y, inertia.z));
    const float smallest = std::min(inertia.x, std::min(inertia.y, inertia.z));
    // Each sphere has 1 kg at distance 2: own 0.1 plus 4 shifted about both cross axes gives 8.2;
    // along the joining line only the own terms, 0.2.
    EXPECT_NEAR(2.0f * sphereOwn + 2.0f * 1.0f * 4.0f, largest, 1e-3f);
    EXPECT_NEAR(2.0f * sphereOwn, smallest, 1e-4f);
    // The pose of the body stays where it was.
    EXPECT_NEAR(10.0f, pair->GetGlobalPose().p.y, 1e-5f);

    // A given centre; a body of triggers only counts nothing.
    const Vec3 centre(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(RigidBodyExt::SetMassAndUpdateInertia(*pair, 2.0f, &centre));
    EXPECT_NEAR(0.0f, pair->GetCMassLocalPose().p.x, 1e-6f);
    RigidDynamic* ghost = physics->CreateRigidDynamic(Pose());
    ghost->AttachShape(*physics->CreateShape(SphereGeometry(1.0f), *material, true, kShapeTrigger));
    // Triggers only give no volume, so false with no error; a NaN mass then adds exactly one
    // error.
    EXPECT_FALSE(RigidBodyExt::SetMassAndUpdateInertia(*ghost, 1.0f));
    EXPECT_TRUE(errors.codes.empty());
    EXPECT_FALSE(RigidBodyExt::SetMassAndUpdateInertia(*ghost, std::nanf("")));
    EXPECT_EQ(1u, errors.codes.size());
}

TEST_F(PhysicsWorldTest, ForceModesAndTheGravityFlag)
{
    scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    RigidDynamic* body = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.0f, 0.0f));
    body->SetMass(4.0f);
    struct ForceCase
    {
        ForceMode mode;
        float velocityAfterOneStep;
    };
    // 4 along x on a 4 kg body over 0.02 s.
    for (const ForceCase c : {ForceCase{kForceModeForce, 0.02f}, ForceCase{kForceModeImpulse, 1.0f}, ForceCase{kForceModeVelocityChange, 4.0f},
             ForceCase{kForceModeAcceleration, 0.08f}})
    {
        // Each mode starts from rest so only its own push shows.
        body->SetLinearVelocity(Vec3(0.0f, 0.0f, 0.0f));
        body->AddForce(Vec3(4.0f, 0.0f, 0.0f), c.mode);
        Step();
        // 4 on 4 kg: force gives 1 × 0.02, impulse 1, velocity change 4 whatever the mass,
        // acceleration 4 × 0.02.
        EXPECT_NEAR(c.velocityAfterOneStep, body->GetLinearVelocity().x, 1e-4f) << c.mode;
    }
    // A force lasts one step.
    body->SetLinearVelocity(Vec3(0.0f, 0.0f, 0.0f));
    Step();
    // The step before cleared the last force, so a bare step adds no speed.
    EXPECT_NEAR(0.0f, body->GetLinearVelocity().x, 1e-6f);

    // An off-centre push turns the body.
    RigidBodyExt::AddForceAtPos(*body, Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), kForceModeImpulse);
    // Impulse (0, 1, 0) at (1, 0, 0) from a centre at the origin gives torque about +z.
    EXPECT_GT(body->GetAngularVelocity().z, 0.0f);
    const Vec3 point = RigidBodyExt::GetVelocityAtPos(*body, Vec3(1.0f, 0.0f, 0.0f));
    // ω × r adds a +y part at that point.
    EXPECT_GT(point.y, body->GetLinearVelocity().y);

    body->AddForce(Vec3(std::nanf(""), 0.0f, 0.0f));
    // A NaN vector fails the parameter check before the state check.
    EXPECT_EQ(kErrorInvalidParameter, errors.codes.back());
    body->SetRigidBodyFlag(kRigidBodyKinematic, true);
    body->AddTorque(Vec3(1.0f, 0.0f, 0.0f));
    // A kinematic body refuses torque with an operation error.
    EXPECT_EQ(kErrorInvalidOperation, errors.codes.back());

    // Gravity reaches bodies that were asleep when it changed, unless they are exempt.
    RigidDynamic* floating = AddBody(SphereGeometry(0.5f), Vec3(5.0f, 0.0f, 0.0f));
    floating->SetActorFlag(kActorDisableGravity, true);
    RigidDynamic* sleeper = AddBody(SphereGeometry(0.5f), Vec3(-5.0f, 0.0f, 0.0f));
    sleeper->PutToSleep();
    // Gravity changes while one body sleeps and the other is exempt.
    scene->SetGravity(Vec3(0.0f, -10.0f, 0.0f));
    sleeper->WakeUp();
    Step();
    // After waking, one 0.02 s step at −10 gives −0.2.
    EXPECT_NEAR(-0.2f, sleeper->GetLinearVelocity().y, 1e-4f);
    EXPECT_EQ(0.0f, floating->GetLinearVelocity().y);
}
}
}
