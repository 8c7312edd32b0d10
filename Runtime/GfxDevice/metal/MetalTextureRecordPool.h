// The Metal back end's per-texture records and the pool they come from.
// A record holds the texture bound for one engine texture id, the resolve
// texture of a multisampled surface, and the 12-byte sampler settings the
// sampler cache compares as a whole. Records live in the process-wide
// texture-id map (TextureIdMap) and are taken from blocks of 255 slots
// rather than the general allocator.
//
// Threading: the pool has its own lock, so records may be taken and given
// back on any thread; the record contents are guarded by the texture-id
// map's lock (MetalTextures takes it).
//
// Lifetime: the pool is made at engine start and freed at shutdown; tests
// make and free it themselves.
//
//   MetalTextureRecord* record = GetMetalTextureRecordPool()->Allocate();   // zeroed
//   GetMetalTextureRecordPool()->Free(record);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"

class MTLTexture;

struct MetalSamplerSettings
{
    uint8_t reserved[4];
    uint8_t filter;
    uint8_t wrapU;
    uint8_t wrapV;
    uint8_t wrapW;
    uint8_t anisoLevel;
    uint8_t flags;      // bit 0 from the texture settings
    uint8_t padding[2];
};
static_assert(sizeof(MetalSamplerSettings) == 12, "sampler settings are compared as 12 bytes");

struct MetalTextureRecord
{
    MTLTexture* texture;          // strong
    MTLTexture* resolveTexture;   // strong or null
    MetalSamplerSettings sampler;
};

class MetalTextureRecordPool
{
public:
    enum { kSlotsPerBlock = 255 };

    MetalTextureRecordPool() = default;
    ~MetalTextureRecordPool();
    MetalTextureRecordPool(const MetalTextureRecordPool&) = delete;
    MetalTextureRecordPool& operator=(const MetalTextureRecordPool&) = delete;

    // A zeroed record.
    MetalTextureRecord* Allocate();
    // Returns the slot to its block; null does nothing.
    void Free(MetalTextureRecord* record);

    size_t GetBlockCount() const;
    size_t GetUsedCount() const;

private:
    struct Block;
    Block* FindBlock(const MetalTextureRecord* record) const;

    mutable Mutex m_Mutex;
    Block* m_First = nullptr;
    Block* m_LastServed = nullptr;
};

// Null before CreateMetalTextureRecordPool and after DestroyMetalTextureRecordPool.
MetalTextureRecordPool* GetMetalTextureRecordPool();
void CreateMetalTextureRecordPool();
void DestroyMetalTextureRecordPool();
