/*
 * Checks the ring's chunk handling, and how Duplicate and Save/Restore carry constant values
 * forward.
 */
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"

namespace
{
class MetalConstantRingTest : public MetalResourceTest
{
protected:
    MetalScratchBuffer m_Scratch { 0, 0x400000, 16, 4, nullptr };
};

TEST_F(MetalConstantRingTest, ABlockThatDoesNotFitStartsANewChunkBeforeAnythingIsWritten)
{
    MetalConstantRing ring(m_Scratch);
    ring.Open();
    EXPECT_EQ(uint32_t(MetalConstantRing::kChunkGranule), ring.GetChunkSize());
    const uint32_t chunks = ring.GetChunkCount();
    // Blocks of 100 bytes reserve 128 each: 2048 fill the chunk exactly.
    for (int draw = 0; draw < 2048; ++draw)
    {
        // On the first pass the position stays at 0; after 2048 draws the last block ends at 2047
        // × 128 + 128 = 0x40000, exactly the chunk size.
        ring.Advance();
        ASSERT_TRUE(ring.Reserve(1, 100, 0));
        ring.CloseReservation();
        ASSERT_LE(ring.GetPosition() + ring.GetBlockSize(), ring.GetChunkSize()) << draw;
    }
    EXPECT_EQ(chunks, ring.GetChunkCount());
    // Position 0x40000 plus a 128-byte block exceeds the chunk, so a new one starts at position 0.
    ring.Advance();
    ring.Reserve(1, 100, 0);
    ring.CloseReservation();
    EXPECT_EQ(chunks + 1, ring.GetChunkCount());
    EXPECT_EQ(0u, ring.GetPosition());
    // A block larger than a chunk gets a chunk of its own size, rounded.
    ring.Advance();
    // 0x50000 bytes behind position 128 exceed a 0x40000 chunk, so TakeChunk rounds 0x50000 up to
    // 0x80000.
    ring.Reserve(2, 0x50000, 3);
    ring.CloseReservation();
    EXPECT_EQ(2u * MetalConstantRing::kChunkGranule, ring.GetChunkSize());
    EXPECT_NE(nullptr, ring.Pointer(2, 3));
    EXPECT_EQ(nullptr, ring.Pointer(2, 4)) << "a slot that was not reserved";
    EXPECT_FALSE(ring.Reserve(2, 16, 31)) << "31 slots: 0 to 30";
    EXPECT_FALSE(ring.Reserve(6, 16, 0));
}

TEST_F(MetalConstantRingTest, DuplicateAndRestoreCarryTheValuesForwardIntoFreshMemory)
{
    MetalConstantRing ring(m_Scratch);
    ring.Open();
    ring.Advance();
    // Offsets 0 and 64 give a 128-byte block, so Duplicate then moves the pointer by 128.
    ring.Reserve(1, 64, 0);
    ring.Reserve(2, 16, 1);
    ring.CloseReservation();
    const float values[4] = { 1, 2, 3, 4 };
    std::memcpy(ring.Pointer(2, 1), values, 16);
    uint8_t* drawn = ring.Pointer(2, 1);
    ring.Duplicate();
    EXPECT_NE(drawn, ring.Pointer(2, 1));
    EXPECT_EQ(0, std::memcmp(values, ring.Pointer(2, 1), 16));

    // A nested user (the drawn clear) overwrites its own block only.
    ring.Save();
    ring.Reserve(1, 128, 0);
    ring.CloseReservation();
    std::memset(ring.Pointer(1, 0), 0xEE, 128);
    // The saved block sits at 128 and the nested one at 256, so Restore copies it to 384, past the
    // 0xEE bytes.
    ring.Restore();
    EXPECT_EQ(0, std::memcmp(values, ring.Pointer(2, 1), 16));
    EXPECT_EQ(16u, ring.SlotSize(2, 1));
    EXPECT_EQ(64u, ring.SlotSize(1, 0));
}
}
