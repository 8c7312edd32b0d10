/*
 * Tests GrowableBuffer: Grow's rule of adding the larger of the request and the step, 64-byte
 * alignment and kept bytes after growing, and that a copy gets its own block with the same
 * capacity, size, step and used bytes.
 */
#include "Runtime/Utilities/GrowableBuffer.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(GrowableBufferTest, GrowsByTheLargerOfTheRequestAndTheStepKeepingItsBytes)
{
    const struct
    {
        uint64_t placed;
        uint64_t capacity;
    } cases[] = {{100, 8448}, {10000, 10256}, {8192, 8448}};
    for (const auto& c : cases)
    {
        GrowableBuffer buffer(kMemTest, 256, 8192);
        // The 0x5A fill shows that the first 256 bytes survive the reallocation.
        memset(buffer.GetData(), 0x5A, 256);
        buffer.SetSize(256);
        buffer.Grow(256, 256 + c.placed);
        EXPECT_EQ(c.capacity, buffer.GetCapacity()) << c.placed;
        EXPECT_EQ(0u, uintptr_t(buffer.GetData()) % 64);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(0x5A, buffer.GetData()[i]) << i;
    }
}

TEST(GrowableBufferTest, ACopyHasItsOwnBlockWithTheUsedBytes)
{
    GrowableBuffer buffer(kMemTest, 256, 8192);
    memcpy(buffer.GetData(), "commands", 8);
    buffer.SetSize(8);
    GrowableBuffer copy(buffer);
    // Different pointers show that the copy did not share the original's block.
    EXPECT_NE(buffer.GetData(), copy.GetData());
    EXPECT_EQ(256u, copy.GetCapacity());
    EXPECT_EQ(8u, copy.GetSize());
    EXPECT_EQ(8192u, copy.GetGrowth());
    EXPECT_EQ(0, memcmp(copy.GetData(), "commands", 8));
}
