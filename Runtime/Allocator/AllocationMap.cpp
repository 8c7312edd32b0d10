/*
 * Records which 16-byte granules of the address space hold a pointer, as a bitmap spread over a
 * four-level tree. The top 32 address bits pick a Tree through an open-addressing hash table of
 * windows, and the lower bit fields pick a Level2, a Level3, a leaf word and a bit, as
 * AllocationMapPathOf splits them. Each node counts its non-empty children, so Remove frees a node
 * once its count falls to zero, and RemoveTree drops the window when a Tree empties. Lookups go
 * through two caches, the last Tree and the last Leaf found, each reset before the node it points
 * to is freed. Reserve can fill one spare of each node kind ahead of time, and NewNode falls back
 * on it when the system allocation fails.
 */
#include "Runtime/Allocator/AllocationMap.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// One address split into its index at each level: key picks the window, level1 to level3 the
// children, word one of a leaf's words and mask the single bit in it.
struct AllocationMapPath
{
    uint32_t key;
    unsigned level1;
    unsigned level2;
    unsigned level3;
    unsigned word;
    uint32_t mask;
};

inline AllocationMapPath AllocationMapPathOf(const void* p)
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(p));
    AllocationMapPath path;
    // Bits 0 to 3 are dropped, so each bit covers 16 bytes, a word 512 bytes and a leaf 8 KiB; for
    // 0x2030, key, level1 and level2 are 0, level3 is 1, word is 0 and mask is 1 << 3.
    path.key = uint32_t(address >> 32);
    path.level1 = unsigned(address >> 25) & 127u;
    path.level2 = unsigned(address >> 18) & 127u;
    path.level3 = unsigned(address >> 13) & 31u;
    path.word = unsigned(address >> 9) & 15u;
    path.mask = 1u << (unsigned(address >> 4) & 31u);
    return path;
}
}

// Walks every window and frees each tree bottom-up, then the table and any unused spares; nodes
// taken from a spare are freed through the tree like any other.
AllocationMap::~AllocationMap()
{
    for (size_t i = 0; i < m_WindowCapacity; i++)
    {
        Tree* tree = m_Windows[i].tree;
        if (tree == nullptr)
            continue;
        for (Level2* level2 : tree->children)
        {
            if (level2 == nullptr)
                continue;
            for (Level3* level3 : level2->children)
            {
                if (level3 == nullptr)
                    continue;
                for (Leaf* leaf : level3->children)
                    SystemFree(leaf);
                SystemFree(level3);
            }
            SystemFree(level2);
        }
        SystemFree(tree);
    }
    SystemFree(m_Windows);
    SystemFree(m_SpareTree);
    SystemFree(m_SpareLevel2);
    SystemFree(m_SpareLevel3);
    SystemFree(m_SpareLeaf);
}

// Fibonacci hashing: window keys are mostly small consecutive numbers, and
// the top bits of the product spread them over the table.
size_t AllocationMap::WindowSlot(uint32_t key) const
{
    // Capacity is always a power of two (8, then doubled), so its trailing zero count is its log2;
    // with capacity 8, key 1 lands in slot 4 and key 2 in slot 1.
    const unsigned bits = unsigned(__builtin_ctzll(static_cast<unsigned long long>(m_WindowCapacity)));
    return bits == 0 ? 0 : size_t(uint32_t(key * 2654435769u) >> (32 - bits));
}

AllocationMap::Tree* AllocationMap::FindTree(uint32_t key) const
{
    // Writes to the cache inside a const method; consecutive lookups in one 4 GiB window skip the
    // probe.
    if (m_CachedTree != nullptr && m_CachedKey == key)
        return m_CachedTree;
    if (m_WindowCapacity == 0)
        return nullptr;
    const size_t mask = m_WindowCapacity - 1;
    // The loop ends because the table is kept at most half full, so an empty slot stops any probe
    // for a missing key.
    for (size_t slot = WindowSlot(key);; slot = (slot + 1) & mask)
    {
        const Window& window = m_Windows[slot];
        if (window.tree == nullptr)
            return nullptr;
        if (window.key == key)
        {
            m_CachedKey = key;
            m_CachedTree = window.tree;
            return window.tree;
        }
    }
}

bool AllocationMap::GrowWindowTable()
{
    const size_t capacity = m_WindowCapacity == 0 ? 8 : m_WindowCapacity * 2;
    Window* windows = static_cast<Window*>(SystemCalloc(capacity, sizeof(Window)));
    if (windows == nullptr)
        return false;
    Window* old = m_Windows;
    const size_t oldCapacity = m_WindowCapacity;
    m_Windows = windows;
    m_WindowCapacity = capacity;
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < oldCapacity; i++)
    {
        if (old[i].tree == nullptr)
            continue;
        // Slots depend on the capacity, so each entry is reinserted by probing from its home in
        // the new size.
        size_t slot = WindowSlot(old[i].key);
        while (windows[slot].tree != nullptr)
            slot = (slot + 1) & mask;
        windows[slot] = old[i];
    }
    SystemFree(old);
    // Only the added slots are counted, since the old table's size was counted when it was made.
    m_MemoryUsage += (capacity - oldCapacity) * sizeof(Window);
    return true;
}

