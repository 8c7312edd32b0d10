/*
 * Tests the mesh collider, collision-data extraction, the cooked mesh cache and MemoryStream
 * against a running physics scene. The meshes are test mesh objects built in code. MakeMeshThing
 * assembles a game object with a transform, an optional rigidbody and a mesh collider. Step
 * advances the simulation in 0.02-second steps, during which queued collider messages are logged.
 * The fixture installs the message callbacks once per process and swaps in its own physics module
 * for each test. Teardown destroys the test's meshes, then restores the previous module.
 */
#include "Modules/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/MemoryStream.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsTestMesh.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using namespace PhysicsWorld;

Type PhysicsTestMesh::s_TypeRecord;

// Registers the test mesh type with the type registry so these tests can create it.
void PhysicsTestMesh::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PhysicsTestMesh>("PhysicsTestMesh", "", 1900160, kTypeNoFlags));
}

namespace
{
// The mesh messages reach the collider only through the message handler.
void InstallMeshMessages()
{
    // The guard makes the handler setup run once per process rather than once per test.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    MessageHandler& handler = MessageHandler::Get();
    // Callbacks are registered between Initialize and ResolveCallbacks, so they are in place when
    // the handler resolves them.
    handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
    MeshCollider::RegisterMessageCallbacks(handler);
    Collider::RegisterMessageCallbacks(handler);
    handler.ResolveCallbacks();
}

// Evenly spread points on a sphere, every one of them on the hull.
PhysicsTestMesh* MakeSpherePoints(std::vector<int32_t>& meshes, int count, float radius)
{
    PhysicsTestMesh* mesh = NewObject<PhysicsTestMesh>();
    mesh->SetName("Ball");
    meshes.push_back(mesh->GetInstanceID());
    // The golden angle, about 2.39996 radians, turns each point from the last so the points spread
    // without lining up.
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    PhysicsTestMesh::SubMesh points{kPrimitiveTriangles, {}};
    for (int i = 0; i < count; ++i)
    {
        // y runs evenly from just below the top to just above the bottom, and r is that ring's
        // radius on a unit sphere. With 1000 points, the first has y = 0.999 and r ≈ 0.0447.
        const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(count);
        const float r = std::sqrt(1.0f - y * y);
        mesh->vertices.push_back(Vector3f(radius * r * std::cos(golden * float(i)), radius * y, radius * r * std::sin(golden * float(i))));
    }
    // Triangles only so that the mesh counts primitives; the hull ignores them.
    for (int i = 0; i + 2 < count; i += 3)
    {
        for (int k = 0; k < 3; ++k)
            points.indices.push_back(uint16_t(i + k));
    }
    mesh->submeshes.push_back(points);
    return mesh;
}

// Bundles the objects of one test scene, so tests can reach the body and collider directly.
struct Thing
{
    GameObject* gameObject;
    Transform* transform;
    Rigidbody* body;
    MeshCollider* collider;
};

// The mesh and convex flag are set before activation, and a null mesh becomes instance ID 0, which
// resolves to no mesh. The body's kinematic flag is set after activation, and the collider's
// AwakeFromLoad comes last.
Thing MakeMeshThing(std::vector<int32_t>& objects, PhysicsTestMesh* mesh, const Vector3f& position, bool convex, bool withBody, bool kinematic = false)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    objects.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
    transform->SetPosition(position);
    Rigidbody* body = withBody ? static_cast<Rigidbody*>(AddComponentUnchecked(*gameObject, TypeOf<Rigidbody>())) : nullptr;
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentUnchecked(*gameObject, TypeOf<MeshCollider>()));
    collider->Reset();
    collider->SetSharedMesh(MeshReference::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0));
    collider->SetConvex(convex);
    gameObject->Activate();
    if (body != nullptr)
    {
        body->Reset();
        body->SetIsKinematic(kinematic);
        body->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    collider->AwakeFromLoad(kDefaultAwakeFromLoad);
    return Thing{gameObject, transform, body, collider};
}

std::string OnlyMessage(const LogCapture& capture)
{
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    // Returns the one logged message, or a count such as "(2 messages)", so a failing expectation
    // shows how many there were.
    return entries.size() == 1 ? entries[0].message : std::string("(") + std::to_string(entries.size()) + " messages)";
}

class MeshColliderTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        InstallMeshMessages();
        // The module swap comes after the base setup, so the module saved for restoring is
        // whatever was installed at that point.
        RegisterPhysicsModuleForTest();
    }
    void TearDown() override
    {
        // Meshes are no game objects; they go first, while the kit runs.
        for (int32_t id : meshes)
        {
            if (Object* mesh = Object::IDToPointer(id))
                DestroySingleObject(mesh);
        }
        PhysicsManagerTest::TearDown();
        // Restored after the base teardown, which still runs with this fixture's module.
        SetIPhysics(m_PreviousPhysics);
    }
    void RegisterPhysicsModuleForTest()
    {
        m_PreviousPhysics = GetIPhysics();
        SetIPhysics(&m_Module);
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate(0.02f);
    }

    PhysicsModule m_Module;
    IPhysics* m_PreviousPhysics = nullptr;
    // Instance IDs of meshes made by the test, destroyed in TearDown.
    std::vector<int32_t> meshes;
};

TEST_F(MeshColliderTest, ASplitCubeWeldsAndAnswersRaysWithItsSourceTriangle)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> scratch(kMemTempAlloc);
    // The cube's split vertices weld to 8 corners, and its 36 indices form 12 triangles.
    ASSERT_TRUE(ExtractCollisionMeshData(*cube, vertices, indices, scratch));
    EXPECT_EQ(8u, vertices.size());
    EXPECT_EQ(36u, indices.size());

    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), false, false);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    EXPECT_EQ(kGeometryTriangleMesh, thing.collider->GetShape()->GetGeometryType());
    // With no scale and no inflation, the shape holds the cube's shared cooked mesh.
    EXPECT_TRUE(thing.collider->GetUsesSharedCookedMesh());
    EXPECT_EQ(cube->GetCollisionCache().PeekTriangleMesh(), thing.collider->GetShape()->GetGeometry().Triangles().triangleMesh);
    EXPECT_EQ(12u, cube->GetCollisionCache().PeekTriangleMesh()->GetNbTriangles());
    // The collider is the mesh's only user, added by Create.
    EXPECT_EQ(1u, cube->GetUsers().Size());

    // The top face's diagonal runs from (-x, -z) to (+x, +z).
    const struct
    {
        float x, z;
        uint32_t face;
    } rays[] = {{0.25f, 0.1f, 5}, {-0.25f, 0.1f, 4}};
    for (const auto& ray : rays)
    {
        RaycastHit hit;
        // Rays start at y = 2, so the top face at y = 0.5 is 1.5 away, with an upward normal.
        ASSERT_TRUE(thing.collider->Raycast(Vector3f(ray.x, 2.0f, ray.z), Vector3f(0.0f, -1.0f, 0.0f), hit, 10.0f));
        EXPECT_NEAR(0.5f, hit.position.y, 1e-4f);
        EXPECT_NEAR(1.5f, hit.distance, 1e-4f);
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
        EXPECT_EQ(ray.face, hit.faceIndex);
    }
    Vector3f center, extents;
    thing.collider->GetBounds(center, extents);
    // The bounds' half-size matches the cube's half-width of 0.5.
    EXPECT_NEAR(0.5f, extents.x, 0.05f);
}

TEST_F(MeshColliderTest, AConvexHullOfSpherePointsRestsOnTheGroundUnderABody)
{
    LogCapture capture;
    GameObject* groundObject = NewObject<GameObject>();
    groundObject->Reset();
    objects.push_back(groundObject->GetInstanceID());
    static_cast<Transform*>(AddComponentUnchecked(*groundObject, TypeOf<Transform>()))->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    BoxCollider* ground = static_cast<BoxCollider*>(AddComponentUnchecked(*groundObject, TypeOf<BoxCollider>()));
    ground->Reset();
    groundObject->Activate();
    ground->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The ground box is centred at y = -0.5 with height 1, so its top face lies at y = 0.
    ground->SetSize(Vector3f(20.0f, 1.0f, 20.0f));

    // A ball of radius 0.5 should come to rest with its centre 0.5 above the ground.
    PhysicsTestMesh* ball = MakeSpherePoints(meshes, 1000, 0.5f);
    Thing thing = MakeMeshThing(objects, ball, Vector3f(0.0f, 2.0f, 0.0f), true, true);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    const ConvexMesh* hull = thing.collider->GetShape()->GetGeometry().Convex().convexMesh;
    // The cooked hull keeps between 101 and 256 of the 1000 points.
    EXPECT_LE(hull->GetNbVertices(), 256u);
    EXPECT_GT(hull->GetNbVertices(), 100u);
    // 150 steps of 0.02 s give 3 seconds of simulated time after a drop from y = 2.
    Step(150);
    EXPECT_NEAR(0.5f, thing.transform->GetPosition().y, 0.03f);
    // A convex mesh under a dynamic body is accepted, so nothing is logged.
    EXPECT_TRUE(capture.Entries().empty()) << OnlyMessage(capture);
}

