/*
 * The tests recompute expected keys with CityHash64 directly, so they fail if the cell division,
 * the flooring or the direction code changes. They then check that Find and Store share a result
 * only within one cell and direction. They also check that growth keeps every entry, at the bucket
 * counts the half-full rule implies.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/ParticleCollisionCache.h"

namespace
{
// The same formula as ComputeKey, written out from an explicit cell and direction code.
uint64_t ParticleCacheTestKey(int32_t x, int32_t y, int32_t z, uint32_t direction)
{
    const int32_t cell[3] = { x, y, z };
    return CityHash64(cell, sizeof(cell)) ^ direction;
}

struct ParticleCacheKeyCase
{
    const char* name;
    Vector3f point;
    Vector3f motion;
    float voxel;
    int32_t cell[3];
    uint32_t direction;
};

TEST(ParticleCollisionCache, KeysNameTheCellAndTheDominantSignedAxis)
{
    // With s 0.5, y 1.95 / 2 = 0.975 floors to cell 0 and 2.0 / 2 to cell 1. In the last row, −0.1
    // floors to −1 and 14.4 floors to 14.
    const ParticleCacheKeyCase cases[] = {
        { "origin, +x", { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.5f, 0.5f }, 1.0f, { 0, 0, 0 }, 0 },
        { "no motion counts as -x", { 0.5f, 0.5f, 0.5f }, { 0.0f, 0.0f, 0.0f }, 1.0f, { 0, 0, 0 }, 1 },
        { "x ties with y: x wins", { 0.0f, 0.0f, 0.0f }, { -2.0f, 2.0f, 0.0f }, 1.0f, { 0, 0, 0 }, 1 },
        { "+y", { 0.0f, 0.0f, 0.0f }, { 0.1f, 3.0f, 0.0f }, 1.0f, { 0, 0, 0 }, 2 },
        { "y ties with z: y wins", { 0.0f, 0.0f, 0.0f }, { 0.0f, -1.0f, 1.0f }, 1.0f, { 0, 0, 0 }, 3 },
        { "+z", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 2.0f }, 1.0f, { 0, 0, 0 }, 4 },
        { "-z", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, -2.0f }, 1.0f, { 0, 0, 0 }, 5 },
        { "y = 3.9 s is still cell 0", { 0.0f, 3.9f * 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f }, 0.5f, { 0, 0, 0 }, 0 },
        { "y = 4 s is cell 1", { 0.0f, 4.0f * 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f }, 0.5f, { 0, 1, 0 }, 0 },
        { "negative coordinates floor down", { -0.1f * 0.5f, -0.1f * 0.5f, 7.2f }, { 1.0f, 0.0f, 0.0f }, 0.5f, { -1, -1, 14 }, 0 },
    };
    for (const ParticleCacheKeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.direction, ParticleCollisionCache::DirectionCode(c.motion));
        EXPECT_EQ(ParticleCacheTestKey(c.cell[0], c.cell[1], c.cell[2], c.direction),
                  ParticleCollisionCache::ComputeKey(c.point, c.motion, c.voxel));
    }
}

TEST(ParticleCollisionCache, PointsInOneVoxelShareAResultOnlyForTheSameDirection)
{
    ParticleCollisionCache cache;
    const Vector3f hit(1.0f, 2.0f, 3.0f), up(0.0f, 1.0f, 0.0f);
    // Stored at cell (0, 0, 0) moving −y, which is direction code 3.
    cache.Store({ 0.2f, 0.2f, 0.2f }, { 0.0f, -1.0f, 0.0f }, hit, up, 11, 12, 1.0f);

    Vector3f position(-1.0f, -1.0f, -1.0f), normal;
    int32_t value1 = -5, value2 = -6;
    // 3.5 / 4 = 0.875 is still y cell 0, but +y is code 2, so the key differs.
    EXPECT_FALSE(cache.Find({ 0.8f, 3.5f, 0.8f }, { 0.0f, 1.0f, 0.0f }, 1.0f, position, normal, value1, value2));
    EXPECT_EQ(-1.0f, position.x) << "a miss leaves the outputs alone";
    EXPECT_EQ(-5, value1);

    // Motion (0.1, −4, 0) is dominated by −y, giving code 3 and the same key as the stored one.
    ASSERT_TRUE(cache.Find({ 0.8f, 3.5f, 0.8f }, { 0.1f, -4.0f, 0.0f }, 1.0f, position, normal, value1, value2));
    EXPECT_EQ(hit.z, position.z);
    EXPECT_EQ(up.y, normal.y);
    EXPECT_EQ(11, value1);
    EXPECT_EQ(12, value2);

    // The same key again replaces the result in place.
    cache.Store({ 0.5f, 0.5f, 0.5f }, { 0.0f, -1.0f, 0.0f }, up, hit, 21, 22, 1.0f);
    EXPECT_EQ(1u, cache.GetEntryCount());
    ASSERT_TRUE(cache.Find({ 0.2f, 0.2f, 0.2f }, { 0.0f, -1.0f, 0.0f }, 1.0f, position, normal, value1, value2));
    EXPECT_EQ(21, value1);
    EXPECT_EQ(22, value2);
}

TEST(ParticleCollisionCache, GrowsAtTheSeventeenthEntryAndKeepsEveryEntry)
{
    ParticleCollisionCache cache;
    EXPECT_EQ(32u, cache.GetBucketCount());
    // Cell (0, 0, 0) with direction 0 is stored first: its key must survive
    // every rebuild like any other.
    const Vector3f plusX(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 200; ++i)
    {
        // With voxel 1, point i sits in cell (i, 0, 0), so all 200 keys differ.
        cache.Store({ float(i), 0.0f, 0.0f }, plusX, { float(i), 0.0f, 0.0f }, plusX, i, -i, 1.0f);
        if (i == 15)
        {
            EXPECT_EQ(32u, cache.GetBucketCount()) << "16 entries fit 32 buckets";
        }
        if (i == 16)
        {
            EXPECT_EQ(64u, cache.GetBucketCount()) << "the 17th grows the table";
        }
    }
    EXPECT_EQ(200u, cache.GetEntryCount());
    // The table grows 32, 64, 128, 256, 512 at the 17th, 33rd, 65th and 129th entries, and 200
    // entries stay under the 256 threshold.
    EXPECT_EQ(512u, cache.GetBucketCount());
    for (int i = 0; i < 200; ++i)
    {
        Vector3f position, normal;
        int32_t value1 = 0, value2 = 0;
        // i + 0.5 floors to the same cell i that was stored.
        ASSERT_TRUE(cache.Find({ float(i) + 0.5f, 0.0f, 0.0f }, plusX, 1.0f, position, normal, value1, value2)) << i;
        EXPECT_EQ(i, value1);
    }

    cache.Clear();
    EXPECT_EQ(32u, cache.GetBucketCount());
    EXPECT_EQ(0u, cache.GetEntryCount());
    Vector3f position, normal;
    int32_t value1 = 0, value2 = 0;
    // Clear removes the entries as well as shrinking the table.
    EXPECT_FALSE(cache.Find({ 0.0f, 0.0f, 0.0f }, plusX, 1.0f, position, normal, value1, value2));
}
}
