/*
 * Parses the on-disk tables of archives: big-endian integers, NUL-terminated strings, the headers
 * of the current, legacy and indexed formats, the block table and the node directory. Each reader
 * consumes bytes from a FileAccessor at its current position. It returns kArchiveReadFailed when
 * bytes run out or a count cannot fit in what remains, and kArchiveReadInvalid when the values
 * read contradict each other. The current and legacy header readers start at the format version,
 * after the signature. The indexed reader seeks on its own, from archiveStart, to the offsets it
 * reads.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

const char* const kArchiveSignatureCurrent = "MiruxFS";
const char* const kArchiveSignatureWeb = "MiruxWeb";
const char* const kArchiveSignatureRaw = "MiruxRaw";
const char* const kArchiveSignatureIndexed = "MiruxArchive";

namespace
{
// Minimum encoded sizes, used to reject counts before reserving: a block entry is two u32 sizes
// and two flag bytes (10). A current node is offset u64, size u64, flags u32 and at least a path
// terminator (21). A legacy node is a path terminator and two u32 (9). A level is two u32 (8). An
// indexed block takes one u64 from the first position table and 16 bytes from the second (24).
enum : uint64_t
{
    kArchiveBlockEntrySize = 4 + 4 + 2,
    kArchiveCurrentNodeMinSize = 8 + 8 + 4 + 1,
    kArchiveLegacyNodeMinSize = 1 + 4 + 4,
    kArchiveLevelEntrySize = 4 + 4,
    kArchiveIndexedBlockEntrySize = 8 + 8 + 4 + 4,
};

uint64_t ArchiveFormatRemaining(FileAccessor& file)
{
    const uint64_t size = file.Size();
    const uint64_t position = file.Tell();
    // Clamped to zero when the position lies past the size.
    return position < size ? size - position : 0;
}

bool ArchiveFormatReadBytes(FileAccessor& file, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    // A short read counts as failure, so callers never work on partly filled values.
    return file.Read(size, buffer, read) && read == size;
}

bool ArchiveFormatSeek(FileAccessor& file, uint64_t position)
{
    // Positions above INT64_MAX are refused because Seek takes a signed offset.
    return position <= uint64_t(INT64_MAX) && file.Seek(int64_t(position), kFileOriginBegin);
}

// Room for count entries of at least entrySize bytes each before the end of the data.
bool ArchiveFormatCountFits(FileAccessor& file, uint64_t count, uint64_t entrySize)
{
    // Divides instead of multiplying, so count · entrySize cannot overflow. With 100 bytes left
    // and 10-byte entries, at most 10 entries pass.
    return count <= ArchiveFormatRemaining(file) / entrySize;
}

ArchiveReadResult ArchiveFormatReadVersions(FileAccessor& file, ArchiveStorageHeader& header)
{
    // Minimum player version, then engine version, each as a NUL-terminated string.
    const ArchiveReadResult result = ReadArchiveCString(file, header.minimumPlayerVersion);
    if (result != kArchiveReadOk)
        return result;
    return ReadArchiveCString(file, header.engineVersion);
}

ArchiveReadResult ArchiveFormatReadCurrentNode(FileAccessor& file, ArchiveNode& node)
{
    // Field order on disk: offset, size, flags, then the path.
    if (!ReadArchiveUInt64(file, node.offset) || !ReadArchiveUInt64(file, node.size) || !ReadArchiveUInt32(file, node.flags))
        return kArchiveReadFailed;
    return ReadArchiveCString(file, node.path);
}
}

ArchiveStorageHeader::ArchiveStorageHeader()
    : signature(kArchiveSignatureCurrent)
    , formatVersion(kArchiveCurrentFormatVersion)
    , minimumPlayerVersion("5.x.x")
    , engineVersion("2017.2.0f3")
    , archiveSize(0)
    , blocksInfoCompressedSize(0)
    , blocksInfoUncompressedSize(0)
    , flags(0)
{
}

// Big-endian: bytes 00 00 01 02 give 258.
bool ReadArchiveUInt32(FileAccessor& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ArchiveFormatReadBytes(file, bytes, sizeof(bytes)))
        return false;
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    return true;
}

// The high word comes first: high 1 and low 2 give 0x100000002.
bool ReadArchiveUInt64(FileAccessor& file, uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (!ReadArchiveUInt32(file, high) || !ReadArchiveUInt32(file, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

ArchiveReadResult ReadArchiveCString(FileAccessor& file, core::string& text)
{
    // One spare byte past kArchiveMaxStringLength. A string of exactly the maximum length followed
    // by its NUL is accepted, while one more character before the NUL is invalid. The end of the
    // file before any NUL is a failure.
    char buffer[kArchiveMaxStringLength + 1];
    size_t length = 0;
    for (;;)
    {
        char c;
        if (!ArchiveFormatReadBytes(file, &c, 1))
            return kArchiveReadFailed;
        if (c == '\0')
            break;
        if (length == kArchiveMaxStringLength)
            return kArchiveReadInvalid;
        buffer[length++] = c;
    }
    text.assign(buffer, length);
    return text.size() == length ? kArchiveReadOk : kArchiveReadInvalid;
}

uint64_t GetArchiveCurrentHeaderLength(const ArchiveStorageHeader& header)
{
    // The written length: the signature and its NUL (the web signature's length when that flag is
    // set), the u32 version, both version strings with their NULs, the u64 archive size and three
    // u32. A 7-character signature with versions of 5 and 10 characters gives 8 + 4 + 6 + 11 + 8 +
    // 12 = 49.
    const uint64_t signatureLength = (header.flags & kArchiveWebSignature) != 0 ? strlen(kArchiveSignatureWeb) + 1 : header.signature.size() + 1;
    return signatureLength + 4 + (header.minimumPlayerVersion.size() + 1) + (header.engineVersion.size() + 1) + 8 + 4 + 4 + 4;
}

ArchiveReadResult ReadArchiveCurrentHeader(FileAccessor& file, ArchiveStorageHeader& header)
{
    if (!ReadArchiveUInt32(file, header.formatVersion))
        return kArchiveReadFailed;
    const ArchiveReadResult versions = ArchiveFormatReadVersions(file, header);
    if (versions != kArchiveReadOk)
        return versions;
    if (!ReadArchiveUInt64(file, header.archiveSize) || !ReadArchiveUInt32(file, header.blocksInfoCompressedSize)
        || !ReadArchiveUInt32(file, header.blocksInfoUncompressedSize) || !ReadArchiveUInt32(file, header.flags))
        return kArchiveReadFailed;
    // A version newer than this reader knows, or a compressed blocks info larger than its
    // uncompressed size, is rejected as invalid.
    if (header.formatVersion > kArchiveCurrentFormatVersion || header.blocksInfoUncompressedSize < header.blocksInfoCompressedSize)
        return kArchiveReadInvalid;
    return kArchiveReadOk;
}

ArchiveReadResult ReadArchiveBlocksInfo(FileAccessor& file, bool withDirectory, bool legacyDirectory, uint8_t* hash, ArchiveBlockList& blocks, ArchiveNodeList& nodes)
{
    uint32_t count = 0;
    // The hash comes first, then the block count. The count is checked against the remaining bytes
    // before anything is reserved.
    if (!ArchiveFormatReadBytes(file, hash, kArchiveHashSize) || !ReadArchiveUInt32(file, count))
        return kArchiveReadFailed;
    if (!ArchiveFormatCountFits(file, count, kArchiveBlockEntrySize))
        return kArchiveReadFailed;
    blocks.clear();
    blocks.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveStorageBlock block;
        uint8_t flags[2];
        if (!ReadArchiveUInt32(file, block.uncompressedSize) || !ReadArchiveUInt32(file, block.compressedSize) || !ArchiveFormatReadBytes(file, flags, 2))
            return kArchiveReadFailed;
        // The two flag bytes form a big-endian 16-bit value.
        block.flags = uint16_t((flags[0] << 8) | flags[1]);
        blocks.push_back(block);
    }
    if (blocks.size() != count)
        return kArchiveReadInvalid;
    // The directory follows the block table only when the caller says so, and legacyDirectory
    // picks the node encoding.
    if (!withDirectory)
        return kArchiveReadOk;
    return legacyDirectory ? ReadArchiveLegacyDirectory(file, nodes) : ReadArchiveCurrentDirectory(file, nodes);
}

ArchiveReadResult ReadArchiveCurrentDirectory(FileAccessor& file, ArchiveNodeList& nodes)
{
    uint32_t count = 0;
    if (!ReadArchiveUInt32(file, count))
        return kArchiveReadFailed;
    // A count that cannot fit in the remaining bytes fails before reserve. A bad node returns its
    // own result and leaves the nodes read so far in the list.
    if (!ArchiveFormatCountFits(file, count, kArchiveCurrentNodeMinSize))
        return kArchiveReadFailed;
    nodes.clear();
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        const ArchiveReadResult result = ArchiveFormatReadCurrentNode(file, node);
        if (result != kArchiveReadOk)
            return result;
        nodes.push_back(node);
    }
    return kArchiveReadOk;
}

ArchiveReadResult ReadArchiveLegacyHeader(FileAccessor& file, ArchiveStorageHeader& header, uint8_t* hash, ArchiveLegacyHeaderInfo& info)
{
    if (!ReadArchiveUInt32(file, header.formatVersion))
        return kArchiveReadFailed;
    const ArchiveReadResult versions = ArchiveFormatReadVersions(file, header);
    if (versions != kArchiveReadOk)
        return versions;
    // From version 4 on, a hash and a checksum follow the version strings. The checksum is read
    // and not kept.
    if (header.formatVersion >= 4)
    {
        uint32_t checksum = 0;
        if (!ArchiveFormatReadBytes(file, hash, kArchiveHashSize) || !ReadArchiveUInt32(file, checksum))
            return kArchiveReadFailed;
    }
    uint32_t minimumStreamedBytes = 0;
    uint32_t levelsBeforeStreaming = 0;
    uint32_t levelCount = 0;
    if (!ReadArchiveUInt32(file, minimumStreamedBytes) || !ReadArchiveUInt32(file, info.headerSize)
        || !ReadArchiveUInt32(file, levelsBeforeStreaming) || !ReadArchiveUInt32(file, levelCount))
        return kArchiveReadFailed;
    // More levels before streaming than levels in total cannot be right.
    if (levelsBeforeStreaming > levelCount)
        return kArchiveReadFailed;
    // The sizes come from the last level: without one there is no block.
    if (levelCount == 0)
        return kArchiveReadInvalid;
    if (!ArchiveFormatCountFits(file, levelCount, kArchiveLevelEntrySize))
        return kArchiveReadFailed;
    // Each level overwrites info, so only the last level's sizes remain.
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        if (!ReadArchiveUInt32(file, info.compressedSize) || !ReadArchiveUInt32(file, info.uncompressedSize))
            return kArchiveReadFailed;
    }
    info.completeFileSize = 0;
    // completeFileSize is present from version 2 on and stays 0 before that. The data header size,
    // present from version 3 on, is read and not kept.
    if (header.formatVersion >= 2 && !ReadArchiveUInt32(file, info.completeFileSize))
        return kArchiveReadFailed;
    uint32_t dataHeaderSize = 0;
    if (header.formatVersion >= 3 && !ReadArchiveUInt32(file, dataHeaderSize))
        return kArchiveReadFailed;
    return kArchiveReadOk;
}

ArchiveReadResult ReadArchiveLegacyDirectory(FileAccessor& file, ArchiveNodeList& nodes)
{
    uint32_t count = 0;
    if (!ReadArchiveUInt32(file, count))
        return kArchiveReadFailed;
    if (!ArchiveFormatCountFits(file, count, kArchiveLegacyNodeMinSize))
        return kArchiveReadFailed;
    nodes.clear();
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        // A legacy node has its path first, then 32-bit offset and size, widened into the 64-bit
        // node fields.
        const ArchiveReadResult result = ReadArchiveCString(file, node.path);
        if (result != kArchiveReadOk)
            return result;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!ReadArchiveUInt32(file, offset) || !ReadArchiveUInt32(file, size))
            return kArchiveReadFailed;
        node.offset = offset;
        node.size = size;
        // Legacy nodes store no flags, so they are derived from the path's extension.
        node.flags = GetArchiveLegacyNodeFlags(node.path);
        nodes.push_back(node);
    }
    return kArchiveReadOk;
}

uint32_t GetArchiveLegacyNodeFlags(const core::string& path)
{
    // A path with no extension, or with exactly "assets" or "sharedAssets" (case-sensitive), is
    // flagged as a serialized file. "level0" is flagged, while "a.resource" gets 0.
    const core::string extension = GetPathNameExtension(path);
    if (extension.empty() || extension.compare("assets") == 0 || extension.compare("sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

ArchiveReadResult ReadArchiveIndexedHeader(FileAccessor& file, uint64_t archiveStart, ArchiveStorageHeader& header, uint8_t* hash,
    ArchiveBlockList& blocks, ArchiveNodeList& nodes, uint32_t& dataOffset)
{
    uint64_t headerPosition = 0;
    // The header's position is stored relative to archiveStart. Overflow of the sum is refused
    // before seeking.
    if (!ReadArchiveUInt64(file, headerPosition))
        return kArchiveReadFailed;
    if (headerPosition > UINT64_MAX - archiveStart || !ArchiveFormatSeek(file, archiveStart + headerPosition))
        return kArchiveReadFailed;
    if (!ReadArchiveUInt32(file, header.formatVersion))
        return kArchiveReadFailed;
    // Only the exact indexed format version is accepted.
    if (header.formatVersion != kArchiveIndexedFormatVersion)
        return kArchiveReadInvalid;
    const ArchiveReadResult versions = ArchiveFormatReadVersions(file, header);
    if (versions != kArchiveReadOk)
        return versions;
    uint32_t unused[2];
    uint32_t directoryOffset = 0;
    if (!ArchiveFormatReadBytes(file, hash, kArchiveHashSize) || !ReadArchiveUInt32(file, unused[0]) || !ReadArchiveUInt32(file, unused[1])
        || !ReadArchiveUInt32(file, directoryOffset))
        return kArchiveReadFailed;
    // directoryOffset counts from the header's position, not from archiveStart.
    const uint64_t directoryPosition = archiveStart + headerPosition;
    // At the directory a u32 data offset comes first, then the nodes in the current encoding, then
    // the block count and two position tables.
    if (directoryPosition > UINT64_MAX - directoryOffset || !ArchiveFormatSeek(file, directoryPosition + directoryOffset) || !ReadArchiveUInt32(file, dataOffset))
        return kArchiveReadFailed;
    const ArchiveReadResult directory = ReadArchiveCurrentDirectory(file, nodes);
    if (directory != kArchiveReadOk)
        return directory;

    uint32_t blockCount = 0;
    if (!ReadArchiveUInt32(file, blockCount))
        return kArchiveReadFailed;
    blocks.clear();
    if (blockCount > 0)
    {
        // Each table holds blockCount + 1 positions, and consecutive differences give the block
        // sizes. Uncompressed positions 0, 65536 and 100000 give blocks of 65536 and 34464.
        const uint64_t entries = uint64_t(blockCount) + 1;
        if (!ArchiveFormatCountFits(file, entries, kArchiveIndexedBlockEntrySize))
            return kArchiveReadFailed;
        blocks.resize_uninitialized(blockCount);
        if (blocks.size() != blockCount)
            return kArchiveReadInvalid;
        uint64_t previous = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t position = 0;
            if (!ReadArchiveUInt64(file, position))
                return kArchiveReadFailed;
            if (i > 0)
            {
                // Positions must not decrease, and a single block cannot exceed UINT32_MAX bytes.
                if (position < previous || position - previous > UINT32_MAX)
                    return kArchiveReadInvalid;
                blocks[i - 1].uncompressedSize = uint32_t(position - previous);
            }
            previous = position;
        }
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t position = 0;
            uint32_t kind = 0;
            uint32_t streamed = 0;
            if (!ReadArchiveUInt64(file, position) || !ReadArchiveUInt32(file, kind) || !ReadArchiveUInt32(file, streamed))
                return kArchiveReadFailed;
            if (i > 0)
            {
                if (position < previous || position - previous > UINT32_MAX)
                    return kArchiveReadInvalid;
                blocks[i - 1].compressedSize = uint32_t(position - previous);
            }
            // The compression kind is masked and the streamed bit is mapped to
            // kArchiveBlockStreamed. The extra final entry has no block of its own, so its kind is
            // not stored.
            if (i < blockCount)
                blocks[i].flags = uint16_t((kind & kArchiveBlockCompressionMask) | ((streamed & 1) != 0 ? kArchiveBlockStreamed : 0));
            previous = position;
        }
    }
    // Both blocks-info sizes are reported as the data offset, and the flags mark the directory as
    // held in the blocks info.
    header.blocksInfoCompressedSize = dataOffset;
    header.blocksInfoUncompressedSize = dataOffset;
    header.flags = kArchiveDirectoryInBlocksInfo;
    return kArchiveReadOk;
}
