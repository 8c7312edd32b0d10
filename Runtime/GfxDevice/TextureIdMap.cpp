/*
 * Backs the texture id map with a dense hash map owned through a private Impl, and keeps the
 * process-wide instance that CreateTextureIdMap and DestroyTextureIdMap manage. Insert and Lookup
 * take the map's spin lock themselves, while Find and Remove rely on the caller already holding
 * the right side of it.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
TextureIdMap* s_TextureIdMap = nullptr;
}

struct TextureIdMap::Impl
{
    typedef google::dense_hash_map<int32_t, void*, InstanceIDHash, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, void*>, kMemSTL> > Map;

    Impl() : map(32)
    {
        // The empty key must be set before the map is used and the deleted key before anything is
        // erased; both are ids that Insert refuses, so no real entry can collide with them.
        map.set_empty_key(kEmptyKey);
        map.resize(0);
        map.set_deleted_key(kDeletedKey);
    }

    Map map;
};

TextureIdMap::TextureIdMap()
    : m_Impl(MIRUX_NEW(Impl, kMemRenderer)())
{
}

TextureIdMap::~TextureIdMap()
{
    MIRUX_DELETE(m_Impl, kMemRenderer);
}

void TextureIdMap::Insert(int32_t textureID, void* record)
{
    // Checked before the lock, so a refused id never takes the write side.
    if (textureID == kEmptyKey || textureID == kDeletedKey)
    {
        ErrorString("TextureIdMap: a texture id of -1 or -2 cannot be registered.");
        return;
    }
    ReadWriteSpinLock::AutoWriteLock exclusive(m_Lock);
    m_Impl->map[textureID] = record;
}

void* TextureIdMap::Find(int32_t textureID) const
{
    const Impl::Map& map = m_Impl->map;
    // Reserved keys must not reach the hash map as ordinary keys, so they are screened out here;
    // an empty map answers null at once.
    if (map.empty() || textureID == kEmptyKey || textureID == kDeletedKey)
        return nullptr;
    Impl::Map::const_iterator found = map.find(textureID);
    return found != map.end() ? found->second : nullptr;
}

bool TextureIdMap::Remove(int32_t textureID)
{
    if (textureID == kEmptyKey || textureID == kDeletedKey)
        return false;
    return m_Impl->map.erase(textureID) != 0;
}

void* TextureIdMap::Lookup(int32_t textureID)
{
    ReadWriteSpinLock::AutoReadLock shared(m_Lock);
    return Find(textureID);
}

size_t TextureIdMap::GetCount() const
{
    return m_Impl->map.size();
}

size_t TextureIdMap::GetBucketCount() const
{
    return m_Impl->map.bucket_count();
}

TextureIdMap* GetTextureIdMap()
{
    return s_TextureIdMap;
}

void CreateTextureIdMap()
{
    // A second call keeps the existing map and its entries.
    if (s_TextureIdMap == nullptr)
        s_TextureIdMap = MIRUX_NEW(TextureIdMap, kMemRenderer)();
}

void DestroyTextureIdMap()
{
    if (s_TextureIdMap != nullptr)
    {
        MIRUX_DELETE(s_TextureIdMap, kMemRenderer);
        s_TextureIdMap = nullptr;
    }
}