TEST_F(MeshColliderTest, ANonConvexMeshWaitsForItsBodyToBecomeKinematic)
{
    LogCapture capture;
    PhysicsTestMesh* cube = MakeCube(meshes);
    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), false, true);
    // The body is not kinematic, so the non-convex shape is refused; the message is queued, not
    // yet logged.
    EXPECT_EQ(nullptr, thing.collider->GetShape());
    EXPECT_TRUE(capture.Entries().empty());

    // Logged at the next step, once, with the mesh named.
    Step(2);
    const char* text = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Mirux 5.";
    // Two steps still log it only once, and the mesh name from FormatMeshDetails appears in the
    // text.
    EXPECT_EQ(1, CountMessages(capture, text));
    EXPECT_EQ(1, CountMessages(capture, "Mesh name \"Cube\""));

    // Becoming kinematic makes the body rebuild its linked collider, whose shape then sits on the
    // body's actor.
    thing.body->SetIsKinematic(true);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    EXPECT_EQ(kGeometryTriangleMesh, thing.collider->GetShape()->GetGeometryType());
    EXPECT_EQ(thing.body->GetActor(), thing.collider->GetShape()->GetActor());

    // And back: the shape goes before the body simulates again.
    thing.body->SetIsKinematic(false);
    // Turning back removes the shape, and the actor is no longer kinematic.
    EXPECT_EQ(nullptr, thing.collider->GetShape());
    EXPECT_FALSE(thing.body->GetActor()->IsKinematic());
}

TEST_F(MeshColliderTest, TriggersMustBeConvex)
{
    LogCapture capture;
    PhysicsTestMesh* cube = MakeCube(meshes);
    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), false, false);
    const char* text = "Triggers on concave MeshColliders are not supported";
    // Refused: the flag stays false, and exactly the trigger message is logged.
    thing.collider->SetIsTrigger(true);
    EXPECT_FALSE(thing.collider->GetIsTrigger());
    EXPECT_EQ(text, OnlyMessage(capture));

    capture.Clear();
    // Once the collider is convex, the trigger flag is accepted and reaches the shape.
    thing.collider->SetConvex(true);
    thing.collider->SetIsTrigger(true);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    EXPECT_TRUE(thing.collider->GetShape()->IsTrigger());
    // Refused the other way: the collider stays convex and logs the same message.
    thing.collider->SetConvex(false);
    EXPECT_TRUE(thing.collider->GetConvex());
    EXPECT_EQ(text, OnlyMessage(capture));
}

