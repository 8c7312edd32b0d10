/*
 * Checks the raycast service through the published interface on a physics manager fixture. It
 * covers kit start and stop publishing and clearing the interface, rays with their receivers, and
 * particle collision and trigger tests. Batch packs test particles four to a block, padding short
 * blocks with the block's first particle and, in collision blocks, an index equal to the particle
 * count that CollideParticles skips. Collide runs one 0.02 s step and appends to the fixture's
 * collisions and forces, so the tests clear collisions between calls. The cases include
 * start-inside and exact-touch hits, ties, forces for moving bodies only, and NaN lanes.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysXRaycast.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"

namespace
{
// One particle per lane from `previous` to `next`, the other lanes padding
// (lane 0's values and the particle count as index), as the particle system fills them.
struct Particle
{
    Vector3f previous;
    Vector3f next;
    float radius;
};

template<class Block>
dynamic_array<Block> Batch(const std::vector<Particle>& particles)
{
    dynamic_array<Block> batch;
    for (size_t i = 0; i < particles.size(); i += 4)
    {
        Block block = {};
        for (int lane = 0; lane < 4; ++lane)
        {
            // Lanes past the end reuse the block's first particle.
            const size_t source = i + size_t(lane) < particles.size() ? i + size_t(lane) : i;
            const Particle& p = particles[source];
            // Only collision blocks get an index column; the size comparison chooses them at
            // compile time.
            if constexpr (sizeof(Block) == sizeof(ParticleCollisionBlock))
                block.index[lane] = i + size_t(lane) < particles.size() ? int32_t(i) + lane : int32_t(particles.size());
            block.previousX[lane] = p.previous.x;
            block.previousY[lane] = p.previous.y;
            block.previousZ[lane] = p.previous.z;
            block.nextX[lane] = p.next.x;
            block.nextY[lane] = p.next.y;
            block.nextZ[lane] = p.next.z;
            block.radius[lane] = p.radius;
        }
        batch.push_back(block);
    }
    return batch;
}

// Every layer and no multipliers; the defaults collide with bodies and allow 16 candidates.
ParticleCollisionParameters Parameters(float force = 0.0f, bool dynamic = true, int32_t maxShapes = 16)
{
    ParticleCollisionParameters parameters;
    parameters.layerMask = -1;
    parameters.maxCandidateShapes = maxShapes;
    parameters.colliderForce = force;
    parameters.collideWithDynamic = dynamic;
    parameters.multiplyForceBySize = false;
    parameters.multiplyForceBySpeed = false;
    parameters.multiplyForceByAngle = false;
    return parameters;
}

class PhysXRaycastTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        raycast = GetRaycastInterface();
        // Every test needs the interface, so a missing one stops the test at once.
        ASSERT_NE(nullptr, raycast);
    }

    // Collides the particles over a 0.02 s step.
    void Collide(const std::vector<Particle>& particles, const ParticleCollisionParameters& parameters)
    {
        const float step[4] = {0.02f, 0.0f, 0.0f, 0.0f};
        raycast->CollideParticles(step, Batch<ParticleCollisionBlock>(particles), int32_t(particles.size()), parameters, collisions, forces);
    }

    IRaycast* raycast = nullptr;
    dynamic_array<ParticleCollision> collisions;
    dynamic_array<ParticleForce> forces;
};

TEST_F(PhysXRaycastTest, TheKitStartPublishesTheServiceAndItsStopClearsIt)
{
    EXPECT_NE(nullptr, dynamic_cast<PhysXRaycast*>(raycast));
    // Stopping the kit clears the slot, and starting it again fills it.
    CleanupPhysicsKit();
    EXPECT_EQ(nullptr, GetRaycastInterface());
    InitializePhysicsKit();
    EXPECT_NE(nullptr, GetRaycastInterface());
}

TEST_F(PhysXRaycastTest, RaysAndTheirReceivers)
{
    BoxCollider& plain = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    SphereCollider& bodyCollider = AddTestCollider<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f), nullptr, true);
    BodyOf(bodyCollider)->SetIsKinematic(true);
    Transform& bodyTransform = *bodyCollider.GetGameObject().QueryComponent<Transform>();
    BoxCollider& child = AddTestCollider<BoxCollider>(objects, Vector3f(5.0f, 0.0f, 3.0f), &bodyTransform);
    // The child box sits under the kinematic body's transform and shares its actor, so its hits
    // report the body's game object.
    ASSERT_EQ(bodyCollider.GetShape()->GetActor(), child.GetShape()->GetActor());

    RaycastHit hit;
    // Straight down onto the plain box at the origin.
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), ~0u, 0, hit, 100.0f));
    EXPECT_EQ(&plain, hit.collider);
    EXPECT_EQ(&plain.GetGameObject(), raycast->GetHitReceiver(hit));
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(5.0f, 5.0f, 3.0f), Vector3f(0.0f, -1.0f, 0.0f)), ~0u, 0, hit, 100.0f));
    EXPECT_EQ(&child, hit.collider);
    EXPECT_EQ(&bodyCollider.GetGameObject(), raycast->GetHitReceiver(hit));
    // A default hit has no collider, so it has no receiver.
    EXPECT_EQ(nullptr, raycast->GetHitReceiver(RaycastHit()));

    // Appended to what the caller's list holds.
    dynamic_array<RaycastHit> hits;
    hits.push_back(RaycastHit());
    // Along +x from x -5, the ray crosses the box at the origin and the sphere at x 5, adding two
    // hits to the one already present.
    raycast->RaycastAll(Ray(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), ~0u, 0, hits, 100.0f);
    ASSERT_EQ(3u, hits.size());
    EXPECT_EQ(nullptr, hits[0].collider);
}

TEST_F(PhysXRaycastTest, FallingParticlesHitTheGroundWhereTheirCentreMeetsIt)
{
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    const float r = 0.1f;
    // Particle 0 falls through the ground top at y 0, particle 1 stops at y 0.5 above it, and
    // particle 2 repeats particle 0 at x 4.
    Collide({{Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), r},
                {Vector3f(2.0f, 1.0f, 0.0f), Vector3f(2.0f, 0.5f, 0.0f), r},
                {Vector3f(4.0f, 1.0f, 0.0f), Vector3f(4.0f, -1.0f, 0.0f), r}},
        Parameters());
    ASSERT_EQ(2u, collisions.size());
    const ParticleCollision& first = collisions[0];
    EXPECT_EQ(0, first.particleIndex);
    EXPECT_EQ(ground.GetInstanceID(), first.colliderInstanceID);
    // The ground has no body, so the receiver is the collider itself.
    EXPECT_EQ(ground.GetInstanceID(), first.receiverInstanceID);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), first.origin);
    EXPECT_NEAR(-1.0f, first.direction.y, 1e-6f);
    EXPECT_NEAR(1.0f, first.normal.y, 1e-3f);
    // The swept sphere is inset by 0.151 r and travels that much further.
    EXPECT_NEAR(r, first.position.y, 0.01f);
    EXPECT_EQ(2, collisions[1].particleIndex);
    EXPECT_TRUE(forces.empty());

    // No candidates allowed: nothing at all.
    collisions.clear();
    // A maximum of 0 returns before any query is made.
    Collide({{Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), r}}, Parameters(0.0f, true, 0));
    EXPECT_TRUE(collisions.empty());
    // A huge maximum is cut to the scene's shapes.
    Collide({{Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), r}}, Parameters(0.0f, true, std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(1u, collisions.size());
}

TEST_F(PhysXRaycastTest, StartsInsideAndTouchingAndTies)
{
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(10.0f, -0.5f, 0.0f));
    box.SetSize(Vector3f(4.0f, 1.0f, 4.0f));
    SphereCollider& sphere = AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));

    // Inside the box just under its top: at once, the normal reversed and
    // the centre put back out along the kit's normal.
    Collide({{Vector3f(10.0f, -0.05f, 0.0f), Vector3f(11.0f, -0.05f, 0.0f), 0.1f}}, Parameters());
    ASSERT_EQ(1u, collisions.size());
    EXPECT_EQ(box.GetInstanceID(), collisions[0].colliderInstanceID);
    EXPECT_NEAR(-1.0f, collisions[0].normal.y, 1e-3f);
    EXPECT_GT(collisions[0].position.y, 0.0f);

    // Exactly touching the sphere (the swept radius is the inset one): none this step.
    collisions.clear();
    const float r = 0.2f;
    // Mirrors SweepParticle's inset radius; with the 0.5 the test takes as the sphere's radius,
    // the start lies exactly the swept radius from its surface.
    const float swept = std::max(r - 0.151f * r, 0.000001f);
    // At the origin, so that the distance comes out exactly 0.
    const float x = -(0.5f + swept);
    Collide({{Vector3f(x, 0.0f, 0.0f), Vector3f(x + 0.5f, 0.0f, 0.0f), r}}, Parameters());
    EXPECT_TRUE(collisions.empty());
    (void)sphere;

    // Two colliders at the same distance: the earlier candidate is kept.
    collisions.clear();
    // Two identical boxes occupy the same place, so both are hit at the same distance.
    BoxCollider& a = AddTestCollider<BoxCollider>(objects, Vector3f(20.0f, 0.0f, 0.0f));
    BoxCollider& b = AddTestCollider<BoxCollider>(objects, Vector3f(20.0f, 0.0f, 0.0f));
    Collide({{Vector3f(20.0f, 3.0f, 0.0f), Vector3f(20.0f, 0.0f, 0.0f), 0.1f}}, Parameters());
    ASSERT_EQ(1u, collisions.size());
    const int32_t kept = collisions[0].colliderInstanceID;
    EXPECT_TRUE(kept == a.GetInstanceID() || kept == b.GetInstanceID());
    collisions.clear();
    // The same batch run again must pick the same collider.
    Collide({{Vector3f(20.0f, 3.0f, 0.0f), Vector3f(20.0f, 0.0f, 0.0f), 0.1f}}, Parameters());
    EXPECT_EQ(kept, collisions[0].colliderInstanceID);
}

TEST_F(PhysXRaycastTest, ForcesGoToMovingBodiesOnly)
{
    // Gravity is off, so the later velocity check sees only the push.
    SphereCollider& moving = AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, true);
    BodyOf(moving)->SetUseGravity(false);
    SphereCollider& kinematic = AddTestCollider<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f), nullptr, true);
    BodyOf(kinematic)->SetIsKinematic(true);
    const std::vector<Particle> particles = {{Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.1f},
        {Vector3f(5.0f, 2.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f), 0.1f}};

    // No force without one to give.
    Collide(particles, Parameters(0.0f));
    EXPECT_EQ(2u, collisions.size());
    EXPECT_TRUE(forces.empty());

    collisions.clear();
    ParticleCollisionParameters parameters = Parameters(3.0f);
    parameters.multiplyForceBySize = true;
    parameters.multiplyForceBySpeed = true;
    parameters.multiplyForceByAngle = true;
    Collide(particles, parameters);
    ASSERT_EQ(2u, collisions.size());
    // The kinematic body is still the receiver of its collision, though it gets no push.
    EXPECT_EQ(BodyOf(kinematic)->GetInstanceID(), collisions[1].receiverInstanceID);
    ASSERT_EQ(1u, forces.size());
    EXPECT_EQ(BodyOf(moving), forces[0].body);
    // Speed 100 (2 in 0.02 s), head on, size factor 4/3 π r³.
    EXPECT_NEAR(-3.0f * 100.0f * 4.1887903f * 0.001f, forces[0].force.y, 1e-3f);
    raycast->ApplyParticleForces(forces);
    manager->Simulate(0.02f);
    // After one simulated step, the pushed body moves downward.
    EXPECT_LT(BodyOf(moving)->GetVelocity().y, 0.0f);

    // Colliders on bodies are no candidates without the dynamic flag.
    collisions.clear();
    // Both spheres sit on bodies, so without the dynamic flag neither is a candidate.
    Collide(particles, Parameters(3.0f, false));
    EXPECT_TRUE(collisions.empty());
}

TEST_F(PhysXRaycastTest, TriggerTestMarksTouchingLanes)
{
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& inactive = AddTestCollider<BoxCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f));
    inactive.GetGameObject().Deactivate();
    // Lane 0 falls onto the box, lane 1 passes clear of it at x 3, lane 2 stays still at y 0.2,
    // and lane 3 moves only near the deactivated box.
    dynamic_array<ParticleTriggerBlock> batch = Batch<ParticleTriggerBlock>({{Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.1f},
        {Vector3f(3.0f, 2.0f, 0.0f), Vector3f(3.0f, 1.0f, 0.0f), 0.1f}, {Vector3f(0.0f, 0.2f, 0.0f), Vector3f(0.0f, 0.2f, 0.0f), 0.1f},
        {Vector3f(5.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.1f, 0.0f), 0.1f}});
    // The inactive collider is listed first and must be filtered out.
    Collider* colliders[] = {&inactive, &box};
    raycast->TestParticlesAgainstColliders(batch, colliders, 2);
    EXPECT_EQ(1, batch[0].result[0]);
    EXPECT_EQ(0, batch[0].result[1]);
    // Still, from inside the box's reach: the sweep goes up and starts touching.
    EXPECT_EQ(1, batch[0].result[2]);
    // Lane 3 meets only the deactivated box, so it stays 0.
    EXPECT_EQ(0, batch[0].result[3]);
}

TEST_F(PhysXRaycastTest, LanesThatAreNotNumbersFindNothing)
{
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first particle has a NaN start and the second a NaN radius; only the third reaches the
    // ground.
    Collide({{Vector3f(nan, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 0.1f}, {Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, -1.0f, 0.0f), nan},
                {Vector3f(2.0f, 1.0f, 0.0f), Vector3f(2.0f, -1.0f, 0.0f), 0.1f}},
        Parameters());
    ASSERT_EQ(1u, collisions.size());
    EXPECT_EQ(2, collisions[0].particleIndex);
    // An all-NaN batch fails BatchBounds and adds nothing, so the earlier single collision is all
    // that remains.
    Collide({{Vector3f(nan, nan, nan), Vector3f(nan, nan, nan), nan}}, Parameters());
    EXPECT_EQ(1u, collisions.size());
}
}
