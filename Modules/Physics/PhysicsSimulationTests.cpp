/*
 * Tests the fixed step through the PhysicsManagerTest fixture: refused steps, message flushing
 * without a step, automatic simulation, write-back order and change reporting, and interpolation.
 * Bodies are fixture spheres that report velocity and transform changes through callbacks, and
 * LogCapture records what is logged.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <string>

#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

namespace
{
// Must match the manager's warning texts; CountMessages finds them as substrings.
const char* const kNegativeTime = "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.";
const char* const kFromCallback = "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.";

TEST_F(PhysicsManagerTest, StepsThatAreNotFiniteAndPositiveAreRefused)
{
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    LogCapture capture;
    // Zero, negative, NaN and infinite steps are each refused with the same warning, so the count
    // is 4 and both the body and the last step stay untouched.
    for (float dt : {0.0f, -0.02f, std::nanf(""), INFINITY})
        manager->Simulate(dt);
    EXPECT_EQ(4, CountMessages(capture, kNegativeTime));
    EXPECT_EQ(5.0f, body.actor->GetGlobalPose().p.y);
    EXPECT_EQ(0.0f, manager->GetLastSimulationStep());
}

TEST_F(PhysicsManagerTest, ASimulationFromInsideAStepIsRefused)
{
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    int calls = 0;
    // The velocity callback runs during write-back, inside the step, so the nested Simulate is
    // refused once and the flag is cleared after the outer step.
    body.onVelocity = [&](const Vector3f&) {
        ++calls;
        EXPECT_TRUE(manager->IsInSimulation());
        manager->Simulate(0.02f);
    };
    LogCapture capture;
    manager->Simulate(0.02f);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, CountMessages(capture, kFromCallback));
    EXPECT_FALSE(manager->IsInSimulation());
}

TEST_F(PhysicsManagerTest, ASceneWithoutBodiesIsNotSteppedButMessagesAreFlushed)
{
    AddGround();
    // Two identical messages with no collider share ID 0 and are logged once; the ground is
    // static, so no step runs.
    manager->QueueColliderMessage("A collider is odd", nullptr, 1);
    manager->QueueColliderMessage("A collider is odd", nullptr, 1);
    LogCapture capture;
    manager->Simulate(0.02f);
    EXPECT_EQ(1, CountMessages(capture, "A collider is odd"));
    EXPECT_EQ(0.0f, manager->GetLastSimulationStep());
}

TEST_F(PhysicsManagerTest, TheFixedStepSimulatesOnlyWithAutomaticSimulation)
{
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    manager->SetAutoSimulation(false);
    // With automatic simulation off the fixed step leaves the body where it is; turned on, it
    // falls and records the 0.02 step.
    RunPhysicsFixedStep(true);
    EXPECT_EQ(5.0f, body.actor->GetGlobalPose().p.y);
    manager->SetAutoSimulation(true);
    RunPhysicsFixedStep(true);
    EXPECT_LT(body.actor->GetGlobalPose().p.y, 5.0f);
    EXPECT_EQ(0.02f, manager->GetLastSimulationStep());
}

TEST_F(PhysicsManagerTest, BodiesAreWrittenBackAndTransformChangesPushed)
{
    PhysicsTestBody& falling = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    PhysicsTestBody& driven = MakeBody(Vector3f(3.0f, 5.0f, 0.0f));
    // A transform-driven body gets TransformChanged(true) on write-back and keeps its transform.
    driven.kinematicDriven = true;
    driven.actor->SetRigidBodyFlag(kRigidBodyKinematic, true);
    Vector3f reported;
    falling.onVelocity = [&](const Vector3f& velocity) { reported = velocity; };

    manager->Simulate(0.02f);
    const Vector3f written = falling.GetBodyTransform().GetPosition();
    EXPECT_FLOAT_EQ(falling.actor->GetGlobalPose().p.y, written.y);
    EXPECT_LT(written.y, 5.0f);
    EXPECT_FLOAT_EQ(falling.actor->GetLinearVelocity().y, reported.y);
    // A transform-driven kinematic body is pushed again, never written back.
    ASSERT_FALSE(driven.changes.empty());
    EXPECT_TRUE(driven.changes.back());
    EXPECT_EQ(5.0f, driven.GetBodyTransform().GetPosition().y);

    // The write-back itself is not pushed into the kit again; a script's
    // move is, as a teleport.
    falling.changes.clear();
    manager->Simulate(0.02f);
    EXPECT_TRUE(falling.changes.empty());
    // A move made after the write-back is reported once, as a teleport.
    falling.GetBodyTransform().SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    manager->Simulate(0.02f);
    ASSERT_EQ(1u, falling.changes.size());
    EXPECT_TRUE(falling.changes[0]);
}

TEST_F(PhysicsManagerTest, TooDeepBodiesAreLoggedAndWrittenBackLast)
{
    PhysicsTestBody& shallow = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    PhysicsTestBody& deep = MakeBody(Vector3f(2.0f, 5.0f, 0.0f));
    LogCapture capture;
    // Depth 70 is past the last bucket, 63, so it is logged and clamped, and the shallow body is
    // written back before the deep one.
    manager->FileBodyByDepth(deep, 70);
    EXPECT_EQ(1, CountMessages(capture, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    EXPECT_EQ(63, deep.m_DepthBucket);
    std::vector<PhysicsTestBody*> order;
    shallow.onVelocity = [&](const Vector3f&) { order.push_back(&shallow); };
    deep.onVelocity = [&](const Vector3f&) { order.push_back(&deep); };
    manager->Simulate(0.02f);
    EXPECT_EQ((std::vector<PhysicsTestBody*>{&shallow, &deep}), order);
}

TEST_F(PhysicsManagerTest, InterpolationAtFactorZeroShowsThePoseBeforeTheStep)
{
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    body.interpolate = kPhysicsInterpolate;
    PhysicsInterpolationNode node;
    node.body = &body;
    manager->AddInterpolationNode(node);
    // Two steps, so the saved previous pose differs from the simulated one while the body falls.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    const float before = body.GetBodyTransform().GetPosition().y;
    // Without a time manager the frame time is the last step's time: factor 0.
    manager->InterpolateBodies();
    EXPECT_FLOAT_EQ(node.previousPosition.y, body.GetBodyTransform().GetPosition().y);
    // The previous pose is higher than the written-back one because the body is falling.
    EXPECT_GT(body.GetBodyTransform().GetPosition().y, before);
    // The simulated pose comes back before the next fixed steps.
    manager->RestoreInterpolatedBodies();
    EXPECT_FLOAT_EQ(body.actor->GetGlobalPose().p.y, body.GetBodyTransform().GetPosition().y);

    body.interpolate = kPhysicsExtrapolate;
    // With elapsed time 0, extrapolation leaves the simulated pose.
    manager->InterpolateBodies();
    EXPECT_FLOAT_EQ(body.actor->GetGlobalPose().p.y, body.GetBodyTransform().GetPosition().y);
    manager->RemoveInterpolationNode(node);
}
}