TEST_F(MeshColliderTest, ScaleChoosesBetweenTheSharedAndAPrivateCook)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), true, false);
    ASSERT_NE(nullptr, thing.collider->GetShape());

    struct Case
    {
        const char* name;
        Vector3f scale;
        Quaternionf childTurn;
        bool shared;
    };
    const Quaternionf none;
    // A child turned under a non-uniform parent is skewed.
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.0f, 0.0f, 0.5f));
    // Uniform (2, 2, 2) scale has no non-uniform flag, and (1, 3, 2) has only positive diagonals,
    // so both share the cooked mesh with the diagonal as scale. A negative factor or the turned
    // child needs a private cook with scale 1.
    const Case cases[] = {
        {"uniform", Vector3f(2.0f, 2.0f, 2.0f), none, true},
        {"non-uniform", Vector3f(1.0f, 3.0f, 2.0f), none, true},
        {"negative factor", Vector3f(1.0f, -3.0f, 2.0f), none, false},
        {"skewed", Vector3f(1.0f, 3.0f, 2.0f), turned, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* parentObject = NewObject<GameObject>();
        parentObject->Reset();
        objects.push_back(parentObject->GetInstanceID());
        Transform* parent = static_cast<Transform*>(AddComponentUnchecked(*parentObject, TypeOf<Transform>()));
        parent->SetLocalScale(c.scale);
        // The child keeps its local position under each new parent, so only its world rotation and
        // scale change.
        thing.transform->SetParent(parent, Transform::kLocalPositionStays);
        thing.transform->SetLocalRotation(c.childTurn);
        // Called directly, so the existing shape is rescaled rather than rebuilt.
        thing.collider->ScaleChanged();
        ASSERT_NE(nullptr, thing.collider->GetShape());
        EXPECT_EQ(c.shared, thing.collider->GetUsesSharedCookedMesh());
        const ConvexMeshGeometry& geometry = thing.collider->GetShape()->GetGeometry().Convex();
        if (c.shared)
        {
            EXPECT_EQ(cube->GetCollisionCache().PeekConvexMesh(), geometry.convexMesh);
            // This is the y diagonal of the world scale: 2 for the uniform case and 3 for the
            // non-uniform one.
            EXPECT_NEAR(c.scale.y, geometry.scale.scale.y, 1e-5f);
        }
        else
        {
            EXPECT_NE(cube->GetCollisionCache().PeekConvexMesh(), geometry.convexMesh);
            EXPECT_EQ(1.0f, geometry.scale.scale.y);
            EXPECT_EQ(1u, geometry.convexMesh->GetReferenceCount() - 1);
        }
        // Detached so each case starts from an unparented child.
        thing.transform->SetParent(nullptr, Transform::kLocalPositionStays);
    }

    // Mirrored by one negative factor: the private cook turns its triangles
    // round, so the outside still faces out and a ray from above hits.
    thing.collider->SetConvex(false);
    thing.transform->SetLocalRotation(Quaternionf());
    // A negative z factor makes NeedsBakedScale true, so the non-convex mesh is cooked privately.
    thing.transform->SetLocalScale(Vector3f(1.0f, 1.0f, -2.0f));
    thing.collider->ScaleChanged();
    ASSERT_NE(nullptr, thing.collider->GetShape());
    EXPECT_FALSE(thing.collider->GetUsesSharedCookedMesh());
    RaycastHit hit;
    ASSERT_TRUE(thing.collider->Raycast(Vector3f(0.1f, 3.0f, 0.2f), Vector3f(0.0f, -1.0f, 0.0f), hit, 10.0f));
    // The top face, still at y = 0.5, is hit from y = 3 with an upward normal.
    EXPECT_NEAR(0.5f, hit.position.y, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    thing.transform->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    thing.collider->SetConvex(true);

    // A private cook needs a readable mesh; the old geometry stays.
    LogCapture capture;
    // The mesh is unreadable, and the scale (1, -2, 1) requires a private cook.
    cube->readable = false;
    thing.transform->SetLocalScale(Vector3f(1.0f, -2.0f, 1.0f));
    const ConvexMesh* before = thing.collider->GetShape()->GetGeometry().Convex().convexMesh;
    thing.collider->ScaleChanged();
    // AcquireCollisionMesh logs one error and ScaleChanged logs one warning.
    EXPECT_EQ(1, CountMessages(capture, "This MeshCollider requires the mesh to be marked as readable"));
    EXPECT_EQ(1, CountMessages(capture, "Setting scale failed, ignoring request."));
    // The previous mesh is released only after a new one exists, so the shape keeps it.
    EXPECT_EQ(before, thing.collider->GetShape()->GetGeometry().Convex().convexMesh);
}

TEST_F(MeshColliderTest, InflationCooksPrivatelyWithTheSkinWidth)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), true, false);
    // Set while inflation is off, so 0.1 is only stored, with no rebuild.
    thing.collider->SetSkinWidth(0.1f);
    // Turning inflation on rebuilds with a private cook inflated by the stored width.
    thing.collider->SetInflateMesh(true);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    EXPECT_FALSE(thing.collider->GetUsesSharedCookedMesh());
    EXPECT_FLOAT_EQ(0.1f, thing.collider->GetShape()->GetGeometry().Convex().convexMesh->GetInflation());
    // 0.2 differs from the last inflated 0.1, so the collider cooks again.
    thing.collider->SetSkinWidth(0.2f);
    EXPECT_FLOAT_EQ(0.2f, thing.collider->GetShape()->GetGeometry().Convex().convexMesh->GetInflation());
    // The cooker's own parameters are back.
    EXPECT_FLOAT_EQ(0.025f, GetPhysicsKit().cooking->GetParams().skinWidth);

    // Each input and the value the clamp stores: 0 and -3 go up to 1e-20, NaN and infinity go to
    // the upper bound, and 0.5 is kept.
    const struct
    {
        float in, stored;
    } widths[] = {{0.0f, 1e-20f}, {-3.0f, 1e-20f}, {NAN, 3.4028233e38f}, {INFINITY, 3.4028233e38f}, {0.5f, 0.5f}};
    // With inflation off, each width is only clamped and stored, with no recook.
    thing.collider->SetInflateMesh(false);
    for (const auto& width : widths)
    {
        thing.collider->SetSkinWidth(width.in);
        EXPECT_EQ(width.stored, thing.collider->GetSkinWidth()) << width.in;
    }
}

