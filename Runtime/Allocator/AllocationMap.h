// Which blocks an allocator handed out: one bit per 16-byte granule of the
// address space, so an allocator can tell its own pointers from foreign ones
// without reading memory in front of them.
//
// Each 4 GB window (the upper 32 bits of an address) has its own four-level
// radix tree over bits 31-25 (128 entries), 24-18 (128), 17-13 (32) and
// 12-9 (16 words of 32 bits, the bit chosen by bits 8-4). Windows are found
// through a growable hash table keyed by the upper half, with the last window
// used cached: any address can be recorded. The leaf of the last 8 KB range
// looked at is cached too, since an allocator's blocks come in runs. Every node counts its non-empty
// children and is freed when the count falls to zero. All storage comes from
// the system (SystemCalloc), never from the memory manager, which may be the
// caller.
//
// Threading: none; the owning allocator locks. The map never dereferences a
// recorded address, so tests may record made-up values.
//
//   AllocationMap map;
//   if (!map.Add(p)) ...          // out of memory for the nodes
//   bool mine = map.Contains(p);
//   map.Remove(p);
#pragma once

#include <cstddef>
#include <cstdint>

class AllocationMap
{
public:
    AllocationMap() = default;
    ~AllocationMap();
    AllocationMap(const AllocationMap&) = delete;
    AllocationMap& operator=(const AllocationMap&) = delete;

    // Records the granule of `p`. False when the system gave no memory for
    // a node; the map is then unchanged.
    bool Add(const void* p);
    // Forgets the granule of `p`; false (and nothing done) when it was not
    // recorded, so one call both tests and removes.
    bool Remove(const void* p);
    bool Contains(const void* p) const;

    // Makes sure the next Add cannot fail for want of memory (spare nodes and
    // room in the window table); false when even that memory is missing. An
    // allocator calls it before an operation it could not undo.
    bool Reserve();

    // Bytes of node, spare and table storage: the allocator's bookkeeping.
    size_t GetMemoryUsage() const { return m_MemoryUsage; }
    // Live tree nodes of every level, the spares not included.
    size_t GetNodeCount() const { return m_NodeCount; }
    // Windows that currently hold a tree.
    size_t GetWindowCount() const { return m_WindowCount; }

private:
    struct Leaf
    {
        uint32_t count;
        uint32_t words[16];
    };
    struct Level3
    {
        uint32_t count;
        Leaf* children[32];
    };
    struct Level2
    {
        uint32_t count;
        Level3* children[128];
    };
    struct Tree
    {
        uint32_t count;
        Level2* children[128];
    };
    struct Window
    {
        uint32_t key;
        Tree* tree;
    };

    Tree* FindTree(uint32_t key) const;
    // The leaf holding `p`'s granule, or null; remembers it.
    Leaf* FindLeaf(const void* p) const;
    Tree* FindOrCreateTree(uint32_t key);
    void RemoveTree(uint32_t key, Tree* tree);
    bool GrowWindowTable();
    size_t WindowSlot(uint32_t key) const;
    template<class T> T* NewNode(T*& spare);
    template<class T> void FreeNode(T* node);
    template<class T> bool FillSpare(T*& spare);

    Window* m_Windows = nullptr;
    size_t m_WindowCapacity = 0; // a power of two, or 0 before the first window
    size_t m_WindowCount = 0;
    mutable uint32_t m_CachedKey = 0;
    mutable Tree* m_CachedTree = nullptr;
    // Address bits 13 and up of the cached leaf's range.
    mutable uint64_t m_CachedLeafRange = 0;
    mutable Leaf* m_CachedLeaf = nullptr;
    size_t m_MemoryUsage = 0;
    size_t m_NodeCount = 0;
    Tree* m_SpareTree = nullptr;
    Level2* m_SpareLevel2 = nullptr;
    Level3* m_SpareLevel3 = nullptr;
    Leaf* m_SpareLeaf = nullptr;
};
