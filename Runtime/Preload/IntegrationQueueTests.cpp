/*
 * Tests IntegrationQueue for record order and chunk growth on one thread, for records whose size
 * does not divide the chunk size, and for a producer and consumer running on two threads with a
 * small first chunk.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Preload/IntegrationQueue.h"

TEST(IntegrationQueue, KeepsOrderWhileGrowingAndFreesReadChunks)
{
    // 24-byte records in a first chunk of 1024 records, as uploads use.
    struct Record
    {
        uint64_t a;
        uint64_t b;
        int32_t id;
        int32_t pad;
    };
    // A 32768-byte chunk holds 1365 of these 24-byte records. With nothing popped, 3077 records
    // fill chunk one, then a second 32768-byte chunk (up to 2730 records), and the last 347 go
    // into a 65536-byte chunk.
    IntegrationQueue queue(sizeof(Record), 32768);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(0u, queue.GetChunkCount());

    const int kRecords = 1024 * 3 + 5;
    for (int i = 0; i < kRecords; ++i)
    {
        const Record record = {uint64_t(i), uint64_t(i) * 2, i, 0};
        queue.Push(&record);
    }
    // 32768, then 32768 (doubling to 65536), then 65536.
    EXPECT_EQ(3u, queue.GetChunkCount());
    EXPECT_EQ(131072u, queue.GetCapacity());
    EXPECT_EQ(size_t(kRecords) * sizeof(Record), queue.GetBytesInUse());

    for (int i = 0; i < kRecords; ++i)
    {
        Record record;
        ASSERT_TRUE(queue.Peek(&record));
        ASSERT_EQ(i, record.id);
        ASSERT_EQ(uint64_t(i) * 2, record.b);
        queue.Pop();
    }
    EXPECT_TRUE(queue.IsEmpty());
    Record none;
    EXPECT_FALSE(queue.Peek(&none));
    // Only the last chunk remains: it has no later chunk.
    EXPECT_EQ(1u, queue.GetChunkCount());
    EXPECT_EQ(0u, queue.GetBytesInUse());

    queue.Clear();
    EXPECT_EQ(0u, queue.GetChunkCount());
    const Record again = {1, 2, 42, 0};
    queue.Push(&again);
    ASSERT_TRUE(queue.Peek(&none));
    EXPECT_EQ(42, none.id);
}

TEST(IntegrationQueue, RecordsThatDoNotFillAChunkExactly)
{
    // 4096 is not a multiple of 12: the tail of each chunk stays unused.
    IntegrationQueue queue(12, 4096);
    // Each 4096-byte chunk takes 341 records (4092 bytes), so 1000 records span chunks of 4096,
    // 4096 and 8192 bytes.
    for (int32_t i = 0; i < 1000; ++i)
    {
        const int32_t record[3] = {i, -i, i * 3};
        queue.Push(record);
    }
    for (int32_t i = 0; i < 1000; ++i)
    {
        int32_t record[3];
        ASSERT_TRUE(queue.Peek(record));
        ASSERT_EQ(i, record[0]);
        ASSERT_EQ(i * 3, record[2]);
        queue.Pop();
    }
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(IntegrationQueue, OneProducerAndOneConsumerThread)
{
    // A 64-byte first chunk holds 16 records, so 200000 pushes link new chunks while the consumer
    // is freeing old ones.
    IntegrationQueue queue(sizeof(int32_t), 64);
    const int32_t kCount = 200000;
    std::thread producer([&] {
        for (int32_t i = 0; i < kCount; ++i)
            queue.Push(&i);
    });
    int32_t expected = 0;
    while (expected < kCount)
    {
        int32_t value;
        // A failed Peek only means the producer has not caught up, so the loop yields and retries.
        if (!queue.Peek(&value))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(expected, value);
        queue.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
}
