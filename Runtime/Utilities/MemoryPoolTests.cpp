/*
 * Tests MemoryPool and MemoryPoolList against a test allocator installed for kMemTest. That
 * allocator records each live allocation, so tests can count 4,096-byte bubbles, check that
 * everything was freed, and make allocation fail. The cases cover size rounding, block order and
 * reuse, oversize requests, growth control, out-of-memory handling, bubble release, unaligned
 * block sizes, sizes too large for 32 bits and pool ownership by a list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
// Serves kMemTest from the system heap, remembering every live block, and
// fails on request. The pools' bubble arrays allocate here too.
class PoolTestAllocator : public BaseAllocator
{
public:
    PoolTestAllocator() : BaseAllocator("PoolTestAllocator") {}

    void* Allocate(size_t size, size_t alignment) override
    {
        if (fail)
            return nullptr;
        // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded
        // up. live keeps the requested size, which is what LiveBlocksOfSize matches against.
        void* p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        live[p] = size;
        largestAlignment = alignment > largestAlignment ? alignment : largestAlignment;
        return p;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        // Moves the data into a new allocation, copying the smaller of the old and new sizes, then
        // frees the old block.
        void* q = Allocate(size, alignment);
        if (q != nullptr && p != nullptr)
        {
            memcpy(q, p, live[p] < size ? live[p] : size);
            Deallocate(p);
        }
        return q;
    }
    void Deallocate(void* p) override
    {
        live.erase(p);
        free(p);
    }
    bool Contains(const void* p) const override { return live.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override { return live.at(const_cast<void*>(p)); }

    int LiveBlocksOfSize(size_t size) const
    {
        int count = 0;
        for (const auto& block : live)
            count += block.second == size ? 1 : 0;
        return count;
    }

    bool fail = false;
    size_t largestAlignment = 0;
    std::map<void*, size_t> live;
};

class MemoryPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetMemoryManager().GetAllocator(kMemTest);
        // Routes kMemTest to m_Allocator for the test; TearDown puts the previous allocator back.
        GetMemoryManager().SetLabelAllocator(kMemTest, &m_Allocator);
    }
    void TearDown() override { GetMemoryManager().SetLabelAllocator(kMemTest, m_Previous); }

    std::vector<std::string> ErrorMessages() const
    {
        std::vector<std::string> messages;
        for (const LogCapture::Entry& entry : m_Log.Entries())
        {
            if (entry.type == kLogTypeError)
                messages.push_back(entry.message);
        }
        return messages;
    }

    PoolTestAllocator m_Allocator;
    BaseAllocator* m_Previous = nullptr;
    ConsoleCapture m_Console;
    LogCapture m_Log;
};
}

TEST_F(MemoryPoolTest, SizesAreRaisedToTheirMinimumsAndGranularity)
{
    struct Case
    {
        uint32_t blockSize, bubbleSize;
        uint32_t expectedBlockSize, expectedBubbleSize, expectedBlocksPerBubble;
    };
    // Block 4 is raised to 8 and bubble 5000 is rounded to 8192, which holds 1024 blocks. Bubble 0
    // becomes one 4096-byte bubble holding 256 blocks of 16 bytes.
    const Case cases[] = {
        { 4, 5000, 8, 8192, 1024 },
        { 32, 4096, 32, 4096, 128 },
        { 24, 4097, 24, 8192, 341 },
        { 16, 0, 16, 4096, 256 },
        // A bubble must hold at least one block.
        { 5000, 4096, 5000, 8192, 1 },
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(kMemTest, false, "sizes", c.blockSize, c.bubbleSize, 16);
        EXPECT_EQ(c.expectedBlockSize, pool.GetBlockSize()) << c.blockSize;
        EXPECT_EQ(c.expectedBubbleSize, pool.GetBubbleSize()) << c.blockSize;
        EXPECT_EQ(c.expectedBlocksPerBubble, pool.GetBlocksPerBubble()) << c.blockSize;
        EXPECT_TRUE(pool.GetAllowGrow());
    }
    EXPECT_TRUE(m_Allocator.live.empty());
}

TEST_F(MemoryPoolTest, HandsOutABubbleInAddressOrderAndReusesFreedBlocks)
{
    MemoryPool pool(kMemTest, false, "blocks", 32, 4096, 16);
    std::vector<char*> blocks;
    for (int i = 0; i < 128; ++i)
    {
        char* block = static_cast<char*>(pool.Allocate());
        ASSERT_NE(nullptr, block);
        // Filling each block with its own number and reading its last byte back shows that no two
        // blocks overlap.
        memset(block, i, 32);
        blocks.push_back(block);
    }
    // 128 blocks of 32 bytes fill the 4096-byte bubble exactly.
    EXPECT_EQ(1u, pool.GetBubbleCount());
    for (int i = 1; i < 128; ++i)
        EXPECT_EQ(blocks[0] + 32 * i, blocks[i]);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(char(i), blocks[i][31]);

    // The 129th block needs a second bubble.
    char* extra = static_cast<char*>(pool.Allocate(1));
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(2u, pool.GetBubbleCount());
    EXPECT_EQ(2, m_Allocator.LiveBlocksOfSize(4096));

    // The free list is last in, first out.
    pool.Deallocate(blocks[5]);
    pool.Deallocate(blocks[9]);
    pool.Deallocate(nullptr);
    // Deallocating null is ignored, so block 9, freed last, comes back first.
    EXPECT_EQ(blocks[9], pool.Allocate());
    EXPECT_EQ(blocks[5], pool.Allocate());
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(MemoryPoolTest, RefusesRequestsLargerThanTheBlockSize)
{
    MemoryPool pool(kMemTest, false, "oversize", 32, 4096, 16);
    EXPECT_NE(nullptr, pool.Allocate(32));
    EXPECT_TRUE(ErrorMessages().empty());

    EXPECT_EQ(nullptr, pool.Allocate(33));
    // size_t(-1) prints as 18446744073709551615 with a 64-bit size_t.
    EXPECT_EQ(nullptr, pool.Allocate(size_t(-1)));
    EXPECT_EQ((std::vector<std::string>{ "requested larger amount than block size! requested: 33, blocksize: 32",
                                         "requested larger amount than block size! requested: 18446744073709551615, blocksize: 32" }),
        ErrorMessages());
    EXPECT_NE(std::string::npos, m_Console.Text().find("requested: 33, blocksize: 32"));
}

TEST_F(MemoryPoolTest, WithoutGrowthOnlyExistingBlocksAreServed)
{
    MemoryPool pool(kMemTest, false, "fixed", 1024, 4096, 16);
    pool.SetAllowGrow(false);
    // With growth off and no bubble yet, the request gives null and logs nothing.
    EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(0u, pool.GetBubbleCount());

    pool.SetAllowGrow(true);
    void* first = pool.Allocate();
    ASSERT_NE(nullptr, first);
    pool.SetAllowGrow(false);
    // A 4096-byte bubble of 1024-byte blocks holds four: the first block and three more, and then
    // none.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.Deallocate(first);
    EXPECT_EQ(first, pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(MemoryPoolTest, AFailedBubbleLogsOutOfMemoryAndLeavesThePoolAsItWas)
{
    MemoryPool pool(kMemTest, false, "failing", 64, 4096, 16);
    m_Allocator.fail = true;
    // The failed bubble logs out of memory and leaves no bubble recorded.
    EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_EQ(std::vector<std::string>{ "out of memory!" }, ErrorMessages());

    m_Allocator.fail = false;
    // Once the allocator succeeds again, the next request adds the bubble.
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST_F(MemoryPoolTest, BubblesAreFreedByDeallocateAllAndTheDestructor)
{
    {
        MemoryPool pool(kMemTest, false, "release", 2048, 4096, 64);
        // Each bubble holds two 2048-byte blocks, so five blocks need three bubbles.
        for (int i = 0; i < 5; ++i)
        {
            void* block = pool.Allocate();
            ASSERT_NE(nullptr, block);
            // Offsets 0 and 2048 are multiples of 64, so each block keeps the bubble's 64-byte
            // alignment.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
        }
        EXPECT_EQ(3u, pool.GetBubbleCount());
        EXPECT_EQ(3, m_Allocator.LiveBlocksOfSize(4096));
        EXPECT_EQ(64u, m_Allocator.largestAlignment);

        pool.DeallocateAll();
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_EQ(0, m_Allocator.LiveBlocksOfSize(4096));
        EXPECT_NE(nullptr, pool.Allocate());
    }
    // The destructor freed the new bubble and the bubble array's storage.
    EXPECT_TRUE(m_Allocator.live.empty());
}

TEST_F(MemoryPoolTest, BlocksNeedNotBePointerAligned)
{
    MemoryPool pool(kMemTest, false, "odd", 12, 4096, 16);
    std::vector<void*> blocks;
    // 4096 / 12 gives 341 blocks of 12 bytes, many of them at offsets that are not multiples of 8.
    for (uint32_t i = 0; i < pool.GetBlocksPerBubble(); ++i)
        blocks.push_back(pool.Allocate());
    for (void* block : blocks)
        pool.Deallocate(block);
    // Each release goes on top of the free list, so the blocks come back in reverse order.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[blocks.size() - 1 - i], pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST_F(MemoryPoolTest, SizesBeyondThirtyTwoBitsGiveAPoolThatRefuses)
{
    // 0xFFFFFFFF rounds up to 0x100000000, which is above the largest bubble size, so the
    // constructor logs one error.
    MemoryPool pool(kMemTest, false, "huge", 0xFFFFFFFFu, 4096, 16);
    EXPECT_EQ(1u, ErrorMessages().size());
    EXPECT_EQ(nullptr, pool.Allocate());
    // Allocate(1) passes the size check but still finds no bubble to carve.
    EXPECT_EQ(nullptr, pool.Allocate(1));
    EXPECT_TRUE(m_Allocator.live.empty());
}

TEST_F(MemoryPoolTest, ThePoolListDestroysThePoolsItOwns)
{
    {
        MemoryPoolList list;
        // The pool object uses kMemPoolAlloc, the label the list deletes with, while its bubbles
        // still come from kMemTest.
        MemoryPool* pool = MIRUX_NEW(MemoryPool, kMemPoolAlloc)(kMemTest, false, "owned", 64, 4096, 16);
        ASSERT_NE(nullptr, pool->Allocate());
        list.Add(pool);
        list.Add(nullptr);
        EXPECT_EQ(1u, list.GetCount());
        EXPECT_EQ(1, m_Allocator.LiveBlocksOfSize(4096));
    }
    // Destroying the list deleted the pool, and the pool's destructor freed its bubble.
    EXPECT_TRUE(m_Allocator.live.empty());
}

TEST_F(MemoryPoolTest, RegisteredPoolsJoinTheProcessList)
{
    // The process list exists once the engine has started; it frees this pool at shut-down.
    MemoryPool* pool = MIRUX_NEW(MemoryPool, kMemPoolAlloc)(kMemPoolAlloc, true, "registered", 16, 4096, 16);
    ASSERT_NE(nullptr, pool->Allocate());
    RegisterMemoryPool(pool);
    EXPECT_TRUE(ErrorMessages().empty());
}
