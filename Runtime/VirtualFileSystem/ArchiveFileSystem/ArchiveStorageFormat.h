// The archive file format: the records of the header, the block table and the
// node directory, and the readers of the four layouts on a FileAccessor.
// Every integer is big-endian; a cstring is 8-bit text ended by a zero byte.
//
// Signatures: "MiruxFS" (the current layout; also "MiruxWeb" with format
// version 6), "MiruxWeb" below version 6 (legacy, one LZMA block), "MiruxRaw"
// (legacy, one stored block), "MiruxArchive" (the indexed layout).
//
// Every table reader answers kArchiveReadOk, kArchiveReadFailed (the data
// ended or a read failed) or kArchiveReadInvalid (the data is malformed or
// unsupported). Counts are checked against the bytes that remain before
// anything is allocated for them, and no cstring may be longer than
// kArchiveMaxStringLength.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"

class FileAccessor;

enum ArchiveReadResult
{
    kArchiveReadOk = 0,
    kArchiveReadFailed = 1,
    kArchiveReadInvalid = -1,
};

// Header flags.
enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    // The node directory follows the block table inside the blocks info.
    kArchiveDirectoryInBlocksInfo = 0x40,
    // The blocks info sits at the end of the archive.
    kArchiveBlocksInfoAtEnd = 0x80,
    // The signature on disk is the 9-byte "MiruxWeb" rather than "MiruxFS".
    kArchiveWebSignature = 0x100,
};

// Block flags.
enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    // Decoded incrementally and read piecewise.
    kArchiveBlockStreamed = 0x40,
};

// Node flags; other bits are carried unchanged.
enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

extern const char* const kArchiveSignatureCurrent;   // "MiruxFS"
extern const char* const kArchiveSignatureWeb;       // "MiruxWeb"
extern const char* const kArchiveSignatureRaw;       // "MiruxRaw"
extern const char* const kArchiveSignatureIndexed;   // "MiruxArchive"

enum : uint32_t
{
    kArchiveCurrentFormatVersion = 6,
    kArchiveIndexedFormatVersion = 5,
    kArchiveHashSize = 16,
    kArchiveMaxStringLength = 4095,
    // No blocks info above this is decoded: it is held in memory whole.
    kArchiveMaxBlocksInfoSize = 256u * 1024 * 1024,
    // A block decoded in one piece is held in memory whole; streamed blocks
    // are decoded in windows and have no such limit.
    kArchiveMaxWholeBlockSize = 256u * 1024 * 1024,
};

struct ArchiveStorageHeader
{
    ArchiveStorageHeader();

    core::string signature;
    uint32_t formatVersion;
    core::string minimumPlayerVersion;
    core::string engineVersion;
    uint64_t archiveSize;
    uint32_t blocksInfoCompressedSize;
    uint32_t blocksInfoUncompressedSize;
    uint32_t flags;
};

struct ArchiveStorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveNode
{
    uint64_t offset; // in the uncompressed data stream
    uint64_t size;
    uint32_t flags;
    core::string path;
};

typedef dynamic_array<ArchiveStorageBlock> ArchiveBlockList;
typedef std::vector<ArchiveNode, stl_allocator<ArchiveNode, kMemFile> > ArchiveNodeList;

// What the legacy header adds to ArchiveStorageHeader.
struct ArchiveLegacyHeaderInfo
{
    uint32_t headerSize; // the data stream starts here
    uint32_t compressedSize; // of the last level
    uint32_t uncompressedSize;
    uint32_t completeFileSize;
};

// Primitives: false on a short read.
bool ReadArchiveUInt32(FileAccessor& file, uint32_t& value);
bool ReadArchiveUInt64(FileAccessor& file, uint64_t& value);
ArchiveReadResult ReadArchiveCString(FileAccessor& file, core::string& text);

// The header length of the current layout (the part before the blocks info).
uint64_t GetArchiveCurrentHeaderLength(const ArchiveStorageHeader& header);

// The fields after the signature. A version above 6, or a blocks-info
// uncompressed size below its compressed size, is invalid.
ArchiveReadResult ReadArchiveCurrentHeader(FileAccessor& file, ArchiveStorageHeader& header);
// The hash, the block table and, with withDirectory, the node directory
// (legacyDirectory picks the legacy directory layout).
ArchiveReadResult ReadArchiveBlocksInfo(FileAccessor& file, bool withDirectory, bool legacyDirectory, uint8_t* hash, ArchiveBlockList& blocks, ArchiveNodeList& nodes);
ArchiveReadResult ReadArchiveCurrentDirectory(FileAccessor& file, ArchiveNodeList& nodes);

// The legacy layout after the signature ("MiruxWeb" below version 6, "MiruxRaw").
ArchiveReadResult ReadArchiveLegacyHeader(FileAccessor& file, ArchiveStorageHeader& header, uint8_t* hash, ArchiveLegacyHeaderInfo& info);
// Node count, then { path, offset, size } with 32-bit offsets and sizes.
ArchiveReadResult ReadArchiveLegacyDirectory(FileAccessor& file, ArchiveNodeList& nodes);
// Flag 4 for a legacy node whose extension is empty, "assets" or "sharedAssets".
uint32_t GetArchiveLegacyNodeFlags(const core::string& path);

// The indexed layout after the signature ("MiruxArchive"); dataOffset is the
// data stream's start counted from the archive start.
ArchiveReadResult ReadArchiveIndexedHeader(FileAccessor& file, uint64_t archiveStart, ArchiveStorageHeader& header, uint8_t* hash,
    ArchiveBlockList& blocks, ArchiveNodeList& nodes, uint32_t& dataOffset);
