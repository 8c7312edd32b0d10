// Compact 24-bit indices with an 8-bit generation, for ids that must stay
// small and be reused (sprites, meshes, fences). A handle is
// (generation << 24) | index; each allocation of an index raises its
// generation, so a handle kept past its release no longer validates. Index 0
// is never handed out: 0 means "no index".
//
// Threading: no lock; one thread at a time.
// Limits: indices 1 to 16,777,214 (16,777,215 entries with the reserved one);
// when all are in use allocation logs an error and gives 0. Releasing an index
// that is not in use is refused with an error.
//
//   IndexFreeList ids(kMemRenderer);
//   uint32_t handle = ids.AllocateHandle();          // 0x01000001
//   bool live = ids.IsValidHandle(handle);           // true
//   ids.ReleaseHandle(handle);                       // now false
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class IndexFreeList
{
public:
    enum : uint32_t
    {
        kIndexMask = 0x00FFFFFF,
        kGenerationShift = 24,
        // Entry 0's value; it is never in use.
        kReservedEntry = 0x00FFFFFF,
        kMaxEntryCount = 0x00FFFFFF,
    };

    explicit IndexFreeList(MemLabelIdentifier label);
    ~IndexFreeList();

    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    // The most recently released index, else a new one; 0 when all are in use.
    uint32_t AllocateHandle();
    uint32_t Allocate() { return AllocateHandle() & kIndexMask; }

    void Release(uint32_t index);
    // Only the index part of the handle counts.
    void ReleaseHandle(uint32_t handle) { Release(handle & kIndexMask); }
    // Releases every index in use, in ascending order.
    void ReleaseAll();

    // True when the handle's index is in use with the handle's generation.
    bool IsValidHandle(uint32_t handle) const;
    // True when the index (without generation) is handed out.
    bool IsAllocated(uint32_t index) const { return index != 0 && index < GetEntryCount() && IsInUse(index); }

    // One more than the highest index ever handed out.
    uint32_t GetEntryCount() const { return uint32_t(entries.size()); }

private:
    bool IsInUse(uint32_t index) const { return (entries[index] & kIndexMask) == index; }

    dynamic_array<uint32_t> entries;
    uint32_t freeHead;
};
