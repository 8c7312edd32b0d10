/*
 * Exercises the capsule controller against static boxes, in a scene that SetUp gives a ground
 * whose top the tests expect at y = 0. Make gives every controller the same capsule (radius 0.3,
 * height 1.4, contact offset 0.08). The fixture's HitLog receives the hits of every controller it
 * makes, so a test reads the newest entry. Walk stands in for a game loop: each step moves the
 * controller 0.02 s of horizontal velocity and a fixed 0.2 down, so a resting controller still
 * runs its down pass every step.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <cmath>
#include <vector>

namespace PhysicsWorldTesting
{
namespace
{
// Keeps every reported hit in arrival order; it is never cleared, so entries from earlier
// controllers in the same test remain.
class HitLog : public UserControllerHitReport
{
public:
    void OnShapeHit(const ControllerShapeHit& hit) override { shapes.push_back(hit); }
    void OnControllerHit(const ControllersHit& hit) override { controllers.push_back(hit); }
    std::vector<ControllerShapeHit> shapes;
    std::vector<ControllersHit> controllers;
};

// Refuses one shape, as an ignored collider would be.
class SkipShape : public QueryFilterCallback
{
public:
    // Ends the query for the skipped shape before any exact test, so no sweep can stop on it;
    // every other shape blocks.
    QueryHitType PreFilter(const FilterData&, const Shape* shape, const RigidActor*, uint32_t&) override
    {
        return shape == skipped ? kQueryHitNone : kQueryHitBlock;
    }
    QueryHitType PostFilter(const FilterData&, const Shape*, const RigidActor*) override { return kQueryHitBlock; }
    const Shape* skipped = nullptr;
};

class CapsuleControllerTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        manager = CreateControllerManager(*scene);
        AddGround();
    }

    // The manager goes before the base teardown because it must be released before its scene.
    void TearDown() override
    {
        manager->Release();
        PhysicsWorldTest::TearDown();
    }

    Shape* AddBox(const Vec3& centre, const Vec3& halfExtents, const Quat& rotation = Quat())
    {
        RigidStatic* box = physics->CreateRigidStatic(Pose(centre, rotation));
        Shape* shape = physics->CreateShape(BoxGeometry(halfExtents), *material);
        box->AttachShape(*shape);
        scene->AddActor(*box);
        return shape;
    }

    // A slope of `degrees` rising toward +x from x = 0 at the ground.
    void AddSlope(float degrees)
    {
        // Degrees to radians: 30 gives 0.5236.
        const float angle = degrees * 3.14159265f / 180.0f;
        const float half = 5.0f;
        // A rotation about z by the full angle, which tips the box's +x end upward.
        const Quat tilt(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
        // The box's top face passes through the origin.
        AddBox(Vec3(half * std::cos(angle) + 0.5f * std::sin(angle), half * std::sin(angle) - 0.5f * std::cos(angle), 0.0f), Vec3(half, 0.5f, 3.0f), tilt);
    }

    // At rest the foot sits on the ground and the centre is 0.08 + 0.3 + 0.7 = 1.08 above it. So
    // the tests' starting y of 1.1 puts a controller just above its resting height. The default
    // slope limit is cos 45 degrees, about 0.707.
    CapsuleController* Make(const Vec3& position, float stepOffset = 0.3f, float slopeDegrees = 45.0f)
    {
        CapsuleControllerDesc desc;
        desc.position = ExtendedVec3(position.x, position.y, position.z);
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = stepOffset;
        desc.slopeLimit = std::cos(slopeDegrees * 3.14159265f / 180.0f);
        desc.material = material;
        desc.reportCallback = &hits;
        return manager->CreateController(desc);
    }

    // Walks with gravity applied each step; answers the last flags.
    uint32_t Walk(CapsuleController& controller, const Vec3& velocity, int steps, const ControllerFilters& filters = ControllerFilters())
    {
        uint32_t flags = 0;
        for (int i = 0; i < steps; ++i)
            flags = controller.Move(Vec3(velocity.x * 0.02f, -0.2f, velocity.z * 0.02f), 0.001f, 0.02f, filters);
        return flags;
    }

    // The foot is the bottom of the capsule grown by the contact offset, so a resting controller
    // reads about 0.
    static float FootY(const CapsuleController& controller) { return float(controller.GetFootPosition().y); }

    ControllerManager* manager = nullptr;
    HitLog hits;
};

TEST_F(CapsuleControllerTest, AFallEndsStandingAContactOffsetAboveTheGround)
{
    CapsuleController* walker = Make(Vec3(0.0f, 3.0f, 0.0f));
    ASSERT_NE(nullptr, walker);
    EXPECT_EQ(1u, manager->GetNbControllers());
    EXPECT_TRUE(walker->GetActor()->IsKinematic());
    // The actor's capsule is the scale coefficient of the controller's, upright.
    CapsuleGeometry capsule;
    ASSERT_TRUE(FirstShape(*walker->GetActor())->GetCapsuleGeometry(capsule));
    EXPECT_NEAR(0.3f * 0.8f, capsule.radius, 1e-6f);
    EXPECT_NEAR(0.7f * 0.8f, capsule.halfHeight, 1e-6f);
    // 30 steps of 0.2 is 6 units of fall, far more than the 1.92 needed to reach rest from y = 3.
    uint32_t flags = Walk(*walker, Vec3(), 30);
    // Exactly the down flag: standing still on open ground, only the down pass meets anything.
    EXPECT_EQ(uint32_t(kControllerCollisionDown), flags);
    // The grown capsule rests on the ground.
    EXPECT_NEAR(0.0f, FootY(*walker), 0.01f);
    ASSERT_FALSE(hits.shapes.empty());
    EXPECT_NEAR(1.0f, hits.shapes.back().worldNormal.y, 1e-3f);
    EXPECT_EQ(walker, hits.shapes.back().controller);

    // Up against a ceiling.
    AddBox(Vec3(0.0f, 2.6f, 0.0f), Vec3(2.0f, 0.1f, 2.0f));
    flags = walker->Move(Vec3(0.0f, 1.0f, 0.0f), 0.001f, 0.02f, ControllerFilters());
    EXPECT_NE(0u, flags & kControllerCollisionUp);
    EXPECT_NEAR(2.5f - 0.08f - 0.3f - 0.7f, float(walker->GetPosition().y), 0.01f);

    // A bad move is refused and changes nothing.
    const double y = walker->GetPosition().y;
    EXPECT_EQ(0u, walker->Move(Vec3(NAN, 0.0f, 0.0f), 0.001f, 0.02f, ControllerFilters()));
    // Exact comparison: a refused move must leave the double position untouched.
    EXPECT_EQ(y, walker->GetPosition().y);
}

TEST_F(CapsuleControllerTest, AWallStopsTheMoveIntoItAndTheRestSlidesAlongIt)
{
    // The wall spans x from 1.5 to 2.5. The centre stops 0.3 + 0.08 = 0.38 short of its face.
    AddBox(Vec3(2.0f, 1.0f, 0.0f), Vec3(0.5f, 1.0f, 5.0f));
    CapsuleController* walker = Make(Vec3(0.0f, 1.1f, 0.0f));
    Walk(*walker, Vec3(), 5);
    // Each step asks for 0.06 in x and in z. x is blocked, but z keeps all of it, giving up to 3
    // over 50 steps.
    const uint32_t flags = Walk(*walker, Vec3(3.0f, 0.0f, 3.0f), 50);
    EXPECT_NE(0u, flags & kControllerCollisionSides);
    EXPECT_NE(0u, flags & kControllerCollisionDown);
    // The wall's face is at x = 1.5.
    EXPECT_NEAR(1.5f - 0.38f, float(walker->GetPosition().x), 0.01f);
    EXPECT_GT(float(walker->GetPosition().z), 2.5f);
}

TEST_F(CapsuleControllerTest, StepsNoHigherThanTheStepOffsetAreClimbed)
{
    struct StepCase
    {
        float height;
        bool climbed;
    };
    for (const StepCase c : {StepCase{0.25f, true}, StepCase{0.4f, false}})
    {
        // The two cases sit at opposite z so the first box does not interfere with the second. The
        // boxes span x from 1 to 3, against a step offset of 0.3.
        const float z = c.height < 0.3f ? -4.0f : 4.0f;
        AddBox(Vec3(2.0f, c.height * 0.5f, z), Vec3(1.0f, c.height * 0.5f, 1.0f));
        CapsuleController* walker = Make(Vec3(0.0f, 1.1f, z));
        Walk(*walker, Vec3(), 5);
        Walk(*walker, Vec3(2.0f, 0.0f, 0.0f), 60);
        if (c.climbed)
        {
            EXPECT_NEAR(c.height, FootY(*walker), 0.01f) << c.height;
            EXPECT_GT(float(walker->GetPosition().x), 1.5f) << c.height;
        }
        else
        {
            EXPECT_NEAR(0.0f, FootY(*walker), 0.01f) << c.height;
            // A refused step stops the centre at 1 - 0.38 = 0.62, short of the box.
            EXPECT_LT(float(walker->GetPosition().x), 1.0f) << c.height;
        }
        // Released so each case reports and collides with its own controller alone.
        walker->Release();
    }
}

TEST_F(CapsuleControllerTest, ASlopeBelowTheLimitHoldsTheControllerAndOneAboveItIsNotClimbed)
{
    AddSlope(30.0f);
    // Starting above x = 2, where the 30 degree slope is 1.15 high.
    CapsuleController* stander = Make(Vec3(2.0f, 3.0f, 0.0f));
    Walk(*stander, Vec3(), 60);
    const ExtendedVec3 rested = stander->GetPosition();
    // With only the down push, a walkable slope must not let the controller creep: x and y must
    // stay within 1e-3.
    const uint32_t flags = Walk(*stander, Vec3(), 60);
    EXPECT_NE(0u, flags & kControllerCollisionDown);
    EXPECT_NEAR(rested.x, stander->GetPosition().x, 1e-3);
    EXPECT_NEAR(rested.y, stander->GetPosition().y, 1e-3);
    // And it walks up.
    Walk(*stander, Vec3(1.0f, 0.0f, 0.0f), 50);
    EXPECT_GT(stander->GetPosition().y, rested.y + 0.4);
    stander->Release();
}

TEST_F(CapsuleControllerTest, ASlopeAboveTheLimitIsNotClimbed)
{
    AddSlope(60.0f);
    CapsuleController* climber = Make(Vec3(-2.0f, 1.1f, 0.0f));
    Walk(*climber, Vec3(), 5);
    const float start = FootY(*climber);
    Walk(*climber, Vec3(2.0f, 0.0f, 0.0f), 100);
    // The bound sits just above the 0.3 step offset: the foot may step onto the slope's low edge
    // but must not climb the 60 degree face.
    EXPECT_LT(FootY(*climber) - start, 0.35f);
    EXPECT_LT(float(climber->GetPosition().x), 0.5f);
}

TEST_F(CapsuleControllerTest, FiltersDecideWhatTheSweepsMeet)
{
    Shape* wall = AddBox(Vec3(1.5f, 1.0f, 0.0f), Vec3(0.5f, 1.0f, 5.0f));
    CapsuleController* walker = Make(Vec3(0.0f, 1.1f, 0.0f));
    SkipShape skip;
    skip.skipped = wall;
    ControllerFilters filters;
    filters.filterCallback = &skip;
    Walk(*walker, Vec3(3.0f, 0.0f, 0.0f), 30, filters);
    // The filter hides the wall, so 30 steps of 0.06 carry the walker to about x = 1.8, through
    // it.
    EXPECT_GT(float(walker->GetPosition().x), 1.5f);
    for (const ControllerShapeHit& hit : hits.shapes)
        EXPECT_NE(wall, hit.shape);

    // Another controller is met as a full capsule unless the filter says no.
    CapsuleController* other = Make(Vec3(3.0f, 1.1f, 3.0f));
    Walk(*other, Vec3(), 5);
    CapsuleController* mover = Make(Vec3(3.0f, 1.1f, 0.0f));
    Walk(*mover, Vec3(), 5);
    Walk(*mover, Vec3(0.0f, 0.0f, 3.0f), 60);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(other, hits.controllers.back().other);
    // The mover stops at the other's full radius plus its own radius and contact offset: 3 - 0.3 -
    // 0.38 = 2.32.
    EXPECT_NEAR(3.0f - 0.3f - 0.38f, float(mover->GetPosition().z), 0.02f);

    class PassThrough : public ControllerFilterCallback
    {
    public:
        // Refuses every pair, so the mover passes through the other controller.
        bool Filter(const CapsuleController&, const CapsuleController&) override { return false; }
    } passThrough;
    filters = ControllerFilters();
    filters.cctFilterCallback = &passThrough;
    Walk(*mover, Vec3(0.0f, 0.0f, 3.0f), 60, filters);
    // From 2.32, 60 free steps of 0.06 would reach about 5.9.
    EXPECT_GT(float(mover->GetPosition().z), 4.0f);
}

TEST_F(CapsuleControllerTest, AnInvalidDescriptionMakesNoController)
{
    struct Bad
    {
        const char* what;
        void (*spoil)(CapsuleControllerDesc&);
    };
    const Bad cases[] = {
        {"no contact offset", [](CapsuleControllerDesc& d) { d.contactOffset = 0.0f; }},
        {"NaN radius", [](CapsuleControllerDesc& d) { d.radius = NAN; }},
        {"NaN height", [](CapsuleControllerDesc& d) { d.height = NAN; }},
        {"no material", [](CapsuleControllerDesc& d) { d.material = nullptr; }},
        {"step above the capsule", [](CapsuleControllerDesc& d) { d.stepOffset = 3.0f; }},
        {"volume growth below 1", [](CapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
    };
    // Each case spoils one field of a description first shown to be valid, so that field alone
    // causes the refusal.
    for (const Bad& bad : cases)
    {
        CapsuleControllerDesc desc;
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.material = material;
        ASSERT_TRUE(desc.IsValid());
        bad.spoil(desc);
        EXPECT_EQ(nullptr, manager->CreateController(desc)) << bad.what;
    }
    EXPECT_EQ(0u, manager->GetNbControllers());
    // The kinematic actors went with them.
    EXPECT_EQ(1u, scene->GetNbActors(kActorTypeRigidStatic | kActorTypeRigidDynamic));
}
}
}
