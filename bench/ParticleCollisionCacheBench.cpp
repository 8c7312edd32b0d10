// The particle collision cache's lookup on a half-full table of 4,096
// buckets (2,047 entries), beside its anchor: a bare CityHash64 of 12 bytes
// plus one read of a random 40-byte record from an array of the same size.
// Goal: Find costs at most twice the anchor. Items per second are lookups.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/ParticleCollisionCache.h"

namespace
{
const int kCollisionBenchEntries = 2047;
const size_t kCollisionBenchQueries = 4096;
const float kCollisionBenchVoxel = 0.25f;

std::vector<Vector3f> CollisionBenchPoints(unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::vector<Vector3f> points(kCollisionBenchQueries);
    for (Vector3f& point : points)
        point = Vector3f(coordinate(engine), coordinate(engine), coordinate(engine));
    return points;
}

void BM_ParticleCollisionCacheFind(benchmark::State& state)
{
    ParticleCollisionCache cache;
    const std::vector<Vector3f> points = CollisionBenchPoints(7);
    const Vector3f motion(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < kCollisionBenchEntries; ++i)
        cache.Store(points[size_t(i)], motion, points[size_t(i)], motion, i, 0, kCollisionBenchVoxel);
    if (cache.GetBucketCount() != 4096)
        state.SkipWithError("the table is not 4,096 buckets");

    size_t query = 0;
    for (auto _ : state)
    {
        Vector3f position, normal;
        int32_t value1 = 0, value2 = 0;
        // Half the queries hit, half miss.
        const bool hit = cache.Find(points[query], motion, kCollisionBenchVoxel, position, normal, value1, value2);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(value1);
        query = (query + 1) & (kCollisionBenchQueries - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParticleCollisionCacheFind);

struct CollisionBenchRecord
{
    uint64_t key;
    float values[8];
};

void BM_Anchor_CityHash12BytesAndOne40ByteRead(benchmark::State& state)
{
    const std::vector<Vector3f> points = CollisionBenchPoints(7);
    std::vector<CollisionBenchRecord> records(4096);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].key = i;

    size_t query = 0;
    for (auto _ : state)
    {
        // The same cell computation the cache does, then the hash and one read.
        const Vector3f& p = points[query];
        const int32_t cell[3] = { int32_t(std::floor(p.x / kCollisionBenchVoxel)), int32_t(std::floor(p.y / (4.0f * kCollisionBenchVoxel))),
                                  int32_t(std::floor(p.z / kCollisionBenchVoxel)) };
        const uint64_t hash = CityHash64(cell, sizeof(cell));
        const CollisionBenchRecord record = records[(hash >> 32) & 4095];
        benchmark::DoNotOptimize(record);
        query = (query + 1) & (kCollisionBenchQueries - 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Anchor_CityHash12BytesAndOne40ByteRead);
}
