/*
 * Checks the device's texture and compute buffer id counters, and the texture id map's replace,
 * remove, reserved-key and growth behaviour. Also checks its use for external textures through the
 * process map, and that readers under the read lock see stable records while a writer inserts and
 * removes other ids.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// The id counters are process-wide and never go back, so the first ids are
// asked in a fresh run of this executable.
TEST(GfxDeviceIdsTest, TextureIdsStartAtElevenAndComputeBufferIdsAtOne)
{
    // The death test's child process starts fresh, so no other test has advanced its counters;
    // std::_Exit ends it without running destructors, and its stderr line is matched against the
    // expected ids.
    EXPECT_EXIT(
        {
            RecordingGfxDevice device;
            const uint32_t texture = device.CreateTextureID();
            const int32_t buffer = device.CreateComputeBufferID();
            std::fprintf(stderr, "texture %u buffer %d\n", texture, buffer);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "texture 11 buffer 1\n");
}

TEST(GfxDeviceIdsTest, IdsKeepIncreasingAndDeletedIdsAreNotReused)
{
    RecordingGfxDevice device;
    const uint32_t texture = device.CreateTextureID();
    // Other tests may already have taken ids, so only a lower bound holds here.
    EXPECT_LE(11u, texture);
    EXPECT_EQ(texture + 1, device.CreateTextureID());
    const int32_t buffer = device.CreateComputeBufferID();
    EXPECT_LE(1, buffer);
    EXPECT_EQ(buffer + 1, device.CreateComputeBufferID());
    // Deleting texture + 1 does not make it available again; the next id is still texture + 2.
    device.DeleteTextureID(texture + 1);
    EXPECT_EQ(texture + 2, device.CreateTextureID());
    device.DeleteComputeBufferID(buffer + 1);
    EXPECT_EQ(buffer + 2, device.CreateComputeBufferID());
}

int s_Records[8];

TEST(TextureIdMapTest, InsertReplaceRemove)
{
    TextureIdMap map;
    EXPECT_EQ(32u, map.GetBucketCount());
    EXPECT_EQ(nullptr, map.Lookup(11));

    map.Insert(11, &s_Records[0]);
    map.Insert(12, &s_Records[1]);
    // The second insert of 11 replaces its record, so the count stays at 2.
    map.Insert(11, &s_Records[2]);
    EXPECT_EQ(2u, map.GetCount());
    EXPECT_EQ(&s_Records[2], map.Lookup(11));

    {
        // Remove expects the caller to hold the write side.
        ReadWriteSpinLock::AutoWriteLock exclusive(map.GetLock());
        EXPECT_FALSE(map.Remove(99));
        EXPECT_TRUE(map.Remove(11));
        EXPECT_FALSE(map.Remove(11));
    }
    EXPECT_EQ(1u, map.GetCount());
    EXPECT_EQ(nullptr, map.Lookup(11));
    map.Insert(11, &s_Records[3]);
    EXPECT_EQ(&s_Records[3], map.Lookup(11));

    // Reserved keys never enter the map.
    map.Insert(-1, &s_Records[4]);
    map.Insert(-2, &s_Records[4]);
    EXPECT_EQ(nullptr, map.Lookup(-1));
    EXPECT_EQ(nullptr, map.Lookup(-2));
    // Only ids 11 and 12 are present.
    EXPECT_EQ(2u, map.GetCount());
}

TEST(TextureIdMapTest, GrowsPastHalfFull)
{
    TextureIdMap map;
    // 17 ids in 32 buckets is more than half full, which doubles the table to 64.
    for (int id = 11; id < 11 + 17; ++id)
        map.Insert(id, &s_Records[id % 8]);
    EXPECT_EQ(64u, map.GetBucketCount());
    for (int id = 11; id < 11 + 17; ++id)
        EXPECT_EQ(&s_Records[id % 8], map.Lookup(id));
}

TEST(TextureIdMapTest, ExternalTexturesGoThroughTheProcessMap)
{
    CreateTextureIdMap();
    RecordingGfxDevice device;
    device.UpdateExternalTexture(40, &s_Records[5]);
    EXPECT_EQ(&s_Records[5], GetTextureIdMap()->Lookup(40));
    device.UnregisterExternalTexture(40);
    EXPECT_EQ(nullptr, GetTextureIdMap()->Lookup(40));
    DestroyTextureIdMap();
    EXPECT_EQ(nullptr, GetTextureIdMap());
    // Without a map both do nothing.
    device.UpdateExternalTexture(40, &s_Records[5]);
    device.UnregisterExternalTexture(40);
}

TEST(TextureIdMapTest, ReadersShareTheMapWhileAWriterChangesIt)
{
    TextureIdMap map;
    // Ids 0 to 63 are never changed again, so a reader seeing any other record for one of them
    // counts it as wrong.
    for (int id = 0; id < 64; ++id)
        map.Insert(id, &s_Records[id % 8]);

    std::atomic<bool> stop(false);
    std::atomic<int> wrongRecords(0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
    {
        // Readers overlap and may keep the writer out for as long as they
        // run (the lock lets readers in while a writer waits), so they stop
        // after a bounded number of passes and leave a gap between passes.
        readers.emplace_back([&map, &stop, &wrongRecords]() {
            for (int pass = 0; pass < 500 && !stop.load(std::memory_order_relaxed); ++pass)
            {
                std::this_thread::yield();
                for (int id = 0; id < 64; ++id)
                {
                    ReadWriteSpinLock::AutoReadLock shared(map.GetLock());
                    void* record = map.Find(id);
                    // The writer's ids 64 and up come and go; ours always stay.
                    if (record != &s_Records[id % 8])
                        wrongRecords.fetch_add(1);
                    // A nested read, as a blit drawn under the lock does.
                    ReadWriteSpinLock::AutoReadLock nested(map.GetLock());
                    (void)map.Find(id + 64);
                }
            }
        });
    }
    // Each Insert takes and drops the write lock on its own; the removals then run under one write
    // lock held for the whole batch.
    for (int round = 0; round < 200; ++round)
    {
        for (int id = 64; id < 96; ++id)
            map.Insert(id, &s_Records[round % 8]);
        ReadWriteSpinLock::AutoWriteLock exclusive(map.GetLock());
        for (int id = 64; id < 96; ++id)
            map.Remove(id);
    }
    // Readers also stop on their own after 500 passes, so this only cuts them short.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrongRecords.load());
    // A lock word of 0 means no reader or writer still holds the lock once every thread has
    // finished.
    EXPECT_EQ(0u, map.GetLock().GetWord());
}

TEST(ReadWriteSpinLockTest, AReaderWaitsForTheWriterToRelease)
{
    ReadWriteSpinLock lock;
    lock.AcquireWrite();
    EXPECT_EQ(ReadWriteSpinLock::kWriterMark, lock.GetWord());
    std::atomic<bool> entered(false);
    std::thread reader([&]() {
        lock.AcquireRead();
        entered = true;
        lock.ReleaseRead();
    });
    // Gives the reader up to 1000 yields to get in while the writer holds the lock, which it must
    // not manage.
    for (int i = 0; i < 1000 && !entered; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(entered.load());
    lock.ReleaseWrite();
    // Releasing the write side lets the waiting reader through, and join waits for it to finish.
    reader.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(0u, lock.GetWord());
}
}
