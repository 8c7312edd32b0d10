/*
 * Tests cooking end to end. Each cook writes into an in-memory Bytes stream that Physics then
 * reads back, so the writer, the format checks and mesh creation are exercised together. The
 * fixture builds a Cooking after the base setup and releases it before the base teardown. The
 * cases cover degenerate-triangle dropping with source numbers, flipped winding, refused
 * descriptions, the convex vertex limit and mass properties, flat input, tampered bytes, and
 * bodies simulated on cooked meshes.
 */
#include "Platform/PhysicsWorld/PhysicsWorldTestSupport.h"

#include <cmath>
#include <cstring>

namespace PhysicsWorldTesting
{
namespace
{
// Written bytes, read back from the start.
class Bytes : public OutputStream, public InputStream
{
public:
    // Every byte is accepted, so WriteCookedMesh never sees a short write here.
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    // Reads continue from at; at the end this returns 0, which ReadAll takes as the end of the
    // stream. at must be reset to 0 to read the same bytes again.
    uint32_t Read(void* destination, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, uint32_t(data.size() - at));
        std::memcpy(destination, data.data() + at, n);
        at += n;
        return n;
    }
    std::vector<uint8_t> data;
    size_t at = 0;
};

// A 20 × 20 floor at y = 0 made of two triangles facing up, plus one
// degenerate triangle between them (source triangle 1).
const Vec3 kFloor[] = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
// The triangles are (0, 1, 2), (2, 2, 3) and (0, 2, 3). The first has edges (0, 0, 20) and (20, 0,
// 20), whose cross product is (0, 400, 0), so it faces +y.
const uint16_t kFloorTriangles[] = {0, 1, 2, 2, 2, 3, 0, 2, 3};

TriangleMeshDesc FloorDesc()
{
    TriangleMeshDesc desc;
    desc.points = BoundedData(4, sizeof(Vec3), kFloor);
    // A stride of 6 is three 16-bit indices per triangle.
    desc.triangles = BoundedData(3, 6, kFloorTriangles);
    desc.flags = kMesh16BitIndices;
    return desc;
}

std::vector<Vec3> SpherePoints(int count, float radius)
{
    // A Fibonacci spiral: evenly spread, every point on the hull.
    std::vector<Vec3> points;
    // Successive points turn by π(3 − √5) radians around the y axis.
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < count; ++i)
    {
        // y steps evenly from just under 1 to just above −1, and r is the circle's radius at that
        // height, so each point lies at the given radius from the origin.
        const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(count);
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(Vec3(radius * r * std::cos(golden * float(i)), radius * y, radius * r * std::sin(golden * float(i))));
    }
    return points;
}

class CookingTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        // The cooker needs the foundation and the physics tolerances, so it is created only after
        // the base SetUp.
        cooking = Cooking::Create(kPhysicsWorldVersion, *foundation, CookingParams(physics->GetTolerancesScale()));
        ASSERT_NE(nullptr, cooking);
    }
    void TearDown() override
    {
        cooking->Release();
        PhysicsWorldTest::TearDown();
    }

    // Cook failures and creation failures both come back as nullptr.
    TriangleMesh* CookTriangles(const TriangleMeshDesc& desc)
    {
        Bytes bytes;
        if (!cooking->CookTriangleMesh(desc, bytes))
            return nullptr;
        return physics->CreateTriangleMesh(bytes);
    }

    ConvexMesh* CookConvex(const std::vector<Vec3>& points, uint32_t flags = kConvexComputeConvex)
    {
        ConvexMeshDesc desc;
        desc.points = BoundedData(uint32_t(points.size()), sizeof(Vec3), points.data());
        desc.flags = flags;
        Bytes bytes;
        if (!cooking->CookConvexMesh(desc, bytes))
            return nullptr;
        return physics->CreateConvexMesh(bytes);
    }

    Cooking* cooking = nullptr;
};

