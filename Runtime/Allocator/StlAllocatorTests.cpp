/*
 * Checks that containers using stl_allocator get their blocks from whichever allocator serves the
 * label, at the requested alignment, and give every block back. During each test the fixture puts
 * a recording allocator in place of the label Test's allocator and restores the previous one
 * afterwards. The recording allocator keeps a list of live blocks and counts allocations, frees
 * and the largest alignment it was asked for. Each test lets its containers go out of scope before
 * it compares allocations with frees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <type_traits>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"

namespace
{
// Serves the label Test while a test runs and records the alignments asked of it.
class StlRecordingAllocator : public BaseAllocator
{
public:
    StlRecordingAllocator() : BaseAllocator("ALLOC_STL_TEST") {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = nullptr;
        // posix_memalign returns non-zero for an alignment that is not a power of two times
        // sizeof(void*); the request then gets null and is not counted.
        if (posix_memalign(&p, alignment, size) != 0)
            return nullptr;
        m_Live.push_back(p);
        allocations++;
        largestAlignment = alignment > largestAlignment ? alignment : largestAlignment;
        return p;
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    // A pointer missing from the live list is ignored and not counted, so frees match only blocks
    // this allocator handed out.
    void Deallocate(void* p) override
    {
        for (size_t i = 0; i < m_Live.size(); i++)
        {
            if (m_Live[i] == p)
            {
                m_Live.erase(m_Live.begin() + i);
                free(p);
                frees++;
                return;
            }
        }
    }
    bool Contains(const void* p) const override
    {
        for (void* live : m_Live)
        {
            if (live == p)
                return true;
        }
        return false;
    }
    size_t GetPtrSize(const void*) const override { return 0; }

    int allocations = 0;
    int frees = 0;
    size_t largestAlignment = 0;

private:
    std::vector<void*> m_Live;
};

class StlAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetMemoryManager().GetAllocator(kMemTest);
        // SetUp installs the recording allocator and TearDown puts the previous one back, which
        // happens before m_Allocator is destroyed with the fixture.
        GetMemoryManager().SetLabelAllocator(kMemTest, &m_Allocator);
    }
    void TearDown() override { GetMemoryManager().SetLabelAllocator(kMemTest, m_Previous); }

    StlRecordingAllocator m_Allocator;
    BaseAllocator* m_Previous = nullptr;
};
}

TEST_F(StlAllocatorTest, ContainersAllocateUnderTheLabelAndAlignment)
{
    {
        std::vector<int, stl_allocator<int, kMemTest, 64> > values;
        for (int i = 0; i < 100; i++)
            values.push_back(i);
        // The vector's storage starts on a 64-byte boundary, the alignment named in its allocator
        // type.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values.data()) % 64);
        // 0 + 1 + ... + 99 = 99 * 100 / 2 = 4950, so every value survived the regrowths.
        EXPECT_EQ(4950, [&] { int sum = 0; for (int v : values) sum += v; return sum; }());
    }
    EXPECT_GT(m_Allocator.allocations, 0);
    EXPECT_EQ(64u, m_Allocator.largestAlignment);
    // This is counted after the scope closes: every block the vector took, including those left
    // behind when it grew, has been given back.
    EXPECT_EQ(m_Allocator.allocations, m_Allocator.frees);
}

TEST_F(StlAllocatorTest, RebindKeepsTheLabel)
{
    {
        // Node containers allocate through the rebound allocator.
        std::map<int, int, std::less<int>, stl_allocator<std::pair<const int, int>, kMemTest> > map;
        std::list<double, stl_allocator<double, kMemTest> > list;
        for (int i = 0; i < 10; i++)
        {
            map[i] = i;
            list.push_back(i);
        }
        // The ten map nodes and ten list nodes are separate blocks, so there are at least 20
        // allocations.
        EXPECT_GE(m_Allocator.allocations, 20);
    }
    EXPECT_EQ(m_Allocator.allocations, m_Allocator.frees);
}

// A plain TEST with no fixture, since nothing is allocated; only conversion, comparison and rebind
// are checked.
TEST(StlAllocator, AllocatorsOfOneLabelAreInterchangeable)
{
    stl_allocator<int, kMemTest> a;
    // Built from an allocator of another element type through the converting constructor.
    stl_allocator<double, kMemTest> b(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    static_assert(std::is_same<stl_allocator<int, kMemTest, 32>::rebind<char>::other, stl_allocator<char, kMemTest, 32> >::value, "rebind keeps label and alignment");
}
