/*
 * Implements the two-level segregated-fit pool. Create lays a control structure and one free
 * block, ended by a zero-sized used sentinel, over the caller's region; all later work edits block
 * headers in place. Allocate and AllocateAligned round the request with AdjustRequest, pull a
 * block through TakeFree, and hand surplus back through SplitTail. Free and ResizeInPlace join
 * physical neighbours through MergeWithNeighbours or Absorb. InsertFree and RemoveFree keep the
 * lists and both bitmaps in step, and a block must leave its list before its size changes, because
 * RemoveFree finds the list from the current size.
 */
#include "Runtime/Allocator/TlsfPool.h"

#include <new>

// Every block, free or used, starts with this header. The free-list links
// live in the payload, which is why a payload is never below 16 bytes; the
// sentinel at the end of the pool is a header alone (size 0, used).
struct TlsfPool::Block
{
    // Sizes are multiples of 16, so the low four bits of sizeAndFlags hold flags; only kFreeBit is
    // ever set, and Check rejects any other flag bit.
    enum : size_t
    {
        kFreeBit = 1,
        kFlagMask = 15,
    };

    Block* prevPhysical;
    size_t sizeAndFlags;
    // nextFree and prevFree mean something only while the block is free; they lie in the first 16
    // payload bytes and are overwritten once the block is handed out.
    Block* nextFree;
    Block* prevFree;

    size_t Size() const { return sizeAndFlags & ~size_t(kFlagMask); }
    bool IsFree() const { return (sizeAndFlags & kFreeBit) != 0; }
    // size must be a multiple of 16, or its low bits would merge into the kept flags.
    void SetSize(size_t size) { sizeAndFlags = size | (sizeAndFlags & kFlagMask); }
    void SetFree(bool isFree) { sizeAndFlags = isFree ? (sizeAndFlags | kFreeBit) : (sizeAndFlags & ~size_t(kFreeBit)); }
    char* Payload() const { return reinterpret_cast<char*>(const_cast<Block*>(this)) + kBlockHeaderSize; }
    Block* Next() const { return reinterpret_cast<Block*>(Payload() + Size()); }
    static Block* FromPayload(const void* p) { return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockHeaderSize); }
};

namespace
{
// Index of the highest set bit, so 1000 gives 9; value must be non-zero, as __builtin_clzll(0) is
// undefined, and callers pass only sizes of at least 512.
inline int TlsfFindLastSet(size_t value)
{
    return 63 - __builtin_clzll(static_cast<unsigned long long>(value));
}

// alignment must be a power of two; 0x1030 aligned to 64 gives 0x1040.
inline uintptr_t TlsfAlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}
}

// Joins `next`, already out of the free lists, onto the end of `block`.
void TlsfPool::Absorb(Block* block, Block* next)
{
    // The joined size also takes in next's header, so 256 and 256 give 528; the block after next
    // then points back at block, keeping the chain consistent.
    block->SetSize(block->Size() + kBlockHeaderSize + next->Size());
    block->Next()->prevPhysical = block;
}

TlsfPool* TlsfPool::Create(void* memory, size_t bytes)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
    // Rejects null, a range that wraps past the top of the address space, and regions below room
    // for the control structure, alignment padding and one minimal block with sentinel.
    if (memory == nullptr || bytes > UINTPTR_MAX - begin || bytes < sizeof(TlsfPool) + 4 * kAlignment + 2 * kBlockHeaderSize + kMinPayload)
        return nullptr;
    const uintptr_t control = TlsfAlignUp(begin, kAlignment);
    const uintptr_t firstBlock = TlsfAlignUp(control + sizeof(TlsfPool), kAlignment);
    // end is rounded down so the sentinel header is 16-aligned; payload is then a multiple of 16,
    // since firstBlock and both headers are.
    const uintptr_t end = (begin + bytes) & ~uintptr_t(kAlignment - 1);
    if (end < firstBlock + 2 * kBlockHeaderSize + kMinPayload)
        return nullptr;
    size_t payload = end - firstBlock - 2 * kBlockHeaderSize;
    // A region larger than one block can hold is clamped; the sentinel sits after the clamped
    // payload and the bytes past it stay unused.
    if (payload > kMaxBlockSize)
        payload = kMaxBlockSize;

    TlsfPool* pool = new (reinterpret_cast<void*>(control)) TlsfPool();
    Block* first = reinterpret_cast<Block*>(firstBlock);
    // A null prevPhysical here and a used, size-zero sentinel stop MergeWithNeighbours at both
    // ends.
    first->prevPhysical = nullptr;
    first->sizeAndFlags = payload | Block::kFreeBit;
    Block* sentinel = first->Next();
    sentinel->prevPhysical = first;
    sentinel->sizeAndFlags = 0;
    pool->m_First = first;
    pool->m_Sentinel = sentinel;
    pool->InsertFree(first);
    return pool;
}

