/*
 * Holds a cooked convex hull's vertices and 16-bit triangle indices, shared by reference count. It
 * turns the hull into volume, centre of mass and inertia at a given per-axis scale. The mass step
 * sums signed tetrahedra spanned by each triangle and the origin. The result is then moved from
 * the origin to the centre of mass.
 */
#include "Platform/PhysicsWorld/ConvexMesh.h"

#include <cmath>

#include "Platform/PhysicsWorld/CookedMeshFormat.h"
#include "Platform/PhysicsWorld/Physics.h"

namespace PhysicsWorld
{
void ComputePolyhedronMass(const Vec3* vertices, const uint16_t* indices, uint32_t triangleCount, const Vec3& scale, float& volume, Vec3& centre,
    float inertia[9])
{
    // Tetrahedra from the origin: signed volumes, first moments and the
    // covariance of each, summed; the canonical tetrahedron's covariance is
    // [[2 1 1] [1 2 1] [1 1 2]] / 120.
    double v = 0.0;
    double m[3] = {0.0, 0.0, 0.0};
    double c[3][3] = {};
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const Vec3& q = vertices[indices[3 * t + k]];
            p[k][0] = double(q.x) * scale.x;
            p[k][1] = double(q.y) * scale.y;
            p[k][2] = double(q.z) * scale.z;
        }
        // The scalar triple product, six times the tetrahedron's signed volume. The triangle
        // (1,0,0), (0,1,0), (0,0,1) gives 1, so volume 1/6.
        const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
            p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        v += det / 6.0;
        for (int i = 0; i < 3; ++i)
            m[i] += det / 24.0 * (p[0][i] + p[1][i] + p[2][i]);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                double sum = 0.0;
                for (int a = 0; a < 3; ++a)
                {
                    for (int b = 0; b < 3; ++b)
                        sum += p[a][i] * p[b][j] * (a == b ? 2.0 : 1.0);
                }
                c[i][j] += det / 120.0 * sum;
            }
        }
    }
    // A hull wound the other way has a negative volume throughout.
    const double sign = v < 0.0 ? -1.0 : 1.0;
    v *= sign;
    volume = float(v);
    // Also catches NaN. An empty or flat hull yields zero volume, a zero centre and zero inertia.
    if (!(v > 0.0))
    {
        centre = Vec3();
        for (int i = 0; i < 9; ++i)
            inertia[i] = 0.0f;
        return;
    }
    const double g[3] = {m[0] * sign / v, m[1] * sign / v, m[2] * sign / v};
    centre = Vec3(float(g[0]), float(g[1]), float(g[2]));
    double shifted[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            shifted[i][j] = c[i][j] * sign - v * g[i] * g[j];
    }
    const double trace = shifted[0][0] + shifted[1][1] + shifted[2][2];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            inertia[3 * i + j] = float((i == j ? trace : 0.0) - shifted[i][j]);
    }
}

ConvexMesh::ConvexMesh(CookedMeshData& data)
    : m_Vertices(std::move(data.vertices))
    , m_Indices(std::move(data.indices))
    , m_Inflation(data.inflation)
{
}

void ConvexMesh::GetMassInformation(const Vec3& scale, float& volume, Vec3& centre, float inertia[9]) const
{
    ComputePolyhedronMass(m_Vertices.data(), m_Indices.data(), GetNbTriangles(), scale, volume, centre, inertia);
}

void ConvexMesh::Release()
{
    // The last Release deletes the mesh, so no pointer may be used after it.
    if (--m_References == 0)
        delete this;
}

ConvexMesh* Physics::CreateConvexMesh(InputStream& stream)
{
    CookedMeshData data;
    // A stream that fails to read as a cooked convex mesh yields null.
    if (!ReadCookedMesh(stream, kCookedConvexMesh, data))
        return nullptr;
    return new ConvexMesh(data);
}
}