TEST_F(MeshColliderTest, TheMeshTellsItsUsersOfChangesAndDestruction)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    Thing thing = MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), false, false);
    ASSERT_NE(nullptr, thing.collider->GetShape());
    PhysicsWorld::Shape* first = thing.collider->GetShape();

    // Unchanged mesh: nothing; changed data: stale shared meshes, a private
    // cook at the next set.
    thing.collider->SetSharedMesh(MeshReference::FromInstanceID(cube->GetInstanceID()));
    // Same mesh and no recook pending, so SetSharedMesh returns early and the shape is untouched.
    EXPECT_EQ(first, thing.collider->GetShape());
    cube->vertices[0].y += 0.25f;
    // The change marks the shared cooked meshes stale. For the next set to rebuild, m_NeedsRecook
    // must be true again, and here only the mesh-modified callback can set it.
    cube->NotifyDataChanged();
    EXPECT_TRUE(cube->AreSharedCookedMeshesStale());
    thing.collider->SetSharedMesh(MeshReference::FromInstanceID(cube->GetInstanceID()));
    ASSERT_NE(nullptr, thing.collider->GetShape());
    // Stale shared data forces a private cook.
    EXPECT_FALSE(thing.collider->GetUsesSharedCookedMesh());

    DestroySingleObject(cube);
    // The mesh-deleted message reaches the collider as a user of the mesh and destroys its shape.
    EXPECT_EQ(nullptr, thing.collider->GetShape());
}

TEST_F(MeshColliderTest, MeshesWithoutVerticesOrPrimitivesGiveNoShapeQuietly)
{
    LogCapture capture;
    PhysicsTestMesh* empty = NewObject<PhysicsTestMesh>();
    meshes.push_back(empty->GetInstanceID());
    PhysicsTestMesh* points = MakeCube(meshes);
    // The cube keeps its vertices but has no indices, so it has no primitives.
    points->submeshes[0].indices.clear();
    for (PhysicsTestMesh* mesh : {empty, points})
    {
        Thing thing = MakeMeshThing(objects, mesh, Vector3f(0.0f, 0.0f, 0.0f), false, false);
        EXPECT_EQ(nullptr, thing.collider->GetShape());
    }
    // No mesh at all: instance ID 0 resolves to nothing.
    Thing none = MakeMeshThing(objects, nullptr, Vector3f(0.0f, 0.0f, 0.0f), true, false);
    EXPECT_EQ(nullptr, none.collider->GetShape());
    // A step would log any queued message, and none was queued.
    Step(1);
    EXPECT_TRUE(capture.Entries().empty()) << OnlyMessage(capture);
}