void TlsfPool::Destroy()
{
    this->~TlsfPool();
}

size_t TlsfPool::AdjustRequest(size_t size)
{
    // Zero marks an oversized request; valid requests never give zero, because 0 becomes 16 and 17
    // becomes 32.
    if (size > kMaxBlockSize)
        return 0;
    size = (size + kAlignment - 1) & ~size_t(kAlignment - 1);
    return size < kMinPayload ? size_t(kMinPayload) : size;
}

void TlsfPool::MapSize(size_t size, int& firstLevel, int& secondLevel)
{
    // Below 512 each class is 16 bytes wide and holds exactly one payload size: 496 maps to fl 0,
    // sl 31.
    if (size < kSmallBlockSize)
    {
        firstLevel = 0;
        secondLevel = int(size / (kSmallBlockSize / kSecondLevelCount));
        return;
    }
    const int bit = TlsfFindLastSet(size);
    // sl is the five bits after the top bit and fl counts powers of two from 512: 1000 has top bit
    // 9, 1000 >> 4 = 62, 62 ^ 32 = 30, fl 1; 2^32 - 16 gives fl 23, the last of 24 levels.
    secondLevel = int((size >> (bit - kSecondLevelLog2)) ^ size_t(kSecondLevelCount));
    firstLevel = bit - (kFirstLevelShift - 1);
}

void TlsfPool::InsertFree(Block* block)
{
    int fl, sl;
    MapSize(block->Size(), fl, sl);
    Block* head = m_FreeLists[fl][sl];
    block->nextFree = head;
    block->prevFree = nullptr;
    if (head != nullptr)
        head->prevFree = block;
    m_FreeLists[fl][sl] = block;
    m_FirstLevelBitmap |= 1u << fl;
    m_SecondLevelBitmap[fl] |= 1u << sl;
}

void TlsfPool::RemoveFree(Block* block)
{
    int fl, sl;
    // The list is found from the block's current size, so this must run before Absorb or SetSize
    // changes it.
    MapSize(block->Size(), fl, sl);
    if (block->prevFree != nullptr)
        block->prevFree->nextFree = block->nextFree;
    else
        m_FreeLists[fl][sl] = block->nextFree;
    if (block->nextFree != nullptr)
        block->nextFree->prevFree = block->prevFree;
    // A level bit is cleared only when its last class empties, so each first-level bit stays equal
    // to its second-level word being non-zero.
    if (m_FreeLists[fl][sl] == nullptr)
    {
        m_SecondLevelBitmap[fl] &= ~(1u << sl);
        if (m_SecondLevelBitmap[fl] == 0)
            m_FirstLevelBitmap &= ~(1u << fl);
    }
}

// Takes a free block of at least `size` bytes out of the lists. The search
// starts one class above the size's own class (unless the size is a class
// bound), so that any block found fits without walking a list.
TlsfPool::Block* TlsfPool::TakeFree(size_t size)
{
    size_t search = size;
    // Adding one class width minus one moves the search a class up: 1040 (width 32) becomes 1071,
    // class (2,1) holding 1056 to 1087, while 1040's own class may hold 1024. Each small class
    // holds one size, so small sizes need no rounding.
    if (size >= kSmallBlockSize)
        search += (size_t(1) << (TlsfFindLastSet(size) - kSecondLevelLog2)) - 1;
    int fl, sl;
    MapSize(search, fl, sl);
    // Rounding the largest sizes can reach fl 24, past the last level.
    if (fl >= kFirstLevelCount)
        return nullptr;

    // Classes below sl are masked off; if none remain, the lowest non-empty higher level serves,
    // where every class fits.
    uint32_t secondMap = m_SecondLevelBitmap[fl] & (~0u << sl);
    if (secondMap == 0)
    {
        const uint32_t firstMap = m_FirstLevelBitmap & (~0u << (fl + 1));
        if (firstMap == 0)
            return nullptr;
        fl = __builtin_ctz(firstMap);
        secondMap = m_SecondLevelBitmap[fl];
    }
    sl = __builtin_ctz(secondMap);
    Block* block = m_FreeLists[fl][sl];
    RemoveFree(block);
    return block;
}

