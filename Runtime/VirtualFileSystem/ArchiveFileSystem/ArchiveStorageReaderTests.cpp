/*
 * Tests the archive reader against archives built by the test writer. Each layout name is written,
 * read back and compared byte for byte with its source files. Every truncation of a small archive
 * must fail quietly, and single header fields are patched to huge or wrong values to check the
 * result code and the logged messages. The remaining tests cover block reads, the legacy web
 * directory that is collected piece by piece, the legacy node flags and the counted open and
 * close-when-idle behaviour. Archives are saved under the fixture folder with SaveBytes and read
 * through ArchiveReaderHolder or the ReadArchiveHeaderFrom helpers, while LogCapture checks that
 * only invalid input (-1) logs a message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveTestFixture.h"

namespace
{
// Both legacy layouts put their directory at the start of the data stream and take node flags from
// the path, so several checks below branch on this.
bool IsLegacyLayout(const std::string& name)
{
    return name == "legacy-web" || name == "legacy-raw";
}

// Writes value big-endian: 0x01020304 becomes bytes 01 02 03 04 from at on. A failing ASSERT_LE
// returns from this helper only; the calling test goes on but is marked failed.
void PatchArchiveU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    ASSERT_LE(at + 4, bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The high word goes first, so all eight bytes end up big-endian.
void PatchArchiveU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    PatchArchiveU32(bytes, at, uint32_t(value >> 32));
    PatchArchiveU32(bytes, at + 4, uint32_t(value));
}

// The expected uncompressed stream of a non-legacy layout: the file bytes back to back, in list
// order.
std::vector<uint8_t> ConcatenateArchiveTestFiles(const std::vector<ArchiveTestFile>& files)
{
    std::vector<uint8_t> stream;
    for (const ArchiveTestFile& file : files)
        stream.insert(stream.end(), file.bytes.begin(), file.bytes.end());
    return stream;
}

// Length of the legacy directory that leads the stream: 4 bytes, then for each file its path, a
// terminator and 8 bytes. For the paths "a" and "bc" this is 4 + 10 + 11 = 25.
size_t LegacyDirectorySize(const std::vector<ArchiveTestFile>& files)
{
    size_t size = 4;
    for (const ArchiveTestFile& file : files)
        size += file.path.size() + 1 + 8;
    return size;
}

// Offsets inside a "stored" archive of the small test files: the 49-byte
// header, the uncompressed blocks info with one block, then the directory.
enum
{
    kStoredVersionAt = 8,
    // The archive size takes 8 bytes (29 to 36), so the info sizes follow at 37 and 41 and the
    // flags at 45, ending the 49-byte header.
    kStoredArchiveSizeAt = 29,
    kStoredInfoCompressedAt = 37,
    kStoredInfoUncompressedAt = 41,
    kStoredFlagsAt = 45,
    // 16 bytes after the header's end at 49.
    kStoredBlockCountAt = 65,
    // The single block entry spans 10 bytes from here, so the node count sits at 79; the flags of
    // block n start at 69 + 10n + 8.
    kStoredFirstBlockAt = 69,
};

// Parameterised over the layout name strings returned by GetArchiveWriterLayoutNames.
class ArchiveLayoutTest : public ArchiveTestFolder, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ArchiveLayoutTest, WrittenArchiveReadsBackByteIdentical)
{
    const std::string name = GetParam();
    ArchiveWriterOptions options = Layout(name.c_str());
    // Small blocks make the large files span many of them; streamed blocks keep several windows each.
    options.blockSize = options.streamedBlocks ? 100000 : 4096;
    const std::vector<ArchiveTestFile> files = MakeArchiveTestFiles(180000);
    const std::string path = SaveBytes("archive", WriteArchive(options, files));

    LogCapture log;
    ArchiveReaderHolder reader;
    // The successful header read leaves one open count, which is released at the end of the test.
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    EXPECT_EQ(reader->GetOpenCount(), 1);
    if (!IsLegacyLayout(name))
    {
        EXPECT_GT(reader->GetBlocks().size(), 2u);
    }

    std::vector<uint8_t> expectedStream = ConcatenateArchiveTestFiles(files);
    if (IsLegacyLayout(name))
    {
        // The legacy directory leads the stream.
        ASSERT_GT(reader->GetDataStreamSize(), expectedStream.size());
        // These zeros only give the expected stream its length; the directory bytes are skipped by
        // the comparison below.
        expectedStream.insert(expectedStream.begin(), LegacyDirectorySize(files), 0);
    }
    ASSERT_EQ(reader->GetDataStreamSize(), expectedStream.size());
    // Only legacy-web defers its directory; every other layout, legacy-raw included, is complete
    // after ReadHeader.
    EXPECT_EQ(reader->IsDirectoryComplete(), name != "legacy-web");

    // One read over the whole stream crosses every block.
    const std::vector<uint8_t> stream = ReadStream(*reader, 0, expectedStream.size());
    ASSERT_EQ(stream.size(), expectedStream.size());
    const size_t skip = IsLegacyLayout(name) ? LegacyDirectorySize(files) : 0;
    EXPECT_TRUE(std::equal(stream.begin() + skip, stream.end(), expectedStream.begin() + skip));
    // The whole-stream read started at offset 0 and ran past the legacy web directory, so it has
    // now been collected.
    ASSERT_TRUE(reader->IsDirectoryComplete());

    const ArchiveNodeList& nodes = reader->GetNodes();
    // The "no-directory" layout writes the data blocks but no node table.
    if (name == "no-directory")
    {
        EXPECT_TRUE(nodes.empty());
    }
    else
    {
        ASSERT_EQ(nodes.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            SCOPED_TRACE(files[i].path);
            EXPECT_STREQ(nodes[i].path.c_str(), files[i].path.c_str());
            EXPECT_EQ(nodes[i].size, files[i].bytes.size());
            // Legacy flags follow from the path through GetArchiveLegacyNodeFlags; the other
            // layouts carry the directory flag written for each file.
            const uint32_t flags = IsLegacyLayout(name) ? GetArchiveLegacyNodeFlags(nodes[i].path) : (files[i].directory ? kArchiveNodeDirectory : 0u);
            EXPECT_EQ(nodes[i].flags, flags);
            if (!files[i].bytes.empty())
            {
                EXPECT_EQ(ReadStream(*reader, nodes[i].offset, nodes[i].size), files[i].bytes);
            }
        }
    }

    // Reads near the end: at the end fails, across it returns what is left.
    bool ok = true;
    // ok receives Read's result: a read starting exactly at the stream end fails and returns
    // nothing.
    EXPECT_TRUE(ReadStream(*reader, expectedStream.size(), 10, &ok).empty());
    EXPECT_FALSE(ok);
    // Asking 1000 bytes from 100 before the end succeeds with the 100 that remain.
    const std::vector<uint8_t> tail = ReadStream(*reader, expectedStream.size() - 100, 1000, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expectedStream.end() - 100));
    EXPECT_EQ(tail.size(), 100u);
    EXPECT_TRUE(log.Entries().empty());
    reader->ReleaseArchiveFile();
    EXPECT_EQ(reader->GetOpenCount(), 0);
}

TEST_P(ArchiveLayoutTest, TruncationAnywhereIsAReadFailureAndNotLogged)
{
    // Each prefix length from 0 up to one byte short must give read failure (1), never invalid
    // (-1), so a cut file is never logged as corrupt. Only the full length reads.
    const std::vector<uint8_t> archive = WriteArchive(Layout(GetParam()), MakeArchiveTestFiles(500));
    LogCapture log;
    for (size_t size = 0; size < archive.size(); ++size)
        ASSERT_EQ(ReadArchiveHeaderFromMemory(archive.data(), size), kArchiveReadFailed) << "cut at " << size;
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(ReadArchiveHeaderFromMemory(archive.data(), archive.size()), kArchiveReadOk);
}

// The range stops after 11 names instead of at the null terminator; the count test below keeps
// that number in step with the list.
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveLayoutTest, ::testing::ValuesIn(GetArchiveWriterLayoutNames(), GetArchiveWriterLayoutNames() + 11),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

TEST(ArchiveWriterLayoutTest, NamesSelectLayoutsAndBadOptionsAreRefused)
{
    const char* const* names = GetArchiveWriterLayoutNames();
    size_t count = 0;
    // The name list ends with a null pointer.
    for (; names[count] != nullptr; ++count)
    {
        ArchiveWriterOptions options;
        EXPECT_TRUE(GetArchiveWriterLayout(names[count], options)) << names[count];
    }
    // The parameterised tests above cover every name.
    EXPECT_EQ(count, 11u);
    ArchiveWriterOptions options;
    options.blockSize = 77;
    // An unknown name is refused and leaves the options untouched, so blockSize keeps 77.
    EXPECT_FALSE(GetArchiveWriterLayout("zip", options));
    EXPECT_EQ(options.blockSize, 77u);

    ConsoleCapture console;
    LogCapture log;
    options = ArchiveWriterOptions();
    // LZ4 with streamed blocks is refused only at Write, with exactly one logged message.
    options.blockKind = kCompressionLz4;
    options.streamedBlocks = true;
    ArchiveStorageWriter writer(options);
    dynamic_array<uint8_t> archive(kMemFile);
    EXPECT_FALSE(writer.Write(archive));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Streamed archive blocks must be LZMA or stored.");
    // An empty first argument is refused as well.
    EXPECT_FALSE(writer.AddFile("", "x", 1));
}

struct ArchiveCorruptionCase
{
    const char* name;
    const char* layout;
    // Patches: offset, value, width in bytes (4 or 8).
    std::vector<std::tuple<size_t, uint64_t, int> > patches;
    // The result code ReadHeader must answer.
    int expected;
    // Prefixes of the expected log messages, in the order they are logged.
    std::vector<std::string> messages;
};

class ArchiveCorruptionTest : public ArchiveTestFolder
{
protected:
    // Writes a 500-file archive in the case's layout, applies the patches big-endian and saves it
    // under the case name, so that the unreadable message names that path. The header is then read
    // with a fresh reader and the logged messages are collected.
    int ReadPatched(const ArchiveCorruptionCase& c, std::vector<std::string>& messages)
    {
        std::vector<uint8_t> archive = WriteArchive(Layout(c.layout), MakeArchiveTestFiles(500));
        for (const auto& patch : c.patches)
        {
            if (std::get<2>(patch) == 8)
                PatchArchiveU64(archive, std::get<0>(patch), std::get<1>(patch));
            else
                PatchArchiveU32(archive, std::get<0>(patch), uint32_t(std::get<1>(patch)));
        }
        const std::string path = SaveBytes(c.name, archive);
        ConsoleCapture console;
        LogCapture log;
        ArchiveReaderHolder reader;
        const int result = reader->ReadHeader(FileEntryData(path.c_str()));
        for (const LogCapture::Entry& entry : log.Entries())
            messages.push_back(entry.message);
        // A failed header read leaves the file released.
        EXPECT_EQ(reader->GetOpenCount(), result == kArchiveReadOk ? 1 : 0);
        return result;
    }
};

TEST_F(ArchiveCorruptionTest, HugeAndWrongFieldsFailWithTheirCodes)
{
    const std::vector<ArchiveTestFile> files = MakeArchiveTestFiles(500);
    // Size of the indexed node table: 8 + 8 + 4 bytes per file, plus its path and terminator. It
    // locates the block count that follows the table.
    size_t nodeTable = 0;
    for (const ArchiveTestFile& file : files)
        nodeTable += 8 + 8 + 4 + file.path.size() + 1;
    // The one 10-byte block entry ends just before the node count; the first node starts after the
    // 4-byte count, at 83.
    const size_t storedNodeCountAt = kStoredFirstBlockAt + 10;
    const size_t storedFirstNodeAt = storedNodeCountAt + 4;
    // "MiruxRaw" version 5: hash and checksum from offset 30, then the level fields.
    const size_t rawHeaderSizeAt = 54, rawLevelsBeforeAt = 58, rawLevelCountAt = 62, rawCompressedAt = 66, rawUncompressedAt = 70, rawDirectoryAt = 82;
    // "MiruxArchive": header position at 13, the header at 21, directory offset at 66, the directory at 70.
    const size_t indexedPositionAt = 13, indexedVersionAt = 21, indexedDirectoryOffsetAt = 66, indexedDataOffsetAt = 70, indexedNodeCountAt = 74;
    // The indexed block count follows the 4-byte node count and the whole node table.
    const size_t indexedBlockCountAt = indexedNodeCountAt + 4 + nodeTable;
    // Adding 16 or more to this value wraps 64 bits, which probes the overflow checks on offsets
    // and sizes.
    const uint64_t huge64 = 0xFFFFFFFFFFFFFFF0ull;
    // Only the prefix; the full message also carries the archive path, as checked further down.
    const std::string unreadable = "Unable to read header from archive file: ";

    // Values that push a table or string past the file's end must answer read failure (1) with
    // nothing logged. Values the format rules out, such as compressed above uncompressed, an
    // unknown kind or signature, or positions going back, answer invalid (-1) with the unreadable
    // message. An unsupported kind logs its own message before that one.
    const std::vector<ArchiveCorruptionCase> cases = {
        { "version7", "stored", { { kStoredVersionAt, 7, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "infoCompressedAboveUncompressed", "stored", { { kStoredInfoCompressedAt, 0xFFFFFFFF, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "infoPastTheEnd", "stored", { { kStoredInfoCompressedAt, 0xFFFFFFF0, 4 }, { kStoredInfoUncompressedAt, 0xFFFFFFF0, 4 } }, kArchiveReadFailed, {} },
        { "infoTooLargeToDecode", "stored", { { kStoredFlagsAt, kArchiveDirectoryInBlocksInfo | kCompressionLz4, 4 }, { kStoredInfoUncompressedAt, 0x7FFFFFFF, 4 } },
            kArchiveReadInvalid, { unreadable } },
        { "infoKind4", "stored", { { kStoredFlagsAt, kArchiveDirectoryInBlocksInfo | 4, 4 } }, kArchiveReadInvalid,
            { "Decompressing this format (4) is not supported on this platform.", unreadable } },
        { "infoAtEndOfEmptyArchive", "stored", { { kStoredFlagsAt, kArchiveDirectoryInBlocksInfo | kArchiveBlocksInfoAtEnd, 4 }, { kStoredArchiveSizeAt, 0, 8 } },
            kArchiveReadFailed, {} },
        { "infoAtEndOfHugeArchive", "stored", { { kStoredFlagsAt, kArchiveDirectoryInBlocksInfo | kArchiveBlocksInfoAtEnd, 4 }, { kStoredArchiveSizeAt, huge64, 8 } },
            kArchiveReadFailed, {} },
        { "blockCountHuge", "stored", { { kStoredBlockCountAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "storedBlockLargerThanItsBytes", "stored", { { kStoredFirstBlockAt, 0xFFFFFFFF, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "blockPastTheEnd", "stored", { { kStoredFirstBlockAt + 4, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "nodeCountHuge", "stored", { { storedNodeCountAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "nodeOffsetHuge", "stored", { { storedFirstNodeAt, huge64, 8 } }, kArchiveReadInvalid, { unreadable } },
        { "nodeSizeHuge", "stored", { { storedFirstNodeAt + 8, huge64, 8 } }, kArchiveReadInvalid, { unreadable } },
        { "unknownSignature", "stored", { { 0, 0x4D697A7A, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "legacyNoLevels", "legacy-raw", { { rawLevelsBeforeAt, 0, 4 }, { rawLevelCountAt, 0, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "legacyLevelsBeforeStreamingAboveCount", "legacy-raw", { { rawLevelsBeforeAt, 5, 4 } }, kArchiveReadFailed, {} },
        { "legacyLevelCountHuge", "legacy-raw", { { rawLevelCountAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "legacyHeaderSizeHuge", "legacy-raw", { { rawHeaderSizeAt, 0xFFFFFFF0, 4 } }, kArchiveReadFailed, {} },
        { "legacyCompressedHuge", "legacy-raw", { { rawCompressedAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "legacyUncompressedHuge", "legacy-raw", { { rawUncompressedAt, 0xFFFFFFFF, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "legacyNodeCountHuge", "legacy-raw", { { rawDirectoryAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "indexedVersion4", "indexed", { { indexedVersionAt, 4, 4 } }, kArchiveReadInvalid, { unreadable } },
        { "indexedHeaderPositionHuge", "indexed", { { indexedPositionAt, huge64, 8 } }, kArchiveReadFailed, {} },
        { "indexedDirectoryOffsetHuge", "indexed", { { indexedDirectoryOffsetAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "indexedDataOffsetHuge", "indexed", { { indexedDataOffsetAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "indexedNodeCountHuge", "indexed", { { indexedNodeCountAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "indexedBlockCountHuge", "indexed", { { indexedBlockCountAt, 0xFFFFFFFF, 4 } }, kArchiveReadFailed, {} },
        { "indexedPositionsGoBack", "indexed", { { indexedBlockCountAt + 4, 0xFFFF, 8 } }, kArchiveReadInvalid, { unreadable } },
    };
    for (const ArchiveCorruptionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        EXPECT_EQ(ReadPatched(c, messages), c.expected);
        // The count must match exactly; each message is then compared as a prefix.
        ASSERT_EQ(messages.size(), c.messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].compare(0, c.messages[i].size(), c.messages[i]), 0) << messages[i];
        // The unreadable message names the archive.
        if (!messages.empty() && c.messages.back() == unreadable)
        {
            EXPECT_EQ(messages.back(), unreadable + m_Root + "/" + c.name);
        }
    }
}

TEST_F(ArchiveCorruptionTest, OverlongStringsAndTinyFilesAreRefused)
{
    // The current signature with its terminator, then version 6 as a big-endian 32-bit value.
    std::vector<uint8_t> archive = { 'M', 'i', 'r', 'u', 'x', 'F', 'S', 0, 0, 0, 0, 6 };
    // A 5000-character string, longer than the reader allows, followed by its terminator.
    archive.insert(archive.end(), 5000, 'x');
    archive.push_back(0);
    // Trailing zeros keep the file from ending inside the header, so the overlong string answers
    // invalid rather than read failure.
    archive.insert(archive.end(), 64, 0);
    ConsoleCapture console;
    LogCapture log;
    EXPECT_EQ(ReadArchiveHeaderFromMemory(archive.data(), archive.size()), kArchiveReadInvalid);
    ASSERT_EQ(log.Entries().size(), 1u);
    // A memory archive has no path, so the message ends after the prefix.
    EXPECT_EQ(log.Entries()[0].message, "Unable to read header from archive file: ");

    const uint8_t nothing = 0;
    // Zero bytes is a read failure, not invalid input.
    EXPECT_EQ(ReadArchiveHeaderFromMemory(&nothing, 0), kArchiveReadFailed);
}

TEST_F(ArchiveCorruptionTest, MissingFileReportsTheOpenFailureOnly)
{
    ConsoleCapture console;
    LogCapture log;
    ArchiveReaderHolder reader;
    const std::string path = m_Root + "/missing.mirux3d";
    // A missing file counts as invalid and logs only the open message, not the unreadable one, and
    // leaves the open count at 0.
    EXPECT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadInvalid);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Unable to open archive file: " + path);
    EXPECT_EQ(reader->GetOpenCount(), 0);
    // The path helper answers the same code.
    EXPECT_EQ(ReadArchiveHeaderFromPath(path.c_str()), kArchiveReadInvalid);
}

class ArchiveReaderTest : public ArchiveTestFolder
{
};

TEST_F(ArchiveReaderTest, ReadsCrossBlocksAndCopyBlocksWhoseSizesAreEqual)
{
    // 5500 bytes in 1000-byte blocks give six blocks: five full and one of 500.
    ArchiveWriterOptions options = Layout("stored");
    options.blockSize = 1000;
    const std::vector<ArchiveTestFile> files = { { "a", MakeArchiveTestBytes(5500, 9), false } };
    std::vector<uint8_t> archive = WriteArchive(options, files);
    // Block 1 claims LZMA, but its sizes are equal: its bytes are copied as they are.
    const size_t flagsAt = kStoredFirstBlockAt + 10 + 8;
    archive[flagsAt + 1] = kCompressionLzma;
    const std::string path = SaveBytes("equal-sizes", archive);

    ArchiveReaderHolder reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    ASSERT_EQ(reader->GetBlocks().size(), 6u);
    EXPECT_EQ(reader->GetBlocks()[1].flags, kCompressionLzma);
    const std::vector<uint8_t>& bytes = files[0].bytes;
    // Blocks 0, 1 and 2 in one read.
    EXPECT_EQ(ReadStream(*reader, 500, 2000), std::vector<uint8_t>(bytes.begin() + 500, bytes.begin() + 2500));
    EXPECT_EQ(ReadStream(*reader, 1000, 1000), std::vector<uint8_t>(bytes.begin() + 1000, bytes.begin() + 2000));
    EXPECT_EQ(reader->GetBlockCache().GetSlotCount(), 1u);
}

TEST_F(ArchiveReaderTest, IndexedArchiveWithoutBlocksFailsEveryRead)
{
    // An empty file and a folder give nodes but no data, so the indexed archive has no blocks.
    const std::vector<ArchiveTestFile> files = { { "empty", {}, false }, { "folder", {}, true } };
    const std::string path = SaveBytes("indexed", WriteArchive(Layout("indexed"), files));
    ArchiveReaderHolder reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    EXPECT_TRUE(reader->GetBlocks().empty());
    EXPECT_EQ(reader->GetNodes().size(), 2u);
    uint8_t byte = 0;
    // Starting at 1 shows that a failed Read sets bytesRead back to 0.
    uint64_t read = 1;
    EXPECT_FALSE(reader->Read(0, 1, &byte, read));
    EXPECT_EQ(read, 0u);
}

TEST_F(ArchiveReaderTest, LegacyWebDirectoryCompletesFromSmallPiecesRead)
{
    const std::vector<ArchiveTestFile> files = MakeArchiveTestFiles(2000);
    const std::string path = SaveBytes("web", WriteArchive(Layout("legacy-web"), files));
    ArchiveReaderHolder reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    EXPECT_STREQ(reader->GetHeader().signature.c_str(), "MiruxWeb");
    EXPECT_FALSE(reader->IsDirectoryComplete());

    // A read ahead of the collected bytes adds nothing.
    ReadStream(*reader, 100, 7);
    EXPECT_FALSE(reader->IsDirectoryComplete());

    const size_t directorySize = LegacyDirectorySize(files);
    // Steps of 7 bytes from 0. With a directory of 100 bytes, completion first shows at offset 98
    // (98 + 7 >= 100), and the extra 14 bytes keep the checks going past that point.
    for (uint64_t offset = 0; offset < directorySize + 14; offset += 7)
    {
        ASSERT_EQ(ReadStream(*reader, offset, 7).size(), 7u);
        ASSERT_EQ(reader->IsDirectoryComplete(), offset + 7 >= directorySize) << offset;
    }
    ASSERT_EQ(reader->GetNodes().size(), files.size());
    // The legacy flag comes from node 3's path, under the extension rule tested below.
    EXPECT_EQ(reader->GetNodes()[3].flags, uint32_t(kArchiveNodeSerializedFile));
    EXPECT_EQ(ReadStream(*reader, reader->GetNodes()[3].offset, 2000), files[3].bytes);
}

TEST_F(ArchiveReaderTest, WebSignatureVersion6ReadsAsTheCurrentLayout)
{
    // The web-signature layout writes version 6, which the reader takes as the current layout
    // under the current signature, with the web-signature flag set in the header.
    const std::string path = SaveBytes("web6", WriteArchive(Layout("web-signature"), MakeArchiveTestFiles(500)));
    ArchiveReaderHolder reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    EXPECT_STREQ(reader->GetHeader().signature.c_str(), "MiruxFS");
    EXPECT_EQ(reader->GetHeader().flags & kArchiveWebSignature, uint32_t(kArchiveWebSignature));
    // The 9-byte signature, the version, both version texts with their terminators and the four sizes.
    EXPECT_EQ(GetArchiveCurrentHeaderLength(reader->GetHeader()), 9u + 4 + 6 + 11 + 8 + 4 + 4 + 4);
}

TEST(ArchiveLegacyNodeFlagsTest, SerializedFilesAreKnownByTheirExtension)
{
    const struct
    {
        const char* path;
        uint32_t flags;
    } cases[] = {
        { "level0", kArchiveNodeSerializedFile },
        { "sharedassets0.assets", kArchiveNodeSerializedFile },
        { "Data/x.sharedAssets", kArchiveNodeSerializedFile },
        { "folder.d/globalgamemanagers", kArchiveNodeSerializedFile },
        { "shared0.resource", 0 },
        { "sharedassets0.resS", 0 },
        { "upper.ASSETS", 0 },
    };
    // Matching is case-sensitive ("upper.ASSETS" gets 0), names without an extension count,
    // ".resource" and ".resS" do not, and a dot in a folder name has no effect.
    for (const auto& c : cases)
        EXPECT_EQ(GetArchiveLegacyNodeFlags(core::string(c.path)), c.flags) << c.path;
}

TEST_F(ArchiveReaderTest, CloseWhenIdleClosesAndReopensTheFile)
{
    ArchiveWriterOptions options = Layout("lz4");
    options.blockSize = 1000;
    // 5000 bytes in 1000-byte LZ4 blocks give five blocks.
    const std::vector<ArchiveTestFile> files = { { "a", MakeArchiveTestBytes(5000, 4), false } };
    const std::string path = SaveBytes("idle", WriteArchive(options, files));

    ArchiveReaderHolder reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    EXPECT_EQ(ReadStream(*reader, 0, 100).size(), 100u);
    // Reading the first 100 bytes leaves one decoded block in the cache.
    EXPECT_EQ(reader->GetBlockCache().GetSlotCount(), 1u);
    // Close-when-idle: the count drops from 1 to 0, which closes the file and empties the cache,
    // so the next read fails.
    reader->ReleaseArchiveFile();
    EXPECT_EQ(reader->GetOpenCount(), 0);
    EXPECT_EQ(reader->GetBlockCache().GetSlotCount(), 0u);
    bool ok = true;
    EXPECT_TRUE(ReadStream(*reader, 0, 100, &ok).empty());
    EXPECT_FALSE(ok);

    // A failed open is reported, counted, and retried by the next open.
    const std::string moved = path + ".moved";
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    {
        ConsoleCapture console;
        LogCapture log;
        // The failed open still raises the count to 1.
        EXPECT_FALSE(reader->OpenArchiveFile());
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Unable to open archive file: " + path);
    }
    ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
    EXPECT_TRUE(reader->OpenArchiveFile());
    // One count for the failed open and one for this successful open.
    EXPECT_EQ(reader->GetOpenCount(), 2);
    // The last block covers 4000 to 4999.
    EXPECT_EQ(ReadStream(*reader, 4000, 1000), std::vector<uint8_t>(files[0].bytes.begin() + 4000, files[0].bytes.end()));
    reader->ReleaseArchiveFile();
    reader->ReleaseArchiveFile();
    EXPECT_EQ(reader->GetOpenCount(), 0);
    // A release at count 0 leaves it at 0.
    reader->ReleaseArchiveFile();
    EXPECT_EQ(reader->GetOpenCount(), 0);

    // Without close-when-idle the file stays open.
    ArchiveReaderHolder kept;
    ASSERT_EQ(kept->ReadHeader(FileEntryData(path.c_str()), 0, false), kArchiveReadOk);
    kept->ReleaseArchiveFile();
    // Without close-when-idle, the release leaves the count at 1 and the file open, so reads still
    // work.
    EXPECT_EQ(kept->GetOpenCount(), 1);
    EXPECT_EQ(ReadStream(*kept, 0, 10).size(), 10u);
}
}