TEST_F(MeshColliderTest, ExtractionRefusesWhatItCannotCook)
{
    struct Case
    {
        const char* name;
        void (*spoil)(PhysicsTestMesh&);
        const char* message;
    };
    // Each case spoils a fresh cube in one way. Extraction must then fail with exactly this
    // message, which ends with the mesh's path and name.
    const Case cases[] = {
        {"quads", [](PhysicsTestMesh& m) { m.submeshes[0].topology = kPrimitiveQuads; },
            "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings. , Mesh asset path \"\" Mesh name \"Cube\""},
        {"lines", [](PhysicsTestMesh& m) { m.submeshes.push_back({kPrimitiveLines, {0, 1}}); },
            "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" or \"Triangles\". , Mesh asset path \"\" Mesh name \"Cube\""},
        {"unknown", [](PhysicsTestMesh& m) { m.submeshes[0].topology = MeshTopology(9); },
            "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Unknown type\". Please use either \"TriangleStrip\" or \"Triangles\". , Mesh asset path \"\" Mesh name \"Cube\""},
        {"NaN vertex", [](PhysicsTestMesh& m) { m.vertices[3].z = NAN; },
            "Failed extracting collision mesh because vertex at index 3 contains a non-finite value (0.500000, -0.500000, nan). , Mesh asset path \"\" Mesh name \"Cube\""},
        {"index past the vertices", [](PhysicsTestMesh& m) { m.submeshes[0].indices[7] = 24; },
            "Failed getting triangles. Submesh 0 has index 24 past the 24 vertices. , Mesh asset path \"\" Mesh name \"Cube\""},
        {"no indices", [](PhysicsTestMesh& m) { m.submeshes.push_back({kPrimitiveTriangles, {}}); },
            "Failed getting triangles. Submesh 1 has no indices. , Mesh asset path \"\" Mesh name \"Cube\""},
        {"not on the CPU", [](PhysicsTestMesh& m) { m.accessible = false; },
            "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. , Mesh asset path \"\" Mesh name \"Cube\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysicsTestMesh* cube = MakeCube(meshes);
        c.spoil(*cube);
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        dynamic_array<int32_t> scratch(kMemTempAlloc);
        LogCapture capture;
        EXPECT_FALSE(ExtractCollisionMeshData(*cube, vertices, indices, scratch));
        EXPECT_EQ(c.message, OnlyMessage(capture));
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        if (!entries.empty())
        {
            // The message is logged against the mesh's instance ID.
            EXPECT_EQ(cube->GetInstanceID(), entries[0].instanceID);
        }
        // The collider gets no shape from it.
        LogCapture quiet;
        // The broken mesh gives the collider no shape; anything it logs goes to the quiet capture,
        // which is not checked.
        EXPECT_EQ(nullptr, MakeMeshThing(objects, cube, Vector3f(0.0f, 0.0f, 0.0f), false, false).collider->GetShape());
    }

    // A strip submesh becomes triangles: (0 1 2 3) gives two.
    PhysicsTestMesh* quad = NewObject<PhysicsTestMesh>();
    meshes.push_back(quad->GetInstanceID());
    quad->vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 1)};
    quad->submeshes.push_back({kPrimitiveTriangleStrip, {0, 1, 2, 3}});
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> scratch(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionMeshData(*quad, vertices, indices, scratch));
    // The strip's second triangle is (2, 1, 3), not (1, 2, 3): every other strip triangle swaps
    // two indices so that both face the same way.
    ASSERT_EQ(6u, indices.size());
    EXPECT_EQ(2, indices[3]);
    EXPECT_EQ(1, indices[4]);
    EXPECT_EQ(3, indices[5]);

    // Flat: a triangle mesh, but no convex hull.
    quad->SetName("Quad");
    LogCapture capture;
    // A flat quad is a valid triangle mesh and logs nothing.
    EXPECT_NE(nullptr, MakeMeshThing(objects, quad, Vector3f(0.0f, 0.0f, 0.0f), false, false).collider->GetShape());
    EXPECT_TRUE(capture.Entries().empty());
    // Its points span no volume, so the convex cook fails and the hull message is logged at least
    // once.
    EXPECT_EQ(nullptr, MakeMeshThing(objects, quad, Vector3f(0.0f, 0.0f, 0.0f), true, false).collider->GetShape());
    EXPECT_LE(1, CountMessages(capture, "Failed to create Convex Mesh from source mesh \"Quad\". Source mesh is likely have too many smooth surface regions."));
}

