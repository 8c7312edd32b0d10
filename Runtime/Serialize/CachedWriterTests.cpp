/*
 * Checks CachedWriter against both memory sinks, whose blocks are 256 bytes, and against a sink
 * that runs out of blocks. The cases cover block moves at and across boundaries, alignment
 * padding, patching earlier bytes through SetPosition, and the length and capacity Finish leaves.
 * A round trip writes random chunks and reads them back through CachedReader. Further cases check
 * how BlockMemoryCacheWriter sizes its block list on FinishWriting, and that neither memory sink
 * hands out one contiguous address.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
std::vector<uint8_t> WriterTestBytes(size_t length, uint32_t seed)
{
    // A fixed seed makes each run produce the same bytes; each byte is the low 8 bits of one
    // generator output.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// Writes bytes through the writer in chunks of random size (1 to 600).
void WriteInRandomChunks(CachedWriter& writer, const std::vector<uint8_t>& bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    size_t done = 0;
    while (done < bytes.size())
    {
        // Chunks of 1 to 600 bytes take every path: Write8 for a single byte, inline copies, and
        // writes longer than a 256-byte block, which WriteSlow splits.
        const size_t chunk = std::min<size_t>(bytes.size() - done, 1 + random() % 600);
        if (chunk == 1)
            writer.Write8(bytes[done]);
        else
            writer.Write(bytes.data() + done, chunk);
        done += chunk;
    }
}

// Hands out no block from a given block number on, as a sink out of memory does.
class ExhaustedWriter : public CacheWriterBase
{
public:
    explicit ExhaustedWriter(int32_t firstMissing) : m_FirstMissing(firstMissing) {}

    bool FinishWriting(uint64_t size) override
    {
        finishedSize = size;
        return true;
    }
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        // Counted on every call, even one that hands out nothing, because the writer also releases
        // a block it failed to acquire.
        locks++;
        *start = *end = nullptr;
        if (block < m_FirstMissing)
        {
            *start = m_Block;
            *end = m_Block + sizeof(m_Block);
        }
    }
    void ReleaseBlock(int32_t) override { locks--; }
    uint64_t GetBlockSize() const override { return sizeof(m_Block); }
    core::string GetSourceName() const override { return core::string("Exhausted"); }

    // All ones until FinishWriting is called, so a test can tell whether the call happened.
    uint64_t finishedSize = ~uint64_t(0);
    int locks = 0;

private:
    int32_t m_FirstMissing;
    uint8_t m_Block[64];
};
}

TEST(CachedWriterTest, TwoHundredFiftySixBytesIntoBlockMemoryMoveOnToBlockOne)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    CachedWriter writer;
    writer.Open(&sink);
    const std::vector<uint8_t> bytes = WriterTestBytes(256, 1);
    // 256 bytes is not less than the room left, so the write takes the slow path; reaching block
    // 0's end acquires block 1 at once, leaving two blocks with one held.
    writer.Write(bytes.data(), bytes.size());
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_EQ(2u, sink.GetBlockCount());
    EXPECT_EQ(1, sink.GetLockCount());

    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(0, sink.GetLockCount());
    EXPECT_EQ(2u, sink.GetBlockCount());
    EXPECT_EQ(256u, sink.GetLength());
    EXPECT_EQ(0, memcmp(bytes.data(), sink.GetBlocks()[0], 256));
}

TEST(CachedWriterTest, WriteReachingTheBlockEndTakesTheNextBlockAtOnce)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    CachedWriter writer;
    writer.Open(&sink);
    const std::vector<uint8_t> data = WriterTestBytes(300, 2);
    writer.Write(data.data(), 255);
    // The array holds every block acquired so far: 256 bytes for block 0, then 512 once the Write8
    // of the byte at 255 moves the cursor into block 1; Finish trims it to 300.
    EXPECT_EQ(256u, bytes.size());
    writer.Write8(data[255]);
    EXPECT_EQ(512u, bytes.size());
    EXPECT_EQ(256u, writer.GetPosition());
    writer.Write(data.data() + 256, 44);
    EXPECT_EQ(1, sink.GetLockCount());
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(0, sink.GetLockCount());
    ASSERT_EQ(300u, bytes.size());
    EXPECT_EQ(data, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(CachedWriterTest, TenBytesLeaveExactlyTenBytes)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    CachedWriter writer;
    writer.Open(&sink);
    writer.Write(uint64_t(0x0807060504030201ull));
    writer.Write(uint16_t(0x0A09));
    EXPECT_TRUE(writer.Finish());
    ASSERT_EQ(10u, bytes.size());
    // Finish leaves capacity equal to the size, not a whole block.
    EXPECT_EQ(10u, bytes.capacity());
    for (size_t i = 0; i < 10; i++)
        EXPECT_EQ(i + 1, bytes[i]);

    // Nothing written: no storage left behind.
    dynamic_array<uint8_t> empty(kMemSerialization);
    MemoryCacheWriter emptySink(empty);
    CachedWriter emptyWriter;
    emptyWriter.Open(&emptySink);
    EXPECT_TRUE(emptyWriter.Finish());
    EXPECT_EQ(0u, empty.size());
    EXPECT_EQ(0u, empty.capacity());
}

TEST(CachedWriterTest, AlignPadsWithZerosAcrossABlockBoundary)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    CachedWriter writer;
    writer.Open(&sink);
    writer.Write8(7);
    // Position 1 is padded with three zeros to 4; the second call finds offset 4 aligned and adds
    // nothing.
    writer.Align4();
    EXPECT_EQ(4u, writer.GetPosition());
    writer.Align4();
    EXPECT_EQ(4u, writer.GetPosition());
    const std::vector<uint8_t> data(249, 0xEE);
    writer.Write(data.data(), data.size());
    EXPECT_EQ(253u, writer.GetPosition());
    // At 253 two zeros go in inline; at 255 only one byte is left, so UpdateWriteCache writes the
    // third zero and moves into block 1, at 256.
    writer.Align4();
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_TRUE(writer.Finish());
    ASSERT_EQ(256u, bytes.size());
    EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{0xEE, 0, 0, 0}), std::vector<uint8_t>(bytes.begin() + 252, bytes.end()));
}

TEST(CachedWriterTest, SetPositionPatchesEarlierBytes)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    CachedWriter writer;
    writer.Open(&sink);
    const std::vector<uint8_t> data = WriterTestBytes(600, 3);
    writer.Write(data.data(), data.size());
    // Bytes 254 to 257 straddle blocks 0 and 1: two land before the boundary and two at block 1's
    // start.
    writer.SetPosition(254);
    writer.Write(uint32_t(0xA1B2C3D4));
    // Finish hands the current position to FinishWriting, so the cursor goes back to 600 to keep
    // the full length.
    writer.SetPosition(600);
    EXPECT_TRUE(writer.Finish());
    ASSERT_EQ(600u, bytes.size());
    uint32_t patched;
    memcpy(&patched, bytes.data() + 254, 4);
    EXPECT_EQ(0xA1B2C3D4u, patched);
    EXPECT_EQ(0, memcmp(bytes.data() + 258, data.data() + 258, 600 - 258));
    EXPECT_EQ(0, sink.GetLockCount());
}

TEST(CachedWriterTest, RandomChunksRoundTripThroughBothMemorySinks)
{
    for (size_t length : {1u, 255u, 256u, 257u, 5000u})
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> data = WriterTestBytes(length, uint32_t(length));

        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter arraySink(bytes);
        CachedWriter arrayWriter;
        arrayWriter.Open(&arraySink);
        WriteInRandomChunks(arrayWriter, data, 5);
        EXPECT_TRUE(arrayWriter.Finish());
        EXPECT_EQ(data, std::vector<uint8_t>(bytes.begin(), bytes.end()));

        BlockMemoryCacheWriter blockSink(kMemTempAlloc);
        CachedWriter blockWriter;
        blockWriter.Open(&blockSink);
        WriteInRandomChunks(blockWriter, data, 6);
        EXPECT_TRUE(blockWriter.Finish());
        EXPECT_EQ(length, blockSink.GetLength());
        // One block more than the full blocks: 1 gives 1, 255 gives 1, 256 gives 2, 257 gives 2,
        // 5000 gives 20.
        EXPECT_EQ(length / 256 + 1, blockSink.GetBlockCount());

        MemoryCacherReadBlocks source(blockSink.GetBlocks(), int64_t(blockSink.GetLength()), 256);
        CachedReader reader;
        reader.Open(&source, 0, length);
        std::vector<uint8_t> back(length);
        reader.Read(back.data(), back.size());
        EXPECT_EQ(length, reader.Close());
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_EQ(data, back);
    }
}

TEST(CachedWriterTest, SinkOutOfBlocksDropsTheRestAndFinishFails)
{
    ExhaustedWriter sink(2);
    CachedWriter writer;
    writer.Open(&sink);
    const std::vector<uint8_t> data = WriterTestBytes(1000, 4);
    // Blocks are 64 bytes and only blocks 0 and 1 exist, so the first 128 bytes are kept.
    // Acquiring block 2 fails, and the rest, with the later writes, is dropped.
    writer.Write(data.data(), data.size());
    writer.Write8(1);
    writer.Align4();
    writer.Write(uint32_t(5));
    EXPECT_FALSE(writer.Finish());
    // After the failed acquire the block pointers are null, so the position is block 2 times 64.
    EXPECT_EQ(128u, sink.finishedSize);
    // Blocks 0, 1 and 2 were each acquired and released once, the last one by Finish.
    EXPECT_EQ(0, sink.locks);

    // Never opened: writes go nowhere.
    CachedWriter unopened;
    // Constructed failed with null pointers: every write sees no room and is dropped, and Finish
    // has no sink to call.
    unopened.Write(data.data(), data.size());
    unopened.Write8(1);
    unopened.Align4();
    EXPECT_FALSE(unopened.Finish());
}

TEST(BlockMemoryCacheWriterTest, FinishKeepsOneBlockMoreThanTheFullBlocks)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Acquiring block 5 makes the list six blocks long.
    sink.AcquireBlock(5, &start, &end);
    EXPECT_EQ(6u, sink.GetBlockCount());
    EXPECT_EQ(256, end - start);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(start) % 16);
    sink.ReleaseBlock(5);
    sink.AcquireBlock(-1, &start, &end);
    EXPECT_EQ(nullptr, start);
    EXPECT_EQ(nullptr, end);
    sink.ReleaseBlock(-1);

    const struct
    {
        uint64_t length;
        size_t blocks;
    } cases[] = {{0, 1}, {255, 1}, {512, 3}, {1000, 4}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(sink.FinishWriting(c.length));
        EXPECT_EQ(c.length, sink.GetLength());
        EXPECT_EQ(c.blocks, sink.GetBlockCount()) << "length " << c.length;
    }
    EXPECT_EQ(0, sink.GetLockCount());
}

TEST(CacheSourcesTest, GetAddressOfMemoryWhereTheBytesAreScattered)
{
    LogCapture log;
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    EXPECT_EQ(nullptr, blocks.GetAddressOfMemory());
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter arraySink(bytes);
    EXPECT_EQ(nullptr, arraySink.GetAddressOfMemory());
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError)
            messages.push_back(entry.message);
    }
    // Each sink's GetAddressOfMemory logs this error once.
    EXPECT_EQ((std::vector<std::string>{"GetAddressOfMemory called on CacheWriterBase which does not support it",
                  "GetAddressOfMemory called on CacheWriterBase which does not support it"}),
        messages);
    EXPECT_STREQ("MemoryStream", blocks.GetSourceName().c_str());
    EXPECT_STREQ("MemoryStream", arraySink.GetSourceName().c_str());
}