TlsfPool::Block* TlsfPool::MergeWithNeighbours(Block* block)
{
    Block* prev = block->prevPhysical;
    // prev merges first and becomes the result, so the next test looks past the joined block; as
    // free blocks are never adjacent, one merge per side suffices.
    if (prev != nullptr && prev->IsFree())
    {
        RemoveFree(prev);
        Absorb(prev, block);
        block = prev;
    }
    Block* next = block->Next();
    if (next->IsFree())
    {
        RemoveFree(next);
        Absorb(block, next);
    }
    return block;
}

// Cuts a used block down to `size` when the rest can form a block of its
// own; the rest is freed (joined with a free successor).
void TlsfPool::SplitTail(Block* block, size_t size)
{
    const size_t current = block->Size();
    // A remainder under 32 bytes cannot hold a header and minimal payload, so it stays: a
    // 1056-byte block cut to 1040 keeps 16 spare bytes.
    if (current < size + kBlockHeaderSize + kMinPayload)
        return;
    Block* rest = reinterpret_cast<Block*>(block->Payload() + size);
    rest->prevPhysical = block;
    rest->sizeAndFlags = (current - size - kBlockHeaderSize) | Block::kFreeBit;
    block->SetSize(size);
    Block* next = rest->Next();
    next->prevPhysical = rest;
    // The successor can be free only when ResizeInPlace shrinks; merging it keeps free blocks
    // apart.
    if (next->IsFree())
    {
        RemoveFree(next);
        Absorb(rest, next);
    }
    InsertFree(rest);
}

void* TlsfPool::Allocate(size_t size, size_t alignment)
{
    // Alignment must be a non-zero power of two; up to 16 every payload already meets it.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const size_t adjusted = AdjustRequest(size);
    if (adjusted == 0)
        return nullptr;
    if (alignment > kAlignment)
        return AllocateAligned(adjusted, alignment);

    Block* block = TakeFree(adjusted);
    if (block == nullptr)
        return nullptr;
    block->SetFree(false);
    SplitTail(block, adjusted);
    return block->Payload();
}

// Takes a block with room for the request plus a leading gap; a non-empty
// gap becomes a free block of its own, so it must hold a header and a
// minimal payload.
void* TlsfPool::AllocateAligned(size_t size, size_t alignment)
{
    const size_t minGap = kBlockHeaderSize + kMinPayload;
    if (alignment > kMaxBlockSize || size > kMaxBlockSize - alignment - minGap)
        return nullptr;
    // The gap always stays below alignment + 32, so this padding leaves at least size bytes after
    // it.
    Block* block = TakeFree(size + alignment + minGap);
    if (block == nullptr)
        return nullptr;

    const uintptr_t payload = reinterpret_cast<uintptr_t>(block->Payload());
    uintptr_t aligned = TlsfAlignUp(payload, alignment);
    // A 16-byte gap cannot form a free block, so the next aligned address past 32 bytes is used:
    // payload 0x1030 at alignment 64 gives 0x1040 (gap 16), then 0x1080 (gap 80).
    if (aligned != payload && aligned - payload < minGap)
        aligned = TlsfAlignUp(payload + minGap, alignment);
    const size_t gap = aligned - payload;
    if (gap != 0)
    {
        // The block was free, so its predecessor is used: the gap stays a
        // free block without merging.
        Block* moved = reinterpret_cast<Block*>(aligned - kBlockHeaderSize);
        moved->prevPhysical = block;
        moved->sizeAndFlags = block->Size() - gap;
        moved->Next()->prevPhysical = moved;
        // The leading part keeps the old header with gap - 16 payload bytes, at least 16 since the
        // gap is at least 32.
        block->sizeAndFlags = (gap - kBlockHeaderSize) | Block::kFreeBit;
        InsertFree(block);
        block = moved;
    }
    block->SetFree(false);
    SplitTail(block, size);
    return block->Payload();
}

