/*
 * Checks the default physics scene's queries against colliders built in each test. It covers
 * closest and any-hit rays on a box, the layer, trigger and detection filter, collecting rays past
 * one 128-touch batch, and capsule sweeps with initial overlaps and infinite distances. It also
 * covers box overlaps at and under capacity, face ids on a mesh inside a compound body, direction
 * normalization and bad arguments. The fixture installs the physics module as IPhysics around each
 * test, then restores the previous one. Meshes a test makes are kept by instance id and destroyed
 * before the base teardown.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>
#include <set>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/PhysicsTestMesh.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const Vector3f kDown(0.0f, -1.0f, 0.0f);

class PhysicsSceneTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // Mesh colliders cook through the module.
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(&m_Module);
    }
    void TearDown() override
    {
        // Meshes are no game objects; they go first, while the kit runs.
        for (int32_t id : meshes)
        {
            // An id whose object is already gone gives null and is skipped.
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        }
        PhysicsManagerTest::TearDown();
        SetIPhysics(m_PreviousPhysics);
    }

    // The shared default scene, so every test reuses the same hit list and touch buffers.
    PhysicsScene& scene = GetDefaultPhysicsScene();
    std::vector<int32_t> meshes;
    PhysicsModule m_Module;
    IPhysics* m_PreviousPhysics = nullptr;
};

struct Collected : OverlapCollector
{
    // Keeps colliders in arrival order, duplicates included, so a size check also catches repeats.
    void Collect(Collider* collider) override { colliders.push_back(collider); }
    std::vector<Collider*> colliders;
};

TEST_F(PhysicsSceneTest, ARayDownOntoABoxReportsItsTopFace)
{
    BoxCollider& box = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    const Ray ray(Vector3f(0.0f, 5.0f, 0.0f), kDown);

    RaycastHit hit;
    // The box's top is at y 0.5, so a ray from y 5 downward travels 4.5, and the normal is +Y. The
    // faceID is -1 because a box is no mesh.
    ASSERT_TRUE(scene.RaycastClosest(ray, hit, ~0u, 0, 100.0f));
    EXPECT_EQ(&box, hit.collider);
    EXPECT_NEAR(0.5f, hit.point.y, 1e-4f);
    EXPECT_NEAR(0.0f, hit.point.x, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    EXPECT_NEAR(4.5f, hit.distance, 1e-4f);
    EXPECT_EQ(-1, hit.faceID);
    EXPECT_TRUE(scene.RaycastTest(ray, ~0u, 0, 100.0f));

    // Too short, and from inside the box: nothing, the record untouched.
    RaycastHit untouched;
    untouched.distance = 123.0f;
    // A length of 4 stops 0.5 short of the top at 4.5.
    EXPECT_FALSE(scene.RaycastClosest(ray, untouched, ~0u, 0, 4.0f));
    // An origin at y 0.1 is inside the box, so the only hit is at distance 0. The post-filter
    // drops it, for the closest and the any-hit query alike.
    EXPECT_FALSE(scene.RaycastClosest(Ray(Vector3f(0.0f, 0.1f, 0.0f), kDown), untouched, ~0u, 0, 100.0f));
    EXPECT_FALSE(scene.RaycastTest(Ray(Vector3f(0.0f, 0.1f, 0.0f), kDown), ~0u, 0, 100.0f));
    EXPECT_EQ(123.0f, untouched.distance);
    EXPECT_EQ(nullptr, untouched.collider);

    // +infinity is the largest finite length, and exact at any distance.
    const Ray far(Vector3f(0.0f, 1e6f, 0.0f), kDown);
    // RayLength turns the infinite length into float max. Floats near 1e6 are spaced 0.0625 apart,
    // hence the 0.5 tolerance on 999999.5.
    ASSERT_TRUE(scene.RaycastClosest(far, hit, ~0u, 0, kInfinity));
    EXPECT_NEAR(1e6f - 0.5f, hit.distance, 0.5f);
    EXPECT_EQ(1u, scene.RaycastAll(far, ~0u, 0, kInfinity).size());
    EXPECT_EQ(1u, scene.RaycastAll(far, ~0u, 0, std::numeric_limits<float>::max()).size());
}

TEST_F(PhysicsSceneTest, TheFilterAppliesLayersTriggersAndDetection)
{
    // Boxes at x 0, 5 and 10, each hit only by the ray dropped from y 5 above it.
    BoxCollider& layered = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, false, 8);
    BoxCollider& trigger = AddTestCollider<BoxCollider>(objects, Vector3f(5.0f, 0.0f, 0.0f));
    trigger.SetIsTrigger(true);
    BoxCollider& undetected = AddTestCollider<BoxCollider>(objects, Vector3f(10.0f, 0.0f, 0.0f), nullptr, true);
    // A kinematic body with detection off: PreFilter refuses its dynamic actor even when
    // interaction 2 forces triggers on.
    BodyOf(undetected)->SetIsKinematic(true);
    BodyOf(undetected)->SetDetectCollisions(false);

    auto hits = [&](float x, uint32_t mask, int32_t interaction) {
        RaycastHit hit;
        return scene.RaycastClosest(Ray(Vector3f(x, 5.0f, 0.0f), kDown), hit, mask, interaction, 100.0f);
    };
    // The box at x 0 passes mask 256 (bit 8) and fails mask 255 (bits 0 to 7).
    EXPECT_TRUE(hits(0.0f, 256u, 0));
    EXPECT_FALSE(hits(0.0f, 255u, 0));

    // Interaction 0 follows the manager's setting, while 2 and 1 override it either way.
    manager->SetQueriesHitTriggers(false);
    EXPECT_FALSE(hits(5.0f, ~0u, 0));
    EXPECT_TRUE(hits(5.0f, ~0u, 2));
    manager->SetQueriesHitTriggers(true);
    EXPECT_TRUE(hits(5.0f, ~0u, 0));
    EXPECT_FALSE(hits(5.0f, ~0u, 1));

    EXPECT_FALSE(hits(10.0f, ~0u, 2));
    Collider* found[4] = {};
    // The overlap runs the same pre-filter, so the undetected body is missing here too.
    EXPECT_EQ(0, scene.OverlapNonAlloc(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity, found, 4, ~0u, 2));
    BodyOf(undetected)->SetDetectCollisions(true);
    EXPECT_TRUE(hits(10.0f, ~0u, 2));
    (void)layered;
}

TEST_F(PhysicsSceneTest, RaycastAllReturnsEveryCollider)
{
    // 300 boxes 2 apart along +Z, more than two full batches of 128 touches.
    for (int i = 0; i < 300; ++i)
        AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 2.0f * float(i)));
    // The unlimited ray from z -5 along +Z crosses every box, and each entry must be a different
    // collider.
    const dynamic_array<RaycastHit>& hits = scene.RaycastAll(Ray(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)), ~0u, 0, kInfinity);
    ASSERT_EQ(300u, hits.size());
    std::set<Collider*> distinct;
    for (const RaycastHit& hit : hits)
    {
        distinct.insert(hit.collider);
        // The ray enters each box through its -Z face.
        EXPECT_NEAR(-1.0f, hit.normal.z, 1e-4f);
    }
    EXPECT_EQ(300u, distinct.size());
    // The next query reuses the list.
    EXPECT_EQ(0u, scene.RaycastAll(Ray(Vector3f(0.0f, 50.0f, 0.0f), kDown), ~0u, 0, 10.0f).size());
}

TEST_F(PhysicsSceneTest, CapsuleSweepsAndInitialOverlaps)
{
    // The ground spans y -1 to 0, so its top is at 0.
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));

    // A capsule lying along X, 2 above the ground.
    RaycastHit hit;
    // A capsule from x -1 to 1 at y 2 with radius 0.5 has its lowest point at 1.5. It travels 1.5,
    // touches at y 0, and the normal is +Y.
    ASSERT_TRUE(scene.SweepClosest(Vector3f(-1.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f), 0.5f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_EQ(&ground, hit.collider);
    EXPECT_NEAR(1.5f, hit.distance, 0.02f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    EXPECT_NEAR(0.0f, hit.point.y, 0.02f);
    // Sweep hits carry zero barycentric coordinates.
    EXPECT_EQ(Vector2f(0.0f, 0.0f), hit.barycentricCoordinate);

    // Equal points sweep a sphere; a vertical capsule reaches lower.
    ASSERT_TRUE(scene.SweepClosest(Vector3f(3.0f, 2.0f, 0.0f), Vector3f(3.0f, 2.0f, 0.0f), 0.5f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_NEAR(1.5f, hit.distance, 0.02f);
    // From y 2 to 3: centre 2.5, halfHeight 0.5, bottom 2.5 - 0.5 - 0.5 = 1.5. Swapping the points
    // reverses the axis but gives the same capsule.
    ASSERT_TRUE(scene.SweepClosest(Vector3f(3.0f, 2.0f, 0.0f), Vector3f(3.0f, 3.0f, 0.0f), 0.5f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_NEAR(1.5f, hit.distance, 0.02f);
    ASSERT_TRUE(scene.SweepClosest(Vector3f(3.0f, 3.0f, 0.0f), Vector3f(3.0f, 2.0f, 0.0f), 0.5f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_NEAR(1.5f, hit.distance, 0.02f);

    // Starting inside the ground: the closest sweep drops it, SweepAll keeps it.
    RaycastHit untouched;
    // At y 0 the capsule straddles the ground's top. The closest sweep drops that distance-0 hit
    // and leaves the record.
    EXPECT_FALSE(scene.SweepClosest(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.5f, kDown, untouched, ~0u, 0, 10.0f));
    EXPECT_EQ(nullptr, untouched.collider);
    const dynamic_array<RaycastHit>& all = scene.SweepAll(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.5f, kDown, ~0u, 0, 10.0f);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(&ground, all[0].collider);
    // The initial overlap is kept at distance 0, and ConvertSweepHit sets its point to the origin.
    EXPECT_EQ(0.0f, all[0].distance);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), all[0].point);
}

// Infinity means no limit for sweeps as for rays: the kit refuses a
// non-finite length, so it must never reach it.
TEST_F(PhysicsSceneTest, SweepsWithAnInfiniteDistanceHitWithoutAKitRefusal)
{
    BoxCollider& ground = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, -0.5f, 0.0f));
    ground.SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    const float infinity = std::numeric_limits<float>::infinity();
    LogCapture log;
    RaycastHit hit;
    // A sphere at y 4.5 with radius 0.5 has its bottom at 4, hence distance 4. The kit receives
    // float max, not infinity.
    ASSERT_TRUE(scene.SweepClosest(Vector3f(0.0f, 4.5f, 0.0f), Vector3f(0.0f, 4.5f, 0.0f), 0.5f, kDown, hit, ~0u, 0, infinity));
    EXPECT_NEAR(4.0f, hit.distance, 0.02f);
    // The capsule from 4.5 to 5 also has its lowest point at 4.
    EXPECT_EQ(1u, scene.SweepAll(Vector3f(0.0f, 4.5f, 0.0f), Vector3f(0.0f, 5.0f, 0.0f), 0.5f, kDown, ~0u, 0, infinity).size());
    // The capture holds the messages logged during the test, and none may mention invalid
    // arguments.
    EXPECT_EQ(0, CountMessages(log, "invalid arguments")) << ::testing::PrintToString(Messages(log));
}

TEST_F(PhysicsSceneTest, OverlapsStopAtTheCapacityAndCollectEverything)
{
    std::vector<Collider*> five;
    // Five spheres from x 0 to 2 in steps of 0.5, which a mask without bit 3 misses, plus one far
    // off at x 20.
    for (int i = 0; i < 5; ++i)
        five.push_back(&AddTestCollider<SphereCollider>(objects, Vector3f(float(i) * 0.5f, 0.0f, 0.0f), nullptr, false, 3));
    AddTestCollider<SphereCollider>(objects, Vector3f(20.0f, 0.0f, 0.0f));
    // The box with centre 1 and x half-extent 2 covers x -1 to 3, so it reaches all five spheres
    // but not the far one.
    const Vector3f centre(1.0f, 0.0f, 0.0f), extents(2.0f, 1.0f, 1.0f);

    Collider* results[8] = {};
    // Capacity 3 stops the query after three colliders, and slot 3 keeps its null.
    EXPECT_EQ(3, scene.OverlapNonAlloc(centre, extents, Quaternionf::identity, results, 3, ~0u, 0));
    EXPECT_EQ(nullptr, results[3]);
    // Capacity 0 returns before any query, so results[4] stays unwritten.
    EXPECT_EQ(0, scene.OverlapNonAlloc(centre, extents, Quaternionf::identity, results + 4, 0, ~0u, 0));
    EXPECT_EQ(nullptr, results[4]);
    EXPECT_EQ(5, scene.OverlapNonAlloc(centre, extents, Quaternionf::identity, results, 8, ~0u, 0));
    EXPECT_EQ(0, scene.OverlapNonAlloc(centre, extents, Quaternionf::identity, results, 8, ~(1u << 3), 0));
    // A box that only nears a sphere does not overlap it.
    EXPECT_EQ(0, scene.OverlapNonAlloc(Vector3f(20.0f, 1.6f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity, results, 8, ~0u, 0));

    // No pre-filter: the mask does not restrict the collector.
    Collected collected;
    // Mask 0 and interaction 1 let the other queries find none of these spheres, yet the collector
    // still gets all five, once each, and not the far one.
    scene.OverlapCollect(centre, extents, Quaternionf::identity, 0u, 1, collected);
    EXPECT_EQ(std::set<Collider*>(five.begin(), five.end()), std::set<Collider*>(collected.colliders.begin(), collected.colliders.end()));
    EXPECT_EQ(5u, collected.colliders.size());
}

TEST_F(PhysicsSceneTest, MeshHitsCarryTheSourceTriangleAndCompoundChildrenTheirCollider)
{
    // The cube's id goes into meshes so TearDown can destroy it.
    PhysicsTestMesh* cube = MakeCube(meshes);
    // A kinematic body with a box child and a triangle-mesh child: one compound.
    BoxCollider& root = AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f), nullptr, true);
    BodyOf(root)->SetIsKinematic(true);
    Transform& rootTransform = *root.GetGameObject().QueryComponent<Transform>();
    GameObject* child = NewObject<GameObject>();
    child->Reset();
    objects.push_back(child->GetInstanceID());
    Transform* childTransform = static_cast<Transform*>(AddComponentUnchecked(*child, TypeOf<Transform>()));
    childTransform->SetParent(&rootTransform);
    childTransform->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    MeshCollider* mesh = static_cast<MeshCollider*>(AddComponentUnchecked(*child, TypeOf<MeshCollider>()));
    mesh->Reset();
    mesh->SetSharedMesh(MeshReference::FromInstanceID(cube->GetInstanceID()));
    child->Activate();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, mesh->GetShape());
    // The mesh child joins the root's body, so both shapes share one actor, yet hits must still
    // name each shape's own collider.
    ASSERT_EQ(root.GetShape()->GetActor(), mesh->GetShape()->GetActor());

    RaycastHit hit;
    // At x 5.2, z 0.1 the ray meets the child's top at y 0.5 (distance 4.5). Source triangle 4 or
    // 5 is accepted, depending on which one the point falls in.
    ASSERT_TRUE(scene.RaycastClosest(Ray(Vector3f(5.2f, 5.0f, 0.1f), kDown), hit, ~0u, 0, 100.0f));
    EXPECT_EQ(mesh, hit.collider);
    EXPECT_TRUE(hit.faceID == 4 || hit.faceID == 5) << hit.faceID;
    EXPECT_NEAR(4.5f, hit.distance, 1e-4f);
    const float u = hit.barycentricCoordinate.x, v = hit.barycentricCoordinate.y;
    // The barycentric coordinates must lie inside the triangle.
    EXPECT_TRUE(u >= 0.0f && v >= 0.0f && u + v <= 1.0001f) << u << " " << v;
    // A face the remap table does not cover has no source triangle.
    PhysicsWorld::QueryRaycastHit outside;
    outside.shape = mesh->GetShape();
    // A hit built by hand and converted directly; the collider still comes from the shape.
    outside.faceIndex = 12;
    RaycastHit converted;
    ConvertRaycastHit(outside, converted);
    EXPECT_EQ(-1, converted.faceID);
    EXPECT_EQ(mesh, converted.collider);
    // The ray at x 0 hits the root box, which has no mesh, so faceID is -1.
    ASSERT_TRUE(scene.RaycastClosest(Ray(Vector3f(0.0f, 5.0f, 0.0f), kDown), hit, ~0u, 0, 100.0f));
    EXPECT_EQ(&root, hit.collider);
    EXPECT_EQ(-1, hit.faceID);

    // A mesh is hit from its front only, unless back faces are asked for.
    const Ray fromInside(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(scene.RaycastClosest(fromInside, hit, ~0u, 0, 10.0f));
    manager->SetQueriesHitBackfaces(true);
    ASSERT_TRUE(scene.RaycastClosest(fromInside, hit, ~0u, 0, 10.0f));
    EXPECT_NEAR(0.5f, hit.distance, 1e-4f);

    // Sweeps name the mesh child too.
    ASSERT_TRUE(scene.SweepClosest(Vector3f(5.0f, 3.0f, 0.0f), Vector3f(5.0f, 3.0f, 0.0f), 0.25f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_EQ(mesh, hit.collider);
    EXPECT_NEAR(2.25f, hit.distance, 0.02f);
}

TEST(PhysicsQueryDirection, ShortAndNaNDirectionsMakeNoQuery)
{
    struct Case
    {
        Vector3f direction;
        bool queried;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // (0.00001, 0, 0) sits on the threshold and is refused, and so are NaN and infinite lengths.
    // (0, 0.00002, 0) passes, and (3, 0, 4) normalizes to length 1.
    for (const Case& c : {Case{Vector3f(0.0f, 0.0f, 0.0f), false}, Case{Vector3f(0.00001f, 0.0f, 0.0f), false}, Case{Vector3f(nan, 1.0f, 0.0f), false},
             Case{Vector3f(kInfinity, 0.0f, 0.0f), false}, Case{Vector3f(0.0f, 0.00002f, 0.0f), true}, Case{Vector3f(3.0f, 0.0f, 4.0f), true}})
    {
        // The 9s mark the untouched value: a refusal must leave unit as it was.
        Vector3f unit(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(c.queried, NormalizedQueryDirection(c.direction, unit)) << c.direction.x << " " << c.direction.y;
        if (c.queried)
            EXPECT_NEAR(1.0f, std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z), 1e-5f);
        else
            EXPECT_EQ(Vector3f(9.0f, 9.0f, 9.0f), unit);
    }
}

TEST_F(PhysicsSceneTest, BadArgumentsFindNothing)
{
    AddTestCollider<BoxCollider>(objects, Vector3f(0.0f, 0.0f, 0.0f));
    LogCapture log;
    RaycastHit hit;
    Collider* results[2] = {};
    const Vector3f nanVector(kNaN, 0.0f, 0.0f);
    // None of these arguments is checked before the query reaches the kit. Each must find nothing
    // and leave hit and results untouched.
    EXPECT_FALSE(scene.RaycastClosest(Ray(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), hit, ~0u, 0, 10.0f));
    EXPECT_FALSE(scene.RaycastTest(Ray(Vector3f(0.0f, 5.0f, 0.0f), nanVector), ~0u, 0, 10.0f));
    EXPECT_FALSE(scene.RaycastClosest(Ray(nanVector, kDown), hit, ~0u, 0, 10.0f));
    EXPECT_FALSE(scene.RaycastClosest(Ray(Vector3f(0.0f, 5.0f, 0.0f), kDown), hit, ~0u, 0, kNaN));
    EXPECT_EQ(0u, scene.RaycastAll(Ray(Vector3f(0.0f, 5.0f, 0.0f), kDown), ~0u, 0, -1.0f).size());
    EXPECT_FALSE(scene.SweepClosest(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f), -0.5f, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_FALSE(scene.SweepClosest(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f), kNaN, kDown, hit, ~0u, 0, 10.0f));
    EXPECT_EQ(0u, scene.SweepAll(nanVector, Vector3f(0.0f, 4.0f, 0.0f), 0.5f, kDown, ~0u, 0, 10.0f).size());
    EXPECT_EQ(0, scene.OverlapNonAlloc(Vector3f(0.0f, 0.0f, 0.0f), nanVector, Quaternionf::identity, results, 2, ~0u, 0));
    EXPECT_EQ(nullptr, results[0]);
    EXPECT_EQ(nullptr, hit.collider);

    // From the edge of the float range: whatever it finds is a number.
    for (const RaycastHit& far : scene.RaycastAll(Ray(Vector3f(0.0f, 3e38f, 0.0f), kDown), ~0u, 0, kInfinity))
        EXPECT_TRUE(std::isfinite(far.distance) && std::isfinite(far.point.y));
}
}
