/*
 * Exercises the simulation through the fixture's helpers (AddGround, AddBody, Step, events,
 * errors, TestLayerMatrix). The tests cover integration, contact and trigger reports, layer
 * filtering that is checked again on each step, sleeping, kinematic targets, the mass frame,
 * damping and spin clamping, refused values, and the completion task of a step. The expected
 * numbers assume Step advances 0.02 s. Those numbers follow from the free-fall value below: 9.81 ×
 * 0.02² × 50 × 51 / 2 = 5.0031.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"

namespace PhysicsWorldTesting
{
namespace
{
TEST_F(PhysicsWorldTest, AFreeSphereFallsBySemiImplicitEuler)
{
    RigidDynamic* ball = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.0f, 0.0f));
    Step(50);
    // -g dt² n(n + 1) / 2, not the analytic -g t² / 2 = -4.905.
    EXPECT_NEAR(-5.0031f, ball->GetGlobalPose().p.y, 0.001f);
    EXPECT_TRUE(errors.codes.empty());
}

TEST_F(PhysicsWorldTest, ADroppedSphereRestsAndReportsFoundPersistsAndLost)
{
    RigidStatic* ground = AddGround(kReportTouches);
    RigidDynamic* ball = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 3.0f, 0.0f), kReportTouches);

    int persistsWhileAwake = 0, awakeStepsAfterFound = 0;
    for (int i = 0; i < 150; ++i)
    {
        const size_t before = events.contacts.size();
        Step();
        const bool found = events.Count(kPairNotifyTouchFound) == 1;
        // Counts steps that added a new report other than the found one while the ball is awake,
        // that is, persist reports.
        if (found && events.contacts.size() > before && (events.contacts.back().events & kPairNotifyTouchFound) == 0 && !ball->IsSleeping())
            ++persistsWhileAwake;
        // Counts every awake step after the found report. Equality with the count above means each
        // of those steps brought a fresh report.
        if (found && !ball->IsSleeping() && (events.contacts.back().events & kPairNotifyTouchFound) == 0)
            ++awakeStepsAfterFound;
    }
    // It rests with its centre one radius above the ground's top at y = 0.
    EXPECT_NEAR(0.5f, ball->GetGlobalPose().p.y, 0.01f);
    EXPECT_EQ(1, events.Count(kPairNotifyTouchFound));
    EXPECT_EQ(0, events.Count(kPairNotifyTouchLost));
    EXPECT_GT(awakeStepsAfterFound, 0);
    EXPECT_EQ(awakeStepsAfterFound, persistsWhileAwake);

    // The normal points from the second shape toward the first.
    const ContactEvent& first = events.contacts.front();
    ASSERT_FALSE(first.points.empty());
    // Pair order is not fixed, so the expected sign follows shapes[0]. With the ball first, the
    // normal points up, from the ground toward the ball.
    const float expectedY = first.shapes[0] == FirstShape(*ball) ? 1.0f : -1.0f;
    EXPECT_NEAR(expectedY, first.points[0].normal.y, 1e-3f);
    EXPECT_TRUE(first.shapes[0] == FirstShape(*ground) || first.shapes[1] == FirstShape(*ground));

    // Moving the ball 3 up breaks the contact, and one step reports the lost touch.
    ball->SetGlobalPose(Pose(Vec3(0.0f, 3.0f, 0.0f)));
    Step();
    EXPECT_EQ(1, events.Count(kPairNotifyTouchLost));
}

TEST_F(PhysicsWorldTest, TheLayerMatrixDecidesEveryStep)
{
    AddGround(1);
    RigidDynamic* ball = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.5f, 0.0f), 2);
    Step(30);
    ASSERT_NEAR(0.5f, ball->GetGlobalPose().p.y, 0.01f);

    // A resting pair refused by the matrix loses its contacts at once.
    TestLayerMatrix()[1] &= ~(1u << 2);
    TestLayerMatrix()[2] &= ~(1u << 1);
    // After 30 resting steps the ball may be asleep. Once woken, it falls as soon as its contacts
    // are dropped.
    ball->WakeUp();
    Step(5);
    const float fallen = ball->GetGlobalPose().p.y;
    // Five steps of free fall give 9.81 × 0.0004 × 15 ≈ 0.059, which puts the centre near 0.44.
    EXPECT_LT(fallen, 0.45f);

    // With both bits back, the pair collides again and the ground lifts the ball back to rest at
    // 0.5.
    TestLayerMatrix()[1] |= 1u << 2;
    TestLayerMatrix()[2] |= 1u << 1;
    Step(40);
    EXPECT_NEAR(0.5f, ball->GetGlobalPose().p.y, 0.02f);
}

TEST_F(PhysicsWorldTest, RewritingFilterDataDropsTheResolvedPairs)
{
    // Layers 1 and 3 are refused from the start, so the ball on layer 2 rests normally.
    TestLayerMatrix()[1] &= ~(1u << 3);
    TestLayerMatrix()[3] &= ~(1u << 1);
    AddGround(1);
    RigidDynamic* ball = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.5f, 0.0f), 2);
    Step(30);
    ASSERT_NEAR(0.5f, ball->GetGlobalPose().p.y, 0.01f);
    // Moving the ball to layer 3 must re-filter pairs that were already resolved. Otherwise the
    // old contact would keep holding it.
    FirstShape(*ball)->SetSimulationFilterData(FilterData(3, 0, 0, 0));
    ball->WakeUp();
    Step(20);
    // Twenty steps of free fall give 9.81 × 0.0004 × 210 ≈ 0.82, which is more than the 0.5 needed
    // to drop below 0.
    EXPECT_LT(ball->GetGlobalPose().p.y, 0.0f);
}

TEST_F(PhysicsWorldTest, ARestingBodySleepsWithinHalfASecond)
{
    AddGround();
    RigidDynamic* box = AddBody(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), Vec3(0.0f, 0.5f, 0.0f));
    // 25 steps of 0.02 s make half a second.
    Step(25);
    EXPECT_TRUE(box->IsSleeping());
    SimulationStatistics statistics;
    scene->GetSimulationStatistics(statistics);
    EXPECT_EQ(1u, statistics.nbDynamicBodies);
    // The sleeping box is still counted as a dynamic body but not as an active one.
    EXPECT_EQ(0u, statistics.nbActiveDynamicBodies);
    box->WakeUp();
    // WakeUp takes effect at once, without a step.
    EXPECT_FALSE(box->IsSleeping());
}

TEST_F(PhysicsWorldTest, AKinematicTargetMovesInOneStepAndPushes)
{
    // Without gravity, only the push moves the boxes.
    scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    RigidDynamic* pusher = AddBody(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), Vec3(0.0f, 0.0f, 0.0f));
    pusher->SetRigidBodyFlag(kRigidBodyKinematic, true);
    // The gap between the faces is 0.05, so the pusher's 0.5 move drives into the other box.
    RigidDynamic* pushed = AddBody(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), Vec3(1.05f, 0.0f, 0.0f));

    pusher->SetKinematicTarget(Pose(Vec3(0.5f, 0.0f, 0.0f)));
    Step();
    EXPECT_NEAR(0.5f, pusher->GetGlobalPose().p.x, 1e-4f);
    Pose target;
    // The step consumes the target, so none is left to read.
    EXPECT_FALSE(pusher->GetKinematicTarget(target));
    Step(5);
    // Without a new target, the kinematic body stays where the last one put it.
    EXPECT_NEAR(0.5f, pusher->GetGlobalPose().p.x, 1e-4f);
    EXPECT_GT(pushed->GetGlobalPose().p.x, 1.2f);
    EXPECT_FALSE(pusher->IsSleeping());

    // Not kinematic: a target is refused.
    pushed->SetKinematicTarget(Pose(Vec3(5.0f, 0.0f, 0.0f)));
    EXPECT_EQ(kErrorInvalidOperation, errors.codes.back());
}

TEST_F(PhysicsWorldTest, ATriggerReportsEnterAndExitWithoutPushing)
{
    RigidStatic* zone = physics->CreateRigidStatic(Pose(Vec3(0.0f, 0.0f, 0.0f)));
    // The trigger box spans x and z from -2 to 2 and y from -0.5 to 0.5, in the ball's path.
    Shape* trigger = physics->CreateShape(BoxGeometry(Vec3(2.0f, 0.5f, 2.0f)), *material, true, kShapeTrigger);
    zone->AttachShape(*trigger);
    scene->AddActor(*zone);
    RigidDynamic* ball = AddBody(SphereGeometry(0.25f), Vec3(0.0f, 2.0f, 0.0f));
    Step(60);
    // Falling below -1 means the ball passed the trigger's bottom at -0.5 without being held.
    EXPECT_LT(ball->GetGlobalPose().p.y, -1.0f);
    ASSERT_EQ(2u, events.triggers.size());
    EXPECT_EQ(uint32_t(kPairNotifyTouchFound), events.triggers[0].status);
    EXPECT_EQ(uint32_t(kPairNotifyTouchLost), events.triggers[1].status);
    EXPECT_EQ(trigger, events.triggers[0].triggerShape);
    EXPECT_EQ(FirstShape(*ball), events.triggers[0].otherShape);
    // A trigger pair gives trigger reports only, never contact reports.
    EXPECT_TRUE(events.contacts.empty());
}

TEST_F(PhysicsWorldTest, RemovingATouchedActorWakesItsBodiesAndReportsTheRemoval)
{
    RigidStatic* ground = AddGround(kReportTouches);
    RigidDynamic* box = AddBody(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), Vec3(0.0f, 0.5f, 0.0f), kReportTouches);
    Step(40);
    ASSERT_TRUE(box->IsSleeping());
    // The box is asleep on the ground, and removing the ground must wake it at once.
    scene->RemoveActor(*ground);
    EXPECT_FALSE(box->IsSleeping());
    Step();
    ASSERT_EQ(1, events.Count(kPairNotifyTouchLost));
    const ContactEvent& lost = events.contacts.back();
    // The removed side depends on pair order, so the expected flags follow where the ground's
    // shape sits.
    const int groundSide = lost.shapes[0] == FirstShape(*ground) ? 0 : 1;
    EXPECT_EQ(groundSide == 0 ? kContactPairRemovedShape0 : kContactPairRemovedShape1, lost.flags);
    EXPECT_EQ(groundSide == 0 ? kPairHeaderRemovedActor0 : kPairHeaderRemovedActor1, lost.headerFlags);
    Step(10);
    // Ten more steps of free fall drop the box about 0.2 below its resting height of 0.5.
    EXPECT_LT(box->GetGlobalPose().p.y, 0.4f);
    // A removed actor still exists and is released by the test.
    ground->Release();
}

TEST_F(PhysicsWorldTest, TheMassFrameIsKeptApartFromThePose)
{
    scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    RigidDynamic* body = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 5.0f, 0.0f));
    // Only the mass frame moves; the pose's origin stays at x = 0.
    body->SetCMassLocalPose(Pose(Vec3(1.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(0.0f, body->GetGlobalPose().p.x, 1e-6f);
    body->SetAngularVelocity(Vec3(0.0f, 1.0f, 0.0f));
    Step(10);
    // The body turns about its centre of mass, which stays put.
    const Pose pose = body->GetGlobalPose();
    // Local (1, 0, 0) is the centre of mass. Mapping it through the pose gives its world place,
    // which stays at x = 1, z = 0.
    const btTransform centre = ToBullet(pose) * btTransform(btQuaternion::getIdentity(), btVector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(1.0f, centre.getOrigin().x(), 1e-4f);
    EXPECT_NEAR(0.0f, centre.getOrigin().z(), 1e-4f);
    // After 0.2 rad about the centre, the pose origin has moved on a circle of radius 1, so |z| ≈
    // sin 0.2 ≈ 0.2.
    EXPECT_GT(std::fabs(pose.p.z), 0.1f);
}

TEST_F(PhysicsWorldTest, DampingIsStableForAnyValueAndSpinIsClamped)
{
    scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    RigidDynamic* body = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.0f, 0.0f));
    body->SetLinearDamping(5.0f);
    EXPECT_EQ(5.0f, body->GetLinearDamping());
    body->SetLinearVelocity(Vec3(10.0f, 0.0f, 0.0f));
    body->SetAngularVelocity(Vec3(0.0f, 100.0f, 0.0f));
    Step();
    // The velocity is divided by 1 + c·dt = 1 + 5 × 0.02 = 1.1, so it shrinks but never reverses.
    EXPECT_NEAR(10.0f / 1.1f, body->GetLinearVelocity().x, 1e-3f);
    // The spin of 100 comes out at 7, so angular velocity is clamped.
    EXPECT_NEAR(7.0f, body->GetAngularVelocity().y, 1e-3f);
    body->SetLinearDamping(1e6f);
    Step();
    // Even with c = 1e6, dividing by 1 + 20000 leaves the sign of the velocity unchanged.
    EXPECT_GE(body->GetLinearVelocity().x, 0.0f);
}

TEST_F(PhysicsWorldTest, BadValuesAreRefusedAndTheOldOnesKept)
{
    RigidDynamic* body = AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.0f, 0.0f));
    const float nan = std::nanf("");
    scene->SetGravity(Vec3(0.0f, nan, 0.0f));
    body->SetMass(nan);
    body->SetLinearVelocity(Vec3(nan, 0.0f, 0.0f));
    body->SetSleepThreshold(-1.0f);
    body->SetGlobalPose(Pose(Vec3(0.0f, 0.0f, 0.0f), Quat(0.0f, 0.0f, 0.0f, 2.0f)));
    FirstShape(*body)->SetContactOffset(0.0f);
    // Six refusals: NaN gravity, NaN mass, NaN velocity, a negative sleep threshold, a quaternion
    // of length 2, and a zero contact offset.
    EXPECT_EQ(6u, errors.codes.size());
    EXPECT_EQ(-9.81f, scene->GetGravity().y);
    EXPECT_EQ(1.0f, body->GetMass());
    EXPECT_EQ(0.005f, body->GetSleepThreshold());

    errors.codes.clear();
    // Zero, NaN and negative time steps are each refused with an error.
    EXPECT_FALSE(scene->Simulate(0.0f));
    EXPECT_FALSE(scene->Simulate(nan));
    EXPECT_FALSE(scene->Simulate(-0.02f));
    EXPECT_EQ(3u, errors.codes.size());
    // Nothing is simulating, so there are no results to fetch.
    EXPECT_FALSE(scene->FetchResults(true));
    Step();
    EXPECT_TRUE(body->GetGlobalPose().p.IsFinite());
}

TEST_F(PhysicsWorldTest, TheCompletionTaskRunsWhenTheLastReferenceGoes)
{
    struct Completion : LightCpuTask
    {
        void Run() override { ++runs; }
        const char* GetName() const override { return "Completion"; }
        int runs = 0;
    } completion;
    AddBody(SphereGeometry(0.5f), Vec3(0.0f, 0.0f, 0.0f));
    completion.SetTaskManager(*scene->GetTaskManager());
    // The scene holds a reference to the completion task until its work is done.
    ASSERT_TRUE(scene->Simulate(0.02f, &completion));
    EXPECT_EQ(0, completion.runs);
    EXPECT_EQ(1, completion.GetReference());
    // Dropping the last reference runs the task once and submits it once through the fixture's
    // dispatcher.
    completion.RemoveReference();
    EXPECT_EQ(1, completion.runs);
    EXPECT_EQ(1, dispatcher.submitted);
    // A second step before the results were fetched is refused.
    EXPECT_FALSE(scene->Simulate(0.02f));
    EXPECT_TRUE(scene->FetchResults(true));
}

TEST_F(PhysicsWorldTest, ShapesOfOneBodyAreFilteredOneByOne)
{
    // Clearing both bits refuses the pair of layers 0 and 4.
    TestLayerMatrix()[4] &= ~1u;
    TestLayerMatrix()[0] &= ~(1u << 4);
    // The ground is on layer 0, and the left sphere keeps its default filter data.
    AddGround(0);
    // Two spheres side by side; the one on layer 4 passes the ground.
    RigidDynamic* body = physics->CreateRigidDynamic(Pose(Vec3(0.0f, 2.0f, 0.0f)));
    Shape* left = physics->CreateShape(SphereGeometry(0.5f), *material);
    left->SetLocalPose(Pose(Vec3(-1.0f, 0.0f, 0.0f)));
    Shape* right = physics->CreateShape(SphereGeometry(0.5f), *material);
    right->SetLocalPose(Pose(Vec3(1.0f, 0.0f, 0.0f)));
    right->SetSimulationFilterData(FilterData(4, 0, 0, 0));
    body->AttachShape(*left);
    body->AttachShape(*right);
    scene->AddActor(*body);
    float lowestLeft = 10.0f, lowestRight = 10.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        const btTransform pose = ToBullet(body->GetGlobalPose());
        // Mapping each sphere's local offset through the body pose tracks the lowest height of
        // each centre.
        lowestLeft = std::min(lowestLeft, float((pose * btVector3(-1.0f, 0.0f, 0.0f)).y()));
        lowestRight = std::min(lowestRight, float((pose * btVector3(1.0f, 0.0f, 0.0f)).y()));
    }
    // Held on the left, the right side passes the ground.
    EXPECT_GT(lowestLeft, 0.3f);
    EXPECT_LT(lowestRight, -0.5f);
}
}
}