void TlsfPool::Free(void* p)
{
    if (p == nullptr)
        return;
    Block* block = Block::FromPayload(p);
    // The block is merged first and inserted once under its final size.
    block->SetFree(true);
    InsertFree(MergeWithNeighbours(block));
}

bool TlsfPool::ResizeInPlace(void* p, size_t size)
{
    const size_t adjusted = AdjustRequest(size);
    if (p == nullptr || adjusted == 0)
        return false;
    Block* block = Block::FromPayload(p);
    if (adjusted > block->Size())
    {
        Block* next = block->Next();
        // Growing needs a free successor big enough together with its header: 256 + 16 + 256 = 528
        // covers 400; SplitTail then returns the excess.
        if (!next->IsFree() || block->Size() + kBlockHeaderSize + next->Size() < adjusted)
            return false;
        RemoveFree(next);
        Absorb(block, next);
    }
    // When shrinking leaves under 32 bytes, nothing is cut but true is still returned.
    SplitTail(block, adjusted);
    return true;
}

size_t TlsfPool::GetBlockSize(const void* p)
{
    return Block::FromPayload(p)->Size();
}

bool TlsfPool::Contains(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    // Headers count as inside; the sentinel and any clamped tail do not.
    return address >= reinterpret_cast<uintptr_t>(m_First) && address < reinterpret_cast<uintptr_t>(m_Sentinel);
}

bool TlsfPool::Check() const
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_First);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Sentinel);
    size_t freeInChain = 0;
    const Block* prev = nullptr;
    for (const Block* block = m_First; block != m_Sentinel; block = block->Next())
    {
        const size_t size = block->Size();
        if (block->prevPhysical != prev || size < kMinPayload || (block->sizeAndFlags & Block::kFlagMask & ~size_t(Block::kFreeBit)) != 0)
            return false;
        // Also keeps the walk from stepping past m_Sentinel.
        if (size > end - reinterpret_cast<uintptr_t>(block->Payload()))
            return false;
        if (block->IsFree())
        {
            if (prev != nullptr && prev->IsFree())
                return false;
            freeInChain++;
        }
        prev = block;
    }
    if (m_Sentinel->prevPhysical != prev || m_Sentinel->sizeAndFlags != 0)
        return false;

    size_t freeInLists = 0;
    for (int fl = 0; fl < kFirstLevelCount; fl++)
    {
        if (((m_FirstLevelBitmap >> fl) & 1u) != (m_SecondLevelBitmap[fl] != 0 ? 1u : 0u))
            return false;
        for (int sl = 0; sl < kSecondLevelCount; sl++)
        {
            const Block* head = m_FreeLists[fl][sl];
            if ((head != nullptr) != (((m_SecondLevelBitmap[fl] >> sl) & 1u) != 0))
                return false;
            const Block* prevFree = nullptr;
            for (const Block* block = head; block != nullptr; block = block->nextFree)
            {
                const uintptr_t address = reinterpret_cast<uintptr_t>(block);
                // Each entry must lie in the block area, be free, link back correctly and sit in
                // the class its size maps to.
                if (address < first || address >= end || !block->IsFree() || block->prevFree != prevFree)
                    return false;
                int blockFl, blockSl;
                MapSize(block->Size(), blockFl, blockSl);
                // More list entries than free blocks means a cycle or a stray link.
                if (blockFl != fl || blockSl != sl || ++freeInLists > freeInChain)
                    return false;
                prevFree = block;
            }
        }
    }
    return freeInLists == freeInChain;
}

void TlsfPool::Walk(WalkCallback callback, void* userData) const
{
    for (const Block* block = m_First; block != m_Sentinel; block = block->Next())
        callback(block->Payload(), block->Size(), !block->IsFree(), userData);
}