AllocationMap::Tree* AllocationMap::FindOrCreateTree(uint32_t key)
{
    if (Tree* tree = FindTree(key))
        return tree;
    // The table stays at most half full so that probe runs stay short.
    if ((m_WindowCount + 1) * 2 > m_WindowCapacity && !GrowWindowTable())
        return nullptr;
    // NewNode may hand out the spare tree if the system allocation fails.
    Tree* tree = NewNode(m_SpareTree);
    if (tree == nullptr)
        return nullptr;
    const size_t mask = m_WindowCapacity - 1;
    size_t slot = WindowSlot(key);
    while (m_Windows[slot].tree != nullptr)
        slot = (slot + 1) & mask;
    m_Windows[slot] = Window{key, tree};
    m_WindowCount++;
    // The new tree becomes the cached one, so the Add that follows reaches it without probing.
    m_CachedKey = key;
    m_CachedTree = tree;
    return tree;
}

// Linear probing with backward-shift deletion: entries after the hole move
// up when their home slot allows, so lookups never need tombstones.
void AllocationMap::RemoveTree(uint32_t key, Tree* tree)
{
    // Probes from the key's home to the slot holding this tree.
    const size_t mask = m_WindowCapacity - 1;
    size_t hole = WindowSlot(key);
    while (m_Windows[hole].tree != tree)
        hole = (hole + 1) & mask;
    for (;;)
    {
        m_Windows[hole].tree = nullptr;
        size_t next = hole;
        for (;;)
        {
            next = (next + 1) & mask;
            if (m_Windows[next].tree == nullptr)
            {
                m_WindowCount--;
                if (m_CachedTree == tree)
                    m_CachedTree = nullptr;
                // The tree is freed only after its slot is cleared and the cache reset, so no
                // lookup can return it.
                FreeNode(tree);
                return;
            }
            const size_t home = WindowSlot(m_Windows[next].key);
            // An entry stays only if its home lies cyclically in (hole, next]; with capacity 8,
            // hole 2, next 4, home 3 stays, while home 1 or 2 moves into the hole, which then
            // moves to next.
            const bool staysBehindHole = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!staysBehindHole)
                break;
        }
        m_Windows[hole] = m_Windows[next];
        hole = next;
    }
}

template<class T>
T* AllocationMap::NewNode(T*& spare)
{
    // A fresh allocation comes first so that the spare stays for a later failure.
    T* node = static_cast<T*>(SystemCalloc(1, sizeof(T)));
    if (node != nullptr)
        m_MemoryUsage += sizeof(T);
    else if (spare != nullptr)
    {
        node = spare; // already counted, and zero since it was never used
        spare = nullptr;
    }
    else
        return nullptr;
    m_NodeCount++;
    return node;
}

template<class T>
void AllocationMap::FreeNode(T* node)
{
    // Balances the usage added by NewNode or FillSpare.
    m_MemoryUsage -= sizeof(T);
    m_NodeCount--;
    SystemFree(node);
}

template<class T>
bool AllocationMap::FillSpare(T*& spare)
{
    // An existing spare is kept, so each kind holds at most one.
    if (spare != nullptr)
        return true;
    spare = static_cast<T*>(SystemCalloc(1, sizeof(T)));
    if (spare == nullptr)
        return false;
    m_MemoryUsage += sizeof(T);
    return true;
}

bool AllocationMap::Reserve()
{
    // Grows the table ahead so the next new tree fits, then fills each missing spare; with all
    // four present, one later Add can build a full path even when the system allocator fails.
    if ((m_WindowCount + 1) * 2 > m_WindowCapacity && !GrowWindowTable())
        return false;
    return FillSpare(m_SpareTree) && FillSpare(m_SpareLevel2) && FillSpare(m_SpareLevel3) && FillSpare(m_SpareLeaf);
}

AllocationMap::Leaf* AllocationMap::FindLeaf(const void* p) const
{
    // Each leaf covers the 8 KiB range of one address >> 13 value, so this number alone identifies
    // the cached leaf.
    const uint64_t range = uint64_t(reinterpret_cast<uintptr_t>(p)) >> 13;
    if (m_CachedLeaf != nullptr && m_CachedLeafRange == range)
        return m_CachedLeaf;
    const AllocationMapPath path = AllocationMapPathOf(p);
    const Tree* tree = FindTree(path.key);
    if (tree == nullptr)
        return nullptr;
    const Level2* level2 = tree->children[path.level1];
    if (level2 == nullptr)
        return nullptr;
    const Level3* level3 = level2->children[path.level2];
    if (level3 == nullptr)
        return nullptr;
    Leaf* leaf = level3->children[path.level3];
    // Only a found leaf is cached, so a miss keeps the previous one.
    if (leaf != nullptr)
    {
        m_CachedLeafRange = range;
        m_CachedLeaf = leaf;
    }
    return leaf;
}

