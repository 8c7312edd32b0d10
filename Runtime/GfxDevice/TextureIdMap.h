// The process-wide map from texture id to the back end's native texture
// record, made when the device starts and freed when it goes. An open-
// addressing hash map (32 buckets to start, grown past half full, shrunk
// below a fifth) with the empty key -1 and the deleted key -2, so neither is
// a valid id.
//
// Threading: readers (main and render thread) hold the read side of the
// map's spin lock around Find; Insert takes the write side itself; Remove
// expects the caller to hold it. The read side may be taken again by a
// thread that holds it.
//
//   TextureIdMap& map = *GetTextureIdMap();
//   map.Insert(id, record);
//   { ReadWriteSpinLock::AutoReadLock shared(map.GetLock()); void* r = map.Find(id); }
//   { ReadWriteSpinLock::AutoWriteLock exclusive(map.GetLock()); map.Remove(id); }
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/ReadWriteSpinLock.h"

class TextureIdMap
{
public:
    enum : int32_t
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
    };

    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // Inserts the id or replaces its record, under the write lock. The two
    // reserved keys are refused with an error.
    void Insert(int32_t textureID, void* record);
    // The record or null. The caller holds the read lock.
    void* Find(int32_t textureID) const;
    // True when the id was present. The caller holds the write lock.
    bool Remove(int32_t textureID);
    // Find under the read lock.
    void* Lookup(int32_t textureID);

    size_t GetCount() const;
    size_t GetBucketCount() const;
    ReadWriteSpinLock& GetLock() { return m_Lock; }

private:
    struct Impl;
    Impl* m_Impl;
    ReadWriteSpinLock m_Lock;
};

// Null before CreateTextureIdMap and after DestroyTextureIdMap.
TextureIdMap* GetTextureIdMap();
void CreateTextureIdMap();
void DestroyTextureIdMap();
