/*
 * Runs the pool over plain byte vectors: creation limits, alignment and disjointness of blocks,
 * rejected requests, merging back into one block, the free gap left by aligned allocation,
 * in-place resizing, header damage caught by Check, and a long random workload with verified
 * contents. Walk sums blocks through the pool's callback, and most tests free everything and call
 * Check at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Allocator/AllocatorTestSupport.h"
#include "Runtime/Allocator/TlsfPool.h"

using AllocatorTest::IsAligned;

namespace
{
// freeBytes adds payload sizes only, leaving out headers.
struct WalkTotals
{
    size_t blocks = 0;
    size_t usedBlocks = 0;
    size_t freeBytes = 0;
};

void SumBlocks(void*, size_t size, bool used, void* userData)
{
    WalkTotals& totals = *static_cast<WalkTotals*>(userData);
    totals.blocks++;
    if (used)
        totals.usedBlocks++;
    else
        totals.freeBytes += size;
}

WalkTotals Walk(const TlsfPool& pool)
{
    WalkTotals totals;
    pool.Walk(&SumBlocks, &totals);
    return totals;
}

class TlsfPoolTest : public ::testing::Test
{
protected:
    explicit TlsfPoolTest(size_t regionSize = 256 * 1024)
        : m_Region(regionSize + 16)
    {
        m_Pool = TlsfPool::Create(m_Region.data(), regionSize);
    }
    // The body calls Destroy before the vector member releases the region; a null pool from Create
    // is skipped.
    ~TlsfPoolTest() override
    {
        if (m_Pool != nullptr)
            m_Pool->Destroy();
    }

    std::vector<unsigned char> m_Region;
    TlsfPool* m_Pool;
};
}

TEST(TlsfPoolCreate, RejectsRegionsTooSmallForAnyBlock)
{
    std::vector<unsigned char> region(64);
    // The 64-byte region cannot hold the control structure's 24 x 32 list heads; the wrapping
    // range has only 4095 bytes before the top of the address space.
    EXPECT_EQ(nullptr, TlsfPool::Create(nullptr, 1 << 20));
    EXPECT_EQ(nullptr, TlsfPool::Create(region.data(), region.size()));
    // An address range that would wrap around the end of memory.
    EXPECT_EQ(nullptr, TlsfPool::Create(reinterpret_cast<void*>(UINTPTR_MAX - 4095), 1 << 20));
}

TEST(TlsfPoolCreate, AnUnalignedRegionStillGivesAlignedBlocks)
{
    std::vector<unsigned char> region(8192);
    // Starting 3 bytes in makes Create align the control structure and first block up to 16.
    TlsfPool* pool = TlsfPool::Create(region.data() + 3, region.size() - 3);
    ASSERT_NE(nullptr, pool);
    void* p = pool->Allocate(40, 1);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(IsAligned(p, 16));
    EXPECT_TRUE(pool->Contains(p));
    EXPECT_FALSE(pool->Contains(region.data() + region.size()));
    EXPECT_TRUE(pool->Check());
    pool->Destroy();
}

TEST_F(TlsfPoolTest, BlocksAreAlignedDisjointAndSizedAtLeastAsAsked)
{
    ASSERT_NE(nullptr, m_Pool);
    struct Case
    {
        size_t size;
        size_t alignment;
    };
    // Alignments 1 and 8 act as 16, larger ones go through AllocateAligned, and size 0 still gets
    // a 16-byte block.
    const Case cases[] = {{0, 1}, {1, 8}, {15, 16}, {17, 16}, {100, 32}, {511, 64}, {512, 16}, {3000, 256}, {5000, 4096}, {70, 128}};
    std::vector<std::pair<char*, size_t> > blocks;
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(m_Pool->Allocate(c.size, c.alignment));
        ASSERT_NE(nullptr, p) << c.size << " / " << c.alignment;
        EXPECT_TRUE(IsAligned(p, c.alignment < 16 ? 16 : c.alignment));
        const size_t blockSize = TlsfPool::GetBlockSize(p);
        EXPECT_GE(blockSize, c.size);
        EXPECT_EQ(0u, blockSize % 16);
        // Filling the full reported size would overwrite a neighbouring header if blocks
        // overlapped, which Check would then catch.
        memset(p, 0x5A, blockSize);
        blocks.push_back(std::make_pair(p, blockSize));
        ASSERT_TRUE(m_Pool->Check());
    }
    for (size_t i = 0; i < blocks.size(); i++)
    {
        for (size_t j = i + 1; j < blocks.size(); j++)
        {
            const bool disjoint = blocks[i].first + blocks[i].second <= blocks[j].first || blocks[j].first + blocks[j].second <= blocks[i].first;
            EXPECT_TRUE(disjoint) << i << " and " << j;
        }
    }
    for (const auto& block : blocks)
        m_Pool->Free(block.first);
    EXPECT_TRUE(m_Pool->Check());
}

TEST_F(TlsfPoolTest, BadRequestsGiveNull)
{
    // 0 and 48 are not powers of two; SIZE_MAX and SIZE_MAX - 100 exceed kMaxBlockSize, so
    // AdjustRequest rejects them before any search.
    EXPECT_EQ(nullptr, m_Pool->Allocate(64, 0));
    EXPECT_EQ(nullptr, m_Pool->Allocate(64, 48));
    EXPECT_EQ(nullptr, m_Pool->Allocate(SIZE_MAX, 16));
    EXPECT_EQ(nullptr, m_Pool->Allocate(SIZE_MAX - 100, 4096));
    EXPECT_EQ(nullptr, m_Pool->Allocate(1 << 20, 16)); // larger than the region
    EXPECT_TRUE(m_Pool->Check());
}

TEST_F(TlsfPoolTest, FreeingEverythingMergesBackIntoOneBlock)
{
    const WalkTotals empty = Walk(*m_Pool);
    ASSERT_EQ(1u, empty.blocks);

    std::vector<void*> blocks;
    // Each request becomes 1008 payload bytes plus a 16-byte header, 1024 in all, so the 256 KiB
    // region yields about 250 blocks.
    while (void* p = m_Pool->Allocate(1000, 16))
        blocks.push_back(p);
    ASSERT_GT(blocks.size(), 200u);
    ASSERT_TRUE(m_Pool->Check());

    // Free in an order that merges with the previous, the next and both neighbours.
    for (size_t i = 0; i < blocks.size(); i += 3)
        m_Pool->Free(blocks[i]);
    for (size_t i = 2; i < blocks.size(); i += 3)
        m_Pool->Free(blocks[i]);
    ASSERT_TRUE(m_Pool->Check());
    for (size_t i = 1; i < blocks.size(); i += 3)
        m_Pool->Free(blocks[i]);

    const WalkTotals after = Walk(*m_Pool);
    EXPECT_TRUE(m_Pool->Check());
    EXPECT_EQ(1u, after.blocks);
    // Equal free bytes show every header between merged blocks went back into the one payload.
    EXPECT_EQ(empty.freeBytes, after.freeBytes);
    // The merged block serves a request close to the whole pool again.
    void* big = m_Pool->Allocate(empty.freeBytes * 9 / 10, 16);
    EXPECT_NE(nullptr, big);
    m_Pool->Free(big);
}

TEST_F(TlsfPoolTest, AlignedAllocationReturnsItsGapAsAFreeBlock)
{
    void* first = m_Pool->Allocate(16, 16);
    // TakeFree is asked for 112 + 4096 + 32 bytes, and the gap before the aligned payload becomes
    // a free block.
    void* aligned = m_Pool->Allocate(100, 4096);
    ASSERT_NE(nullptr, aligned);
    EXPECT_TRUE(IsAligned(aligned, 4096));
    EXPECT_TRUE(m_Pool->Check());
    // The gap in front of the aligned block is free and usable.
    void* small = m_Pool->Allocate(32, 16);
    ASSERT_NE(nullptr, small);
    EXPECT_LT(small, aligned);
    m_Pool->Free(aligned);
    m_Pool->Free(first);
    m_Pool->Free(small);
    EXPECT_EQ(1u, Walk(*m_Pool).blocks);
    EXPECT_TRUE(m_Pool->Check());
}

TEST_F(TlsfPoolTest, ResizeInPlaceGrowsIntoAFreeNeighbourOnly)
{
    char* a = static_cast<char*>(m_Pool->Allocate(256, 16));
    char* b = static_cast<char*>(m_Pool->Allocate(256, 16));
    char* c = static_cast<char*>(m_Pool->Allocate(256, 16));
    ASSERT_TRUE(a && b && c);
    memset(a, 1, 256);

    // b is used: a cannot grow.
    EXPECT_FALSE(m_Pool->ResizeInPlace(a, 300));
    EXPECT_EQ(256u, TlsfPool::GetBlockSize(a));

    m_Pool->Free(b);
    // a and the freed b give 256 + 16 + 256 = 528 bytes; cut at 400, a 112-byte free block remains
    // after a 16-byte header.
    EXPECT_TRUE(m_Pool->ResizeInPlace(a, 400));
    EXPECT_GE(TlsfPool::GetBlockSize(a), 400u);
    EXPECT_EQ(1, a[255]);
    EXPECT_TRUE(m_Pool->Check());
    // Not more than a, b's header and b together.
    EXPECT_FALSE(m_Pool->ResizeInPlace(a, 256 + 16 + 256 + 16));

    // Shrinking gives the tail back; it joins nothing used, so c stays.
    EXPECT_TRUE(m_Pool->ResizeInPlace(a, 64));
    EXPECT_EQ(64u, TlsfPool::GetBlockSize(a));
    EXPECT_TRUE(m_Pool->Check());
    // Shrinking left 400 - 64 - 16 = 320 bytes, merged with the 112-byte block into 448; the 400
    // request takes it, starting at a + 64 + 16.
    void* reuse = m_Pool->Allocate(400, 16);
    EXPECT_EQ(a + 64 + TlsfPool::kBlockHeaderSize, reuse);
    EXPECT_EQ(1, a[63]);

    EXPECT_FALSE(m_Pool->ResizeInPlace(a, SIZE_MAX));
    m_Pool->Free(reuse);
    m_Pool->Free(a);
    m_Pool->Free(c);
    EXPECT_TRUE(m_Pool->Check());
}

TEST_F(TlsfPoolTest, CheckFindsACorruptedHeader)
{
    char* a = static_cast<char*>(m_Pool->Allocate(64, 16));
    char* b = static_cast<char*>(m_Pool->Allocate(64, 16));
    ASSERT_TRUE(m_Pool->Check());
    // An overrun of a into b's header.
    uint64_t saved;
    // b - 8 is b's sizeAndFlags word; overwriting it breaks Check's chain walk, and restoring the
    // saved word makes it pass again.
    memcpy(&saved, b - 8, sizeof(saved));
    memset(b - 8, 0x33, 8);
    EXPECT_FALSE(m_Pool->Check());
    memcpy(b - 8, &saved, sizeof(saved));
    EXPECT_TRUE(m_Pool->Check());
    m_Pool->Free(a);
    m_Pool->Free(b);
}

// Random allocate / free / resize against a record of every live block's
// contents; the pool's own check runs throughout.
TEST_F(TlsfPoolTest, RandomisedWorkloadKeepsBlocksAndStructureIntact)
{
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    // The fixed seed repeats the same steps on each run.
    std::mt19937 random(1234);
    std::vector<Live> live;
    auto verify = [](const Live& block) {
        for (size_t i = 0; i < block.size; i++)
        {
            if (block.p[i] != block.fill)
                return false;
        }
        return true;
    };
    const size_t alignments[] = {1, 16, 16, 16, 32, 64, 256};
    for (int step = 0; step < 20000; step++)
    {
        // Actions 0-4 allocate, as does any step with nothing live; 5-7 free and 8-9 resize.
        const unsigned action = random() % 10;
        if (action < 5 || live.empty())
        {
            const size_t size = (random() % 4 == 0) ? random() % 8000 : random() % 300;
            const size_t alignment = alignments[random() % 7];
            unsigned char* p = static_cast<unsigned char*>(m_Pool->Allocate(size, alignment));
            // Running out of space is allowed; the step is skipped.
            if (p == nullptr)
                continue;
            ASSERT_TRUE(IsAligned(p, alignment));
            const unsigned char fill = static_cast<unsigned char>(random());
            memset(p, fill, size);
            live.push_back(Live{p, size, fill});
        }
        else if (action < 8)
        {
            const size_t index = random() % live.size();
            ASSERT_TRUE(verify(live[index])) << "step " << step;
            m_Pool->Free(live[index].p);
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            Live& block = live[random() % live.size()];
            const size_t size = random() % 6000;
            if (m_Pool->ResizeInPlace(block.p, size))
            {
                ASSERT_GE(TlsfPool::GetBlockSize(block.p), size);
                // After a resize only the smaller of the old and new sizes must keep its bytes, so
                // only that prefix is verified before refilling to the new size.
                const size_t kept = size < block.size ? size : block.size;
                block.size = kept;
                ASSERT_TRUE(verify(block)) << "step " << step;
                memset(block.p, block.fill, size);
                block.size = size;
            }
        }
        if (step % 97 == 0)
        {
            ASSERT_TRUE(m_Pool->Check()) << "step " << step;
        }
    }
    ASSERT_TRUE(m_Pool->Check());
    // Walk's used count must match the live records, so no block went missing.
    EXPECT_EQ(live.size(), Walk(*m_Pool).usedBlocks);
    for (const Live& block : live)
    {
        ASSERT_TRUE(verify(block));
        m_Pool->Free(block.p);
    }
    EXPECT_TRUE(m_Pool->Check());
    EXPECT_EQ(1u, Walk(*m_Pool).blocks);
}