TEST_F(MeshColliderTest, CookedBytesComeBackAsAnEqualMeshAndForeignBytesAsNothing)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Bytes cooked to a buffer must load into the same triangle mesh that a direct cook produces.
    m_Module.CookMeshToBuffer(*cube, false, false, false, bytes);
    ASSERT_FALSE(bytes.empty());
    TriangleMesh* baked = static_cast<TriangleMesh*>(m_Module.CreateMeshFromCookedData(false, bytes.data(), bytes.size()));
    TriangleMesh* cooked = static_cast<TriangleMesh*>(m_Module.CookAndCreateMesh(*cube, false, false, Matrix4x4f::identity, 0, 0.0f));
    ASSERT_NE(nullptr, baked);
    ASSERT_NE(nullptr, cooked);
    ASSERT_EQ(cooked->GetNbVertices(), baked->GetNbVertices());
    ASSERT_EQ(cooked->GetNbTriangles(), baked->GetNbTriangles());
    for (uint32_t i = 0; i < cooked->GetNbVertices(); ++i)
        EXPECT_EQ(0, std::memcmp(&cooked->GetVertices()[i], &baked->GetVertices()[i], sizeof(Vec3)));
    // Each triangle is compared as 6 bytes, which is three 16-bit indices.
    EXPECT_EQ(0, std::memcmp(cooked->GetTriangles(), baked->GetTriangles(), 6 * cooked->GetNbTriangles()));
    m_Module.ReleaseTriangleMesh(baked);
    m_Module.ReleaseTriangleMesh(cooked);

    dynamic_array<uint8_t> convexBytes(kMemTempAlloc);
    m_Module.CookMeshToBuffer(*cube, true, false, true, convexBytes);
    ConvexMesh* hull = static_cast<ConvexMesh*>(m_Module.CreateMeshFromCookedData(true, convexBytes.data(), convexBytes.size()));
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(8u, hull->GetNbVertices());
    m_Module.ReleaseConvexMesh(hull);
    // Convex bytes are refused when read as a triangle mesh.
    EXPECT_EQ(nullptr, m_Module.CreateMeshFromCookedData(false, convexBytes.data(), convexBytes.size()));

    // Another cooker's bytes: nothing at load, a cook from the mesh at the
    // first request.
    const char foreign[] = "NXS\x01MESH\x0e\x00\x00\x00 some other cooker's bytes";
    MeshCollisionCache& cache = cube->GetCollisionCache();
    // Bytes the loader does not accept leave the cache empty; GetSharedTriangleMesh then cooks
    // from the mesh itself.
    cache.CreateFromBakedData(false, foreign, sizeof foreign);
    EXPECT_EQ(nullptr, cache.PeekTriangleMesh());
    ASSERT_NE(nullptr, cube->GetSharedTriangleMesh());
    EXPECT_EQ(12u, cache.PeekTriangleMesh()->GetNbTriangles());
    // The triangle-mesh bytes are likewise refused as a convex mesh.
    cache.CreateFromBakedData(true, bytes.data(), bytes.size());
    EXPECT_EQ(nullptr, cache.PeekConvexMesh());
    cache.ReleaseCookedMeshes();
    EXPECT_EQ(nullptr, cache.PeekTriangleMesh());
}

TEST_F(MeshColliderTest, TheCookedMeshRecordPreparesWhatTheUsageFlagsAsk)
{
    PhysicsTestMesh* cube = MakeCube(meshes);
    MeshCollisionCache& cache = cube->GetCollisionCache();
    // Marking an empty cache stale has no effect; it stays not stale.
    cache.MarkStale();
    EXPECT_FALSE(cache.IsStale());
    cache.ReleaseCookedMeshes();

    // Preparing cooks only the meshes its flags ask for.
    cache.PrepareWhileLoading(*cube, MeshCollisionCache::kPrepareTriangleMesh);
    EXPECT_NE(nullptr, cache.PeekTriangleMesh());
    EXPECT_EQ(nullptr, cache.PeekConvexMesh());
    cache.PrepareWhileLoading(*cube, MeshCollisionCache::kPrepareTriangleMesh | MeshCollisionCache::kPrepareConvexMesh);
    EXPECT_NE(nullptr, cache.PeekConvexMesh());
    // With cooked meshes in place, marking the cache stale now takes effect.
    cache.MarkStale();
    EXPECT_TRUE(cache.IsStale());

    // Without a physics module nothing is cooked, and nothing breaks.
    cache.ReleaseCookedMeshes();
    SetIPhysics(nullptr);
    // Without a physics module, the shared mesh comes back null instead of being cooked.
    EXPECT_EQ(nullptr, cube->GetSharedTriangleMesh());
    // Put back before TearDown, which then restores the module that was installed before the test.
    SetIPhysics(&m_Module);
}

