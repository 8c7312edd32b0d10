/*
 * Tests drive a ThreadedStreamBuffer in each of its three modes. The long transfers run a writer
 * thread through StreamWriterEntry while the test thread reads with StreamRead. Both sides build
 * the same item sizes and the same word sequence on their own, so the reader checks every word and
 * each side sums what it saw. The hook tests set file-scope atomics from the wait and idle hooks
 * and poll them, so they wait for the sleeping side to report itself rather than for a fixed time.
 * The error tests count the entries a LogCapture collects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// The words of a stream step by an odd constant, so every place in the
// stream has its own word: both ends compute it, and any lost, repeated or
// misplaced byte shows. Cheap, so the transfer dominates the test.
const uint64_t kStreamWordStep = 0x9E3779B97F4A7C15ull;
const uint64_t kStreamFirstWord = 0x632BE59BD9B4E019ull;

uint64_t StreamWord(uint64_t index)
{
    return kStreamFirstWord + index * kStreamWordStep;
}

// Item sizes, multiples of 8, from 8 bytes to 16 KiB, in a sequence both ends repeat.
struct StreamItemSizes
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    // Each side makes its own StreamItemSizes from the same seed, so writer and reader step
    // through identical size sequences without sharing state.
    size_t Next(size_t maxWords)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // state % maxWords runs from 0 to maxWords - 1, so sizes run from 8 to 8 * maxWords bytes:
        // 8 to 16384 for maxWords 2048, and 8 to 1600 for 200.
        return 8 * (1 + size_t(state % maxWords));
    }
};

// Shared by the writer thread and the reader. The writer sets only writerChecksum and the reader
// sets only readerChecksum and mismatches; the test reads them after WaitForExit.
struct StreamTransfer
{
    ThreadedStreamBuffer* stream;
    uint64_t totalBytes;
    size_t maxItemWords;
    uint64_t writerChecksum = 0;
    uint64_t readerChecksum = 0;
    uint64_t mismatches = 0;
};

void* StreamWriterEntry(void* data)
{
    StreamTransfer* transfer = static_cast<StreamTransfer*>(data);
    ThreadedStreamBuffer& stream = *transfer->stream;
    StreamItemSizes sizes;
    uint64_t word = kStreamFirstWord;
    uint64_t checksum = 0;
    uint32_t item = 0;
    // Stops once at least totalBytes of payload are sent, so the last item may overshoot. The
    // reader uses the same condition and the same sizes, so it stops after the same item.
    for (uint64_t sent = 0; sent < transfer->totalBytes; item++)
    {
        const size_t size = sizes.Next(transfer->maxItemWords);
        stream.WriteValueType<uint32_t>(item);
        // Alignment 8 lets the payload be stored as uint64_t words; after the 4-byte index the
        // position is rounded up to the next multiple of 8.
        uint64_t* words = static_cast<uint64_t*>(stream.GetWriteDataPointer(size, 8));
        if (words == nullptr)
            break;
        for (size_t i = 0; i < size / 8; i++, word += kStreamWordStep)
        {
            words[i] = word;
            checksum += word;
        }
        // Each item is published on its own, so the reader can consume it while the writer fills
        // the next one.
        stream.WriteSubmitData();
        sent += size;
    }
    transfer->writerChecksum = checksum;
    return nullptr;
}

void StreamRead(StreamTransfer* transfer)
{
    ThreadedStreamBuffer& stream = *transfer->stream;
    StreamItemSizes sizes;
    uint64_t word = kStreamFirstWord;
    uint64_t checksum = 0;
    uint64_t mismatches = 0;
    uint32_t item = 0;
    for (uint64_t received = 0; received < transfer->totalBytes; item++)
    {
        const size_t size = sizes.Next(transfer->maxItemWords);
        // A wrong index is counted rather than stopping the loop, so a framing slip still shows in
        // the mismatch total.
        mismatches += stream.ReadValueType<uint32_t>() != item;
        const uint64_t* words = static_cast<const uint64_t*>(stream.GetReadDataPointer(size, 8));
        if (words == nullptr)
        {
            mismatches++;
            break;
        }
        for (size_t i = 0; i < size / 8; i++, word += kStreamWordStep)
        {
            mismatches += words[i] != word;
            checksum += words[i];
        }
        // Releasing each item frees its ring space; a ring much smaller than the transfer only
        // keeps moving because the reader hands space back item by item.
        stream.ReadReleaseData();
        received += size;
    }
    transfer->readerChecksum = checksum;
    transfer->mismatches = mismatches;
}

// The reader runs on the calling thread; WaitForExit ensures the writer has stored writerChecksum
// before the test compares it.
void RunStreamTransfer(StreamTransfer& transfer)
{
    Thread writer;
    writer.Run(&StreamWriterEntry, &transfer);
    StreamRead(&transfer);
    writer.WaitForExit();
}

std::atomic<int> s_ReaderWaitCalls{0};
std::atomic<bool> s_ReaderSleeping{false};
std::atomic<int> s_ReaderIdlePolls{0};
std::atomic<int> s_ReaderIdlePollsBeforeSleep{0};
std::atomic<bool> s_WriterSleeping{false};

// The idle-poll count is captured at the moment the reader reports it is going to sleep, so the
// test can check that the whole spin ran first.
void RecordReaderWait(bool waiting)
{
    if (waiting)
        s_ReaderIdlePollsBeforeSleep = s_ReaderIdlePolls.load();
    s_ReaderWaitCalls++;
    s_ReaderSleeping = waiting;
}

bool CountReaderIdlePoll()
{
    s_ReaderIdlePolls++;
    // Returns false, reporting no useful work, on every poll.
    return false;
}

void RecordWriterWait(bool waiting)
{
    s_WriterSleeping = waiting;
}

struct StreamValueWriter
{
    ThreadedStreamBuffer* stream;
    std::atomic<bool> done{false};
};

void* WriteOneValueEntry(void* data)
{
    StreamValueWriter* writer = static_cast<StreamValueWriter*>(data);
    writer->stream->WriteValueType<int>(99);
    writer->stream->WriteSubmitData();
    writer->done = true;
    return nullptr;
}

struct StreamValueReader
{
    ThreadedStreamBuffer* stream;
    std::atomic<int> value{0};
};

void* ReadOneValueEntry(void* data)
{
    StreamValueReader* reader = static_cast<StreamValueReader*>(data);
    reader->value = reader->stream->ReadValueType<int>();
    reader->stream->ReadReleaseData();
    return nullptr;
}

struct StreamingCopy
{
    ThreadedStreamBuffer* stream;
    const std::vector<uint8_t>* source;
    size_t alignment;
    size_t chunk;
};

void* WriteStreamingEntry(void* data)
{
    StreamingCopy* copy = static_cast<StreamingCopy*>(data);
    copy->stream->WriteStreamingData(copy->source->data(), copy->source->size(), copy->alignment, copy->chunk);
    copy->stream->WriteValueType<uint32_t>(0xC0FFEEu);
    copy->stream->WriteSubmitData();
    return nullptr;
}

std::vector<uint8_t> StreamPattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // Each byte is the top byte of its stream word, so the content changes along the buffer and a
    // shifted or dropped byte is likely to show in the comparison.
    for (size_t i = 0; i < size; i++)
        bytes[i] = uint8_t(StreamWord(i) >> 56);
    return bytes;
}
}

#if defined(MIRUX_TSAN)
// The checker slows every access down several times; the same stream, shorter.
const uint64_t kAcceptanceBytes = 64ull << 20;
#else
// 1 GiB of payload through a 64 KiB ring goes round it at least 16384 times.
const uint64_t kAcceptanceBytes = 1ull << 30;
#endif

TEST(ThreadedStreamBufferTest, OneGibibyteThroughA64KibRing_ArrivesIntact)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemTest);
    StreamTransfer transfer;
    transfer.stream = &stream;
    transfer.totalBytes = kAcceptanceBytes;
    // maxItemWords 2048 allows items of up to 16 KiB, a quarter of the ring.
    transfer.maxItemWords = 2048;
    RunStreamTransfer(transfer);
    EXPECT_EQ(0u, transfer.mismatches);
    EXPECT_EQ(transfer.writerChecksum, transfer.readerChecksum);
    // Equal totals mean the reader released every byte the writer submitted, including bytes
    // skipped at lap ends.
    EXPECT_EQ(stream.GetBytesWritten(), stream.GetBytesRead());
}

TEST(ThreadedStreamBufferTest, Counters_CrossTwoToThe32Intact)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemTest);
    // Both totals start 5001 short of 2^32.
    const uint32_t start = 0xFFFFFFFFu - 5000;
    stream.SetCountersForTests(start);
    StreamTransfer transfer;
    transfer.stream = &stream;
    transfer.totalBytes = 4 << 20;
    transfer.maxItemWords = 200;
    RunStreamTransfer(transfer);
    EXPECT_EQ(0u, transfer.mismatches);
    EXPECT_EQ(transfer.writerChecksum, transfer.readerChecksum);
    // Both totals wrapped, well past the start.
    EXPECT_LT(stream.GetBytesRead(), start);
    // The wrapped total is the bytes moved minus 5001. Items are at most 1600 bytes, so 4 MiB of
    // payload takes at least 2622 items, and their 4-byte indices alone add 10488 bytes, which
    // keeps the total above 4 MiB.
    EXPECT_GT(stream.GetBytesRead(), uint32_t(4 << 20));
    EXPECT_EQ(stream.GetBytesWritten(), stream.GetBytesRead());
}

TEST(ThreadedStreamBufferTest, ItemNotFittingBeforeTheEnd_StartsTheNextLapOnBothSides)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    const char* base = static_cast<const char*>(stream.GetBuffer());
    struct Twelve
    {
        uint32_t words[3];
    };
    for (uint32_t i = 0; i < 5; i++)
        ASSERT_TRUE(stream.WriteValueType(Twelve{{i, i, i}}));
    // Five 12-byte items fill 60 of the 64 bytes, leaving 4.
    EXPECT_EQ(60u, stream.GetWritePosition());
    stream.WriteSubmitData();
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(i, stream.ReadValueType<Twelve>().words[2]);
    stream.ReadReleaseData();

    // 60 + 12 > 64: the sixth item goes to offset 0 of the next lap.
    void* written = stream.GetWriteDataPointer(12);
    ASSERT_EQ(base, written);
    memcpy(written, "twelve bytes", 12);
    EXPECT_EQ(12u, stream.GetWritePosition());
    stream.WriteSubmitData();
    // The 4 unused bytes at the end of the first lap count as written, so the total is 64 + 12 and
    // not 60 + 12.
    EXPECT_EQ(64u + 12u, stream.GetBytesWritten());

    const void* read = stream.GetReadDataPointer(12);
    EXPECT_EQ(base, read);
    EXPECT_EQ(0, memcmp(read, "twelve bytes", 12));
    EXPECT_EQ(12u, stream.GetReadPosition());
    stream.ReadReleaseData();
    // The reader wraps at the same item and counts the same 4 skipped bytes.
    EXPECT_EQ(64u + 12u, stream.GetBytesRead());
}

TEST(ThreadedStreamBufferTest, GrowableBuffer_GrowsByTheRuleAndKeepsItsData)
{
    const struct
    {
        size_t capacity;
        size_t end;
        size_t grown;
    } cases[] = {{1000, 1500, 4096}, {8192, 8200, 16384}, {0, 4, 4096}, {4096, 20000, 20000}};
    for (const auto& c : cases)
    {
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, c.capacity, kMemTest);
        std::vector<uint8_t> pattern = StreamPattern(c.end);
        void* target = stream.GetWriteDataPointer(c.end);
        ASSERT_NE(nullptr, target);
        memcpy(target, pattern.data(), c.end);
        EXPECT_EQ(c.grown, stream.GetCapacity()) << c.capacity << " → " << c.end;
        EXPECT_EQ(c.end, stream.GetCurrentSize());
        stream.WriteSubmitData();
        const void* back = stream.GetReadDataPointer(c.end);
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(0, memcmp(back, pattern.data(), c.end));
    }

    // Values written before a growth are still read back after it.
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 16, kMemTest);
    // 3000 ints grow a 16-byte buffer many times: 3000 * 4 = 12000 bytes. They are read back
    // without release on the same thread.
    for (int i = 0; i < 3000; i++)
        stream.WriteValueType(i);
    stream.WriteSubmitData();
    EXPECT_EQ(12000u, stream.GetCurrentSize());
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(i, stream.ReadValueType<int>());
}

TEST(ThreadedStreamBufferTest, StreamingData_LargerThanTheRingArrivesInAlignedPieces)
{
    const struct
    {
        size_t size;
        size_t alignment;
        size_t chunk;
    } cases[] = {{100000, 4, 512}, {100000, 16, 1000}, {4097, 64, 2048}, {3, 1, 1}, {0, 8, 64}};
    for (const auto& c : cases)
    {
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemTest);
        const std::vector<uint8_t> source = StreamPattern(c.size);
        StreamingCopy copy = {&stream, &source, c.alignment, c.chunk};
        Thread writer;
        writer.Run(&WriteStreamingEntry, &copy);
        std::vector<uint8_t> received(c.size, 0);
        stream.ReadStreamingData(received.data(), c.size, c.alignment, c.chunk);
        // The marker written after the streamed data checks that both sides consumed the same
        // number of bytes, padding included.
        EXPECT_EQ(0xC0FFEEu, stream.ReadValueType<uint32_t>()) << "size " << c.size;
        stream.ReadReleaseData();
        writer.WaitForExit();
        EXPECT_EQ(source, received) << "size " << c.size << " alignment " << c.alignment;
    }
}

TEST(ThreadedStreamBufferTest, StreamingData_WithoutDestinationIsSkipped)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemTest);
    const std::vector<uint8_t> source = StreamPattern(10000);
    StreamingCopy copy = {&stream, &source, 4, stream.GetDefaultChunkSize()};
    // The default chunk is half the 1024-byte capacity.
    EXPECT_EQ(512u, copy.chunk);
    Thread writer;
    writer.Run(&WriteStreamingEntry, &copy);
    // A null destination makes the reader skip all 10000 bytes, which must still leave it at the
    // marker.
    stream.ReadStreamingData(nullptr, source.size(), 4, stream.GetDefaultChunkSize());
    EXPECT_EQ(0xC0FFEEu, stream.ReadValueType<uint32_t>());
    stream.ReadReleaseData();
    writer.WaitForExit();
}

TEST(ThreadedStreamBufferTest, ReaderWithoutData_SleepsUntilTheNextSubmit)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, kMemTest);
    s_ReaderWaitCalls = 0;
    s_ReaderSleeping = false;
    s_ReaderIdlePolls = 0;
    stream.SetReaderWaitHook(&RecordReaderWait);
    stream.SetReaderIdleHook(&CountReaderIdlePoll);
    StreamValueReader reader;
    reader.stream = &stream;
    Thread thread;
    thread.Run(&ReadOneValueEntry, &reader);

    // Waits for an event, not for a time: the hook reports the reader asleep.
    while (!s_ReaderSleeping.load())
        Thread::Sleep(0.0005);
    // Written only once the reader reports sleeping, so this submit must wake it through its
    // semaphore.
    stream.WriteValueType<int>(42);
    stream.WriteSubmitData();
    thread.WaitForExit();
    EXPECT_EQ(42, reader.value.load());
    // Two hook calls: true before the sleep and false after the wake.
    EXPECT_EQ(2, s_ReaderWaitCalls.load());
    EXPECT_FALSE(s_ReaderSleeping.load());
    // The idle hook is polled through the whole spin before the reader sleeps.
    EXPECT_GE(s_ReaderIdlePollsBeforeSleep.load(), 10000);
}

TEST(ThreadedStreamBufferTest, WriterOfAFullRing_SleepsUntilTheReaderReleases)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    s_WriterSleeping = false;
    stream.SetWriterWaitHook(&RecordWriterWait);
    // Sixteen 4-byte ints fill the 64-byte ring exactly, so the thread's extra write has no room
    // and must sleep.
    for (int i = 0; i < 16; i++)
        ASSERT_TRUE(stream.WriteValueType(i));
    stream.WriteSubmitData();

    StreamValueWriter writer;
    writer.stream = &stream;
    Thread thread;
    thread.Run(&WriteOneValueEntry, &writer);
    while (!s_WriterSleeping.load())
        Thread::Sleep(0.0005);
    // Checked while the writer reports sleeping, so its value cannot be written yet.
    EXPECT_FALSE(writer.done.load());

    // The writer's item does not fit after offset 64, so it starts the next lap at offset 0;
    // releasing the first value frees those 4 bytes.
    EXPECT_EQ(0, stream.ReadValueType<int>());
    stream.ReadReleaseData();
    thread.WaitForExit();
    EXPECT_TRUE(writer.done.load());
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(i, stream.ReadValueType<int>());
    EXPECT_EQ(99, stream.ReadValueType<int>());
}

TEST(ThreadedStreamBufferTest, CompleteMemory_IsReadAndReadingPastItsEndFailsWithoutWaiting)
{
    const uint32_t values[4] = {10, 20, 30, 40};
    // The stream reads the caller's 16 bytes in place as a fixed buffer, with all of them counted
    // as written.
    ThreadedStreamBuffer stream(values, sizeof(values));
    EXPECT_EQ(ThreadedStreamBuffer::kModeFixed, stream.GetMode());
    EXPECT_EQ(uint32_t(sizeof(values)), stream.GetBytesWritten());
    for (uint32_t expected : values)
        EXPECT_EQ(expected, stream.ReadValueType<uint32_t>());

    LogCapture log;
    ConsoleCapture console;
    // A fifth read finds no data, and a fixed buffer has no writer to wait for, so it returns a
    // zero value and logs one error.
    EXPECT_EQ(0u, stream.ReadValueType<uint32_t>());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    // The caller's memory is not the stream's to free or write.
    EXPECT_EQ(nullptr, stream.GetWriteDataPointer(4));
}

TEST(ThreadedStreamBufferTest, RequestsThatCanNeverBeMet_AreRefusedWithAnError)
{
    LogCapture log;
    ConsoleCapture console;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    // Seven refusals, each logged: 65 bytes exceed the 64-byte ring, SIZE_MAX does too, 3 is not a
    // power of two, 128 exceeds the 64 maximum alignment, the 65-byte read, and then the two
    // streaming calls below.
    EXPECT_EQ(nullptr, ring.GetWriteDataPointer(65));
    EXPECT_EQ(nullptr, ring.GetWriteDataPointer(SIZE_MAX));
    EXPECT_EQ(nullptr, ring.GetWriteDataPointer(8, 3));
    EXPECT_EQ(nullptr, ring.GetWriteDataPointer(8, 128));
    EXPECT_EQ(nullptr, ring.GetReadDataPointer(65));
    // A chunk of 0 never ends; a first piece larger than the ring never fits.
    const uint8_t bytes[100] = {};
    ring.WriteStreamingData(bytes, sizeof(bytes), 4, 0);
    ring.WriteStreamingData(bytes, sizeof(bytes), 4, 128);
    EXPECT_EQ(0u, ring.GetWritePosition());
    EXPECT_EQ(7u, log.Entries().size());

    // A fixed buffer that is full cannot wait for a reader that does not exist.
    log.Clear();
    ThreadedStreamBuffer fixed(ThreadedStreamBuffer::kModeFixed, 16, kMemTest);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(fixed.WriteValueType(i));
    // Four ints fill the 16 bytes; the fifth fails with one error instead of waiting.
    EXPECT_FALSE(fixed.WriteValueType(4));
    EXPECT_EQ(1u, log.Entries().size());

    log.Clear();
    // 2^40 bytes exceed kMaxBufferSize, so creation logs one error and leaves a capacity of 0.
    ThreadedStreamBuffer huge(ThreadedStreamBuffer::kModeThreaded, size_t(1) << 40, kMemTest);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(0u, huge.GetCapacity());
}

TEST(ThreadedStreamBufferTest, ResetAndResetWriteState_ReturnToEmpty)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 64, kMemTest);
    // A double takes 8 bytes, which becomes the growable stream's current size.
    stream.WriteValueType(1.5);
    stream.WriteSubmitData();
    EXPECT_EQ(8u, stream.GetCurrentSize());
    // Rewinds the write position and the written total to 0.
    stream.ResetWriteState();
    EXPECT_EQ(0u, stream.GetWritePosition());
    EXPECT_EQ(0u, stream.GetBytesWritten());

    // Leaves an empty fixed-mode stream with no buffer.
    stream.Reset();
    EXPECT_EQ(ThreadedStreamBuffer::kModeFixed, stream.GetMode());
    EXPECT_EQ(nullptr, stream.GetBuffer());
    EXPECT_EQ(0u, stream.GetCapacity());

    // Created again, in any mode.
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 128);
    EXPECT_EQ(128u, stream.GetCapacity());
    // The default chunk is half of 128.
    EXPECT_EQ(64u, stream.GetDefaultChunkSize());
    EXPECT_TRUE(stream.WriteValueType(7));
    stream.WriteSubmitData();
    EXPECT_EQ(7, stream.ReadValueType<int>());
}
