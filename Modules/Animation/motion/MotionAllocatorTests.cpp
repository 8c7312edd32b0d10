/*
 * Exercises both bump allocators: exact fits and one-byte overflows in a caller-owned region,
 * alignment from a misaligned base, wrapping sizes refused without side effects, and block growth
 * and release in the chained allocator.
 */
#include "Modules/Animation/motion/MotionAllocator.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(MotionAllocator, InPlaceCarvesAlignedPiecesAndRefusesOverflow)
{
    alignas(16) uint8_t region[104];
    // With the base at region + 3, the first 8-aligned piece starts at region + 8, five bytes in,
    // so the used size becomes 5 + 8 = 13.
    motion::memory::InPlaceAllocator allocator(region + 3, 100);
    uint8_t* base = region + 3;

    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(8, 8));
    EXPECT_EQ(region + 8, first);
    EXPECT_EQ(13u, allocator.GetUsedSize());
    EXPECT_EQ(nullptr, allocator.Allocate(90, 1));
    EXPECT_EQ(13u, allocator.GetUsedSize());

    // Exactly the rest fits; one byte more does not.
    EXPECT_EQ(nullptr, allocator.Allocate(88, 1));
    // 13 used plus 87 is exactly the 100-byte capacity.
    EXPECT_EQ(base + 13, allocator.Allocate(87, 1));
    // A zero-size request at the very end still succeeds and returns the end address.
    EXPECT_EQ(base + 100, allocator.Allocate(0, 1));
    EXPECT_EQ(nullptr, allocator.Allocate(1, 1));
    // A size near the top of the address range must not wrap into success.
    EXPECT_EQ(nullptr, allocator.Allocate(UINT64_MAX, 1));
    allocator.Deallocate(first);
    // Deallocate does nothing here, so the used size stays at the full 100.
    EXPECT_EQ(100u, allocator.GetUsedSize());
}

TEST(MotionAllocator, ChainedFillsBlocksAndFreesThemAtOnce)
{
    motion::memory::ChainedAllocator allocator(4096, kMemAnimation);
    allocator.Reset();
    EXPECT_EQ(0u, allocator.GetBlockCount());

    // 10000 exceeds the 4096 block size, so the first block is sized to hold exactly 10000 bytes.
    uint8_t* big = static_cast<uint8_t*>(allocator.Allocate(10000, 16));
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(big) % 16);
    std::memset(big, 0xAB, 10000);
    EXPECT_EQ(1u, allocator.GetBlockCount());

    // The big block is full: the next request starts a block of 4096.
    uint8_t* small = static_cast<uint8_t*>(allocator.Allocate(16, 16));
    EXPECT_EQ(2u, allocator.GetBlockCount());
    // 16 used plus at most 48 bytes of padding plus 4000 is at most 4064, so this still fits the
    // 4096-byte block.
    uint8_t* next = static_cast<uint8_t*>(allocator.Allocate(4000, 64));
    EXPECT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(next) % 64);
    EXPECT_GE(next, small + 16);
    allocator.Deallocate(small);
    EXPECT_EQ(2u, allocator.GetBlockCount());
    // AppendBlock refuses the overflowing size, so no block is added.
    EXPECT_EQ(nullptr, allocator.Allocate(UINT64_MAX - 8, 16));
    EXPECT_EQ(2u, allocator.GetBlockCount());

    allocator.Reset();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    EXPECT_NE(nullptr, allocator.Allocate(8, 8));
    EXPECT_EQ(1u, allocator.GetBlockCount());
}
