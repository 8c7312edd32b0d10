// Cooking a 10,000-triangle mesh (a sphere of 50 stacks and 100 slices,
// its seam vertices doubled as a renderer keeps them) through the physics
// world: welding, cooking into our bytes and making the kit mesh from them,
// for a triangle mesh and for a convex hull (reduced to 256 vertices).
// Beside each, bare Bullet on the same arrays: the bounding-volume tree
// built over them, and one hull computation over the points. The edge
// information a triangle mesh gets when its first shape is made (Bullet's
// own generator) is timed apart.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PhysicsBenchSupport.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Geometry/VertexWelding.h"

namespace
{
using namespace PhysicsWorld;
using namespace PhysicsBench;

// 51 rings of 101 vertices give 5,151 vertices, which fits 16-bit indices; 50 × 100 quads give
// 10,000 triangles.
const int kStacks = 50;
const int kSlices = 100;

struct SphereMesh
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
};

// The sphere is built on the first call and kept in a static; every later call returns the same
// arrays.
const SphereMesh& Sphere()
{
    static SphereMesh mesh;
    if (!mesh.vertices.empty())
        return mesh;
    // The loops run to kStacks and kSlices inclusive, so there is an extra column; slice % kSlices
    // puts that column on the first one's positions, doubling the seam. Every vertex of the first
    // and last rings also falls on a pole, so welding has duplicates to merge.
    for (int stack = 0; stack <= kStacks; ++stack)
    {
        const float theta = 3.14159265f * float(stack) / kStacks;
        for (int slice = 0; slice <= kSlices; ++slice)
        {
            const float phi = 2.0f * 3.14159265f * float(slice % kSlices) / kSlices;
            mesh.vertices.push_back(Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    }
    for (int stack = 0; stack < kStacks; ++stack)
    {
        for (int slice = 0; slice < kSlices; ++slice)
        {
            // a is the vertex at (stack, slice) and b is the one below it; for example, stack 0,
            // slice 0 gives a = 0 and b = 101.
            const uint16_t a = uint16_t(stack * (kSlices + 1) + slice), b = uint16_t(a + kSlices + 1);
            // The quad splits into triangles (a, b, a+1) and (a+1, b, b+1).
            const uint16_t quad[6] = {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)};
            mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
        }
    }
    return mesh;
}

// Cooking writes its output into this in-memory buffer, and the create call then reads it back
// from the start.
class Bytes : public OutputStream, public InputStream
{
public:
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        m_Data.insert(m_Data.end(), bytes, bytes + count);
        return count;
    }
    uint32_t Read(void* destination, uint32_t count) override
    {
        // Reads are clamped to the bytes still left, so a read at the end returns 0.
        const uint32_t n = uint32_t(std::min<size_t>(count, m_Data.size() - m_At));
        std::memcpy(destination, m_Data.data() + m_At, n);
        m_At += n;
        return n;
    }

private:
    std::vector<uint8_t> m_Data;
    size_t m_At = 0;
};

// Each benchmark builds one World outside its timed loop; the destructor releases the objects in
// the reverse of the order they were created.
struct World
{
    World()
    {
        // allocator and errors are declared before the pointers and so are already built when they
        // are passed here.
        foundation = Foundation::Create(kPhysicsWorldVersion, allocator, errors);
        physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
        cooking = Cooking::Create(kPhysicsWorldVersion, *foundation, CookingParams());
    }
    ~World()
    {
        cooking->Release();
        physics->Release();
        foundation->Release();
    }
    EngineAllocator allocator;
    SilentErrors errors;
    Foundation* foundation;
    Physics* physics;
    Cooking* cooking;
};

// The engine's path from a mesh's arrays: copy, weld, cook, create.
void Welded(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices)
{
    const SphereMesh& mesh = Sphere();
    vertices.resize_uninitialized(mesh.vertices.size());
    std::memcpy(vertices.data(), mesh.vertices.data(), mesh.vertices.size() * sizeof(Vector3f));
    indices.resize_uninitialized(mesh.indices.size());
    std::memcpy(indices.data(), mesh.indices.data(), mesh.indices.size() * sizeof(uint16_t));
    dynamic_array<int32_t> remap(kMemTempAlloc);
    WeldVertices(vertices, indices, remap);
}

