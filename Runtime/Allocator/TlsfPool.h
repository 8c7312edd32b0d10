// A two-level segregated-fit pool: constant-time allocation and release of
// variable-sized blocks inside one caller-owned region. The dynamic heap runs
// one pool per region it takes from the system.
//
// Layout: the pool's control structure sits at the start of the region; every
// block carries a 16-byte header (previous physical block, size and free
// bit) and a payload that is a multiple of 16 bytes, 16-aligned. Free blocks
// are kept in 24 x 32 size-class lists found through two bitmaps; neighbours
// are merged on release, so no two free blocks are ever adjacent.
//
// Threading: none; the owner locks. Limits: one block holds at most
// kMaxBlockSize bytes; a larger region is used up to that size.
//
//   TlsfPool* pool = TlsfPool::Create(region, regionSize);
//   void* p = pool->Allocate(100, 64);
//   pool->ResizeInPlace(p, 200);
//   pool->Free(p);
//   pool->Destroy(); // then give the region back
#pragma once

#include <cstddef>
#include <cstdint>

class TlsfPool
{
public:
    enum : size_t
    {
        kAlignment = 16,
        kBlockHeaderSize = 16,
        kMinPayload = 16,
        kMaxBlockSize = (size_t(1) << 32) - kAlignment,
    };

    // Lays a pool out over [memory, memory + bytes); null when the region
    // cannot hold the control structure and one block.
    static TlsfPool* Create(void* memory, size_t bytes);
    // Ends the pool; the region may then be released by its owner.
    void Destroy();

    // Null when no free block fits. Any power-of-two alignment.
    void* Allocate(size_t size, size_t alignment);
    void Free(void* p);
    // Grows into a free neighbour or shrinks in place; false leaves the
    // block as it was.
    bool ResizeInPlace(void* p, size_t size);
    // The usable size of a block (its request rounded up to 16).
    static size_t GetBlockSize(const void* p);

    // True for any address inside the pool's block area.
    bool Contains(const void* p) const;
    // Verifies the physical chain, the free lists and the bitmaps.
    bool Check() const;
    typedef void (*WalkCallback)(void* p, size_t size, bool used, void* userData);
    // Visits every block in address order.
    void Walk(WalkCallback callback, void* userData) const;

    TlsfPool(const TlsfPool&) = delete;
    TlsfPool& operator=(const TlsfPool&) = delete;

private:
    enum
    {
        kSecondLevelLog2 = 5,
        kSecondLevelCount = 1 << kSecondLevelLog2,
        kFirstLevelShift = kSecondLevelLog2 + 4, // classes below 2^9 are 16 bytes apart
        kFirstLevelMax = 32,
        kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1,
    };
    enum : size_t
    {
        kSmallBlockSize = size_t(1) << kFirstLevelShift,
    };

    struct Block;

    TlsfPool() = default;

    static size_t AdjustRequest(size_t size);
    static void MapSize(size_t size, int& firstLevel, int& secondLevel);
    static void Absorb(Block* block, Block* next);
    void InsertFree(Block* block);
    void RemoveFree(Block* block);
    Block* TakeFree(size_t size);
    Block* MergeWithNeighbours(Block* block);
    void SplitTail(Block* block, size_t size);
    void* AllocateAligned(size_t size, size_t alignment);

    uint32_t m_FirstLevelBitmap = 0;
    uint32_t m_SecondLevelBitmap[kFirstLevelCount] = {};
    Block* m_FreeLists[kFirstLevelCount][kSecondLevelCount] = {};
    Block* m_First = nullptr;
    Block* m_Sentinel = nullptr;
};
