/*
 * Turns caller-described meshes into cooked bytes for WriteCookedMesh. Triangle meshes are copied
 * index by index: triangles with a repeated index are dropped, the source number of each kept
 * triangle is recorded, and the winding is swapped on request. Convex meshes go through
 * ComputeHull; when the hull exceeds the vertex limit, ReduceFarthestFirst picks a subset and
 * ComputeHull runs again over it. IsSolid then refuses near-flat results through
 * ComputePolyhedronMass. Invalid descriptions are reported through the Foundation's Error;
 * geometric failures return false silently.
 */
#include "Platform/PhysicsWorld/Cooking.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/PhysicsWorld/ConvexMesh.h"
#include "Platform/PhysicsWorld/CookedMeshFormat.h"

namespace PhysicsWorld
{
namespace
{
// Points are copied with memcpy from a strided buffer, so the source needs no alignment and may
// interleave other fields when the stride exceeds a Vec3. The function fails on a null pointer, a
// zero count, a short stride or any non-finite coordinate, and out may be left partly filled.
bool ReadPoints(const BoundedData& points, std::vector<Vec3>& out)
{
    if (points.count == 0 || points.data == nullptr || points.stride < sizeof(Vec3))
        return false;
    out.resize(points.count);
    const uint8_t* base = static_cast<const uint8_t*>(points.data);
    for (uint32_t i = 0; i < points.count; ++i)
    {
        std::memcpy(&out[i], base + size_t(i) * points.stride, sizeof(Vec3));
        if (!out[i].IsFinite())
            return false;
    }
    return true;
}

float DistanceSquared(const Vec3& a, const Vec3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Hull vertices and faces (fan-triangulated) of a point set.
bool ComputeHull(const std::vector<Vec3>& points, std::vector<Vec3>& vertices, std::vector<uint16_t>& triangles)
{
    btConvexHullComputer hull;
    // The hull computer reads floats at a byte stride; the two zeros ask it not to shrink the
    // hull.
    hull.compute(&points[0].x, int(sizeof(Vec3)), int(points.size()), 0.0f, 0.0f);
    // Fewer than 4 vertices or faces encloses no volume; past 65535 vertices the vertex numbers
    // would not fit the 16-bit indices.
    if (hull.vertices.size() < 4 || hull.faces.size() < 4 || hull.vertices.size() > 65535)
        return false;
    vertices.resize(size_t(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices[size_t(i)] = Vec3(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
    triangles.clear();
    // Each face is fan-triangulated from its first edge's source vertex, walking getNextEdgeOfFace
    // until the walk returns to the first edge, so a face of k edges gives k − 2 triangles; a box
    // hull's 6 quads give 12.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const int root = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        int previous = edge->getSourceVertex();
        for (edge = edge->getNextEdgeOfFace(); edge != first; edge = edge->getNextEdgeOfFace())
        {
            const int next = edge->getSourceVertex();
            triangles.push_back(uint16_t(root));
            triangles.push_back(uint16_t(previous));
            triangles.push_back(uint16_t(next));
            previous = next;
        }
    }
    return !triangles.empty();
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Keeps `limit` of the points: the one farthest from their centre, then
// each time the one farthest from all kept so far. Squared distances are
// never negative, so their bit patterns order like the distances: the
// passes run on integers and vectorise.
std::vector<Vec3> ReduceFarthestFirst(const std::vector<Vec3>& points, uint32_t limit)
{
    const size_t n = points.size();
    std::vector<float> xs(n), ys(n), zs(n);
    std::vector<uint32_t> nearest(n, 0x7F800000u);
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
        zs[i] = points[i].z;
        cx += xs[i];
        cy += ys[i];
        cz += zs[i];
    }
    const float inverse = 1.0f / float(n);
    const Vec3 centre(cx * inverse, cy * inverse, cz * inverse);
    size_t pick = 0;
    float best = -1.0f;
    // Ties keep the earliest point. Example on a line at 0, 1, 3 and 10 with a limit of 3: the
    // centre is 3.5, so 10 is picked first, then 0 (nearest distances 100, 81, 49, 0), then 3
    // (nearest distances 0, 1, 9, 0).
    for (size_t i = 0; i < n; ++i)
    {
        const float d = DistanceSquared(points[i], centre);
        if (d > best)
        {
            best = d;
            pick = i;
        }
    }
    std::vector<Vec3> kept;
    kept.reserve(limit);
    while (kept.size() < limit)
    {
        const float px = xs[pick], py = ys[pick], pz = zs[pick];
        kept.push_back(Vec3(px, py, pz));
        uint32_t* __restrict near = nearest.data();
        const float* __restrict x = xs.data();
        const float* __restrict y = ys.data();
        const float* __restrict z = zs.data();
        uint32_t farthest = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const float dx = x[i] - px, dy = y[i] - py, dz = z[i] - pz;
            // Each point's entry drops to its squared distance from the closest kept point so far;
            // the point just kept goes to 0, so it can only be chosen again when every entry is 0.
            const uint32_t d = std::min(near[i], FloatBits(dx * dx + dy * dy + dz * dz));
            near[i] = d;
            farthest = std::max(farthest, d);
        }
        // A maximum of 0 means every point coincides with a kept one, so the loop stops early with
        // fewer than limit points.
        if (farthest == 0)
            break;
        // find returns the first index holding the maximum, so ties go to the lowest index.
        pick = size_t(std::find(nearest.begin(), nearest.end(), farthest) - nearest.begin());
    }
    return kept;
}

// Flat when the hull's volume is negligible against its bounding box.
bool IsSolid(const std::vector<Vec3>& vertices, const std::vector<uint16_t>& triangles)
{
    Vec3 lo = vertices[0], hi = vertices[0];
    for (const Vec3& v : vertices)
    {
        lo = Vec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    const float box = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    float volume;
    Vec3 centre;
    float inertia[9];
    ComputePolyhedronMass(vertices.data(), triangles.data(), uint32_t(triangles.size() / 3), Vec3(1.0f, 1.0f, 1.0f), volume, centre, inertia);
    // The hull must hold more than a millionth of its bounding box; for a 1 × 1 × 1 box that means
    // a volume above 1e-6. The isfinite test refuses an infinite volume, which would pass both
    // comparisons.
    return volume > 0.0f && volume > 1e-6f * box && std::isfinite(volume);
}
}

Cooking* Cooking::Create(uint32_t version, Foundation& foundation, const CookingParams& params)
{
    if (version != kPhysicsWorldVersion)
    {
        foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Cooking::Create: version mismatch");
        return nullptr;
    }
    void* memory = foundation.GetAllocator().Allocate(sizeof(Cooking), "Cooking", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The object lives in memory from the Foundation's allocator, so it must be ended with
    // Release, never with delete.
    return new (memory) Cooking(foundation, params);
}

void Cooking::Release()
{
    // The reference is copied first because m_Foundation can no longer be read once the destructor
    // has run.
    Foundation& foundation = m_Foundation;
    this->~Cooking();
    foundation.GetAllocator().Deallocate(this);
}

bool Cooking::CookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const
{
    CookedMeshData data;
    data.kind = kCookedTriangleMesh;
    const bool shortIndices = (desc.flags & kMesh16BitIndices) != 0;
    const uint32_t indexSize = shortIndices ? 2u : 4u;
    // The cap of 65536 points keeps every accepted index within 16 bits for the uint16_t casts
    // below. The stride must cover three indices; any extra bytes per triangle are skipped.
    if (!ReadPoints(desc.points, data.vertices) || desc.points.count > 65536 || desc.triangles.data == nullptr ||
        desc.triangles.stride < 3 * indexSize || desc.triangles.count == 0)
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Cooking::cookTriangleMesh: invalid mesh description");
        return false;
    }
    const bool flip = (desc.flags & kMeshFlipNormals) != 0;
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data);
    data.indices.reserve(size_t(desc.triangles.count) * 3);
    data.remap.reserve(desc.triangles.count);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        uint32_t index[3];
        for (int k = 0; k < 3; ++k)
        {
            // memcpy reads indices that may not be aligned.
            const uint8_t* at = base + size_t(t) * desc.triangles.stride + size_t(k) * indexSize;
            if (shortIndices)
            {
                uint16_t value;
                std::memcpy(&value, at, 2);
                index[k] = value;
            }
            else
            {
                std::memcpy(&index[k], at, 4);
            }
            // A bad index fails the whole cook before anything is written, so the stream is left
            // untouched.
            if (index[k] >= desc.points.count)
            {
                m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Cooking::cookTriangleMesh: triangle %u names vertex %u of %u", t, index[k],
                    desc.points.count);
                return false;
            }
        }
        // t still advances, so later triangles keep their source numbers. For the test floor,
        // source triangle 1, (2, 2, 3), is dropped and the remap becomes [0, 2].
        if (index[0] == index[1] || index[0] == index[2] || index[1] == index[2])
            continue;
        data.indices.push_back(uint16_t(index[0]));
        // Swapping the last two indices reverses the winding, so the triangle faces the other way.
        data.indices.push_back(uint16_t(flip ? index[2] : index[1]));
        data.indices.push_back(uint16_t(flip ? index[1] : index[2]));
        data.remap.push_back(t);
    }
    // Nothing left to write: the cook fails without reporting an error.
    if (data.indices.empty())
        return false;
    return WriteCookedMesh(data, stream);
}

bool Cooking::CookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const
{
    std::vector<Vec3> points;
    if (!ReadPoints(desc.points, points) || desc.vertexLimit < 4 || desc.vertexLimit > kMaxConvexVertices)
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Cooking::cookConvexMesh: invalid mesh description");
        return false;
    }
    // With fewer than 4 points no hull can enclose volume; this fails silently, unlike the checks
    // above.
    if (points.size() < 4)
        return false;
    CookedMeshData data;
    data.kind = kCookedConvexMesh;
    if (!ComputeHull(points, data.vertices, data.indices))
        return false;
    // Example: 1000 sphere points give a hull well over a limit of 256, so 256 points are kept and
    // the hull is computed again over them.
    if (data.vertices.size() > desc.vertexLimit)
    {
        const std::vector<Vec3> kept = ReduceFarthestFirst(data.vertices, desc.vertexLimit);
        if (kept.size() < 4 || !ComputeHull(kept, data.vertices, data.indices))
            return false;
    }
    // The limit and flatness are checked on whichever hull is final, after one hull pass or two.
    if (data.vertices.size() > desc.vertexLimit || !IsSolid(data.vertices, data.indices))
        return false;
    // A negative or non-finite skin width is stored as 0, because ReadCookedMesh would refuse such
    // an inflation.
    data.inflation = (desc.flags & kConvexInflate) != 0 ? m_Params.skinWidth : 0.0f;
    if (!std::isfinite(data.inflation) || data.inflation < 0.0f)
        data.inflation = 0.0f;
    return WriteCookedMesh(data, stream);
}
}
