/*
 * Tests that drive Rigidbody through the PhysicsManagerTest fixture: each builds game objects with
 * colliders, optionally with bodies, steps the manager in fixed 0.02 s steps and checks the kit
 * actor, the transforms and the captured log. They cover resting contact and write-back, clamped
 * settings, trigger-only inertia, deactivation, force modes, explosions, bouncing and refusal of
 * non-finite input. Expected numbers assume the default sphere of radius 0.5 and mass 1, so its
 * inertia is 2/5 · 1 · 0.25 = 0.1.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

namespace
{
// A game object at `position` with a collider of type C and, when asked, a body.
struct BodyObject
{
    // With withBody false, body holds whatever BodyOf gives for a collider added without a body;
    // tests then use only gameObject and collider.
    GameObject* gameObject;
    Rigidbody* body;
    Collider* collider;
};

template<class C>
BodyObject MakeBodyObject(std::vector<int32_t>& objects, const Vector3f& position, bool withBody = true)
{
    // The collider is added at `position`; withBody is forwarded as AddTestCollider's fourth
    // argument.
    C& collider = AddTestCollider<C>(objects, position, nullptr, withBody);
    return BodyObject{&collider.GetGameObject(), BodyOf(collider), &collider};
}

TEST_F(PhysicsManagerTest, ASphereBodyRestsOnABoxGroundAndIsWrittenBack)
{
    // A 20×1×20 box centred at y −0.5 has its top face at y 0, so a resting sphere of radius 0.5
    // settles with its centre at 0.5.
    BodyObject ground = MakeBodyObject<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f), false);
    static_cast<BoxCollider*>(ground.collider)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f));
    ASSERT_NE(nullptr, ball.body->GetActor());
    EXPECT_EQ(ball.body->GetActor(), ball.collider->GetShape()->GetActor());
    EXPECT_EQ(2u, ball.collider->GetShape()->GetSimulationFilterData().word2);
    // The sphere's own mass properties: 2/5 m r².
    EXPECT_NEAR(0.1f, ball.body->GetActor()->GetMassSpaceInertiaTensor().x, 1e-5f);
    // 150 steps of 0.02 s give 3 s, enough for the ball to fall 2.5 m, come to rest and fall
    // asleep, which the next block needs.
    for (int i = 0; i < 150; ++i)
        manager->Simulate(0.02f);
    EXPECT_NEAR(0.5f, ball.gameObject->QueryComponent<Transform>()->GetPosition().y, 0.01f);

    // A move by script while asleep is pushed, not overwritten.
    ASSERT_TRUE(ball.body->GetActor()->IsSleeping());
    // Moving the transform of a sleeping body must reach the actor's pose on the next step and
    // then survive write-back; both the actor and the transform are checked at x 4.
    ball.gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(4.0f, 0.5f, 0.0f));
    manager->Simulate(0.02f);
    EXPECT_NEAR(4.0f, ball.body->GetActor()->GetGlobalPose().p.x, 1e-5f);
    EXPECT_NEAR(4.0f, ball.gameObject->QueryComponent<Transform>()->GetPosition().x, 1e-5f);
}

TEST_F(PhysicsManagerTest, BodySettingsAreClampedAndReachTheActor)
{
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f));
    Rigidbody& body = *ball.body;
    // Mass is clamped into [1e-7, 1e9]: 0 reads back as 1e-7 and 2e9 as 1e9.
    body.SetMass(0.0f);
    EXPECT_EQ(1e-7f, body.GetMass());
    body.SetMass(2e9f);
    EXPECT_EQ(1e9f, body.GetMass());
    body.SetMass(4.0f);
    EXPECT_EQ(4.0f, body.GetActor()->GetMass());
    body.SetDrag(5.0f);
    EXPECT_EQ(5.0f, body.GetDrag());
    body.SetUseGravity(false);
    EXPECT_NE(0, body.GetActor()->GetActorFlags() & kActorDisableGravity);

    LogCapture capture;
    // A zero in any coordinate refuses the tensor with exactly one logged message.
    body.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Inertia tensor must be larger then zero in all coordinates.", capture.Entries()[0].message);

    // Frozen position axes drop their velocity.
    body.SetConstraints(Rigidbody::kFreezePositionY);
    // With only the Y position frozen, y is zeroed and x and z keep their values: (1, 2, 3) reads
    // back as (1, 0, 3).
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(0.0f, body.GetVelocity().y);
    EXPECT_EQ(1.0f, body.GetVelocity().x);

    // Kinematic: follows its transform, never written back.
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetActor()->IsKinematic());
    // A kinematic body's actor takes the transform's pose at the next step.
    ball.gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 8.0f, 0.0f));
    manager->Simulate(0.02f);
    EXPECT_NEAR(8.0f, body.GetActor()->GetGlobalPose().p.y, 1e-5f);
    EXPECT_TRUE(body.IsKinematicTransformDriven());
}

TEST_F(PhysicsManagerTest, ABodyOfTriggersGetsUnitInertiaAtItsOrigin)
{
    BodyObject zone = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    // Offsetting the trigger sphere to x 2 would move an automatic centre of mass; with only
    // triggers the body keeps unit inertia and a centre of mass at its own origin.
    static_cast<SphereCollider*>(zone.collider)->SetCenter(Vector3f(2.0f, 0.0f, 0.0f));
    zone.collider->SetIsTrigger(true);
    const Vec3 inertia = zone.body->GetActor()->GetMassSpaceInertiaTensor();
    EXPECT_EQ(1.0f, inertia.x);
    EXPECT_EQ(1.0f, inertia.z);
    EXPECT_EQ(0.0f, zone.body->GetCenterOfMass().x);
}

TEST_F(PhysicsManagerTest, DeactivatingGivesTheBodyAFreshActorOutOfTheScene)
{
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f));
    ball.body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    // Body then collider are deactivated, and later woken in the same order, so the collider's
    // shape lands on the body's actor.
    ball.body->Deactivate(kNormalDeactivate);
    ball.collider->Deactivate(kNormalDeactivate);
    ASSERT_NE(nullptr, ball.body->GetActor());
    // The actor is kept but removed from the scene, keeping its velocity of 1; the scene's
    // statistics show no dynamic bodies.
    EXPECT_EQ(nullptr, ball.body->GetActor()->GetScene());
    EXPECT_EQ(1.0f, ball.body->GetVelocity().x);
    SimulationStatistics statistics;
    GetPhysicsKit().scene->GetSimulationStatistics(statistics);
    EXPECT_EQ(0u, statistics.nbDynamicBodies);
    ball.body->AwakeFromLoad(kDefaultAwakeFromLoad);
    ball.collider->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(nullptr, ball.body->GetActor()->GetScene());
    EXPECT_EQ(ball.body->GetActor(), ball.collider->GetShape()->GetActor());
}
}

namespace
{
TEST_F(PhysicsManagerTest, ForceModesFollowTheEngineTable)
{
    // Zero gravity so only the applied force changes the velocity.
    GetPhysicsKit().scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = *ball.body;
    body.SetMass(4.0f);
    struct ModeCase
    {
        int32_t mode;
        float velocity;
    };
    // (1, 0, 0) on 4 kg over one step of 0.02 s.
    for (const ModeCase c : {ModeCase{0, 0.005f}, ModeCase{1, 0.25f}, ModeCase{2, 1.0f}, ModeCase{5, 0.02f}, ModeCase{3, 0.005f}})
    {
        body.SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
        body.AddForce(Vector3f(1.0f, 0.0f, 0.0f), c.mode);
        manager->Simulate(0.02f);
        EXPECT_NEAR(c.velocity, body.GetVelocity().x, 1e-5f) << c.mode;
    }
    // Guards: a zero vector and a kinematic body do nothing, without errors.
    LogCapture capture;
    body.SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
    // A zero force and torque on a kinematic body are ignored silently; the only log entry must
    // come from the length-2 quaternion.
    body.AddForce(Vector3f(0.0f, 0.0f, 0.0f), 1);
    body.SetIsKinematic(true);
    body.AddTorque(Vector3f(1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(0.0f, body.GetAngularVelocity().x);
    body.MoveRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Rotation quaternions must be unit length.", capture.Entries()[0].message);

    // A kinematic body moves to its target at the next step.
    body.MovePosition(Vector3f(0.0f, 2.0f, 0.0f));
    manager->Simulate(0.02f);
    EXPECT_NEAR(2.0f, body.GetPosition().y, 1e-5f);
    EXPECT_FALSE(body.IsKinematicTransformDriven());
}

TEST_F(PhysicsManagerTest, AnExplosionPushesAwayFromItsCentre)
{
    GetPhysicsKit().scene->SetGravity(Vec3(0.0f, 0.0f, 0.0f));
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(2.0f, 0.0f, 0.0f));
    // Falloff uses the nearest point of the sphere's box: 2 − 0.5 = 1.5 from the centre, 1 − 1.5/5
    // = 0.7, so an impulse of 10·0.7 = 7 gives velocity 7 on mass 1, with no step needed.
    ball.body->AddExplosionForce(10.0f, Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 0.0f, 1);
    // The nearest point of the sphere's box is 1.5 away: falloff 0.7.
    EXPECT_NEAR(7.0f, ball.body->GetVelocity().x, 1e-3f);
    EXPECT_GT(ball.body->GetPointVelocity(Vector3f(2.0f, 0.0f, 0.0f)).x, 0.0f);
}

TEST_F(PhysicsManagerTest, ABouncyBallRisesAgainUnderTheMaximumCombine)
{
    PhysicMaterial* bouncy = NewObject<PhysicMaterial>();
    bouncy->Reset();
    bouncy->bounciness = 1.0f;
    bouncy->bounceCombine = 3;
    bouncy->AwakeFromLoad(kDefaultAwakeFromLoad);
    BodyObject ground = MakeBodyObject<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f), false);
    static_cast<BoxCollider*>(ground.collider)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    // The ball's bottom starts 1 m above the ground.
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 1.5f, 0.0f));
    ball.collider->SetMaterial(PPtr<PhysicMaterial>(bouncy));
    Transform& transform = *ball.gameObject->QueryComponent<Transform>();
    bool falling = true;
    float highestAfterBounce = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        manager->Simulate(0.02f);
        const float bottom = transform.GetPosition().y - 0.5f;
        // falling flips once, at the first upward velocity; from then on only heights after the
        // bounce count toward the maximum.
        if (falling && ball.body->GetVelocity().y > 0.0f)
            falling = false;
        if (!falling)
            highestAfterBounce = std::max(highestAfterBounce, bottom);
    }
    EXPECT_FALSE(falling);
    // A bounciness of 1 should return the bottom close to its starting 1 m; 0.8 leaves room for
    // solver losses over 100 steps.
    EXPECT_GT(highestAfterBounce, 0.8f);
    DestroySingleObject(bouncy);
}

TEST_F(PhysicsManagerTest, BadNumbersAreRefusedAndLeaveNoNaNInATransform)
{
    const float nan = std::nanf("");
    LogCapture capture;
    BodyObject ball = MakeBodyObject<SphereCollider>(objects, Vector3f(0.0f, 3.0f, 0.0f));
    BodyObject box = MakeBodyObject<BoxCollider>(objects, Vector3f(5.0f, 3.0f, 0.0f));
    Rigidbody& body = *ball.body;

    body.SetVelocity(Vector3f(nan, 0.0f, 0.0f));
    body.AddForce(Vector3f(0.0f, nan, 0.0f), 0);
    body.AddTorque(Vector3f(0.0f, 0.0f, nan), 0);
    body.SetInertiaTensor(Vector3f(0.0f, 1.0f, 1.0f));
    // 7 is outside the accepted interpolation values and reads back as 0.
    body.SetInterpolation(7);
    EXPECT_EQ(0, body.GetInterpolate());
    // Scales of zero and NaN give the smallest shapes, not NaN geometry.
    Transform& boxTransform = *box.gameObject->QueryComponent<Transform>();
    // Zero, NaN and negative scales must still yield finite box half extents of at least the
    // minimum; the zero axis is expected at exactly that minimum.
    boxTransform.SetLocalScale(Vector3f(0.0f, nan, -1.0f));
    box.collider->ScaleChanged();
    BoxGeometry geometry;
    ASSERT_TRUE(box.collider->GetShape()->GetBoxGeometry(geometry));
    EXPECT_EQ(1.1920929e-7f, geometry.halfExtents.x);
    EXPECT_TRUE(geometry.halfExtents.y >= 1.1920929e-7f);
    EXPECT_TRUE(geometry.halfExtents.z >= 1.1920929e-7f);
    Transform& ballTransform = *ball.gameObject->QueryComponent<Transform>();
    ballTransform.SetLocalScale(Vector3f(nan, nan, nan));
    ball.collider->ScaleChanged();
    SphereGeometry sphere;
    ASSERT_TRUE(ball.collider->GetShape()->GetSphereGeometry(sphere));
    EXPECT_TRUE(sphere.radius >= 1e-5f);
    // Scale is set back to 1 so the ball simulates with normal geometry after the NaN check.
    ballTransform.SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    ball.collider->ScaleChanged();

    for (int i = 0; i < 5; ++i)
        manager->Simulate(0.02f);
    for (Transform* transform : {&ballTransform, &boxTransform})
    {
        const Vector3f p = transform->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    const Vector3f v = body.GetVelocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // The ball falling below its start shows the body still simulates after all the refused input.
    EXPECT_LT(ballTransform.GetPosition().y, 3.0f);
    int inertia = 0, refused = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        // Exactly one inertia refusal is expected, from SetInertiaTensor above, and at least one
        // message containing "invalid" for the non-finite vectors refused in the kit.
        inertia += entry.message == "Inertia tensor must be larger then zero in all coordinates.";
        refused += entry.message.find("invalid") != std::string::npos;
    }
    EXPECT_EQ(1, inertia);
    EXPECT_GE(refused, 1);
}
}
