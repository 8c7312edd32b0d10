// A cache of world-collision results for particles: a result is keyed by the
// voxel that holds a particle's start point (cells four times taller along y
// than along x and z) and by the dominant signed axis of its motion, so
// particles that cross the same small region in the same general direction
// reuse one cast. The key is CityHash64 of the cell's three integers XOR the
// direction code (0/1 +x/-x, 2/3 +y/-y, 4/5 +z/-z).
//
// The table is open addressing over a power-of-two number of 40-byte
// buckets (at least 32, never more than half full), probed triangularly from
// (key >> 32) & mask. Entries are never erased one by one; Clear drops all.
//
// Threading: none; each collision module owns its cache on the thread that
// simulates its particle system.
//
//   ParticleCollisionCache cache;
//   if (!cache.Find(p, d, voxel, hitPosition, hitNormal, collider, flags))
//       cache.Store(p, d, castPosition, castNormal, castCollider, castFlags, voxel);
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3f.h"

class ParticleCollisionCache
{
public:
    struct Entry
    {
        uint64_t key;
        Vector3f position;
        Vector3f normal;
        int32_t value1;
        int32_t value2;
    };

    enum : uint32_t { kMinBuckets = 32 };

    ParticleCollisionCache();
    ~ParticleCollisionCache();
    ParticleCollisionCache(const ParticleCollisionCache&) = delete;
    ParticleCollisionCache& operator=(const ParticleCollisionCache&) = delete;

    // On a hit copies the four outputs and returns true; a miss leaves them as they were.
    bool Find(const Vector3f& point, const Vector3f& motion, float voxelSize,
              Vector3f& position, Vector3f& normal, int32_t& value1, int32_t& value2) const;
    // Inserts, or replaces the stored result of the same key. Always true.
    bool Store(const Vector3f& point, const Vector3f& motion, const Vector3f& position, const Vector3f& normal,
               int32_t value1, int32_t value2, float voxelSize);
    // Back to 32 empty buckets.
    void Clear();

    static uint64_t ComputeKey(const Vector3f& point, const Vector3f& motion, float voxelSize);
    static uint32_t DirectionCode(const Vector3f& motion);

    uint32_t GetBucketCount() const { return m_NumBuckets; }
    uint32_t GetEntryCount() const { return m_NumElements + (m_HasEmptyKeyEntry ? 1u : 0u); }

private:
    // Bucket index of the key, or of the first empty bucket on its probe path.
    uint32_t Probe(uint64_t key, bool& found) const;
    void ResizeForOneMore();
    void Rebuild(uint32_t numBuckets);
    void AllocateEmptyTable(uint32_t numBuckets);

    Entry* m_Table;
    uint32_t m_NumBuckets;
    uint32_t m_NumElements;
    uint32_t m_EnlargeThreshold;
    // A real key equal to the free-bucket mark lives beside the table.
    bool m_HasEmptyKeyEntry;
    Entry m_EmptyKeyEntry;
};