TEST_F(CookingTest, TriangleMeshesDropDegenerateTrianglesAndRememberTheirSource)
{
    TriangleMesh* mesh = CookTriangles(FloorDesc());
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2u, mesh->GetNbTriangles());
    EXPECT_EQ(0u, mesh->GetTrianglesRemap()[0]);
    EXPECT_EQ(2u, mesh->GetTrianglesRemap()[1]);

    // From above the second floor triangle: its source triangle is 2. From
    // below the floor faces away and is missed unless both sides count.
    RaycastHit hit;
    // Scaling x by 2 spans the floor from x = −20 to 20, and the diagonal of the (0, 2, 3)
    // triangle becomes z = x / 2. The point (15, −5) lies below that line, so the ray hits the
    // second cooked triangle, which reports source number 2, after falling 5.
    const TriangleMeshGeometry geometry(mesh, MeshScale(Vec3(2.0f, 1.0f, 1.0f)));
    ASSERT_EQ(1u, GeometryQuery::Raycast(Vec3(15.0f, 5.0f, -5.0f), Vec3(0.0f, -1.0f, 0.0f), geometry, Pose(), 100.0f, kHitPosition, 1, &hit));
    EXPECT_EQ(2u, hit.faceIndex);
    EXPECT_NEAR(5.0f, hit.distance, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    // Without kHitMeshBothSides a ray from below reaches only the floor's back faces and misses.
    EXPECT_EQ(0u, GeometryQuery::Raycast(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), geometry, Pose(), 100.0f, 0, 1, &hit));
    EXPECT_EQ(1u, GeometryQuery::Raycast(Vec3(0.0f, -5.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), geometry, Pose(), 100.0f, kHitMeshBothSides, 1, &hit));

    // The maximum x is 20, the vertices' 10 times the scale of 2; the maximum y follows the pose's
    // height of 1.
    const Bounds3 bounds = GeometryQuery::GetWorldBounds(geometry, Pose(Vec3(0.0f, 1.0f, 0.0f)), 1.0f);
    EXPECT_NEAR(20.0f, bounds.maximum.x, 1e-3f);
    EXPECT_NEAR(1.0f, bounds.maximum.y, 0.1f);
    mesh->Release();
    EXPECT_TRUE(errors.codes.empty());
}

TEST_F(CookingTest, FlippedTrianglesFaceTheOtherWay)
{
    TriangleMeshDesc desc = FloorDesc();
    desc.flags |= kMeshFlipNormals;
    TriangleMesh* mesh = CookTriangles(desc);
    ASSERT_NE(nullptr, mesh);
    RaycastHit hit;
    // The opposite of the unflipped floor: the downward ray misses and the upward ray hits.
    EXPECT_EQ(0u, GeometryQuery::Raycast(Vec3(0.0f, 5.0f, 1.0f), Vec3(0.0f, -1.0f, 0.0f), TriangleMeshGeometry(mesh), Pose(), 100.0f, 0, 1, &hit));
    EXPECT_EQ(1u, GeometryQuery::Raycast(Vec3(0.0f, -5.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f), TriangleMeshGeometry(mesh), Pose(), 100.0f, 0, 1, &hit));
    mesh->Release();
}

TEST_F(CookingTest, BadTriangleDescriptionsAreRefused)
{
    const uint16_t pastTheEnd[] = {0, 1, 4};
    const uint16_t allDegenerate[] = {0, 0, 1};
    struct Case
    {
        const char* name;
        const uint16_t* triangles;
        uint32_t vertexCount;
        size_t errors;
    };
    // An index of 4 among four vertices is reported. A zero vertex count fails in ReadPoints and
    // is reported. A triangle made only of degenerate ones leaves nothing to write and fails
    // silently. In every case the stream stays empty.
    const Case cases[] = {
        {"index past the vertices", pastTheEnd, 4, 1},
        {"no vertices", kFloorTriangles, 0, 1},
        {"only degenerate triangles", allDegenerate, 4, 0},
    };
    for (const Case& c : cases)
    {
        errors.codes.clear();
        TriangleMeshDesc desc = FloorDesc();
        desc.points.count = c.vertexCount;
        desc.triangles = BoundedData(1, 6, c.triangles);
        Bytes bytes;
        EXPECT_FALSE(cooking->CookTriangleMesh(desc, bytes)) << c.name;
        EXPECT_TRUE(bytes.data.empty()) << c.name;
        EXPECT_EQ(c.errors, errors.codes.size()) << c.name;
    }
}

