/*
 * Drives the physics manager fixture through collider behaviour: the kit actor and filter data a
 * lone collider gets, sizes under scale and NaN, joining a parent body, ignored pairs, resting
 * contact, bounds and rays, and smart reset against a fake renderer. Each test adds colliders with
 * AddTestCollider and checks the kit shapes directly; warnings a collider queues are only logged
 * when the manager steps, so those tests call Simulate before counting messages.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <string>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/ColliderRendererQueries.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

namespace
{
// A collider with no body above it is put on a static actor of its own whose user data stays null,
// while the shape's user data and filter data both lead back to the collider.
TEST_F(PhysicsManagerTest, AColliderAloneGetsAStaticActorWithItsFilterData)
{
    SphereCollider& sphere = AddTestCollider<SphereCollider>(objects, Vector3f(1.0f, 2.0f, 3.0f));
    Shape* shape = sphere.GetShape();
    ASSERT_NE(nullptr, shape);
    ASSERT_NE(nullptr, shape->GetActor());
    EXPECT_EQ(kActorRigidStatic, shape->GetActor()->GetType());
    EXPECT_EQ(nullptr, shape->GetActor()->userData);
    EXPECT_EQ(&sphere, shape->userData);
    EXPECT_EQ(uint8_t(kShapeSimulation | kShapeSceneQuery), shape->GetFlags());
    const FilterData data = shape->GetSimulationFilterData();
    EXPECT_EQ(0u, data.word0);
    EXPECT_EQ(1u, data.word2);
    EXPECT_EQ(&sphere, Collider::FromFilterData(data));
    EXPECT_EQ(0u, shape->GetQueryFilterData().word2);
    EXPECT_EQ(0.01f, shape->GetContactOffset());
    EXPECT_EQ(2.0f, shape->GetActor()->GetGlobalPose().p.y);

    // Moved: the static actor follows; a layer change rewrites word 0.
    Transform& transform = *sphere.GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(0.0f, 7.0f, 0.0f));
    // Moving the transform reaches the kit only through the sync call; the static actor's pose
    // then reads the new y of 7.
    SyncTransformsToPhysics();
    EXPECT_EQ(7.0f, sphere.GetShape()->GetActor()->GetGlobalPose().p.y);
    sphere.GetGameObject().SetLayer(5);
    sphere.LayersChanged();
    // The layer sits in the low byte of word 0, in both the simulation and the query filter data,
    // so layer 5 reads back as 5 after masking.
    EXPECT_EQ(5u, sphere.GetShape()->GetSimulationFilterData().word0 & 0xFF);
    EXPECT_EQ(5u, sphere.GetShape()->GetQueryFilterData().word0 & 0xFF);

    // A trigger is query and trigger, never simulation.
    sphere.SetIsTrigger(true);
    EXPECT_EQ(uint8_t(kShapeSceneQuery | kShapeTrigger), sphere.GetShape()->GetFlags());

    // Disabled: no shape; enabled again: a new one.
    sphere.SetEnabled(false);
    EXPECT_EQ(nullptr, sphere.GetShape());
    // Disabling removes the static actor as well as the shape, so the scene's static count drops
    // to zero and returns to one on re-enabling.
    EXPECT_EQ(0u, GetPhysicsKit().scene->GetNbActors(kActorTypeRigidStatic));
    sphere.SetEnabled(true);
    ASSERT_NE(nullptr, sphere.GetShape());
    EXPECT_EQ(1u, GetPhysicsKit().scene->GetNbActors(kActorTypeRigidStatic));
}

TEST_F(PhysicsManagerTest, PrimitiveSizesFollowTheWorldScale)
{
    LogCapture capture;
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    // With the default size of 1, a scale of (-2, 1, 1) gives half extents of 1 and 0.5: the
    // negative axis is taken by its magnitude.
    box.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(-2.0f, 1.0f, 1.0f));
    box.ScaleChanged();
    BoxGeometry boxGeometry;
    ASSERT_TRUE(box.GetShape()->GetBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(1.0f, boxGeometry.halfExtents.x);
    EXPECT_FLOAT_EQ(0.5f, boxGeometry.halfExtents.y);
    // A zero size is not passed through; the half extent along y becomes a tiny positive value
    // instead.
    box.SetSize(Vector3f(1.0f, 0.0f, 1.0f));
    box.GetShape()->GetBoxGeometry(boxGeometry);
    EXPECT_FLOAT_EQ(1.1920929e-7f, boxGeometry.halfExtents.y);
    // The negative-scale warning is logged once, at the next step.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    EXPECT_EQ(1, CountMessages(capture, "BoxColliders does not support negative scale or size."));

    SphereCollider& sphere = AddTestCollider<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f));
    // The sphere takes the largest scale axis: the default radius 0.5 times 3 gives 1.5.
    sphere.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0f, 3.0f, 2.0f));
    sphere.ScaleChanged();
    SphereGeometry sphereGeometry;
    ASSERT_TRUE(sphere.GetShape()->GetSphereGeometry(sphereGeometry));
    EXPECT_FLOAT_EQ(1.5f, sphereGeometry.radius);
    sphere.SetRadius(std::nanf(""));
    sphere.GetShape()->GetSphereGeometry(sphereGeometry);
    EXPECT_FLOAT_EQ(1e-5f, sphereGeometry.radius);

    CapsuleCollider& capsule = AddTestCollider<CapsuleCollider>(objects, Vector3f(-5.0f, 0.0f, 0.0f));
    CapsuleGeometry capsuleGeometry;
    ASSERT_TRUE(capsule.GetShape()->GetCapsuleGeometry(capsuleGeometry));
    // The default capsule has height 1 and radius 0.5, so its half height, 1 / 2 - 0.5, is zero
    // and is floored to 5e-6; height 3 gives 3 / 2 - 0.5 = 1.
    EXPECT_FLOAT_EQ(5e-6f, capsuleGeometry.halfHeight);
    capsule.SetHeight(3.0f);
    capsule.GetShape()->GetCapsuleGeometry(capsuleGeometry);
    EXPECT_FLOAT_EQ(1.0f, capsuleGeometry.halfHeight);
    // Along Y: the kit's X axis turned onto Y.
    const Quat turn = capsule.GetShape()->GetActor()->GetGlobalPose().q;
    EXPECT_NEAR(-0.70710677f, turn.z, 1e-6f);
    // An out-of-range direction value leaves no turn about z.
    capsule.SetDirection(7);
    EXPECT_NEAR(0.0f, capsule.GetShape()->GetActor()->GetGlobalPose().q.z, 1e-6f);

    // A NaN size never reaches the kit: the smallest capsule stands in for it.
    const struct
    {
        float height;
        float radius;
        float expectedRadius;
        float expectedHalfHeight;
    } nanRows[] = {
        { std::nanf(""), 0.5f, 0.5f, 5e-6f },
        { 3.0f, std::nanf(""), 1e-5f, 5e-6f },
        { std::nanf(""), std::nanf(""), 1e-5f, 5e-6f },
    };
    // Each row sets height then radius; a NaN in either value gives the smallest half height, and
    // a NaN radius also gives the smallest radius, while a NaN height keeps the 0.5 radius.
    for (const auto& row : nanRows)
    {
        capsule.SetHeight(row.height);
        capsule.SetRadius(row.radius);
        capsule.GetShape()->GetCapsuleGeometry(capsuleGeometry);
        EXPECT_FLOAT_EQ(row.expectedRadius, capsuleGeometry.radius) << row.height << " x " << row.radius;
        EXPECT_FLOAT_EQ(row.expectedHalfHeight, capsuleGeometry.halfHeight) << row.height << " x " << row.radius;
        // Back to a plain capsule, so the next row's NaN is a change.
        capsule.SetHeight(2.0f);
        capsule.SetRadius(0.5f);
    }
}

TEST_F(PhysicsManagerTest, AChildColliderJoinsTheBodyAbove)
{
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    Transform& bodyTransform = body.GetBodyTransform();
    // The child sits 1 unit along x from the body at (0, 5, 0), so its shape joins the body's
    // actor with a local x of 1 and the body's mass is updated.
    SphereCollider& child = AddTestCollider<SphereCollider>(objects, Vector3f(1.0f, 5.0f, 0.0f), &bodyTransform);
    ASSERT_NE(nullptr, child.GetShape());
    EXPECT_EQ(body.actor, child.GetShape()->GetActor());
    EXPECT_EQ(&body, child.GetAttachedRigidbody());
    EXPECT_EQ(2u, child.GetShape()->GetSimulationFilterData().word2);
    EXPECT_NEAR(1.0f, child.GetShape()->GetLocalPose().p.x, 1e-5f);
    EXPECT_GT(body.massUpdates, 0);
    // Gone with the collider: the body keeps its own shape only.
    child.SetEnabled(false);
    EXPECT_EQ(1u, body.actor->GetNbShapes());
}

TEST_F(PhysicsManagerTest, IgnoredPairsAreKeptOnceAndLeftByDestroyedColliders)
{
    SphereCollider& a = AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    SphereCollider& b = AddTestCollider<SphereCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    // A collider can't ignore itself; the request is dropped.
    a.SetIgnoreCollision(&a, true);
    EXPECT_FALSE(a.IsIgnoring(&a));
    a.SetIgnoreCollision(&b, true);
    // Repeating the pair, from either side, keeps a single entry: the one removal below is enough
    // to stop ignoring.
    a.SetIgnoreCollision(&b, true);
    b.SetIgnoreCollision(&a, true);
    EXPECT_TRUE(a.IsIgnoring(&b));
    uint32_t flags = 0;
    // The filter shader suppresses the pair from the two shapes' simulation filter data alone.
    EXPECT_EQ(uint32_t(kFilterSuppress), PhysicsManager::FilterShader(0, a.GetShape()->GetSimulationFilterData(), 0,
                                             b.GetShape()->GetSimulationFilterData(), flags, nullptr, 0));
    a.SetIgnoreCollision(&b, false);
    EXPECT_FALSE(a.IsIgnoring(&b));
    // b's clean-up takes it out of every set that names it.
    a.SetIgnoreCollision(&b, true);
    DestroyObjectImmediate(&b);
    EXPECT_FALSE(a.IsIgnoring(&b));
}

TEST_F(PhysicsManagerTest, ABodyOnAColliderGroundComesToRest)
{
    // The ground's top face is at y 0 (centre -0.5, half height 0.5); 150 steps of 0.02 s give the
    // body 3 seconds to fall and settle.
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    PhysicsTestBody& body = MakeBody(Vector3f(0.0f, 3.0f, 0.0f));
    for (int i = 0; i < 150; ++i)
        manager->Simulate(0.02f);
    EXPECT_NEAR(0.5f, body.GetBodyTransform().GetPosition().y, 0.01f);
}

TEST_F(PhysicsManagerTest, BoundsAndARayAgainstOneCollider)
{
    // The box centred at z 5 with depth 2 has its near face at z 4, so a ray from the origin along
    // z hits at distance 4 and one limited to 3 misses; the bounds' y extent is half the height of
    // 4.
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 5.0f));
    box.SetSize(Vector3f(2.0f, 4.0f, 2.0f));
    Vector3f center, extents;
    box.GetBounds(center, extents);
    EXPECT_NEAR(5.0f, center.z, 1e-5f);
    EXPECT_NEAR(2.0f, extents.y, 1e-5f);
    RaycastHit hit;
    ASSERT_TRUE(box.Raycast(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), hit, INFINITY));
    EXPECT_NEAR(4.0f, hit.distance, 1e-3f);
    EXPECT_FALSE(box.Raycast(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), hit, 3.0f));
    box.SetEnabled(false);
    EXPECT_FALSE(box.Raycast(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), hit, INFINITY));
    box.GetBounds(center, extents);
    EXPECT_EQ(0.0f, extents.x);
}

// One game object "has a renderer" (its transform stands in for it) with
// these local bounds; it may be statically combined.
class FakeRenderers : public IRendererBounds, public IColliderStaticBatch
{
public:
    Mirux::Component* QueryRenderer(GameObject& gameObject) override
    {
        // Only the owner has a renderer; its transform is returned as the component, and a null
        // owner means no object has one.
        return &gameObject == owner ? gameObject.QueryComponent<Transform>() : nullptr;
    }
    AABB GetWorldAABB(Mirux::Component&) override { return bounds; }
    void GetTransformInfo(Mirux::Component&, Matrix4x4f& world, AABB& local) override
    {
        world = Matrix4x4f::identity;
        local = bounds;
    }
    Matrix4x4f GetRootWorldToLocalMatrix(Mirux::Component&) override { return Matrix4x4f::identity; }
    bool IsPartOfStaticBatch(Mirux::Component&) override { return staticBatched; }

    GameObject* owner = nullptr;
    // Centre (0, 0.5, 0) with extents (0.2, 1, 0.4); the smart-reset test expects a box size of
    // twice these extents.
    AABB bounds = AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.2f, 1.0f, 0.4f));
    bool staticBatched = false;
};

struct InstalledRenderers
{
    // Installs the fake into both slots for the scope of one test; the destructor empties them so
    // later tests see no renderer and no static batching.
    InstalledRenderers()
    {
        SetIRendererBounds(&fake);
        SetIColliderStaticBatch(&fake);
    }
    ~InstalledRenderers()
    {
        SetIRendererBounds(nullptr);
        SetIColliderStaticBatch(nullptr);
    }
    FakeRenderers fake;
};

TEST_F(PhysicsManagerTest, SmartResetsFitTheRendererBoundsOrTakeTheDefaults)
{
    InstalledRenderers renderers;
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    SphereCollider& sphere = AddTestCollider<SphereCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f));
    CapsuleCollider& capsule = AddTestCollider<CapsuleCollider>(objects, Vector3f(10.0f, 0.0f, 0.0f));
    // Starting the capsule along x shows each reset setting direction 1.
    capsule.SetDirection(0);

    for (bool withRenderer : {true, false})
    {
        SCOPED_TRACE(withRenderer);
        for (Collider* collider : std::initializer_list<Collider*>{&box, &sphere, &capsule})
        {
            // A null owner makes every collider fall back to its defaults.
            renderers.fake.owner = withRenderer ? &collider->GetGameObject() : nullptr;
            collider->SmartReset();
        }
        const Vector3f center = withRenderer ? Vector3f(0.0f, 0.5f, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
        // With the fake bounds the box size is twice the extents, (0.4, 2, 0.8); the sphere radius
        // is the largest extent, 1; the capsule takes the larger cross extent 0.4 as radius and
        // twice the y extent, 2, as height. The defaults are size 1, radius 0.5 and height 1.
        EXPECT_EQ(withRenderer ? Vector3f(0.4f, 2.0f, 0.8f) : Vector3f(1.0f, 1.0f, 1.0f), box.GetSize());
        EXPECT_EQ(center, box.GetCenter());
        EXPECT_EQ(withRenderer ? 1.0f : 0.5f, sphere.GetRadius());
        EXPECT_EQ(center, sphere.GetCenter());
        EXPECT_EQ(withRenderer ? 0.4f : 0.5f, capsule.GetRadius());
        EXPECT_EQ(withRenderer ? 2.0f : 1.0f, capsule.GetHeight());
        EXPECT_EQ(1, capsule.GetDirection());
        EXPECT_EQ(center, capsule.GetCenter());
    }
    // The kit shapes follow: the box half extents, the capsule now along Y.
    renderers.fake.owner = &box.GetGameObject();
    box.SmartReset();
    BoxGeometry boxGeometry;
    ASSERT_TRUE(box.GetShape()->GetBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(1.0f, boxGeometry.halfExtents.y);
    // The reset centre shows in the static actor's pose, which reads y 0.5.
    EXPECT_FLOAT_EQ(0.5f, box.GetShape()->GetActor()->GetGlobalPose().p.y);
}

TEST_F(PhysicsManagerTest, AResetBoxOnAStaticallyCombinedMeshWarnsAtTheNextStep)
{
    // This warning only appears for a statically combined renderer; a reset queues it and the next
    // step logs it.
    const char* const text = "BoxColliders created at Runtime does not work well with Statically Combined meshes.";
    InstalledRenderers renderers;
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    renderers.fake.owner = &box.GetGameObject();
    {
        // Not combined: nothing.
        LogCapture capture;
        box.SmartReset();
        manager->Simulate(0.02f);
        EXPECT_EQ(0, CountMessages(capture, text));
    }
    renderers.fake.staticBatched = true;
    {
        // Combined, and a negative scale besides: both, once each.
        LogCapture capture;
        box.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
        box.ScaleChanged();
        // Resetting twice before stepping still queues one combined-mesh warning.
        box.SmartReset();
        box.SmartReset();
        manager->Simulate(0.02f);
        manager->Simulate(0.02f);
        EXPECT_EQ(1, CountMessages(capture, text));
        EXPECT_EQ(1, CountMessages(capture, "BoxColliders does not support negative scale or size."));
    }
    {
        // Losing the shape unlinks the queued warning.
        LogCapture capture;
        box.SmartReset();
        box.SetEnabled(false);
        manager->Simulate(0.02f);
        EXPECT_EQ(0, CountMessages(capture, text));
        // Without a shape a reset queues nothing.
        box.SmartReset();
        manager->Simulate(0.02f);
        EXPECT_EQ(0, CountMessages(capture, text));
    }
}
}
