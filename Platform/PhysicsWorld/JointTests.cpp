/*
 * Drives small scenes through the joint code and checks the outcomes: a fixed joint holding bodies
 * with offset centres of mass, a single reported break with its force, a distance joint as a hard
 * limit and as a spring, and joints going dormant when actors leave or are released. The fixture
 * routes scene events into BreakRecorder, which keeps each broken joint with the length of its
 * measured force. HangingBox adds boxes with half-extents of 0.25 and a given mass.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Platform/PhysicsWorld/BulletConversion.h"

namespace PhysicsWorldTesting
{
namespace
{
class BreakRecorder : public EventRecorder
{
public:
    // The force is read during the callback. MeasureForce ran before the break, so this is the
    // breaking step's force.
    void OnConstraintBreak(ConstraintInfo* infos, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Vec3 linear, angular;
            infos[i].constraint->GetForce(linear, angular);
            breaks.push_back({static_cast<Joint*>(infos[i].externalReference), std::sqrt(linear.x * linear.x + linear.y * linear.y + linear.z * linear.z)});
        }
    }
    struct Break
    {
        Joint* joint;
        float force;
    };
    std::vector<Break> breaks;
};

class JointTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        scene->SetSimulationEventCallback(&recorder);
    }

    RigidDynamic* HangingBox(const Vec3& position, float mass)
    {
        RigidDynamic* body = AddBody(BoxGeometry(Vec3(0.25f, 0.25f, 0.25f)), position);
        body->SetMass(mass);
        return body;
    }

    BreakRecorder recorder;
};

float Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(JointTest, AFixedJointHoldsTheRelativePoseOfBodiesWithOffsetCentresOfMass)
{
    // Held to the world at its corner, with its centre of mass moved off the origin.
    RigidDynamic* held = HangingBox(Vec3(0.0f, 4.0f, 0.0f), 2.0f);
    held->SetCMassLocalPose(Pose(Vec3(0.1f, -0.05f, 0.0f)));
    const Pose start = held->GetGlobalPose();
    // The world frame (0.25, 4.25, 0) is the body's start (0, 4, 0) plus its corner, so the joint
    // starts satisfied.
    FixedJoint* toWorld = FixedJointCreate(*physics, held, Pose(Vec3(0.25f, 0.25f, 0.0f)), nullptr, Pose(Vec3(0.25f, 4.25f, 0.0f)));
    ASSERT_NE(nullptr, toWorld);

    // A second body fixed below the first, a little rotated.
    RigidDynamic* below = HangingBox(Vec3(0.0f, 3.0f, 0.0f), 1.0f);
    // A half-angle of 0.2 about z, so a 0.4 radian turn, placed one unit down in the held box's
    // frame.
    const Pose relative(Vec3(0.0f, -1.0f, 0.0f), Quat(0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f)));
    below->SetGlobalPose(Pose(Vec3(0.0f, 3.0f, 0.0f), relative.q));
    ASSERT_NE(nullptr, FixedJointCreate(*physics, held, relative, below, Pose()));

    Step(250);
    EXPECT_LT(Distance(start.p, held->GetGlobalPose().p), 1e-3f);
    // below's pose seen from held must match the relative frame the joint was given.
    const btTransform seen = ToBullet(held->GetGlobalPose()).inverse() * ToBullet(below->GetGlobalPose());
    EXPECT_LT(Distance(relative.p, FromBullet(seen.getOrigin())), 1e-3f);
    EXPECT_NEAR(relative.q.z, FromBullet(seen.getRotation()).z, 1e-3f);
    EXPECT_TRUE(recorder.breaks.empty());

    // Without the world joint the pair falls together.
    toWorld->Release();
    Step(25);
    EXPECT_LT(held->GetGlobalPose().p.y, 3.0f);
    // The pair stays one unit apart while falling, so the remaining joint still holds it.
    EXPECT_NEAR(held->GetGlobalPose().p.y - 1.0f, below->GetGlobalPose().p.y, 1e-2f);
}

TEST_F(JointTest, AJointBreaksOnceWhenTheStepsForceExceedsItsThreshold)
{
    RigidDynamic* body = HangingBox(Vec3(0.0f, 5.0f, 0.0f), 5.0f);
    FixedJoint* joint = FixedJointCreate(*physics, body, Pose(), nullptr, Pose(Vec3(0.0f, 5.0f, 0.0f)));
    // 10 is far under the 49.05 weight, so the first step breaks the joint.
    joint->SetBreakForce(10.0f, FLT_MAX);
    Step();
    ASSERT_EQ(1u, recorder.breaks.size());
    EXPECT_EQ(joint, recorder.breaks[0].joint);
    // The body's weight: 5 kg × 9.81.
    EXPECT_NEAR(49.05f, recorder.breaks[0].force, 0.05f);
    EXPECT_NE(0u, joint->GetConstraintFlags() & kConstraintBroken);

    // Broken, it holds nothing and is not reported again.
    Step(10);
    EXPECT_EQ(1u, recorder.breaks.size());
    EXPECT_LT(body->GetGlobalPose().p.y, 4.9f);

    // A joint strong enough holds, and its torque is taken about its frame.
    RigidDynamic* second = HangingBox(Vec3(3.0f, 5.0f, 0.0f), 1.0f);
    // Frame half a unit left of the centre and world anchor at 2.5 = 3 - 0.5, so the body hangs on
    // a lever.
    FixedJoint* strong = FixedJointCreate(*physics, second, Pose(Vec3(-0.5f, 0.0f, 0.0f)), nullptr, Pose(Vec3(2.5f, 5.0f, 0.0f)));
    // The torque limit of 3 is below the 4.905 measured about the frame, so this step breaks it
    // too, giving the second record. GetForce still returns the breaking step's values.
    strong->SetBreakForce(100.0f, 3.0f);
    Step();
    Vec3 linear, angular;
    strong->GetConstraint()->GetForce(linear, angular);
    EXPECT_NEAR(9.81f, linear.y, 0.05f);
    // The weight on a lever of 0.5.
    EXPECT_NEAR(4.905f, std::fabs(angular.z), 0.05f);
    EXPECT_EQ(2u, recorder.breaks.size());
}

TEST_F(JointTest, ADistanceJointLimitsTheDistanceOrActsAsASpringOutsideTheRange)
{
    // Hard limit: a body falling from the anchor stops at the maximum.
    RigidDynamic* hard = HangingBox(Vec3(0.0f, 9.0f, 0.0f), 1.0f);
    DistanceJoint* rope = DistanceJointCreate(*physics, hard, Pose(), nullptr, Pose(Vec3(0.0f, 10.0f, 0.0f)));
    ASSERT_NE(nullptr, rope);
    rope->SetMaxDistance(2.0f);
    Step(150);
    // Inside the tolerance the row only stops separation, so the body settles at the maximum plus
    // the tolerance, 2.025.
    EXPECT_NEAR(2.0f + rope->GetTolerance(), rope->GetDistance(), 0.01f);

    // Spring: stiff enough to hang near the maximum, and its bounce dies down.
    RigidDynamic* sprung = HangingBox(Vec3(5.0f, 9.0f, 0.0f), 1.0f);
    DistanceJoint* spring = DistanceJointCreate(*physics, sprung, Pose(), nullptr, Pose(Vec3(5.0f, 10.0f, 0.0f)));
    spring->SetMaxDistance(2.0f);
    spring->SetStiffness(1000.0f);
    spring->SetDamping(5.0f);
    spring->SetDistanceJointFlags(kDistanceJointMaxDistanceEnabled | kDistanceJointSpringEnabled);
    float firstPeak = 0.0f, latePeak = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        Step();
        // Measured from the static rest point: 1 kg × 9.81 over stiffness 1000 stretches the
        // spring about 0.0098 past the maximum.
        const float excess = std::fabs(spring->GetDistance() - 2.0f - 9.81f / 1000.0f);
        if (i < 50)
            firstPeak = std::max(firstPeak, excess);
        else if (i >= 250)
            latePeak = std::max(latePeak, excess);
    }
    EXPECT_GT(firstPeak, 0.05f);
    EXPECT_LT(latePeak, firstPeak * 0.05f);
    EXPECT_NEAR(2.0f, spring->GetDistance(), 0.02f);

    // Bad values are refused and the old ones kept.
    spring->SetStiffness(-1.0f);
    spring->SetMaxDistance(NAN);
    EXPECT_EQ(1000.0f, spring->GetStiffness());
    EXPECT_EQ(2.0f, spring->GetMaxDistance());
    EXPECT_FALSE(errors.messages.empty());
}

TEST_F(JointTest, ActorsLeavingTheSceneOrReleasedTakeTheirJointsOutOfTheSolver)
{
    RigidDynamic* a = HangingBox(Vec3(0.0f, 5.0f, 0.0f), 1.0f);
    RigidDynamic* b = HangingBox(Vec3(0.0f, 4.0f, 0.0f), 1.0f);
    FixedJoint* joint = FixedJointCreate(*physics, a, Pose(), b, Pose(Vec3(0.0f, 1.0f, 0.0f)));
    FixedJointCreate(*physics, a, Pose(), nullptr, Pose(Vec3(0.0f, 5.0f, 0.0f)));
    Step(5);
    // Removal takes b's joint out of the solver through ActorLeavingScene, and re-adding b lets
    // PrepareStep rebuild it. a's world joint is unaffected.
    scene->RemoveActor(*b);
    Step(5);
    scene->AddActor(*b);
    Step(5);
    b->Release();
    RigidActor* actor0 = nullptr;
    // Pre-set to a, so the check shows that GetActors overwrites it with null.
    RigidActor* actor1 = a;
    joint->GetActors(actor0, actor1);
    EXPECT_EQ(a, actor0);
    EXPECT_EQ(nullptr, actor1);
    // Its frame was b's: it does not pull a toward that point in the world.
    Step(5);
    // a stays put on its world joint while the joint with a lost actor stays out of the solver.
    EXPECT_NEAR(5.0f, a->GetGlobalPose().p.y, 1e-3f);
    // SetActors clears the lost state. The new world frame sits at a's own position, so
    // re-entering adds no pull.
    joint->SetActors(a, nullptr);
    joint->SetLocalPose(kJointActor1, Pose(Vec3(0.0f, 5.0f, 0.0f)));
    Step(5);
    EXPECT_NEAR(5.0f, a->GetGlobalPose().p.y, 1e-3f);

    // Two worlds or one actor twice are refused.
    EXPECT_EQ(nullptr, FixedJointCreate(*physics, nullptr, Pose(), nullptr, Pose()));
    // Both cases fail AllocateJoint's check and return null.
    EXPECT_EQ(nullptr, DistanceJointCreate(*physics, a, Pose(), a, Pose()));
}
}
}