TEST_F(CookingTest, ConvexHullsKeepAtMostTheVertexLimit)
{
    ConvexMesh* sphere = CookConvex(SpherePoints(1000, 0.5f));
    ASSERT_NE(nullptr, sphere);
    // 1000 hull points exceed the limit of 256, so the reduction ran; at least 200 shows the
    // second hull kept most of the points chosen.
    EXPECT_LE(sphere->GetNbVertices(), 256u);
    EXPECT_GE(sphere->GetNbVertices(), 200u);
    float volume;
    Vec3 centre;
    float inertia[9];
    sphere->GetMassInformation(Vec3(1.0f, 1.0f, 1.0f), volume, centre, inertia);
    // A sphere of radius 0.5, a little less for the facets.
    EXPECT_NEAR(0.5236f, volume, 0.03f);
    EXPECT_NEAR(0.0f, centre.y, 1e-3f);
    // A solid sphere has inertia 2/5 · m · r² with m = volume at unit density and r² = 0.25; the
    // off-diagonal term is zero by symmetry.
    EXPECT_NEAR(0.4f * volume * 0.25f, inertia[0], 0.01f);
    EXPECT_NEAR(0.0f, inertia[1], 1e-3f);
    // Stretching x by 2 doubles the volume.
    sphere->GetMassInformation(Vec3(2.0f, 1.0f, 1.0f), volume, centre, inertia);
    EXPECT_NEAR(2.0f * 0.5236f, volume, 0.06f);
    sphere->Release();

    // An offset box: volume 8, centre (5, 0, 0).
    std::vector<Vec3> box;
    for (int i = 0; i < 8; ++i)
        box.push_back(Vec3(i & 1 ? 6.0f : 4.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    box.push_back(Vec3(5.0f, 0.0f, 0.0f));
    ConvexMesh* cube = CookConvex(box, kConvexComputeConvex | kConvexInflate);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(8u, cube->GetNbVertices());
    EXPECT_FLOAT_EQ(cooking->GetParams().skinWidth, cube->GetInflation());
    cube->GetMassInformation(Vec3(1.0f, 1.0f, 1.0f), volume, centre, inertia);
    EXPECT_NEAR(8.0f, volume, 1e-3f);
    EXPECT_NEAR(5.0f, centre.x, 1e-4f);
    // A box's inertia about x is m · (b² + c²) / 12; with m = 8 and b = c = 2 that gives 8 · 8 /
    // 12 = 8 · 2 / 3.
    EXPECT_NEAR(8.0f * (1.0f + 1.0f) / 3.0f, inertia[0], 1e-3f);
    cube->Release();
}

TEST_F(CookingTest, FlatOrTooFewPointsMakeNoHull)
{
    const std::vector<Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    const std::vector<Vec3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Vec3> nan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}};
    // The flat and three-point sets fail in the hull steps, which report nothing; the NaN set
    // fails in ReadPoints, which reports one error.
    EXPECT_EQ(nullptr, CookConvex(flat));
    EXPECT_EQ(nullptr, CookConvex(three));
    EXPECT_TRUE(errors.codes.empty());
    EXPECT_EQ(nullptr, CookConvex(nan));
    EXPECT_EQ(1u, errors.codes.size());
}

