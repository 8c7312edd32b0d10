/*
 * Tests for the address map, driven only through its public calls. They cover granule bounds and
 * duplicate records, node creation and freeing per tree level, records over thousands of windows,
 * a long random run checked against a std::set, and spare storage from Reserve. The node, window
 * and usage counts stand in for the private tree's shape.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Allocator/AllocationMap.h"

// The map never dereferences what it records, so these tests use made-up
// addresses spread far wider than any real heap.
namespace
{
// Turns a made-up integer into a pointer for the map; nothing is read through it.
const void* Address(uint64_t value)
{
    return reinterpret_cast<const void*>(uintptr_t(value));
}
}

TEST(AllocationMap, RecordsOneGranuleOf16Bytes)
{
    AllocationMap map;
    // The low four bits are zero, so the granule spans base to base + 15; base + 16 starts the
    // next granule and base - 1 ends the previous one.
    const uint64_t base = 0x7f12345678a0ull;
    ASSERT_TRUE(map.Add(Address(base)));
    EXPECT_TRUE(map.Contains(Address(base)));
    EXPECT_TRUE(map.Contains(Address(base + 8)));
    EXPECT_TRUE(map.Contains(Address(base + 15)));
    EXPECT_FALSE(map.Contains(Address(base + 16)));
    EXPECT_FALSE(map.Contains(Address(base - 1)));
    // Same low 32 bits in another window, so the window key takes part in the match.
    EXPECT_FALSE(map.Contains(Address(base + (1ull << 32))));

    // Recording twice is one record.
    ASSERT_TRUE(map.Add(Address(base)));
    // Any byte of the granule removes it, and since the second Add made no second record, one
    // Remove empties it.
    EXPECT_TRUE(map.Remove(Address(base + 4)));
    EXPECT_FALSE(map.Contains(Address(base)));
    EXPECT_FALSE(map.Remove(Address(base)));
    EXPECT_FALSE(map.Remove(Address(base + (5ull << 32))));
    // With the last bit gone, all four nodes of the only window have been freed.
    EXPECT_EQ(0u, map.GetNodeCount());
}

// Each level of the tree is created on first use and freed when its last
// child goes; the table says which address bit lands in which node.
TEST(AllocationMap, NodesAreCreatedPerLevelAndFreedWhenEmpty)
{
    struct Case
    {
        const char* what;
        uint64_t offset;
        size_t newNodes;
    };
    const uint64_t base = 0x0000123400000000ull;
    // Window 0x1234 with its low half zero; each offset sets one address bit, and newNodes counts
    // the nodes needed at that bit's level and below. For example, bit 18 changes the level-3
    // index (bits 24-18), so it needs a new Level3 and a new Leaf: 2. The first address needs all
    // four.
    const Case cases[] = {
        {"first address of a window", 0, 4},
        {"another bit of the same word", 0x10, 0},
        {"another word of the same leaf", 1ull << 9, 0},
        {"another leaf", 1ull << 13, 1},
        {"another level-3 node", 1ull << 18, 2},
        {"another level-2 node", 1ull << 25, 3},
        {"another window", 1ull << 32, 4},
    };
    AllocationMap map;
    size_t expectedNodes = 0;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(map.Add(Address(base + c.offset))) << c.what;
        expectedNodes += c.newNodes;
        EXPECT_EQ(expectedNodes, map.GetNodeCount()) << c.what;
    }
    EXPECT_EQ(2u, map.GetWindowCount());
    const size_t usageFull = map.GetMemoryUsage();

    // Removing in reverse order makes each removal the last child of exactly the nodes its Add
    // created.
    for (int i = int(sizeof(cases) / sizeof(cases[0])) - 1; i >= 0; i--)
    {
        map.Remove(Address(base + cases[i].offset));
        expectedNodes -= cases[i].newNodes;
        EXPECT_EQ(expectedNodes, map.GetNodeCount()) << cases[i].what;
        EXPECT_FALSE(map.Contains(Address(base + cases[i].offset))) << cases[i].what;
    }
    EXPECT_EQ(0u, map.GetWindowCount());
    // Only the window table remains.
    EXPECT_LT(map.GetMemoryUsage(), usageFull);
    // At most 128 bytes (16 times 8) are left for the table once every tree is gone.
    EXPECT_LE(map.GetMemoryUsage(), 16u * 8u);
}

TEST(AllocationMap, AnyAddressCanBeRecordedAcrossThousandsOfWindows)
{
    // One address per window, so that no two share a granule's neighbour.
    std::vector<uint64_t> addresses = {
        0x0, 0x100000000ull, 0x00007ffffffff000ull, 0x0000800000000000ull,
        0xffff800000000000ull, 0xfffffffffffffff0ull, 0x8000000000000000ull, 0x00ff00ff00ff00f0ull,
    };
    std::set<uint64_t> windows;
    for (uint64_t address : addresses)
        windows.insert(address >> 32);
    for (uint64_t window = 1; window <= 3000; window++)
    {
        // The upper half comes from one product and the lower half from another, masked to 16-byte
        // granules. Only unseen windows are kept, and the assertion checks that more than 3000
        // remain.
        const uint64_t address = (window * 0x9e3779b1ull) << 32 | ((window * 0x45d9f3bull) & 0xfffffff0ull);
        if (windows.insert(address >> 32).second)
            addresses.push_back(address);
    }
    ASSERT_GT(windows.size(), 3000u);

    AllocationMap map;
    for (uint64_t address : addresses)
        ASSERT_TRUE(map.Add(Address(address)));
    EXPECT_EQ(windows.size(), map.GetWindowCount());
    for (uint64_t address : addresses)
    {
        EXPECT_TRUE(map.Contains(Address(address))) << std::hex << address;
        // Flipping bit 4 gives the neighbouring granule in the same 32-bit word, which stays
        // absent because each window holds one record.
        EXPECT_FALSE(map.Contains(Address(address ^ 0x10))) << std::hex << address;
    }
    for (size_t i = 0; i < addresses.size(); i += 2)
        map.Remove(Address(addresses[i]));
    for (size_t i = 0; i < addresses.size(); i++)
        EXPECT_EQ(i % 2 == 1, map.Contains(Address(addresses[i]))) << std::hex << addresses[i];
    for (size_t i = 1; i < addresses.size(); i += 2)
        map.Remove(Address(addresses[i]));
    EXPECT_EQ(0u, map.GetNodeCount());
    EXPECT_EQ(0u, map.GetWindowCount());
}

// Interleaved records and removals over many windows, checked against a
// plain set: exercises window-table growth, deletion with probe chains and
// the last-window cache.
TEST(AllocationMap, RandomRecordsAndRemovalsMatchASet)
{
    std::mt19937_64 random(77);
    AllocationMap map;
    std::set<uint64_t> granules;
    std::vector<uint64_t> recorded;
    for (int step = 0; step < 60000; step++)
    {
        if (recorded.empty() || random() % 3 != 0)
        {
            // Clustered keys make probe chains; a few addresses share a window.
            const uint64_t window = random() % 4 == 0 ? random() % 8 : random() % 2000;
            const uint64_t address = (window << 32) | (random() & 0xffffffffull);
            ASSERT_TRUE(map.Add(Address(address)));
            // Keyed by granule, so an address in an already recorded granule is added to the map
            // but not pushed again, and every vector entry is a distinct granule that Remove must
            // accept.
            if (granules.insert(address >> 4).second)
                recorded.push_back(address);
        }
        else
        {
            const size_t index = size_t(random() % recorded.size());
            ASSERT_TRUE(map.Remove(Address(recorded[index])));
            granules.erase(recorded[index] >> 4);
            // Swap with the last entry and pop: constant-time removal, since order does not
            // matter.
            recorded[index] = recorded.back();
            recorded.pop_back();
        }
        if (step % 1000 == 0)
        {
            for (uint64_t address : recorded)
                ASSERT_TRUE(map.Contains(Address(address))) << std::hex << address;
            for (int probe = 0; probe < 200; probe++)
            {
                // Random probes over the same 2000 windows mostly land in unrecorded granules, so
                // they test false answers as well as true ones.
                const uint64_t address = ((random() % 2000) << 32) | (random() & 0xffffffffull);
                ASSERT_EQ(granules.count(address >> 4) != 0, map.Contains(Address(address)));
            }
        }
    }
    std::set<uint64_t> windows;
    for (uint64_t address : recorded)
        windows.insert(address >> 32);
    // The remaining windows must equal the distinct upper halves still recorded, which shows that
    // emptied trees were given back.
    EXPECT_EQ(windows.size(), map.GetWindowCount());
    for (uint64_t address : recorded)
        map.Remove(Address(address));
    EXPECT_EQ(0u, map.GetNodeCount());
    EXPECT_EQ(0u, map.GetWindowCount());
}

TEST(AllocationMap, ReserveHoldsSpareNodesCountedAsUsage)
{
    AllocationMap map;
    ASSERT_TRUE(map.Reserve());
    const size_t reserved = map.GetMemoryUsage();
    // Tree and Level2 each hold 128 child pointers, so spares of both already pass this bound.
    EXPECT_GT(reserved, 2u * 128u * sizeof(void*));
    EXPECT_EQ(0u, map.GetNodeCount());
    // A second reservation takes nothing more.
    ASSERT_TRUE(map.Reserve());
    EXPECT_EQ(reserved, map.GetMemoryUsage());
    ASSERT_TRUE(map.Add(Address(0x5550)));
    EXPECT_TRUE(map.Contains(Address(0x5550)));
    map.Remove(Address(0x5550));
    // After the record comes and goes, usage is back to the reservation's figure.
    EXPECT_EQ(reserved, map.GetMemoryUsage());
}
