// Culling 100,000 boxes against a six-plane frustum: the regrouped plane
// test (four planes per step) against the plain one. Items per second are
// boxes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Geometry/Culling.h"

namespace
{
// Each iteration tests every box once, so items processed are iterations × this count.
const size_t kGeometryBenchBoxes = 100000;

std::vector<AABB> GeometryBenchBoxes()
{
    // Fixed seed 3 gives both benchmarks the same boxes, so their timings compare the plane tests
    // alone.
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 3.0f);
    std::vector<AABB> boxes(kGeometryBenchBoxes);
    for (AABB& box : boxes)
        box = AABB(Vector3f(position(engine), position(engine), position(engine)), Vector3f(size(engine), size(engine), size(engine)));
    return boxes;
}

// A slanted frustum-like set that keeps roughly a third of the boxes, so the
// early exit does not decide the timing alone.
void GeometryBenchFrustum(Plane planes[6])
{
    planes[0] = Plane(NormalizeSafe(Vector3f(1.0f, 0.0f, -0.4f)), 10.0f);
    planes[1] = Plane(NormalizeSafe(Vector3f(-1.0f, 0.0f, -0.4f)), 10.0f);
    planes[2] = Plane(NormalizeSafe(Vector3f(0.0f, 1.0f, -0.4f)), 10.0f);
    planes[3] = Plane(NormalizeSafe(Vector3f(0.0f, -1.0f, -0.4f)), 10.0f);
    planes[4] = Plane(Vector3f(0.0f, 0.0f, -1.0f), 40.0f);
    planes[5] = Plane(Vector3f(0.0f, 0.0f, 1.0f), 45.0f);
}

void BM_CullBoxesOptimizedPlanes(benchmark::State& state)
{
    const std::vector<AABB> boxes = GeometryBenchBoxes();
    Plane planes[6];
    GeometryBenchFrustum(planes);
    OptimizedPlaneGroup groups[2];
    // The six planes are regrouped once, outside the timed loop, and the returned group count
    // bounds what the test reads from the two groups.
    const int count = PrepareOptimizedPlanes(planes, 6, groups);
    // Each result is stored, and DoNotOptimize with ClobberMemory keeps the stores, so the tests
    // cannot be dropped as unused.
    std::vector<unsigned char> visible(boxes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < boxes.size(); ++i)
            visible[i] = IntersectAABBOptimizedPlanes(boxes[i], groups, count) ? 1 : 0;
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_CullBoxesOptimizedPlanes);

void BM_CullBoxesPlaneBounds(benchmark::State& state)
{
    const std::vector<AABB> boxes = GeometryBenchBoxes();
    Plane planes[6];
    GeometryBenchFrustum(planes);
    std::vector<unsigned char> visible(boxes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < boxes.size(); ++i)
            visible[i] = IntersectAABBFrustum(boxes[i], planes) ? 1 : 0;
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_CullBoxesPlaneBounds);
}
