/*
 * Drives a 64-byte ring through filling, wrapping, out-of-order release, emptying and refused
 * input, checking block positions against the ring's read and write offsets. Each test's first
 * reservation lands at offset 0 of the fresh block, so it becomes the base that OffsetOf measures
 * from.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/StagingRingBuffer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class StagingRingBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Ring.Allocate(64)); }

    uint32_t OffsetOf(const uint8_t* block) const { return uint32_t(block - m_Base); }

    StagingRingBuffer m_Ring { kMemGfxDevice };
    const uint8_t* m_Base = nullptr;
};

TEST_F(StagingRingBufferTest, ReservationsFollowTheWriterWrapToTheStartAndFailWhenNothingFits)
{
    uint8_t* first = m_Ring.Reserve(24);
    ASSERT_NE(nullptr, first);
    m_Base = first;
    uint8_t* second = m_Ring.Reserve(24);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(24u, OffsetOf(second));
    // 16 bytes left at the end, none below the oldest reservation.
    EXPECT_EQ(nullptr, m_Ring.Reserve(24));

    m_Ring.Release(first);
    EXPECT_EQ(24u, m_Ring.GetReadOffset());
    // Reading now starts at 24, so 24 bytes fit below it and the writer wraps from 48 to 0.
    uint8_t* wrapped = m_Ring.Reserve(24);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(0u, OffsetOf(wrapped));
    EXPECT_TRUE(m_Ring.IsWrapped());
    EXPECT_EQ(48u, m_Ring.GetWrapPosition());
    EXPECT_EQ(1u, m_Ring.GetWrapCount());
    // Full: the writer sits on the reader.
    EXPECT_EQ(nullptr, m_Ring.Reserve(1));

    // Passing the last reservation before the wrap takes the reader to the start.
    m_Ring.Release(second);
    EXPECT_FALSE(m_Ring.IsWrapped());
    EXPECT_EQ(0u, m_Ring.GetReadOffset());
    // The write offset is 24 after the wrapped block and the ring is no longer wrapped, so 24 + 40
    // = 64 fits exactly before the end.
    uint8_t* next = m_Ring.Reserve(40);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(24u, OffsetOf(next));
}

TEST_F(StagingRingBufferTest, BlocksGivenBackOutOfOrderNeverFreeAnOlderBlockStillInUse)
{
    uint8_t* blocks[4];
    for (uint8_t*& block : blocks)
    {
        block = m_Ring.Reserve(16);
        ASSERT_NE(nullptr, block);
    }
    m_Base = blocks[0];

    // The second and third come back while the first is still being uploaded.
    m_Ring.Release(blocks[1]);
    m_Ring.Release(blocks[2]);
    EXPECT_EQ(0u, m_Ring.GetReadOffset());
    // The write offset is 64 and the read offset is still 0, so 16 bytes fit neither at the end
    // nor below the first block.
    EXPECT_EQ(nullptr, m_Ring.Reserve(16)) << "the first block must not be handed out again";

    m_Ring.Release(blocks[0]);
    EXPECT_EQ(48u, m_Ring.GetReadOffset());
    // The oldest live block is now the fourth, at 48, so 48 bytes fit below it by wrapping to 0.
    uint8_t* reused = m_Ring.Reserve(48);
    ASSERT_NE(nullptr, reused);
    EXPECT_EQ(0u, OffsetOf(reused));
    // Wrapped with both the write and read offsets at 48, so even the minimum 4 bytes do not fit.
    EXPECT_EQ(nullptr, m_Ring.Reserve(4)) << "the fourth block is still live";
}

TEST_F(StagingRingBufferTest, AnEmptyRingStartsOverAndTakesItsWholeSize)
{
    uint8_t* block = m_Ring.Reserve(40);
    ASSERT_NE(nullptr, block);
    m_Ring.Release(block);
    EXPECT_TRUE(m_Ring.IsEmpty());
    EXPECT_EQ(0u, m_Ring.GetWriteOffset());

    uint8_t* whole = m_Ring.Reserve(64);
    EXPECT_EQ(block, whole);
    // Zero bytes are raised to 4, and the 64-byte reservation already fills the ring.
    EXPECT_EQ(nullptr, m_Ring.Reserve(0)) << "an empty reservation still takes room";
    EXPECT_EQ(nullptr, m_Ring.Reserve(65));
    m_Ring.Release(whole);
}

TEST_F(StagingRingBufferTest, BadSizesAndForeignBlocksAreRefused)
{
    StagingRingBuffer ring(kMemGfxDevice);
    // 0, 3 and 48 are not powers of two, and the last two values exceed kMaxSize.
    for (uint32_t size : { 0u, 3u, 48u, 0x80000001u, 0xFFFFFFFFu })
    {
        EXPECT_FALSE(ring.Allocate(size)) << size;
        EXPECT_EQ(0u, ring.GetSize());
    }
    EXPECT_EQ(nullptr, ring.Reserve(4)) << "no block";

    uint8_t* live = m_Ring.Reserve(8);
    ASSERT_NE(nullptr, live);
    LogCapture log;
    uint8_t outside = 0;
    m_Ring.Release(&outside);
    // Inside the block but 4 bytes past a reservation's start, so it matches no entry.
    m_Ring.Release(live + 4);
    EXPECT_FALSE(m_Ring.Allocate(128)) << "resizing under a live reservation";
    // Two release errors and one resize error are logged; Allocate refuses before freeing, so the
    // 64-byte block stays.
    ASSERT_EQ(3u, log.Entries().size());
    EXPECT_EQ("Staging buffer release of a block it did not reserve", log.Entries()[0].message);
    EXPECT_EQ("Staging buffer resized while reservations are live", log.Entries()[2].message);
    EXPECT_EQ(64u, m_Ring.GetSize());
    m_Ring.Release(live);
    EXPECT_TRUE(m_Ring.IsEmpty());
}
}
