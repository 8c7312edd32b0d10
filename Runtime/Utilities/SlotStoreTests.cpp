/*
 * Drives stores through scripted allocations and releases. The checks cover free-list order,
 * capacity doubling, the bits and column values written on each reset, the shared counter, late
 * registration and unregistration. SlotStoreTestOwner gives each script a fresh store with a
 * counted default-true set, a plain default-false set and an int32 column reset to 7 on allocation
 * and -1 on release.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/SlotStore.h"

namespace
{
const int32_t kSlotStoreTestOnAllocate = 7;
const int32_t kSlotStoreTestOnRelease = -1;

struct SlotStoreTestOwner
{
    SlotStore store;
    // Declared after store, so these handles are destroyed first and unregister while the store
    // still exists.
    CountedSlotBitSet visible{ store, true };
    SlotBitSet dirty{ store, false };
    int32_t* values = nullptr;

    SlotStoreTestOwner()
    {
        store.RegisterColumn(sizeof(int32_t), reinterpret_cast<void**>(&values), &kSlotStoreTestOnAllocate, &kSlotStoreTestOnRelease);
    }
    ~SlotStoreTestOwner() { store.UnregisterColumn(reinterpret_cast<void**>(&values)); }
};

// One scripted run per row: kSlotStoreAllocate allocates, SlotStoreRelease(n) releases slot n.
const int kSlotStoreAllocate = 0;
constexpr int SlotStoreRelease(int slot)
{
    // Release n is encoded as -(n + 1), so releasing slot 0 gives -1 and never collides with
    // kSlotStoreAllocate; the test decodes it with -step - 1.
    return -(slot + 1);
}

struct SlotStoreScript
{
    const char* name;
    std::vector<int> steps;
    std::vector<int> slotsHandedOut;
    int32_t capacity;
    int32_t liveCount;
};

TEST(SlotStore, AllocationAndReleaseFollowTheScript)
{
    // In the second script the free list holds 3 then 1, so the next allocations return 1, then 3,
    // then the new slot 4, which grows capacity from 4 to 8. The live count is 4 - 2 + 3 = 5.
    const SlotStoreScript scripts[] = {
        { "capacity doubles from 1", { kSlotStoreAllocate, kSlotStoreAllocate, kSlotStoreAllocate }, { 0, 1, 2 }, 4, 3 },
        { "released slots come back last in first out", { kSlotStoreAllocate, kSlotStoreAllocate, kSlotStoreAllocate, kSlotStoreAllocate, SlotStoreRelease(3), SlotStoreRelease(1),
          kSlotStoreAllocate, kSlotStoreAllocate, kSlotStoreAllocate }, { 0, 1, 2, 3, 1, 3, 4 }, 8, 5 },
        { "a lone slot reused", { kSlotStoreAllocate, SlotStoreRelease(0), kSlotStoreAllocate }, { 0, 0 }, 1, 1 },
    };
    for (const SlotStoreScript& script : scripts)
    {
        SCOPED_TRACE(script.name);
        SlotStoreTestOwner owner;
        std::vector<int> handedOut;
        for (int step : script.steps)
        {
            if (step == kSlotStoreAllocate)
            {
                const int slot = owner.store.Allocate();
                handedOut.push_back(slot);
                EXPECT_TRUE(owner.visible.Test(slot));
                EXPECT_FALSE(owner.dirty.Test(slot));
                EXPECT_EQ(kSlotStoreTestOnAllocate, owner.values[slot]);
            }
            else
            {
                const int slot = -step - 1;
                owner.store.Release(slot);
                EXPECT_FALSE(owner.visible.Test(slot));
                EXPECT_EQ(kSlotStoreTestOnRelease, owner.values[slot]);
            }
        }
        EXPECT_EQ(script.slotsHandedOut, handedOut);
        EXPECT_EQ(script.capacity, owner.store.GetCapacity());
        EXPECT_EQ(script.liveCount, owner.visible.GetCount());
        // The plain set counts nothing: its default is false.
        EXPECT_EQ(0u, owner.store.GetSharedCounter());
    }
}

TEST(SlotStore, GrowthPastThirtyTwoSlotsKeepsBitsAndValues)
{
    SlotStore store;
    SlotBitSet flags(store, true);
    CountedSlotBitSet cleared(store, false);
    int64_t* column = nullptr;
    const int64_t onAllocate = 0x1122334455667788;
    const int64_t onRelease = 0;
    store.RegisterColumn(sizeof(int64_t), reinterpret_cast<void**>(&column), &onAllocate, &onRelease);

    for (int i = 0; i < 32; ++i)
        store.Allocate();
    ASSERT_EQ(32, store.GetCapacity());
    store.Release(5);
    column[6] = 99;
    const uint32_t* wordsBefore = flags.GetWords();
    // Releasing slot 5 clears bit 5 (0x20) of the all-ones first word.
    EXPECT_EQ(0xFFFFFFDFu, wordsBefore[0]);

    // The free slot is taken first, then slot 32 makes the arrays grow.
    EXPECT_EQ(5, store.Allocate());
    // m_Count is 32 and equals capacity, so this allocation grows the store to 64; the new second
    // word is zeroed and then gets bit 0 for slot 32.
    EXPECT_EQ(32, store.Allocate());
    EXPECT_EQ(64, store.GetCapacity());
    EXPECT_EQ(0xFFFFFFFFu, flags.GetWords()[0]);
    EXPECT_EQ(1u, flags.GetWords()[1]);
    // The value written before growth is expected to survive the column's reallocation.
    EXPECT_EQ(99, column[6]);
    EXPECT_EQ(onAllocate, column[32]);
    // flags is a plain default-true set, so it counts in the shared counter: 32 allocations, minus
    // the release of 5, plus two allocations gives 33.
    EXPECT_EQ(33u, store.GetSharedCounter());
    EXPECT_EQ(0, cleared.GetCount());
    store.UnregisterColumn(reinterpret_cast<void**>(&column));
    EXPECT_EQ(nullptr, column);
}

TEST(SlotStore, RegisteringAfterTheFirstGrowthIsRefused)
{
    SlotStore store;
    store.Allocate();
    LogCapture log;
    SlotBitSet late(store, true);
    // column starts non-null so the test can see that the refused registration still nulls it.
    int32_t* column = reinterpret_cast<int32_t*>(&store);
    EXPECT_FALSE(store.RegisterColumn(sizeof(int32_t), reinterpret_cast<void**>(&column), &kSlotStoreTestOnAllocate, &kSlotStoreTestOnRelease));
    // One error comes from the late bit set and one from the late column.
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_TRUE(log.HasMessageContaining("before the first Allocate"));
    EXPECT_EQ(nullptr, column);
    EXPECT_EQ(nullptr, late.GetWords());
    // Neither was registered, so growing and resetting slots never touches them.
    EXPECT_EQ(1, store.Allocate());
    EXPECT_EQ(2, store.Allocate());
    store.Release(1);
    EXPECT_EQ(0u, store.GetSharedCounter());
}

TEST(SlotStore, UnregisteringFreesOneArrayAndKeepsTheOthersWorking)
{
    SlotStore store;
    CountedSlotBitSet first(store, true);
    CountedSlotBitSet second(store, true);
    store.Allocate();
    store.UnregisterBitSet(first);
    EXPECT_EQ(nullptr, first.GetWords());
    // Unknown now: a second unregistration changes nothing.
    store.UnregisterBitSet(first);
    store.Allocate();
    // first kept the count it had when unregistered; only second sees the second allocation.
    EXPECT_EQ(1, first.GetCount());
    EXPECT_EQ(2, second.GetCount());

    uint32_t table[3] = { 0, 1, 2 };
    // Only the first two words are filled; the third keeps its value.
    FillWithInvalid(table, 2);
    EXPECT_EQ(0xFFFFFFFFu, table[0]);
    EXPECT_EQ(0xFFFFFFFFu, table[1]);
    EXPECT_EQ(2u, table[2]);
}
}