TEST_F(MeshColliderTest, SettingsAreStoredInTheirOrderAndReadBack)
{
    MeshCollider* stored = NewObject<MeshCollider>();
    stored->Reset();
    stored->SetConvex(true);
    stored->SetInflateMesh(true);
    stored->SetSkinWidth(0.25f);
    stored->SetSharedMesh(MeshReference::FromInstanceID(1234));

    TypeTree tree(kMemTypeTree);
    // The stored fields' names and types come from the type tree. This collider's four fields must
    // be the last four, in Transfer's order.
    GenerateTypeTree(*stored, tree, 0);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.Next())
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
    const std::vector<std::string> tail = {"m_Convex:bool", "m_InflateMesh:bool", "m_SkinWidth:float", "m_Mesh:PPtr<Mesh>"};
    ASSERT_GE(fields.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(fields.end() - 4, fields.end()));

    MeshCollider* read = NewObject<MeshCollider>();
    read->Reset();
    // Reading into a second, reset collider checks that the values survive; 1234 is only read back
    // as an instance ID and never resolved.
    ReadStoredThroughTypeTree(*stored, *read);
    EXPECT_TRUE(read->GetConvex());
    EXPECT_TRUE(read->GetInflateMesh());
    EXPECT_EQ(0.25f, read->GetSkinWidth());
    EXPECT_EQ(1234, read->GetSharedMesh().GetInstanceID());
    DestroySingleObject(read);
    DestroySingleObject(stored);
}

TEST(MemoryStream, GrowsInStepsAndReadsWhatWasWritten)
{
    MemoryStream stream(kMemTempAlloc);
    const uint8_t small[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Writing 10 bytes into an empty stream: 0 + 10 >= 0, so it grows by 4096.
    EXPECT_EQ(10u, stream.Write(small, 10));
    EXPECT_EQ(4096u, stream.GetSize());
    std::vector<uint8_t> large(5000, 7);
    // 10 + 5000 >= 4096, so it grows by twice the write, 10000, to 14096.
    EXPECT_EQ(5000u, stream.Write(large.data(), 5000));
    EXPECT_EQ(4096u + 10000u, stream.GetSize());
    EXPECT_EQ(5010u, stream.GetWrittenLength());

    uint8_t back[4] = {};
    EXPECT_EQ(4u, stream.Read(back, 4));
    EXPECT_EQ(4, back[3]);
    std::vector<uint8_t> rest(8000);
    // 5010 bytes were written and 4 already read, so 5006 of the 8000 asked come back, and the
    // next read gets 0.
    EXPECT_EQ(5006u, stream.Read(rest.data(), 8000));
    EXPECT_EQ(0u, stream.Read(rest.data(), 1));

    // Read-only over outside bytes: never written, cut at their end.
    MemoryStream view(kMemPhysics, small, sizeof small);
    // A read-only view refuses writes and reads only its own 10 bytes.
    EXPECT_EQ(0u, view.Write(small, 1));
    EXPECT_EQ(10u, view.Read(rest.data(), 100));
    EXPECT_EQ(10, rest[9]);
}

TEST(MemoryStream, RefusesToGrowPast4GiB)
{
    LogCapture capture;
    MemoryStream stream(kMemTempAlloc);
    const uint8_t byte = 1;
    // Twice 3 GiB is past the limit: refused before anything is allocated
    // or read, where 32-bit arithmetic would have wrapped to a small block.
    EXPECT_EQ(0u, stream.Write(&byte, 0xC0000000u));
    EXPECT_EQ(0u, stream.GetWrittenLength());
    EXPECT_EQ(0u, stream.GetSize());
    EXPECT_EQ(1, CountMessages(capture, "cannot grow past 4 GiB"));
    // After a refusal the stream still works: a 1-byte write grows it by 4096.
    EXPECT_EQ(1u, stream.Write(&byte, 1));
}
}