TEST_F(CookingTest, CreationAcceptsOnlyOurCookedBytes)
{
    Bytes cooked;
    ASSERT_TRUE(cooking->CookTriangleMesh(FloorDesc(), cooked));
    // Layout: 20-byte header, 4 vertices, 2 triangles, 2 remap entries.
    ASSERT_EQ(20u + 48u + 12u + 8u, cooked.data.size());

    struct Case
    {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // Offsets used by the cases: 0 is the magic, 4 the version, 8 the kind, 16 the low byte of the
    // triangle count (200 triangles no longer match the length), 20 + 48 the low byte of the first
    // index (4 equals the vertex count), and 22–23 the upper bytes of the first vertex's x. An
    // empty buffer fails the 20-byte minimum.
    const Case cases[] = {
        {"foreign magic", [](std::vector<uint8_t>& b) { b[0] = 'N'; }},
        {"other version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"convex kind", [](std::vector<uint8_t>& b) { b[8] = 2; }},
        {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"triangle count past the length", [](std::vector<uint8_t>& b) { b[16] = 200; }},
        {"index past the vertices", [](std::vector<uint8_t>& b) { b[20 + 48] = 4; }},
        {"NaN vertex", [](std::vector<uint8_t>& b) { b[23] = 0x7F; b[22] = 0xC0; }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const Case& c : cases)
    {
        Bytes spoilt;
        // Each case spoils a fresh copy and reads it from position 0.
        spoilt.data = cooked.data;
        c.spoil(spoilt.data);
        EXPECT_EQ(nullptr, physics->CreateTriangleMesh(spoilt)) << c.name;
    }
    TriangleMesh* mesh = physics->CreateTriangleMesh(cooked);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(4u, mesh->GetNbVertices());
    // Rewound, the same valid bytes are read again; their kind of 1 is not the convex kind
    // expected, so they are refused.
    cooked.at = 0;
    EXPECT_EQ(nullptr, physics->CreateConvexMesh(cooked));
    mesh->Release();
}

TEST_F(CookingTest, AConvexBodyRestsOnATriangleMeshFloor)
{
    TriangleMesh* floorMesh = CookTriangles(FloorDesc());
    ConvexMesh* ball = CookConvex(SpherePoints(1000, 0.5f));
    ASSERT_NE(nullptr, floorMesh);
    ASSERT_NE(nullptr, ball);

    RigidStatic* floor = physics->CreateRigidStatic(Pose());
    floor->AttachShape(*physics->CreateShape(TriangleMeshGeometry(floorMesh), *material));
    scene->AddActor(*floor);
    RigidDynamic* body = AddBody(ConvexMeshGeometry(ball), Vec3(0.0f, 2.0f, 0.0f), kReportTouches);
    RigidBodyExt::SetMassAndUpdateInertia(*body, 1.0f);
    // The shapes hold the meshes now.
    floorMesh->Release();
    ball->Release();
    // The shape's reference is the only one left after Release.
    EXPECT_EQ(1u, ball->GetReferenceCount());

    Step(150);
    // Resting on the floor at y = 0, the ball's centre sits at about its radius of 0.5.
    EXPECT_NEAR(0.5f, body->GetGlobalPose().p.y, 0.03f);
    EXPECT_GT(events.contacts.size(), 0u);
    EXPECT_TRUE(errors.codes.empty());
}

TEST_F(CookingTest, MeshContactsCombineTheShapesMaterials)
{
    // Bullet meets a mesh one triangle at a time; the bounce must still come
    // from the materials of the two shapes.
    TriangleMesh* floorMesh = CookTriangles(FloorDesc());
    ConvexMesh* ball = CookConvex(SpherePoints(200, 0.5f));
    ASSERT_NE(nullptr, floorMesh);
    ASSERT_NE(nullptr, ball);
    Material* bouncy = physics->CreateMaterial(0.5f, 0.5f, 0.9f);
    RigidStatic* floor = physics->CreateRigidStatic(Pose());
    floor->AttachShape(*physics->CreateShape(TriangleMeshGeometry(floorMesh), *bouncy));
    scene->AddActor(*floor);
    RigidDynamic* body = physics->CreateRigidDynamic(Pose(Vec3(0.0f, 3.0f, 0.0f)));
    body->AttachShape(*physics->CreateShape(ConvexMeshGeometry(ball), *bouncy));
    RigidBodyExt::SetMassAndUpdateInertia(*body, 1.0f);
    scene->AddActor(*body);
    floorMesh->Release();
    ball->Release();

    // fell is set once the ball first drops below 0.7, near contact for radius 0.5. From a drop of
    // 3 with restitution 0.9 on both materials, the rebound must rise above 2.
    bool fell = false;
    float highestAfterImpact = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        const float y = body->GetGlobalPose().p.y;
        fell |= y < 0.7f;
        if (fell)
            highestAfterImpact = std::max(highestAfterImpact, y);
    }
    ASSERT_TRUE(fell);
    EXPECT_GT(highestAfterImpact, 2.0f);
}

TEST_F(CookingTest, ContactsOnAMeshBesideOtherShapesNameTheMesh)
{
    // A kinematic body of two shapes, a sphere far below and a floor mesh:
    // Bullet numbers a mesh's contacts by triangle, not by child shape.
    TriangleMesh* floorMesh = CookTriangles(FloorDesc());
    ASSERT_NE(nullptr, floorMesh);
    RigidDynamic* platform = physics->CreateRigidDynamic(Pose());
    Shape* sphere = physics->CreateShape(SphereGeometry(0.5f), *material);
    sphere->SetLocalPose(Pose(Vec3(0.0f, -5.0f, 0.0f)));
    Shape* floor = physics->CreateShape(TriangleMeshGeometry(floorMesh), *material);
    platform->AttachShape(*sphere);
    platform->AttachShape(*floor);
    platform->SetRigidBodyFlag(kRigidBodyKinematic, true);
    scene->AddActor(*platform);
    floorMesh->Release();

    RigidDynamic* ball = AddBody(SphereGeometry(0.5f), Vec3(-1.0f, 1.0f, 3.0f), kReportTouches);
    Step(60);
    int onFloor = 0;
    for (const ContactEvent& contact : events.contacts)
    {
        // Whichever side of the pair is not the ball must be the floor shape, never the sphere 5
        // below the platform.
        const Shape* other = contact.shapes[0] == FirstShape(*ball) ? contact.shapes[1] : contact.shapes[0];
        EXPECT_EQ(floor, other);
        onFloor += other == floor;
    }
    EXPECT_GT(onFloor, 0);
}

TEST_F(CookingTest, ABoxSlidesOverTheEdgesBetweenTrianglesWithoutCatching)
{
    // A flat floor of 3,200 small triangles without friction: a box sent
    // along it must neither hop at the triangles' edges nor lose speed.
    // Either object may come first in Bullet's pair.
    std::vector<Vec3> grid;
    std::vector<uint16_t> triangles;
    // 41 × 41 = 1681 vertices at 0.5 spacing and 40 × 40 × 2 = 3200 triangles.
    const int n = 40;
    for (int z = 0; z <= n; ++z)
    {
        for (int x = 0; x <= n; ++x)
            grid.push_back(Vec3(-10.0f + 20.0f * float(x) / n, 0.0f, -10.0f + 20.0f * float(z) / n));
    }
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            const uint16_t a = uint16_t(z * (n + 1) + x), b = uint16_t(a + n + 1);
            // b is the vertex one row further along z. The quad splits into (a, b, a+1) and (a+1,
            // b, b+1), which wind like the floor's triangles and face +y.
            const uint16_t quad[6] = {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)};
            triangles.insert(triangles.end(), quad, quad + 6);
        }
    }
    TriangleMeshDesc desc;
    desc.points = BoundedData(uint32_t(grid.size()), sizeof(Vec3), grid.data());
    desc.triangles = BoundedData(uint32_t(triangles.size() / 3), 6, triangles.data());
    desc.flags = kMesh16BitIndices;
    Material* ice = physics->CreateMaterial(0.0f, 0.0f, 0.0f);
    for (bool floorFirst : {true, false})
    {
        SCOPED_TRACE(floorFirst ? "floor first" : "box first");
        TriangleMesh* floorMesh = CookTriangles(desc);
        ASSERT_NE(nullptr, floorMesh);
        RigidStatic* floor = physics->CreateRigidStatic(Pose());
        floor->AttachShape(*physics->CreateShape(TriangleMeshGeometry(floorMesh), *ice));
        floorMesh->Release();
        RigidDynamic* box = physics->CreateRigidDynamic(Pose(Vec3(-8.0f, 0.25f, 0.3f)));
        box->AttachShape(*physics->CreateShape(BoxGeometry(Vec3(0.25f, 0.25f, 0.25f)), *ice));
        RigidBodyExt::SetMassAndUpdateInertia(*box, 1.0f);
        // The two actors are added in both orders across the two passes.
        scene->AddActor(floorFirst ? static_cast<RigidActor&>(*floor) : *box);
        scene->AddActor(floorFirst ? static_cast<RigidActor&>(*box) : *floor);
        box->SetLinearVelocity(Vec3(6.0f, 0.0f, 0.0f));
        float highest = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            Step();
            highest = std::max(highest, box->GetGlobalPose().p.y);
        }
        // The box's half-extent is 0.25, so a rise of more than 0.01 above its resting height
        // counts as a hop.
        EXPECT_LT(highest, 0.26f);
        // x = 4 is 12 units from the start at 6 per second, so the box must lose no speed over the
        // 100 steps.
        EXPECT_NEAR(4.0f, box->GetGlobalPose().p.x, 0.05f);
        // Both actors are released so the second pass starts from an empty scene.
        box->Release();
        floor->Release();
    }
}
}
}