bool AllocationMap::Add(const void* p)
{
    const AllocationMapPath path = AllocationMapPathOf(p);
    if (Leaf* cached = FindLeaf(p))
    {
        // count counts a leaf's non-zero words, so it rises only when a word goes from empty to
        // holding a bit.
        uint32_t& word = cached->words[path.word];
        if (word == 0)
            cached->count++;
        word |= path.mask;
        return true;
    }
    Tree* tree = FindOrCreateTree(path.key);
    if (tree == nullptr)
        return false;

    Level2* level2 = tree->children[path.level1];
    Level3* level3 = level2 != nullptr ? level2->children[path.level2] : nullptr;
    Leaf* leaf = level3 != nullptr ? level3->children[path.level3] : nullptr;
    if (leaf == nullptr)
    {
        // Take every missing node before linking any, so that a failure
        // leaves the map as it was.
        Level2* newLevel2 = level2 == nullptr ? NewNode(m_SpareLevel2) : nullptr;
        Level3* newLevel3 = level3 == nullptr ? NewNode(m_SpareLevel3) : nullptr;
        Leaf* newLeaf = NewNode(m_SpareLeaf);
        if ((level2 == nullptr && newLevel2 == nullptr) || (level3 == nullptr && newLevel3 == nullptr) || newLeaf == nullptr)
        {
            if (newLevel2 != nullptr)
                FreeNode(newLevel2);
            if (newLevel3 != nullptr)
                FreeNode(newLevel3);
            if (newLeaf != nullptr)
                FreeNode(newLeaf);
            // A tree that FindOrCreateTree just made for this Add has no children yet and is
            // dropped again.
            if (tree->count == 0)
                RemoveTree(path.key, tree);
            return false;
        }
        // Each parent's count rises only when it gains a new child.
        if (level2 == nullptr)
        {
            level2 = newLevel2;
            tree->children[path.level1] = level2;
            tree->count++;
        }
        if (level3 == nullptr)
        {
            level3 = newLevel3;
            level2->children[path.level2] = level3;
            level2->count++;
        }
        leaf = newLeaf;
        level3->children[path.level3] = leaf;
        level3->count++;
    }

    uint32_t& word = leaf->words[path.word];
    if (word == 0)
        leaf->count++;
    // Adding a pointer already present leaves the bit set and every count unchanged.
    word |= path.mask;
    return true;
}

bool AllocationMap::Remove(const void* p)
{
    const AllocationMapPath path = AllocationMapPathOf(p);
    // The fast path clears the bit only when the leaf stays non-empty: another bit is set in the
    // word, or another word is non-empty.
    if (m_CachedLeaf != nullptr && m_CachedLeafRange == uint64_t(reinterpret_cast<uintptr_t>(p)) >> 13)
    {
        uint32_t& word = m_CachedLeaf->words[path.word];
        if ((word & path.mask) == 0)
            return false;
        // A leaf that empties goes, with its parents, by the full path.
        if ((word & ~path.mask) != 0 || m_CachedLeaf->count > 1)
        {
            word &= ~path.mask;
            if (word == 0)
                m_CachedLeaf->count--;
            return true;
        }
    }
    Tree* tree = FindTree(path.key);
    if (tree == nullptr)
        return false;
    Level2* level2 = tree->children[path.level1];
    if (level2 == nullptr)
        return false;
    Level3* level3 = level2->children[path.level2];
    if (level3 == nullptr)
        return false;
    Leaf* leaf = level3->children[path.level3];
    if (leaf == nullptr)
        return false;
    uint32_t& word = leaf->words[path.word];
    if ((word & path.mask) == 0)
        return false;

    word &= ~path.mask;
    // Empties cascade upward: each level is freed and unlinked only when its last child goes, and
    // the tree's window is removed last.
    if (word != 0 || --leaf->count != 0)
        return true;
    // The cached leaf is reset before the leaf is freed so FindLeaf cannot return freed memory.
    if (m_CachedLeaf == leaf)
        m_CachedLeaf = nullptr;
    FreeNode(leaf);
    level3->children[path.level3] = nullptr;
    if (--level3->count != 0)
        return true;
    FreeNode(level3);
    level2->children[path.level2] = nullptr;
    if (--level2->count != 0)
        return true;
    FreeNode(level2);
    tree->children[path.level1] = nullptr;
    if (--tree->count != 0)
        return true;
    RemoveTree(path.key, tree);
    return true;
}

bool AllocationMap::Contains(const void* p) const
{
    const AllocationMapPath path = AllocationMapPathOf(p);
    const Leaf* leaf = FindLeaf(p);
    // True only when the granule's bit is set, so any address in the same 16 bytes gives the same
    // answer.
    return leaf != nullptr && (leaf->words[path.word] & path.mask) != 0;
}
