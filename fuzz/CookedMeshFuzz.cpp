// fuzz-cookedmesh: arbitrary bytes as a cooked mesh. The first byte picks
// the kind asked for (even: triangles, odd: convex); the rest are the bytes.
// An accepted mesh is put under a shape and hit by a ray through its bounds;
// a refused one must give null.
//
// Seeds: a cooked floor (two triangles) and a cooked convex box, written by
// the cooker itself, in "<executable>-corpus".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "fuzz/FuzzSupport.h"

using namespace PhysicsWorld;

namespace
{
// Swallows every error report, so a malformed mesh that the library reports on each run prints
// nothing.
class QuietErrors : public ErrorCallback
{
public:
    void ReportError(ErrorCode, const char*, const char*, int) override {}
};

class MallocAllocator : public AllocatorCallback
{
public:
    // std::aligned_alloc requires a size that is a multiple of the alignment, so the request is
    // rounded up to the next multiple of 16: 20 becomes (20 + 15) & ~15 = 32, and 16 stays 16.
    void* Allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Deallocate(void* pointer) override { std::free(pointer); }
};

// One type serves both directions. The cooker writes seeds into it through Write, and mesh
// creation reads fuzz input from it through Read, which consumes the bytes from a cursor.
class Bytes : public OutputStream, public InputStream
{
public:
    Bytes() {}
    Bytes(const uint8_t* data, size_t size) : m_Data(data, data + size) {}
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        m_Data.insert(m_Data.end(), bytes, bytes + count);
        return count;
    }
    uint32_t Read(void* destination, uint32_t count) override
    {
        // Clamps the request to what is left. With 10 bytes and the cursor at 8, a request for 4
        // copies 2. At the end it returns 0, so a truncated mesh shows up as a short read.
        const uint32_t n = uint32_t(std::min<size_t>(count, m_Data.size() - m_At));
        std::memcpy(destination, m_Data.data() + m_At, n);
        m_At += n;
        return n;
    }
    const std::vector<uint8_t>& Data() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
    // Only Read moves the cursor; Write appends without touching it.
    size_t m_At = 0;
};

// These globals are set up once in LLVMFuzzerInitialize and shared by the seed writer and every
// run.
QuietErrors s_CookedMeshFuzzErrors;
MallocAllocator s_CookedMeshFuzzAllocator;
Foundation* s_CookedMeshFuzzFoundation = nullptr;
Physics* s_CookedMeshFuzzPhysics = nullptr;
Material* s_CookedMeshFuzzMaterial = nullptr;

// The selector byte goes first so the seed has the layout LLVMFuzzerTestOneInput reads. If the
// file cannot be opened, the seed is skipped.
void WriteSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    if (FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fputc(selector, out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

void CookedMeshFuzzWriteSeeds(const std::string& folder)
{
    // Needs the foundation, so it can only run after LLVMFuzzerInitialize has created it, which it
    // does before calling FuzzInitialize.
    Cooking* cooking = Cooking::Create(kPhysicsWorldVersion, *s_CookedMeshFuzzFoundation, CookingParams());
    const Vec3 floor[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    // Triangles 0-1-2 and 0-2-3 together cover the square.
    const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
    TriangleMeshDesc desc;
    desc.points = BoundedData(4, sizeof(Vec3), floor);
    // A stride of 6 bytes is three 16-bit indices per triangle, matching kMesh16BitIndices.
    desc.triangles = BoundedData(2, 6, triangles);
    desc.flags = kMesh16BitIndices;
    Bytes triangleBytes;
    // Seeds are written only for meshes that cook. Selector 0 (even) reads back as a triangle
    // mesh, and 1 (odd) as convex.
    if (cooking->CookTriangleMesh(desc, triangleBytes))
        WriteSeed(folder + "/floor", 0, triangleBytes.Data());

    std::vector<Vec3> box;
    for (int i = 0; i < 8; ++i)
        box.push_back(Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    ConvexMeshDesc convex;
    convex.points = BoundedData(8, sizeof(Vec3), box.data());
    convex.flags = kConvexComputeConvex;
    Bytes convexBytes;
    if (cooking->CookConvexMesh(convex, convexBytes))
        WriteSeed(folder + "/box", 1, convexBytes.Data());
    cooking->Release();
}

// Takes ownership of the mesh and releases it last, after any shape made from it has been
// released.
template<class MeshGeometry, class Mesh>
void Exercise(Mesh* mesh)
{
    const MeshGeometry geometry(mesh);
    const Bounds3 bounds = GeometryQuery::GetWorldBounds(geometry, Pose(), 1.0f);
    const Vec3 centre((bounds.minimum.x + bounds.maximum.x) * 0.5f, (bounds.minimum.y + bounds.maximum.y) * 0.5f, (bounds.minimum.z + bounds.maximum.z) * 0.5f);
    RaycastHit hit;
    // Casts straight down from one unit above the top of the bounds, through the centre of their
    // x-z footprint. Both sides are hit-tested, so triangles facing away still count, and at most
    // one hit is kept.
    GeometryQuery::Raycast(Vec3(centre.x, bounds.maximum.y + 1.0f, centre.z), Vec3(0.0f, -1.0f, 0.0f), geometry, Pose(), 1e6f, kHitMeshBothSides, 1, &hit);
    // Creating a shape may refuse the mesh, so the shape is released only when one is returned.
    if (Shape* shape = s_CookedMeshFuzzPhysics->CreateShape(geometry, *s_CookedMeshFuzzMaterial))
        shape->Release();
    mesh->Release();
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The order matters: physics needs the foundation, the material needs physics, and
    // FuzzInitialize comes last because the seed writer it calls cooks with the foundation.
    s_CookedMeshFuzzFoundation = Foundation::Create(kPhysicsWorldVersion, s_CookedMeshFuzzAllocator, s_CookedMeshFuzzErrors);
    s_CookedMeshFuzzPhysics = Physics::Create(kPhysicsWorldVersion, *s_CookedMeshFuzzFoundation, TolerancesScale());
    s_CookedMeshFuzzMaterial = s_CookedMeshFuzzPhysics->CreateMaterial(0.5f, 0.5f, 0.0f);
    return FuzzInitialize(argc, argv, CookedMeshFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte.
    if (size < 1)
        return 0;
    // The mesh bytes start after the selector. A one-byte input gives an empty stream that
    // creation must refuse.
    Bytes bytes(data + 1, size - 1);
    // The parity of the selector picks the kind: 0x02 asks for a triangle mesh and 0x03 for a
    // convex one.
    if ((data[0] & 1) == 0)
    {
        if (TriangleMesh* mesh = s_CookedMeshFuzzPhysics->CreateTriangleMesh(bytes))
            Exercise<TriangleMeshGeometry>(mesh);
    }
    else if (ConvexMesh* mesh = s_CookedMeshFuzzPhysics->CreateConvexMesh(bytes))
    {
        Exercise<ConvexMeshGeometry>(mesh);
    }
    return 0;
}
