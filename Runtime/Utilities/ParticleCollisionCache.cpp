/*
 * Keys are hashed from a particle's voxel and dominant motion axis, then placed in one flat
 * open-addressed array taken from the labelled allocator. Store grows the table before inserting,
 * and Rebuild reinserts every occupied bucket into a fresh array before freeing the old one; Find
 * only reads. A key equal to the free-bucket mark bypasses the array through the side entry, which
 * m_NumElements does not count.
 */
#include "Runtime/Utilities/ParticleCollisionCache.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/CityHash.h"

namespace
{
// Marks a free bucket. A cell hash can take this value too; such a key is
// kept in the cache's side entry, so no real key is ever lost to the mark.
const uint64_t kParticleCacheEmptyKey = ~uint64_t(0);

// Gives the smallest power of two, from 32 up, that is more than twice `entries`: 17 gives 64, and
// 129 gives 512.
uint32_t ParticleCacheBucketCountFor(uint32_t entries)
{
    uint32_t buckets = ParticleCollisionCache::kMinBuckets;
    while (buckets / 2 <= entries)
        buckets *= 2;
    return buckets;
}
}

// 8 + 12 + 12 + 4 + 4 = 40, so there is no padding between the fields.
static_assert(sizeof(ParticleCollisionCache::Entry) == 40, "buckets are 40 bytes");

ParticleCollisionCache::ParticleCollisionCache()
    : m_Table(nullptr), m_NumBuckets(0), m_NumElements(0), m_EnlargeThreshold(0)
    , m_HasEmptyKeyEntry(false), m_EmptyKeyEntry()
{
    AllocateEmptyTable(kMinBuckets);
}

ParticleCollisionCache::~ParticleCollisionCache()
{
    FreeWithLabel(m_Table, kMemSTL);
}

void ParticleCollisionCache::AllocateEmptyTable(uint32_t numBuckets)
{
    // The raw allocation is filled bucket by bucket, so every key starts as the free mark.
    m_Table = static_cast<Entry*>(MallocWithLabel(size_t(numBuckets) * sizeof(Entry), 16, kMemSTL, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < numBuckets; ++i)
    {
        m_Table[i] = Entry();
        m_Table[i].key = kParticleCacheEmptyKey;
    }
    m_NumBuckets = numBuckets;
    m_NumElements = 0;
    // Half the buckets: 32 buckets take 16 entries, and the 17th insert grows the table.
    m_EnlargeThreshold = uint32_t(numBuckets * 0.5);
}

uint32_t ParticleCollisionCache::DirectionCode(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // Ties go to x, then y, and a zero component counts as negative, so no motion at all gives 1
    // (−x).
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return d.y > 0.0f ? 2u : 3u;
    return d.z > 0.0f ? 4u : 5u;
}

uint64_t ParticleCollisionCache::ComputeKey(const Vector3f& p, const Vector3f& d, float s)
{
    // floor, not a bare int cast, so that negative coordinates land one cell down: −0.05 at s 0.5
    // is cell −1, not 0.
    const int32_t cell[3] = {
        int32_t(std::floor(p.x / s)),
        int32_t(std::floor(p.y / (4.0f * s))),
        int32_t(std::floor(p.z / s)),
    };
    // The direction code changes only the low 3 bits, while Probe starts from the high 32. One
    // cell's six directions therefore share a start bucket and differ only in the key compared.
    return CityHash64(cell, sizeof(cell)) ^ DirectionCode(d);
}

uint32_t ParticleCollisionCache::Probe(uint64_t key, bool& found) const
{
    const uint32_t mask = m_NumBuckets - 1;
    uint32_t index = uint32_t(key >> 32) & mask;
    for (uint32_t step = 1;; ++step)
    {
        const uint64_t bucketKey = m_Table[index].key;
        if (bucketKey == key)
        {
            found = true;
            return index;
        }
        if (bucketKey == kParticleCacheEmptyKey)
        {
            found = false;
            return index;
        }
        // Triangular steps visit every bucket of a power-of-two table, and
        // the table is never full, so the walk ends.
        index = (index + step) & mask;
    }
}

bool ParticleCollisionCache::Find(const Vector3f& point, const Vector3f& motion, float voxelSize,
                                  Vector3f& position, Vector3f& normal, int32_t& value1, int32_t& value2) const
{
    const uint64_t key = ComputeKey(point, motion, voxelSize);
    const Entry* entry = nullptr;
    // A key equal to the mark would match every free bucket, so it is answered from the side entry
    // instead.
    if (key == kParticleCacheEmptyKey)
    {
        if (m_HasEmptyKeyEntry)
            entry = &m_EmptyKeyEntry;
    }
    else if (m_NumElements != 0)
    {
        bool found;
        const uint32_t index = Probe(key, found);
        if (found)
            entry = &m_Table[index];
    }
    if (entry == nullptr)
        return false;
    position = entry->position;
    normal = entry->normal;
    value1 = entry->value1;
    value2 = entry->value2;
    return true;
}

void ParticleCollisionCache::ResizeForOneMore()
{
    if (m_NumElements + 1 <= m_EnlargeThreshold)
        return;
    const uint32_t wanted = ParticleCacheBucketCountFor(m_NumElements + 1);
    if (wanted != m_NumBuckets)
        Rebuild(wanted);
}

void ParticleCollisionCache::Rebuild(uint32_t numBuckets)
{
    Entry* const old = m_Table;
    const uint32_t oldBuckets = m_NumBuckets;
    // AllocateEmptyTable resets m_NumElements, and the loop counts it back up; the old keys are
    // distinct, so each probe ends at a free bucket.
    AllocateEmptyTable(numBuckets);
    for (uint32_t i = 0; i < oldBuckets; ++i)
    {
        if (old[i].key == kParticleCacheEmptyKey)
            continue;
        bool found;
        m_Table[Probe(old[i].key, found)] = old[i];
        ++m_NumElements;
    }
    FreeWithLabel(old, kMemSTL);
}

bool ParticleCollisionCache::Store(const Vector3f& point, const Vector3f& motion, const Vector3f& position, const Vector3f& normal,
                                   int32_t value1, int32_t value2, float voxelSize)
{
    const uint64_t key = ComputeKey(point, motion, voxelSize);
    Entry* entry;
    if (key == kParticleCacheEmptyKey)
    {
        m_HasEmptyKeyEntry = true;
        entry = &m_EmptyKeyEntry;
    }
    else
    {
        // Growing first keeps the probed index valid, since a rebuild after Probe would move every
        // bucket.
        ResizeForOneMore();
        bool found;
        entry = &m_Table[Probe(key, found)];
        // Replacing an existing key keeps the count; only filling a free bucket adds one.
        if (!found)
            ++m_NumElements;
    }
    entry->key = key;
    entry->position = position;
    entry->normal = normal;
    entry->value1 = value1;
    entry->value2 = value2;
    return true;
}

void ParticleCollisionCache::Clear()
{
    FreeWithLabel(m_Table, kMemSTL);
    // AllocateEmptyTable zeroes m_NumElements, and the side entry is dropped here.
    m_HasEmptyKeyEntry = false;
    AllocateEmptyTable(kMinBuckets);
}
