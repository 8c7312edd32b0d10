/*
 * Checks CachedReader against in-memory sources: fast in-block reads, block switches, whole-block
 * runs read through ReadRange, seeks, skips, alignment and absolute reads, and the ways a reader
 * can leave its range. The out-of-bounds tests capture the log, count the single corruption
 * message, expect zeros and a cursor that stops moving, and check that held blocks are released.
 * RecordingCacher logs acquisitions and ReadRange calls, so tests can assert which path a read
 * took. MemoryCacheReader and MemoryCacherReadBlocks are also tested on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Must equal the text MarkOutOfBounds builds for a source named "MemoryStream"; the sources used
// in the out-of-bounds tests report that name.
const char* const kReaderTestCorruptText = "The file 'MemoryStream' is corrupted! Remove it and launch mirux again!\n[Position out of bounds!]";

// The index/251 term makes bytes at the same offset in different blocks differ: index 0 gives 1,
// and index 256 gives (1792 + 1 + 1) mod 256 = 2, so a read from the wrong block fails the
// comparison.
uint8_t ReaderTestByte(uint64_t index)
{
    return uint8_t(index * 7 + index / 251 + 1);
}

dynamic_array<uint8_t> MakeReaderTestBytes(size_t length)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(length);
    for (size_t i = 0; i < length; i++)
        bytes[i] = ReaderTestByte(i);
    return bytes;
}

// Only error entries whose message matches exactly are counted, so tests can require exactly one
// corruption message per reader.
int CountReaderTestErrors(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError && entry.message == text)
            count++;
    }
    return count;
}

bool AllZero(const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes)
    {
        if (byte != 0)
            return false;
    }
    return true;
}

// Records which blocks are acquired and which runs are read whole.
class RecordingCacher : public CacheReaderBase
{
public:
    struct Range
    {
        uint64_t position;
        uint64_t size;
    };

    RecordingCacher(size_t length, uint64_t blockSize) : m_Bytes(MakeReaderTestBytes(length)), m_BlockSize(blockSize) {}

    void ReadRange(void* destination, uint64_t position, uint64_t size) override
    {
        ranges.push_back(Range{position, size});
        EXPECT_LE(position + size, m_Bytes.size());
        memcpy(destination, m_Bytes.data() + position, size_t(size));
    }
    // The last block is short (length minus offset), and a negative block or one at or past the
    // length is the null empty range. Every call is logged and raises held, even for an empty
    // block.
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        acquired.push_back(block);
        held++;
        const uint64_t offset = uint64_t(block) * m_BlockSize;
        *start = *end = nullptr;
        if (block >= 0 && offset < m_Bytes.size())
        {
            *start = m_Bytes.data() + offset;
            *end = *start + std::min<uint64_t>(m_BlockSize, m_Bytes.size() - offset);
        }
    }
    void ReleaseBlock(int32_t) override { held--; }
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }
    uint64_t GetLength() const override { return m_Bytes.size(); }

    // acquired lists block indices in call order, ranges lists the ReadRange calls, and held is
    // acquisitions minus releases, so 0 after Close means balanced calls.
    std::vector<int32_t> acquired;
    std::vector<Range> ranges;
    int held = 0;

private:
    dynamic_array<uint8_t> m_Bytes;
    uint64_t m_BlockSize;
};

std::vector<uint8_t> ReadVector(CachedReader& reader, size_t size)
{
    // Prefilled with 0xCD, so a read that leaves bytes untouched instead of zeroing them fails the
    // comparisons with zeros.
    std::vector<uint8_t> out(size, 0xCD);
    reader.Read(out.data(), size);
    return out;
}

std::vector<uint8_t> ExpectedBytes(uint64_t position, size_t size)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = ReaderTestByte(position + i);
    return out;
}
}

// A 256-byte read at 0 fits the fast path exactly, leaving the cursor at block 0's end with
// position 256. The next 4-byte read finds no room and takes the slow path, where SetPosition(256)
// swaps block 0 for block 1.
TEST(CachedReaderTest, ReadEndingAtBlockEndStaysInTheBlockAndTheNextReadSwitches)
{
    RecordingCacher cacher(1024, 256);
    CachedReader reader;
    reader.Open(&cacher, 0, 1024);
    EXPECT_EQ(ExpectedBytes(0, 256), ReadVector(reader, 256));
    EXPECT_EQ((std::vector<int32_t>{0}), cacher.acquired);
    EXPECT_EQ(256u, reader.GetPosition());

    uint32_t value = 0;
    reader.Read(value);
    uint32_t expected;
    const std::vector<uint8_t> bytes = ExpectedBytes(256, 4);
    memcpy(&expected, bytes.data(), 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), cacher.acquired);
    // Block 0 was released when block 1 was acquired, so one block is held until Close.
    EXPECT_EQ(1, cacher.held);
    EXPECT_EQ(260u, reader.Close());
    EXPECT_EQ(0, cacher.held);
}

// Open(10, 20) cuts the held block's end to offset 30, so the 20-byte read at 10 fills it exactly
// on the fast path.
TEST(CachedReaderTest, RangeInsideALargerFirstBlockCannotBeReadPastOnTheFastPath)
{
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(256);
    MemoryCacheReader source(bytes);
    LogCapture log;
    CachedReader reader;
    reader.Open(&source, 10, 20);
    EXPECT_EQ(ExpectedBytes(10, 20), ReadVector(reader, 20));
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(0, CountReaderTestErrors(log, kReaderTestCorruptText));

    // One byte past the range: zeros, the flag and exactly one message, and
    // from then on zeros even where the held block has real bytes.
    EXPECT_TRUE(AllZero(ReadVector(reader, 1)));
    EXPECT_TRUE(reader.IsOutOfBounds());
    // After MarkOutOfBounds the held range is empty, so ReadAt and the reads below go to the slow
    // paths, whose CheckBounds fails without logging again.
    EXPECT_EQ(0u, reader.ReadAt8(12));
    EXPECT_EQ(0u, reader.ReadAt32(0));
    // SetPosition(12) and Skip(-5) both fail CheckBounds and leave the cursor at 30, which Close
    // reports.
    reader.SetPosition(12);
    EXPECT_TRUE(AllZero(ReadVector(reader, 4)));
    reader.Skip(-5);
    EXPECT_EQ(1, CountReaderTestErrors(log, kReaderTestCorruptText));
    EXPECT_EQ(30u, reader.Close());
    EXPECT_EQ(0, source.GetLockCount());
}

// From 16 in 64-byte blocks, the 224-byte read copies 48 bytes up to block 0's end. Of the 176
// left, 176 / 64 * 64 = 128 go through one ReadRange at 64, and the last 48 make UpdateReadCache
// acquire the block at position 192.
TEST(CachedReaderTest, ReadOfThreeAndAHalfBlocksFromMidBlock)
{
    RecordingCacher cacher(64 * 8, 64);
    CachedReader reader;
    reader.Open(&cacher, 0, 64 * 8);
    reader.SetPosition(16);
    const size_t size = 64 * 3 + 32;
    // 48 bytes from block 0, blocks 1 and 2 whole, 48 bytes from block 3.
    EXPECT_EQ(ExpectedBytes(16, size), ReadVector(reader, size));
    ASSERT_EQ(1u, cacher.ranges.size());
    EXPECT_EQ(64u, cacher.ranges[0].position);
    EXPECT_EQ(128u, cacher.ranges[0].size);
    // Blocks 1 and 2 are never acquired: the cursor ran 128 bytes past block 0's end and the next
    // slow path jumped straight to block 3.
    EXPECT_EQ((std::vector<int32_t>{0, 3}), cacher.acquired);
    EXPECT_EQ(16u + size, reader.GetPosition());
    // These 8 bytes start at offset 48 of block 3 with 16 bytes left, so they come from the fast
    // path.
    EXPECT_EQ(ExpectedBytes(16 + size, 8), ReadVector(reader, 8));
    reader.Close();
    EXPECT_EQ(0, cacher.held);
}

TEST(CachedReaderTest, RandomReadsSeeksAndAbsoluteReadsMatchTheSource)
{
    const size_t length = 5000;
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(length);
    MemoryCacheReader source(bytes);
    CachedReader reader;
    reader.Open(&source, 0, length);
    // Seed 17 makes the 400 rounds repeatable. Sizes of 1 to 700 bytes, capped at what remains,
    // mix fast reads, block switches and reads longer than one block.
    std::mt19937 random(17);
    for (int i = 0; i < 400; i++)
    {
        const uint64_t position = random() % length;
        const size_t size = size_t(1 + random() % std::min<uint64_t>(length - position, 700));
        reader.SetPosition(position);
        ASSERT_EQ(ExpectedBytes(position, size), ReadVector(reader, size)) << "at " << position << " size " << size;
        ASSERT_EQ(position + size, reader.GetPosition());

        // at stays 8 below the length so every width fits. Expected values are built with memcpy,
        // so they match ReadAt's unswapped results in host byte order.
        const uint64_t at = random() % (length - 8);
        const std::vector<uint8_t> expected = ExpectedBytes(at, 8);
        uint64_t value64;
        uint32_t value32;
        uint16_t value16;
        memcpy(&value64, expected.data(), 8);
        memcpy(&value32, expected.data(), 4);
        memcpy(&value16, expected.data(), 2);
        ASSERT_EQ(value64, reader.ReadAt64(at));
        ASSERT_EQ(at + 8, reader.GetPosition());
        ASSERT_EQ(value32, reader.ReadAt32(at));
        ASSERT_EQ(value16, reader.ReadAt16(at));
        ASSERT_EQ(expected[0], reader.ReadAt8(at));
        ASSERT_EQ(at + 1, reader.GetPosition());
    }
    EXPECT_FALSE(reader.IsOutOfBounds());
    reader.Close();
    EXPECT_EQ(0, source.GetLockCount());
}

TEST(CachedReaderTest, SkipAndAlignMoveTheCursorWithoutBoundsTestsInsideTheBlock)
{
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(600);
    MemoryCacheReader source(bytes);
    CachedReader reader;
    reader.Open(&source, 0, 600);
    // Skip(5) then Align4 rounds offset 5 up to 8. Skip(-8) goes through SetPosition, because a
    // negative count never takes the fast path.
    reader.Skip(5);
    reader.Align4();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Skip(-8);
    EXPECT_EQ(0u, reader.GetPosition());
    // 300 exceeds block 0's 256 bytes, so Skip seeks into block 1 at offset 44. After the 1-byte
    // read, Align4 rounds offset 45 to 48, which is position 304.
    reader.Skip(300);
    EXPECT_EQ(300u, reader.GetPosition());
    EXPECT_EQ(ReaderTestByte(300), ReadVector(reader, 1)[0]);
    reader.Align4();
    EXPECT_EQ(304u, reader.GetPosition());
    EXPECT_FALSE(reader.IsOutOfBounds());
}

// Each case opens a fresh source and reader, so the message count is per reader. expectedClose is
// where the cursor stood before the failing call.
TEST(CachedReaderTest, EveryWayOutOfBoundsLogsOnceYieldsZerosAndKeepsTheCursor)
{
    const uint64_t kMax = std::numeric_limits<uint64_t>::max();
    enum Action
    {
        kSeekThenRead8,
        kSkipThenRead8,
        kReadAt8Bytes,
    };
    struct Case
    {
        const char* name;
        uint64_t openPosition;
        uint64_t openSize;
        Action action;
        uint64_t argument;
        uint64_t expectedClose;
    };
    // Open(500, 200) allows positions up to 700, but the source holds 600, so the read at 596
    // fails on the source's length. kMax - 2 plus 8 wraps to 5, which the end < position test
    // catches.
    const Case cases[] = {
        {"read past the source's end", 500, 200, kSeekThenRead8, 596, 596},
        {"read past the range's end", 100, 100, kSeekThenRead8, 196, 196},
        {"seek before the range", 100, 200, kSeekThenRead8, 99, 100},
        {"seek past the range", 100, 200, kSeekThenRead8, 301, 100},
        {"skip past the source", 0, 600, kSkipThenRead8, 601, 0},
        {"absolute read that wraps", 0, 600, kReadAt8Bytes, kMax - 2, 0},
        {"absolute read past the end", 0, 600, kReadAt8Bytes, 597, 0},
    };
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(600);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryCacheReader source(bytes);
        LogCapture log;
        CachedReader reader;
        reader.Open(&source, c.openPosition, c.openSize);
        std::vector<uint8_t> out(8, 0xCD);
        if (c.action == kSeekThenRead8)
            reader.SetPosition(c.argument);
        if (c.action == kSkipThenRead8)
            reader.Skip(int64_t(c.argument));
        if (c.action == kReadAt8Bytes)
            reader.ReadAt(c.argument, out.data(), out.size());
        else
            reader.Read(out.data(), out.size());
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_TRUE(AllZero(out));
        // A later 300-byte read spans blocks, yet it still yields zeros and logs nothing more.
        EXPECT_TRUE(AllZero(ReadVector(reader, 300)));
        EXPECT_EQ(c.expectedClose, reader.Close());
        EXPECT_EQ(1, CountReaderTestErrors(log, kReaderTestCorruptText));
        EXPECT_EQ(0, source.GetLockCount());
    }
}

// 100 plus the maximum wraps to 99, so Open marks the reader out of bounds before acquiring any
// block. The block index stays -1 and the held range stays empty, so reads go to the slow path.
TEST(CachedReaderTest, OpenOnARangeThatWrapsIsOutOfBoundsWithoutTouchingTheSource)
{
    RecordingCacher cacher(600, 256);
    LogCapture log;
    CachedReader reader;
    reader.Open(&cacher, 100, std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_TRUE(cacher.acquired.empty());
    EXPECT_TRUE(AllZero(ReadVector(reader, 16)));
    EXPECT_EQ(0u, reader.ReadAt32(100));
    reader.Close();
    EXPECT_EQ(1, CountReaderTestErrors(log, kReaderTestCorruptText));
}

// Slot 2 stays null whatever SetResourceImages gets, and indices outside 0..2 answer null.
TEST(CachedReaderTest, ResourceImageSlotsKeepTheFirstTwoAndAnswerNullOutside)
{
    CachedReader reader;
    ResourceImage* resG = reinterpret_cast<ResourceImage*>(uintptr_t(0x10));
    ResourceImage* res = reinterpret_cast<ResourceImage*>(uintptr_t(0x20));
    reader.SetResourceImages(resG, res);
    EXPECT_EQ(resG, reader.GetResourceImage(0));
    EXPECT_EQ(res, reader.GetResourceImage(1));
    EXPECT_EQ(nullptr, reader.GetResourceImage(2));
    EXPECT_EQ(nullptr, reader.GetResourceImage(3));
    EXPECT_EQ(nullptr, reader.GetResourceImage(-1));
}

// For 600 bytes in 256-byte blocks, block 2 holds 600 - 512 = 88 bytes. Block 3, a negative block
// and the largest int32 block lie outside and come back null and empty.
TEST(MemoryCacheReaderTest, BlocksRangesAndAddress)
{
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(600);
    MemoryCacheReader source(bytes);
    EXPECT_EQ(256u, source.GetBlockSize());
    EXPECT_EQ(600u, source.GetLength());
    EXPECT_STREQ("MemoryStream", source.GetSourceName().c_str());
    EXPECT_EQ(bytes.data(), source.GetAddressOfMemory());

    struct Case
    {
        int32_t block;
        ptrdiff_t begin; // -1: none
        ptrdiff_t size;
    };
    const Case cases[] = {{0, 0, 256}, {2, 512, 88}, {3, -1, 0}, {-1, -1, 0}, {std::numeric_limits<int32_t>::max(), -1, 0}};
    for (const Case& c : cases)
    {
        // start and end begin non-null, so the checks show that AcquireBlock writes null for empty
        // blocks.
        uint8_t* start = reinterpret_cast<uint8_t*>(1);
        uint8_t* end = reinterpret_cast<uint8_t*>(1);
        source.AcquireBlock(c.block, &start, &end);
        uint8_t* const expected = c.begin < 0 ? nullptr : bytes.data() + c.begin;
        EXPECT_EQ(expected, start) << "block " << c.block;
        EXPECT_EQ(c.size, end - start) << "block " << c.block;
        source.ReleaseBlock(c.block);
    }
    EXPECT_EQ(0, source.GetLockCount());

    // A block that starts exactly at the array's end.
    dynamic_array<uint8_t> full = MakeReaderTestBytes(512);
    MemoryCacheReader fullSource(full);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    fullSource.AcquireBlock(2, &start, &end);
    EXPECT_EQ(nullptr, start);
    EXPECT_EQ(nullptr, end);
    fullSource.ReleaseBlock(2);

    std::vector<uint8_t> out(20, 0xCD);
    // Of the 20 bytes asked for at 590, only 10 exist; the rest must come back as zeros over the
    // 0xCD fill.
    source.ReadRange(out.data(), 590, out.size());
    EXPECT_EQ(ExpectedBytes(590, 10), std::vector<uint8_t>(out.begin(), out.begin() + 10));
    EXPECT_TRUE(AllZero(std::vector<uint8_t>(out.begin() + 10, out.end())));
}

TEST(MemoryCacherReadBlocksTest, SixHundredBytesInBlocksOf256)
{
    dynamic_array<uint8_t> bytes = MakeReaderTestBytes(768);
    // The table is out of memory order (block 0 at offset 512, block 1 at 0, block 2 at 256), so
    // matching results show the source follows the table. A length of 600 leaves block 2 with 88
    // bytes.
    uint8_t* blocks[3] = {bytes.data() + 512, bytes.data(), bytes.data() + 256};
    MemoryCacherReadBlocks source(blocks, 600, 256);
    EXPECT_EQ(600u, source.GetLength());
    EXPECT_STREQ("none", source.GetSourceName().c_str());
    EXPECT_EQ(blocks[0], source.GetAddressOfMemory());

    const struct
    {
        int32_t block;
        ptrdiff_t size;
    } cases[] = {{0, 256}, {1, 256}, {2, 88}, {3, 0}, {-1, 0}, {std::numeric_limits<int32_t>::max(), 0}};
    for (const auto& c : cases)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        source.AcquireBlock(c.block, &start, &end);
        EXPECT_EQ(c.size, end - start) << "block " << c.block;
        if (c.size > 0)
        {
            EXPECT_EQ(blocks[c.block], start);
        }
    }

    // A range across all three blocks, in the blocks' order, not memory's.
    std::vector<uint8_t> out(590);
    source.ReadRange(out.data(), 5, out.size());
    std::vector<uint8_t> expected;
    for (uint64_t position = 5; position < 595; position++)
        expected.push_back(blocks[position / 256][position % 256]);
    EXPECT_EQ(expected, out);

    CachedReader reader;
    reader.Open(&source, 0, 600);
    std::vector<uint8_t> all(600);
    // The 600-byte read goes as one 512-byte ReadRange from 0, then an 88-byte remainder through
    // block 2, so the last byte is blocks[2][87].
    reader.Read(all.data(), all.size());
    EXPECT_EQ(blocks[2][87], all[599]);
    EXPECT_EQ(blocks[1][0], all[256]);
    EXPECT_EQ(600u, reader.Close());
    EXPECT_FALSE(reader.IsOutOfBounds());

    // A negative length gives length 0 and no address.
    MemoryCacherReadBlocks negative(blocks, -5, 256);
    EXPECT_EQ(0u, negative.GetLength());
    EXPECT_EQ(nullptr, negative.GetAddressOfMemory());
}
