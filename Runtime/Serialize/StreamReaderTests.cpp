/*
 * Checks the stream passes end to end. StreamWriter output is compared byte for byte with
 * hand-laid images, then read back through StreamReader or SwappedStreamReader over a
 * MemoryCacheReader. Each test also compares the reader's final position with the image size, so a
 * skipped or extra byte shows. Helpers write a value, read one, build images from bytes or from
 * big-endian values, and count logged messages. A persistent manager stub gives file-mode
 * references a mapping that can be traced by hand. Corrupt-count cases check that one message is
 * logged, the target is emptied and later fields read as zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TestPersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One field of each common kind: a byte, a bool, an int, a string, a bulk array of 16-bit values,
// and an object reference.
struct StreamTestRecord
{
    MIRUX_DECLARE_SERIALIZE(StreamTestRecord)
    uint8_t small = 0;
    bool flag = false;
    int32_t whole = 0;
    core::string text;
    dynamic_array<uint16_t> halves;
    PPtr<Object> reference;
};

template<class TransferFunction>
void StreamTestRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(small);
    // Only the bool carries kAlignBytesFlag, so two zero bytes follow it and the int starts at
    // offset 4.
    transfer.Transfer(flag, "flag", kAlignBytesFlag);
    TRANSFER(whole);
    TRANSFER(text);
    TRANSFER(halves);
    TRANSFER(reference);
}

// Everything else a class may hold: wide numbers, nested arrays, pairs.
struct StreamTestWideRecord
{
    MIRUX_DECLARE_SERIALIZE(StreamTestWideRecord)
    int16_t half = 0;
    int64_t wide = 0;
    float single = 0;
    double precise = 0;
    std::vector<core::string> names;
    std::vector<StreamTestRecord> records;
    std::pair<int32_t, core::string> pair;
    std::vector<PPtr<Object> > references;
};

template<class TransferFunction>
void StreamTestWideRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(half);
    TRANSFER(wide);
    TRANSFER(single);
    TRANSFER(precise);
    TRANSFER(names);
    TRANSFER(records);
    TRANSFER(pair);
    TRANSFER(references);
}

// The writer must report a successful Finish before the bytes are handed back; the options pick
// file or memory mode for references.
template<class T>
dynamic_array<uint8_t> StreamTestWrite(T& value, uint32_t options = kNoTransferInstructionFlags)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(options);
    writer.GetCachedWriter().Open(&memory);
    writer.Transfer(value, "value");
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return bytes;
}

// Answers the position the reader ended at.
template<class Reader, class T>
uint64_t StreamTestRead(dynamic_array<uint8_t>& bytes, T& value, uint32_t options = kNoTransferInstructionFlags)
{
    // The reader is bounded to the whole buffer, so a read past its end is caught rather than
    // running on.
    MemoryCacheReader memory(bytes);
    Reader reader(options, kMemSerialization);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    reader.Transfer(value, "value");
    return reader.GetCachedReader().Close();
}

// Copies a hand-laid image into the kMemSerialization buffer type that MemoryCacheReader takes.
dynamic_array<uint8_t> StreamTestBytes(const std::vector<uint8_t>& image)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(image.data(), image.data() + image.size());
    return bytes;
}

std::vector<uint8_t> StreamTestImage(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Counts entries whose message contains the text anywhere, so a test can require a message exactly
// once.
size_t StreamTestCountMessages(const LogCapture& log, const char* text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// A big-endian image built value by value.
struct StreamTestBigEndian
{
    std::vector<uint8_t> bytes;
    template<class T>
    StreamTestBigEndian& Add(T value)
    {
        // The value's bytes are pushed last to first, the reverse of the host's order; on the
        // little-endian host these images assume, that gives big-endian, which SwappedStreamReader
        // swaps back.
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = sizeof(T); i > 0; --i)
            bytes.push_back(raw[i - 1]);
        return *this;
    }
    StreamTestBigEndian& Raw(const char* text, size_t size)
    {
        bytes.insert(bytes.end(), text, text + size);
        return *this;
    }
    StreamTestBigEndian& Align()
    {
        // Pads with zeros to a multiple of 4 counted from the image start, which matches the
        // reader's Align because reading starts at offset 0.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// Maps identifier n to file n / 2 and path n * 1000, and back.
class StreamTestPersistentManager : public TestPersistentManager
{
public:
    // Example: identifier 8 maps to file 4 and path 8000; going back only the path is used, 8000 /
    // 1000 = 8, so the file index is never checked.
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        FileReference reference;
        reference.fileIndex = instanceID / 2;
        reference.pathID = int64_t(instanceID) * 1000;
        return reference;
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        return int32_t(reference.pathID / 1000);
    }
};
}

TEST(StreamPasses, WriteLaysFieldsOutInOrderWithAlignmentAndReadsThemBack)
{
    StreamTestRecord record;
    record.small = 0x11;
    record.flag = true;
    record.whole = 0x01020304;
    record.text = "abcde";
    record.halves.push_back(1);
    record.halves.push_back(2);
    record.halves.push_back(3);
    record.reference = PPtr<Object>::FromInstanceID(-6);

    // Layout traced: byte, bool and two pad bytes (4), the int (4), count 5 plus "abcde" plus 3
    // pad (12), count 3 plus three 2-byte values plus 2 pad (12), the reference (12), 44 bytes in
    // all, little-endian as the image shows.
    dynamic_array<uint8_t> bytes = StreamTestWrite(record, kIsObjectCopy);
    const std::vector<uint8_t> expected = {
        0x11, 0x01, 0, 0,                           // byte, bool, aligned after the bool
        0x04, 0x03, 0x02, 0x01,                     // int
        5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0, // string, aligned
        3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0,         // vector of UInt16, aligned
        0xFA, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, // reference in memory: identifier, 8 zeros
    };
    EXPECT_EQ(expected, StreamTestImage(bytes));

    StreamTestRecord back;
    // The old text carries another label, so the read must switch it to kMemString before
    // resizing.
    back.text = core::string("old", kMemSerialization);
    // Ending exactly at the image size proves every padding byte was consumed.
    EXPECT_EQ(bytes.size(), StreamTestRead<StreamReader>(bytes, back, kIsObjectCopy));
    EXPECT_EQ(0x11, back.small);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(0x01020304, back.whole);
    EXPECT_EQ(core::string("abcde"), back.text);
    EXPECT_EQ(kMemString, back.text.get_memory_label());
    ASSERT_EQ(3u, back.halves.size());
    EXPECT_EQ(3, back.halves[2]);
    EXPECT_EQ(-6, back.reference.GetInstanceID());
}

TEST(StreamPasses, NestedArraysStringsPairsAndWideNumbersRoundTrip)
{
    StreamTestWideRecord record;
    record.half = -2;
    record.wide = -0x123456789ALL;
    record.single = 1.5f;
    record.precise = -0.25;
    record.names.push_back(core::string("first"));
    record.names.push_back(core::string(""));
    // The empty name and the long one cover a zero count and a string too long to stay inline.
    record.names.push_back(core::string("a longer name than fits inline"));
    StreamTestRecord inner;
    inner.whole = 77;
    inner.text = "inner";
    inner.halves.push_back(9);
    record.records.push_back(inner);
    record.records.push_back(StreamTestRecord());
    record.pair = std::make_pair(5, core::string("five"));
    record.references.push_back(PPtr<Object>::FromInstanceID(-12));
    record.references.push_back(PPtr<Object>());

    dynamic_array<uint8_t> bytes = StreamTestWrite(record);
    // The image must end on a 4-byte boundary after all the nested arrays and the pair.
    EXPECT_EQ(0u, bytes.size() % 4);
    StreamTestWideRecord back;
    EXPECT_EQ(bytes.size(), StreamTestRead<StreamReader>(bytes, back));
    EXPECT_EQ(-2, back.half);
    EXPECT_EQ(-0x123456789ALL, back.wide);
    EXPECT_EQ(1.5f, back.single);
    EXPECT_EQ(-0.25, back.precise);
    ASSERT_EQ(3u, back.names.size());
    EXPECT_EQ(core::string("a longer name than fits inline"), back.names[2]);
    EXPECT_TRUE(back.names[1].empty());
    ASSERT_EQ(2u, back.records.size());
    EXPECT_EQ(77, back.records[0].whole);
    EXPECT_EQ(core::string("inner"), back.records[0].text);
    ASSERT_EQ(1u, back.records[0].halves.size());
    EXPECT_EQ(9, back.records[0].halves[0]);
    EXPECT_TRUE(back.records[1].text.empty());
    EXPECT_EQ(5, back.pair.first);
    EXPECT_EQ(core::string("five"), back.pair.second);
    ASSERT_EQ(2u, back.references.size());
    EXPECT_EQ(-12, back.references[0].GetInstanceID());
    // A default reference is written as identifier 0 and reads back as 0.
    EXPECT_EQ(0, back.references[1].GetInstanceID());
}

TEST(StreamPasses, ReferencesTravelAsFileReferencesInFileModeAndAsIdentifiersInMemory)
{
    StreamTestPersistentManager manager;
    PPtr<Object> reference = PPtr<Object>::FromInstanceID(8);

    dynamic_array<uint8_t> fileBytes = StreamTestWrite(reference, kReadWriteFromSerializedFile);
    // 8000 is 0x1F40, stored little-endian as 0x40 0x1F after file index 4; reading back maps path
    // 8000 to 8000 / 1000 = 8.
    const std::vector<uint8_t> fileImage = {4, 0, 0, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0}; // file 4, path 8000
    EXPECT_EQ(fileImage, StreamTestImage(fileBytes));
    PPtr<Object> fileBack;
    StreamTestRead<StreamReader>(fileBytes, fileBack, kReadWriteFromSerializedFile);
    EXPECT_EQ(8, fileBack.GetInstanceID());

    // Memory mode never asks the persistent manager, and skips the 8 bytes whatever they hold.
    dynamic_array<uint8_t> memoryBytes = StreamTestWrite(reference, kIsObjectCopy);
    const std::vector<uint8_t> memoryImage = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memoryImage, StreamTestImage(memoryBytes));
    // Nonzero bytes after the identifier show that the reader skips the 8 bytes without looking at
    // them.
    dynamic_array<uint8_t> noisy = StreamTestBytes({8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    PPtr<Object> memoryBack;
    EXPECT_EQ(12u, StreamTestRead<StreamReader>(noisy, memoryBack, kIsObjectCopy));
    EXPECT_EQ(8, memoryBack.GetInstanceID());
}

TEST(StreamPasses, SwappedReaderReadsBigEndianData)
{
    // half, wide, single, precise, names, records, pair, references; no
    // padding between numbers, Align after arrays, strings and the bool.
    StreamTestBigEndian data;
    // Padding traced: count plus "abc" is 7 bytes, padded to 8; byte, bool and two pad bytes
    // precede whole; count plus "hi" is 6, padded to 8; count plus two halves is 8, already
    // aligned; the pair's empty string is only its count.
    data.Add(int16_t(-2))
        .Add(int64_t(-0x123456789ALL))
        .Add(1.5f)
        .Add(-0.25)
        .Add(int32_t(1)).Add(int32_t(3)).Raw("abc", 3).Align()
        .Add(int32_t(1))
        .Raw("\x11\x01", 2).Align().Add(int32_t(0x01020304))     // small, flag, whole
        .Add(int32_t(2)).Raw("hi", 2).Align()                     // text
        .Add(int32_t(2)).Add(uint16_t(0x0102)).Add(uint16_t(0x0304)).Align() // halves
        .Add(int32_t(-6)).Add(int64_t(0))                         // reference, memory mode
        .Add(int32_t(7)).Add(int32_t(0))                          // pair (7, "")
        .Add(int32_t(1)).Add(int32_t(-12)).Add(int64_t(0));
    dynamic_array<uint8_t> bytes = StreamTestBytes(data.bytes);

    StreamTestWideRecord back;
    // kIsObjectCopy keeps references in memory mode, so -6 and -12 are read as identifiers with no
    // persistent manager involved.
    EXPECT_EQ(bytes.size(), StreamTestRead<SwappedStreamReader>(bytes, back, kIsObjectCopy | kSwapEndianess));
    EXPECT_EQ(-2, back.half);
    EXPECT_EQ(-0x123456789ALL, back.wide);
    EXPECT_EQ(1.5f, back.single);
    EXPECT_EQ(-0.25, back.precise);
    ASSERT_EQ(1u, back.names.size());
    EXPECT_EQ(core::string("abc"), back.names[0]);
    ASSERT_EQ(1u, back.records.size());
    EXPECT_EQ(0x11, back.records[0].small);
    EXPECT_TRUE(back.records[0].flag);
    EXPECT_EQ(0x01020304, back.records[0].whole);
    EXPECT_EQ(core::string("hi"), back.records[0].text);
    ASSERT_EQ(2u, back.records[0].halves.size());
    // The halves are read in bulk and then each is swapped, so stored bytes 01 02 read as 0x0102.
    EXPECT_EQ(0x0102, back.records[0].halves[0]);
    EXPECT_EQ(0x0304, back.records[0].halves[1]);
    EXPECT_EQ(-6, back.records[0].reference.GetInstanceID());
    EXPECT_EQ(7, back.pair.first);
    ASSERT_EQ(1u, back.references.size());
    EXPECT_EQ(-12, back.references[0].GetInstanceID());
}

TEST(StreamPasses, AnyNonZeroStoredByteReadsAsTrue)
{
    // Image traced: bool byte 2, then 3 pad bytes from kAlignBytesFlag; count 3; elements 0, 0xFF,
    // 1; and a trailing zero the array read must consume for the reader to end at 12.
    dynamic_array<uint8_t> bytes = StreamTestBytes({2, 0, 0, 0, 3, 0, 0, 0, 0, 0xFF, 1, 0});
    bool single = false;
    dynamic_array<bool> many(kMemSerialization);
    {
        MemoryCacheReader memory(bytes);
        StreamReader reader(kNoTransferInstructionFlags, kMemSerialization);
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        reader.Transfer(single, "single", kAlignBytesFlag);
        reader.Transfer(many, "many");
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().Close());
    }
    EXPECT_TRUE(single);
    ASSERT_EQ(3u, many.size());
    EXPECT_FALSE(many[0]);
    // 0xFF must read as true, because the bulk fix-up turns any nonzero byte into a true bool.
    EXPECT_TRUE(many[1]);
    EXPECT_TRUE(many[2]);
}

TEST(StreamPasses, RawBlocksStoreCountBytesAndPaddingAndReadWithOrWithoutDestination)
{
    struct Case
    {
        uint32_t size;
        uint64_t streamBytes;
    };
    // Each case is the block size and the position after the block: 5 gives count 4 plus 5 bytes
    // plus 3 pad, 12; 0 gives only the count, 4, since an empty block skips Align; 8 gives 12 with
    // no pad; 3 gives 4 + 3 + 1 = 8.
    const Case cases[] = {{5, 12}, {0, 4}, {8, 12}, {3, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        dynamic_array<uint8_t> bytes(kMemSerialization);
        {
            MemoryCacheWriter memory(bytes);
            StreamWriter writer(kNoTransferInstructionFlags);
            writer.GetCachedWriter().Open(&memory);
            writer.TransferTypelessData(c.size, "image data");
            writer.TransferTypelessDataBytes(c.size, source);
            int32_t after = 99;
            writer.Transfer(after, "after");
            ASSERT_TRUE(writer.GetCachedWriter().Finish());
        }
        // The int written after the block adds its 4 bytes.
        ASSERT_EQ(c.streamBytes + 4, bytes.size());

        for (int withDestination = 0; withDestination < 2; ++withDestination)
        {
            MemoryCacheReader memory(bytes);
            StreamReader reader(kNoTransferInstructionFlags, kMemSerialization);
            reader.GetCachedReader().Open(&memory, 0, bytes.size());
            uint32_t count = 1234;
            reader.TransferTypelessData(count, "image data");
            EXPECT_EQ(c.size, count);
            uint8_t destination[8] = {};
            // A null destination skips the bytes, yet it must leave the cursor where a copy would.
            reader.TransferTypelessDataBytes(count, withDestination ? destination : nullptr);
            EXPECT_EQ(c.streamBytes, reader.GetCachedReader().GetPosition());
            int32_t after = 0;
            reader.Transfer(after, "after");
            EXPECT_EQ(99, after);
            if (withDestination)
            {
                EXPECT_EQ(0, std::memcmp(source, destination, c.size));
            }
            reader.GetCachedReader().Close();
        }
    }
}

TEST(StreamPasses, CountsTheDataCannotHoldAreReportedAndReadNothing)
{
    struct Case
    {
        const char* what;
        uint32_t storedCount;
    };
    // 8 bytes follow each count.
    const Case cases[] = {
        {"huge", 0x7FFFFFF0u},
        {"negative", 0xFFFFFFFFu},
        {"just too many", 9u},
    };
    // Each stored count exceeds the 8 bytes left: 0x7FFFFFF0 and 9 by size, and 0xFFFFFFFF because
    // as an int32 it is -1 and negative counts are refused.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image(4 + 8, 'x');
        std::memcpy(image.data(), &c.storedCount, 4);
        dynamic_array<uint8_t> bytes = StreamTestBytes(image);

        LogCapture log;
        core::string text("kept?");
        int32_t after = 5;
        {
            MemoryCacheReader memory(bytes);
            StreamReader reader(kNoTransferInstructionFlags, kMemSerialization);
            reader.GetCachedReader().Open(&memory, 0, bytes.size());
            reader.Transfer(text, "text");
            // After the refused count the reader sits past its end, so after reads 0 instead of
            // keeping 5.
            reader.Transfer(after, "after");
            reader.GetCachedReader().Close();
            EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
        }
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(0, after);
        // Exactly one message, although after also reads past the end, shows the corruption is
        // reported once.
        EXPECT_EQ(1u, StreamTestCountMessages(log, "The file 'MemoryStream' is corrupted!"));
    }

    // Bulk elements are bounded by their size: 3 ints do not fit in 8 bytes.
    dynamic_array<uint8_t> bytes = StreamTestBytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    LogCapture log;
    dynamic_array<int32_t> numbers(kMemSerialization);
    numbers.push_back(1);
    // The preset element must be gone afterwards, so a refused count clears the array instead of
    // leaving old data.
    StreamTestRead<StreamReader>(bytes, numbers);
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(1u, StreamTestCountMessages(log, "is corrupted!"));

    // A raw block count is bounded the same way and reads as 0.
    dynamic_array<uint8_t> blockBytes = StreamTestBytes({0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});
    MemoryCacheReader memory(blockBytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemSerialization);
    reader.GetCachedReader().Open(&memory, 0, blockBytes.size());
    uint32_t count = 1;
    // The stored bytes give 0x7FFFFFF0 against 4 bytes left; count starts at 1 so its reset to 0
    // is visible.
    reader.TransferTypelessData(count, "image data");
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
    reader.GetCachedReader().Close();
}