void BM_CookTriangleMesh(benchmark::State& state)
{
    World world;
    for (auto _ : state)
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        // Copying and welding happen inside the loop, so they are part of the measured time.
        Welded(vertices, indices);
        TriangleMeshDesc desc;
        desc.points = BoundedData(uint32_t(vertices.size()), sizeof(Vector3f), vertices.data());
        // The 6-byte stride is three uint16 indices per triangle, which matches kMesh16BitIndices.
        desc.triangles = BoundedData(uint32_t(indices.size() / 3), 6, indices.data());
        desc.flags = kMesh16BitIndices;
        Bytes bytes;
        world.cooking->CookTriangleMesh(desc, bytes);
        // The bytes written by CookTriangleMesh are read back here to make the mesh.
        TriangleMesh* mesh = world.physics->CreateTriangleMesh(bytes);
        benchmark::DoNotOptimize(mesh);
        mesh->Release();
    }
    // The counter reports the sphere's triangles before welding: 30,000 indices / 3 = 10,000.
    state.counters["triangles"] = double(Sphere().indices.size() / 3);
}
BENCHMARK(BM_CookTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_BulletBvhBuild(benchmark::State& state)
{
    World world;
    const SphereMesh& mesh = Sphere();
    for (auto _ : state)
    {
        btIndexedMesh part;
        // Bullet receives the raw arrays without welding, indexed as 16-bit shorts with a 6-byte
        // triangle stride.
        part.m_numTriangles = int(mesh.indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = int(mesh.vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.vertices.data());
        part.m_vertexStride = sizeof(Vector3f);
        part.m_indexType = PHY_SHORT;
        part.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_SHORT);
        // The two true arguments are Bullet's quantized AABB compression and build-BVH flags, so
        // the tree is built inside this constructor.
        btBvhTriangleMeshShape* shape = new btBvhTriangleMeshShape(&array, true, true);
        benchmark::DoNotOptimize(shape);
        // The shape is deleted while the array it refers to is still in scope.
        delete shape;
    }
}
BENCHMARK(BM_BulletBvhBuild)->Unit(benchmark::kMillisecond);

void BM_FirstShapeOfTriangleMesh(benchmark::State& state)
{
    World world;
    Material* material = world.physics->CreateMaterial(0.5f, 0.5f, 0.0f);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    Welded(vertices, indices);
    TriangleMeshDesc desc;
    desc.points = BoundedData(uint32_t(vertices.size()), sizeof(Vector3f), vertices.data());
    desc.triangles = BoundedData(uint32_t(indices.size() / 3), 6, indices.data());
    desc.flags = kMesh16BitIndices;
    for (auto _ : state)
    {
        // Cooking and mesh creation run with timing paused, so the measured work is CreateShape on
        // a fresh mesh each time.
        state.PauseTiming();
        Bytes bytes;
        world.cooking->CookTriangleMesh(desc, bytes);
        TriangleMesh* mesh = world.physics->CreateTriangleMesh(bytes);
        state.ResumeTiming();
        Shape* shape = world.physics->CreateShape(TriangleMeshGeometry(mesh), *material);
        benchmark::DoNotOptimize(shape);
        // Releasing the shape and the mesh is also left out of the timing.
        state.PauseTiming();
        shape->Release();
        mesh->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShapeOfTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_CookConvexMesh(benchmark::State& state)
{
    World world;
    for (auto _ : state)
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        Welded(vertices, indices);
        ConvexMeshDesc desc;
        desc.points = BoundedData(uint32_t(vertices.size()), sizeof(Vector3f), vertices.data());
        desc.flags = kConvexComputeConvex;
        Bytes bytes;
        world.cooking->CookConvexMesh(desc, bytes);
        ConvexMesh* mesh = world.physics->CreateConvexMesh(bytes);
        benchmark::DoNotOptimize(mesh);
        // The counter is rewritten on every iteration, so the reported value comes from the last
        // hull.
        state.counters["hull vertices"] = mesh != nullptr ? double(mesh->GetNbVertices()) : 0.0;
        mesh->Release();
    }
}
BENCHMARK(BM_CookConvexMesh)->Unit(benchmark::kMillisecond);

void BM_BulletConvexHull(benchmark::State& state)
{
    World world;
    const SphereMesh& mesh = Sphere();
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // The arguments are the coordinates, the stride in bytes, the count, and zero for both
        // shrink and shrinkClamp, so the hull is not shrunk.
        hull.compute(&mesh.vertices[0].x, int(sizeof(Vector3f)), int(mesh.vertices.size()), 0.0f, 0.0f);
        benchmark::DoNotOptimize(hull.vertices.size());
    }
}
BENCHMARK(BM_BulletConvexHull)->Unit(benchmark::kMillisecond);
}
