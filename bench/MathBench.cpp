// The math kernels over 100,000 elements: four-bone skinning of positions
// and normals, and the bulk point transform (strided and through the vertex
// kernel table). Items per second are vertices or points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SkinVertices.h"
#include "Runtime/Math/TransformVertices.h"

namespace
{
// Every benchmark here processes this many vertices or points in each iteration.
const size_t kMathBenchCount = 100000;
// Bone indices are drawn uniformly from 0 to 63.
const uint32_t kMathBenchBones = 64;

// Returns values in [-1, 1) drawn from a fixed seed, so every run sees the same data.
std::vector<float> MathBenchFloats(size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> floats(count);
    for (float& f : floats)
        f = value(engine);
    return floats;
}

Matrix4x4f MathBenchMatrix(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Quaternionf rotation(value(engine), value(engine), value(engine), value(engine));
    // Four random components become a random rotation once they are normalised.
    rotation = NormalizeSafe(rotation);
    Matrix4x4f m;
    // A unit scale keeps the matrix a rotation plus a translation.
    m.SetTRS(Vector3f(value(engine), value(engine), value(engine)), rotation, Vector3f(1.0f, 1.0f, 1.0f));
    return m;
}

void BM_SkinVertices4BonesPositionNormal(benchmark::State& state)
{
    std::mt19937 engine(1);
    std::vector<Matrix4x4f> bones(kMathBenchBones);
    for (Matrix4x4f& bone : bones)
        bone = MathBenchMatrix(engine);
    // Six floats per vertex hold the position and the normal, 600,000 floats in all.
    const std::vector<float> vertices = MathBenchFloats(kMathBenchCount * 6, 2);
    std::vector<BoneInfluence4> influences(kMathBenchCount);
    std::uniform_int_distribution<uint32_t> index(0, kMathBenchBones - 1);
    for (BoneInfluence4& influence : influences)
    {
        for (int b = 0; b < 4; ++b)
        {
            // The four equal weights add up to 1, and each vertex mixes four random bones.
            influence.weight[b] = 0.25f;
            influence.index[b] = index(engine);
        }
    }
    std::vector<float> out(vertices.size());
    for (auto _ : state)
    {
        // The end pointer marks the end of the input array, so the kernel walks all 100,000
        // vertices and writes a matching array into out.
        SkinVertices4BonesPositionNormal(bones.data(), vertices.data(), vertices.data() + vertices.size(), influences.data(), out.data());
        // ClobberMemory keeps the writes to out from being optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMathBenchCount));
}

void BM_TransformPoints3x4(benchmark::State& state)
{
    std::mt19937 engine(3);
    const Matrix4x4f m = MathBenchMatrix(engine);
    const std::vector<float> points = MathBenchFloats(kMathBenchCount * 3, 4);
    std::vector<float> out(points.size());
    // The floats are read as tightly packed Vector3f; both strides below are sizeof(Vector3f).
    const Vector3f* in = reinterpret_cast<const Vector3f*>(points.data());
    for (auto _ : state)
    {
        TransformPoints3x4(m, in, sizeof(Vector3f), reinterpret_cast<Vector3f*>(out.data()), sizeof(Vector3f), kMathBenchCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMathBenchCount));
}

void BM_TransformVerticesPosition(benchmark::State& state)
{
    std::mt19937 engine(5);
    const Matrix4x4f m = MathBenchMatrix(engine);
    const std::vector<float> points = MathBenchFloats(kMathBenchCount * 3, 6);
    std::vector<float> out(points.size());
    const uint8_t* start = reinterpret_cast<const uint8_t*>(points.data());
    const TransformVerticesKernel kernel = GetTransformVerticesKernel(kTransformPosition, 0);
    for (auto _ : state)
    {
        // The end is given in bytes, 300,000 floats × 4 bytes, and 12 is the output stride of
        // three floats.
        kernel(start, start + points.size() * sizeof(float), nullptr, m, reinterpret_cast<uint8_t*>(out.data()), 12, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMathBenchCount));
}
}

BENCHMARK(BM_SkinVertices4BonesPositionNormal);
BENCHMARK(BM_TransformPoints3x4);
BENCHMARK(BM_TransformVerticesPosition);
