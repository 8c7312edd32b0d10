/*
 * Welds vertices with an open hash whose bucket heads and per-unique-vertex chain links share one
 * temporary array. Each input vertex is looked up among the unique vertices found so far. A miss
 * appends it at the next compacted position, and a hit only records the match in remap. Compaction
 * happens in place because the write position never passes the read position.
 */
#include "Runtime/Geometry/VertexWelding.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t BucketOf(const Vector3f& p, uint32_t mask)
{
    // Mixes the three bit patterns and folds high bits down; the mask keeps the bucket below the
    // power-of-two table size. Equal bit patterns give equal buckets, but 0.0 and -0.0 have
    // different bits.
    const uint32_t h = (Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z)) & 0x7FFFFFFFu;
    return ((h >> 12) ^ h ^ (h >> 22)) & mask;
}

bool SameSkin(const BoneInfluence4& a, const BoneInfluence4& b)
{
    for (int k = 0; k < 4; ++k)
    {
        // The test is written as !(difference <= tolerance) so that a NaN weight never matches.
        if (!(std::fabs(a.weight[k] - b.weight[k]) <= 0.000001f) || a.index[k] != b.index[k])
            return false;
    }
    return true;
}
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence4>* skin, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    // A skin array of any other size is ignored, and welding then goes by position alone.
    const bool withSkin = skin != nullptr && !skin->empty() && skin->size() == n;
    size_t buckets = 1;
    // This finds the smallest power of two not below n: 5 vertices give 8 buckets and mask 7,
    // while 0 or 1 vertices give 1 bucket.
    while (buckets < n)
        buckets <<= 1;
    const uint32_t mask = uint32_t(buckets - 1);

    // Bucket heads, then one chain link per unique vertex.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_initialized(buckets + n, -1);
    remap.resize_uninitialized(n);
    // When an allocation fails, false is returned before any position or index has changed.
    if (table.size() != buckets + n || remap.size() != n)
        return false;
    int32_t* heads = table.data();
    int32_t* links = table.data() + buckets;

    int32_t unique = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = BucketOf(p, mask);
        int32_t match = -1;
        // Chains hold compacted indices, and positions[u] for each u below unique already holds
        // that unique vertex.
        for (int32_t u = heads[bucket]; u >= 0; u = links[u])
        {
            const Vector3f& q = positions[u];
            if (q.x == p.x && q.y == p.y && q.z == p.z && (!withSkin || SameSkin((*skin)[u], (*skin)[i])))
            {
                match = u;
                break;
            }
        }
        if (match >= 0)
        {
            remap[i] = match;
            continue;
        }
        // Because unique <= i, this only overwrites a slot that has already been read.
        positions[unique] = p;
        if (withSkin)
            (*skin)[unique] = (*skin)[i];
        remap[i] = unique;
        links[unique] = heads[bucket];
        heads[bucket] = unique;
        ++unique;
    }

    // Without a merge, each vertex was written back to its own slot, so positions keep their
    // values and the indices are left alone.
    if (size_t(unique) == n)
        return false;
    positions.resize_uninitialized(size_t(unique));
    if (withSkin)
        skin->resize_uninitialized(size_t(unique));
    for (size_t k = 0; k < indices.size(); ++k)
    {
        // An index past the input vertices has no remap entry; the caller
        // refuses such lists before welding, so it is only kept here.
        if (indices[k] < n)
            indices[k] = uint16_t(remap[indices[k]]);
    }
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    return WeldVertices(positions, nullptr, indices, remap);
}
