/*
 * Exercises dynamic_array through gtest: capacity growth, element editing, wrapping of outside
 * buffers, copies, moves and swaps, memory labels, alignment, and the refusal of oversized or
 * failing allocations. Most checks compare contents through Contents, which copies the array into
 * a std::vector so that EXPECT_EQ can print both sides. Tests on DynamicArrayLabelTest create
 * arrays under kMemTest, whose allocations, reallocations, frees and last size the fixture's
 * ContainersTestAllocator counts. Arrays under other labels are not counted, so each count shows
 * only the kMemTest side of an operation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Containers/ContainersTestAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Arrays under the label Test, whose allocations the fixture counts.
class DynamicArrayLabelTest : public ::testing::Test
{
protected:
    // m_Route is declared after m_Allocator, so it is built from an already constructed allocator
    // and destroyed before it.
    DynamicArrayLabelTest() : m_Route(m_Allocator) {}

    ContainersTestAllocator m_Allocator;
    ScopedTestLabelRoute m_Route;
};

std::vector<int> Contents(const dynamic_array<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

// Fills by push_back, so capacity follows the doubling rule: three values leave capacity 4, which
// the copy and assign_external tests rely on.
dynamic_array<int> MakeArray(std::initializer_list<int> values, MemLabelIdentifier label = kMemDynamicArray)
{
    dynamic_array<int> a(label);
    for (int v : values)
        a.push_back(v);
    return a;
}
}

TEST(DynamicArray, DefaultArrayIsEmptyWithLabelDynamicArray)
{
    dynamic_array<int> a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.capacity());
    EXPECT_TRUE(a.owns_data());
    EXPECT_EQ(kMemDynamicArray, a.get_memory_label());
}

TEST_F(DynamicArrayLabelTest, PushBackGrowsOneTwoFourEight)
{
    dynamic_array<int> a(kMemTest);
    // Capacity doubles only when the array is full, starting from 1: the fifth push finds 4 of 4
    // used and grows to 8, and the ninth grows to 16.
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++)
    {
        a.push_back(int(i));
        EXPECT_EQ(expected[i], a.capacity()) << "after element " << i;
    }
    // The first block is a fresh allocation; the four growths (1 to 2, 2 to 4, 4 to 8, 8 to 16)
    // are reallocations, the last of 16 ints.
    EXPECT_EQ(1, m_Allocator.allocations);
    EXPECT_EQ(4, m_Allocator.reallocations);
    EXPECT_EQ(16 * sizeof(int), m_Allocator.lastSize);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), Contents(a));
}

TEST(DynamicArray, ResizeUninitializedDoublesUnlessExactOrLarger)
{
    struct Case
    {
        size_t from;
        size_t to;
        bool exact;
        size_t capacity;
    };
    // Without exact, the new capacity is the larger of double the old one and the requested size:
    // 10 to 11 gives 20, 10 to 25 gives 25, and from 0 doubling gives 0 so 3 is taken. Exact takes
    // the size as is; shrinking keeps the capacity.
    const Case cases[] = {
        {10, 11, false, 20},
        {10, 25, false, 25},
        {10, 20, false, 20},
        {10, 11, true, 11},
        {10, 5, false, 10},
        {0, 3, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (c.exact ? " exact" : ""));
        dynamic_array<int> a;
        a.reserve(c.from);
        a.resize_uninitialized(c.to, c.exact);
        EXPECT_EQ(c.to, a.size());
        EXPECT_EQ(c.capacity, a.capacity());
    }
}

TEST(DynamicArray, ResizeInitializedSetsOnlyNewElements)
{
    dynamic_array<int> a = MakeArray({1, 2});
    a.resize_initialized(5, 7);
    EXPECT_EQ((std::vector<int>{1, 2, 7, 7, 7}), Contents(a));
    a.resize_initialized(1, 9);
    EXPECT_EQ((std::vector<int>{1}), Contents(a));
    a.resize(3);
    EXPECT_EQ((std::vector<int>{1, 0, 0}), Contents(a));
}

TEST(DynamicArray, ValuesFromTheArrayItselfSurviveGrowth)
{
    dynamic_array<int> a = MakeArray({5, 6, 7, 8});
    // A full array makes push_back grow while a[0] refers into the storage being replaced; the
    // expected contents require that value to survive. The capacity is then 8, so the resize to 8
    // reads a[1] without another move.
    ASSERT_EQ(a.size(), a.capacity());
    a.push_back(a[0]);
    a.resize_initialized(8, a[1]);
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 5, 6, 6, 6}), Contents(a));
}

TEST_F(DynamicArrayLabelTest, WrappedBufferIsCopiedOnFirstGrowthAndNeverFreed)
{
    int outside[4] = {1, 2, 3, 4};
    {
        dynamic_array<int> a(kMemTest);
        a.assign_external(outside, outside + 4);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(4u, a.capacity());
        EXPECT_EQ(outside, a.data());

        a[0] = 10; // writing inside the capacity writes the outside buffer
        // Reserving less than the wrapped capacity of 4 must neither copy nor allocate.
        a.reserve(3);
        EXPECT_EQ(outside, a.data());
        EXPECT_EQ(0, m_Allocator.allocations);

        // The fifth element exceeds the wrapped capacity, so the array takes a fresh block of 8
        // (an allocation, not a reallocation), copies the four values and owns it from then on.
        a.push_back(5);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(outside, a.data());
        EXPECT_EQ(8u, a.capacity());
        EXPECT_EQ((std::vector<int>{10, 2, 3, 4, 5}), Contents(a));
        EXPECT_EQ(1, m_Allocator.allocations);
        EXPECT_EQ(0, m_Allocator.reallocations);
    }
    // Only the block taken on growth is freed; outside keeps the value written before growth.
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
    EXPECT_EQ(10, outside[0]);
    EXPECT_EQ(4, outside[3]);

    {
        dynamic_array<int> wrapped(kMemTest);
        wrapped.assign_external(outside, outside + 4);
        // The move keeps the wrapping; clear_dealloc then returns to an empty owning state without
        // freeing, as the unchanged count of 1 shows.
        dynamic_array<int> moved(std::move(wrapped));
        EXPECT_FALSE(moved.owns_data());
        moved.clear_dealloc();
        EXPECT_EQ(nullptr, moved.data());
        EXPECT_EQ(0u, moved.capacity());
        EXPECT_TRUE(moved.owns_data());
    }
    EXPECT_EQ(1, m_Allocator.frees);
}

TEST_F(DynamicArrayLabelTest, AssignExternalFreesOwnedStorageFirst)
{
    int outside[2] = {1, 2};
    dynamic_array<int> a = MakeArray({7, 8, 9}, kMemTest);
    // The owned block of 4 ints is freed at once, not at destruction.
    a.assign_external(outside, outside + 2);
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ((std::vector<int>{1, 2}), Contents(a));
}

TEST_F(DynamicArrayLabelTest, CopyTakesTheSourceLabelAndExactSize)
{
    const dynamic_array<int> source = MakeArray({1, 2, 3}, kMemTest);
    ASSERT_EQ(4u, source.capacity());
    // The copy takes the source's label and exactly its size, 3 * sizeof(int) bytes, not the
    // source's capacity of 4.
    dynamic_array<int> copy(source);
    EXPECT_EQ(kMemTest, copy.get_memory_label());
    EXPECT_EQ(3u, copy.capacity());
    EXPECT_EQ(3 * sizeof(int), m_Allocator.lastSize);
    EXPECT_EQ(Contents(source), Contents(copy));
}

TEST_F(DynamicArrayLabelTest, AssignmentKeepsTheTargetLabel)
{
    const dynamic_array<int> source = MakeArray({1, 2, 3, 4, 5});
    dynamic_array<int> target(kMemTest);
    // source is under kMemDynamicArray, so the single counted allocation is target's exact-size
    // block of 5.
    target = source;
    EXPECT_EQ(kMemTest, target.get_memory_label());
    EXPECT_EQ(5u, target.capacity());
    EXPECT_EQ(1, m_Allocator.allocations);
    EXPECT_EQ(Contents(source), Contents(target));

    target = target;
    EXPECT_EQ(Contents(source), Contents(target));

    // Fitting contents reuse the storage.
    target = MakeArray({9});
    EXPECT_EQ((std::vector<int>{9}), Contents(target));
    EXPECT_EQ(5u, target.capacity());
    // The count staying at 1 shows target allocated nothing for the single value.
    EXPECT_EQ(1, m_Allocator.allocations);
}

TEST_F(DynamicArrayLabelTest, StorageIsFreedWithItsOwnLabel)
{
    {
        dynamic_array<int> a = MakeArray({1, 2, 3}, kMemTest);
        dynamic_array<int> b = MakeArray({1}, kMemTest);
        // b frees its block here; at scope end only a still holds one, giving 2 frees and no live
        // blocks.
        b.clear_dealloc();
        EXPECT_EQ(1, m_Allocator.frees);
    }
    EXPECT_EQ(2, m_Allocator.frees);
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(DynamicArrayLabelTest, MovesStealStorageOnlyUnderTheSameLabel)
{
    dynamic_array<int> a = MakeArray({1, 2, 3}, kMemTest);
    const int* storage = a.data();
    dynamic_array<int> b(std::move(a));
    EXPECT_EQ(storage, b.data());
    EXPECT_TRUE(a.empty());

    dynamic_array<int> other(kMemDynamicArray);
    // b is under kMemTest and other under kMemDynamicArray, so the move copies into storage of
    // other's label instead of taking b's block.
    other = std::move(b);
    EXPECT_NE(storage, other.data());
    EXPECT_EQ(kMemDynamicArray, other.get_memory_label());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Contents(other));
}

TEST_F(DynamicArrayLabelTest, SetMemoryLabelMovesOwnedStorage)
{
    dynamic_array<int> a = MakeArray({1, 2, 3});
    // Relabelling an owned array copies it into a block of the new label: this call allocates one
    // counted block, the next frees it.
    a.set_memory_label(kMemTest);
    EXPECT_EQ(1, m_Allocator.allocations);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Contents(a));
    a.set_memory_label(kMemDynamicArray);
    EXPECT_EQ(1, m_Allocator.frees);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Contents(a));
}

TEST_F(DynamicArrayLabelTest, AllocationFailureLeavesTheArrayUnchanged)
{
    // The inner route sends kMemTest to an allocator built to fail; the console output of the
    // failures is captured.
    ContainersTestAllocator failing(true);
    ScopedTestLabelRoute route(failing);
    ConsoleCapture console;
    dynamic_array<int> a(kMemTest);
    a.push_back(1);
    a.resize_uninitialized(10);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());
}

TEST(DynamicArray, HugeSizesAreRefusedWithAnError)
{
    ConsoleCapture console;
    LogCapture log;
    dynamic_array<int> a = MakeArray({1, 2});
    // Each request is too large to express in bytes; 2^62 ints of 4 bytes already need 2^64 bytes.
    // Each refusal logs one entry and leaves the values in place.
    a.reserve(size_t(-1));
    a.resize_uninitialized(size_t(-1) / 2);
    a.resize_initialized(size_t(1) << 62, 3);
    EXPECT_EQ((std::vector<int>{1, 2}), Contents(a));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    for (const LogCapture::Entry& entry : entries)
        EXPECT_EQ("Array size exceeds the largest supported size.", entry.message);
}

TEST(DynamicArray, InsertEraseAndAssign)
{
    dynamic_array<int> a = MakeArray({1, 2, 3});
    a.insert(a.begin() + 1, 9);
    EXPECT_EQ((std::vector<int>{1, 9, 2, 3}), Contents(a));
    const int more[] = {7, 8};
    a.insert(a.end(), more, more + 2);
    EXPECT_EQ((std::vector<int>{1, 9, 2, 3, 7, 8}), Contents(a));
    a.erase(a.begin());
    EXPECT_EQ((std::vector<int>{9, 2, 3, 7, 8}), Contents(a));
    a.erase(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ((std::vector<int>{9, 7, 8}), Contents(a));
    // erase_swap_back moves the last element into the gap: erasing 9 from {9, 7, 8} gives {8, 7}.
    a.erase_swap_back(a.begin());
    EXPECT_EQ((std::vector<int>{8, 7}), Contents(a));
    a.erase_swap_back(a.begin() + 1);
    EXPECT_EQ((std::vector<int>{8}), Contents(a));
    a.pop_back();
    EXPECT_TRUE(a.empty());

    a.assign(more, more + 2);
    EXPECT_EQ((std::vector<int>{7, 8}), Contents(a));
    EXPECT_EQ(8, a.back());
    EXPECT_EQ(7, a.front());
    EXPECT_EQ(5, a.emplace_back(5));
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_GE(a.capacity(), 3u);
}

TEST(DynamicArray, InsertingItsOwnElements)
{
    struct Case
    {
        size_t reserve;
        size_t at;
        size_t from;
        size_t count;
        std::vector<int> expected;
    };
    // With and without room, sources before, after and across the insertion point.
    const Case cases[] = {
        {0, 1, 2, 2, {0, 2, 3, 1, 2, 3}},
        {16, 1, 2, 2, {0, 2, 3, 1, 2, 3}},
        {16, 3, 0, 2, {0, 1, 2, 0, 1, 3}},
        {16, 2, 1, 3, {0, 1, 1, 2, 3, 2, 3}},
        {0, 0, 0, 4, {0, 1, 2, 3, 0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "reserve " << c.reserve << " at " << c.at << " from " << c.from);
        dynamic_array<int> a;
        a.reserve(c.reserve);
        for (int i = 0; i < 4; i++)
            a.push_back(i);
        // Source and destination share storage. With reserve 0 the four elements fill capacity 4,
        // so the insert grows while its source lies in the old block. Tracing reserve 16, at 2,
        // from 1, count 3: {1, 2, 3} goes before slot 2 of {0, 1, 2, 3}, giving {0, 1, 1, 2, 3, 2,
        // 3}.
        a.insert(a.begin() + c.at, a.begin() + c.from, a.begin() + c.from + c.count);
        EXPECT_EQ(c.expected, Contents(a));
    }

    dynamic_array<int> b = MakeArray({1, 2, 3});
    b.assign(b.begin() + 1, b.end());
    EXPECT_EQ((std::vector<int>{2, 3}), Contents(b));
}

TEST(DynamicArray, StorageHonoursTheAlignment)
{
    struct alignas(16) Float4
    {
        float v[4];
    };
    // Float4 demands 16-byte alignment by its type; wide's second template argument asks for 64.
    dynamic_array<Float4> vectors;
    vectors.resize_uninitialized(3);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(vectors.data()) % 16);

    dynamic_array<float, 64> wide;
    wide.resize_uninitialized(5);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide.data()) % 64);
}

TEST(DynamicArray, SwapExchangesEverything)
{
    int outside[2] = {4, 5};
    dynamic_array<int> a = MakeArray({1, 2, 3}, kMemFile);
    dynamic_array<int> b(kMemIO);
    b.assign_external(outside, outside + 2);
    // Swap exchanges contents, data ownership and labels, so b owns the kMemFile block and a wraps
    // outside under kMemIO.
    a.swap(b);
    EXPECT_EQ((std::vector<int>{4, 5}), Contents(a));
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(kMemIO, a.get_memory_label());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Contents(b));
    EXPECT_TRUE(b.owns_data());
    EXPECT_EQ(kMemFile, b.get_memory_label());
}
