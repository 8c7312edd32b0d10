// The byte layout of a serialized asset file: the 20-byte header, the
// metadata block that lists the file's types, objects, script type
// references and external files, and the rules by format version that decide
// whether a file is accepted. The parser works on memory buffers: the caller
// reads the header bytes, asks the header where the metadata block lies
// (GetMetadataBlockStart / metadataSize), reads that block and parses it.
//
// Versions 0 and 2 to 17 are read; 1 and anything malformed are invalid,
// above 17 is too new. Every count, index, offset and string in a file is
// outside input: counts are bounded by the bytes left before anything is
// allocated, references between the tables must name an entry, strings stop
// at the block's end, and nothing is read past the block.
//
// Threading: plain functions over caller-owned data, reentrant.
//
//   SerializedFileHeader header;
//   SerializedFileRefusal why;
//   if (ReadSerializedFileHeader(bytes, byteCount, startOffset, availableSize, header, why) != kSerializedFileOk)
//       return;
//   ... read header.metadataSize bytes at startOffset + header.GetMetadataBlockStart() into block ...
//   SerializedFileMetadata metadata;
//   if (ParseSerializedFileMetadata(header, block.data(), block.size(), options, metadata, why) != kSerializedFileOk)
//       ... why.reason, why.targetPlatform, why.engineVersion ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Guid.h"
#include "Runtime/Utilities/Hash128.h"

class TypeTree;

enum : uint32_t
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileNewestVersion = 17,
    kSerializedFileTargetPlatform = 9,
    kSerializedFileMonoBehaviourClassID = 114,
};

// The engine version a file without type trees must carry.
extern const char* const kSerializedFileEngineVersion; // "2017.2.0f3"

// The values the file reader returns for a header or metadata read.
enum SerializedFileResult
{
    kSerializedFileOk = 0,
    kSerializedFileTooNew = 1,
    kSerializedFileInvalid = -1,
};

// The header's byte order flag.
enum SerializedFileByteOrder : uint8_t
{
    kSerializedFileLittleEndian = 0,
    kSerializedFileBigEndian = 1,
};

// Why a file was refused; the file reader turns these into its messages.
enum SerializedFileRefusalReason
{
    kSerializedFileNotRefused = 0,
    kSerializedFileHeaderTooShort,      // fewer than 20 bytes available
    kSerializedFileBadMetadataSize,     // 0xFFFFFFFF, or no room for the block
    kSerializedFileBadFormatVersion,    // version 1
    kSerializedFileVersionTooNew,       // above 17
    kSerializedFileBadDataOffset,       // beyond the file size
    kSerializedFileBadFileSize,         // 0, 0xFFFFFFFF, or beyond the bytes available
    kSerializedFileBadByteOrder,        // neither 0 nor 1
    kSerializedFileWrongTargetPlatform, // targetPlatform holds the value read
    kSerializedFileBadCount,            // negative, or more entries than bytes left
    kSerializedFileBadTypeTree,         // ReadTypeTree refused it; typeIndex tells which
    kSerializedFileBadTypeReference,    // an object's type names no type entry
    kSerializedFileBadScriptTypeIndex,  // names no script type reference
    kSerializedFileBadScriptFileIndex,  // a script type reference names no external file
    kSerializedFileObjectOutOfBounds,   // an object's bytes lie outside the file
    kSerializedFileEngineVersionMismatch, // engineVersion holds the file's version string
    kSerializedFileMetadataTruncated,   // the block ended inside an item
    kSerializedFileMetadataSurplus,     // bytes left after the last item
};

struct SerializedFileRefusal
{
    SerializedFileRefusalReason reason = kSerializedFileNotRefused;
    uint32_t formatVersion = 0;
    int32_t targetPlatform = 0;
    core::string engineVersion;
    // The type or object entry at fault, -1 when none.
    int32_t entryIndex = -1;
};

// The header as stored, with the data offset 0 below version 9 and the byte
// order known from version 9 (below it, the metadata block's first byte).
struct SerializedFileHeader
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t formatVersion = 0;
    uint32_t dataOffset = 0;
    uint8_t byteOrder = kSerializedFileLittleEndian;

    // Where the metadata block (metadataSize bytes) begins, counted from the
    // serialized file's first byte. Below version 9 the block is the byte
    // order byte followed by the metadata proper, at the end of the file.
    uint32_t GetMetadataBlockStart() const;
    // Where object data has to end: the file size, or below version 9 the
    // byte order byte.
    uint32_t GetObjectDataLimit() const;
};

struct SerializedFileTypeEntry
{
    // Below version 16 a negative class ID is stored as -1 (a script class).
    int32_t classID = -1;
    uint8_t isStripped = 0;
    // Into the script type references; -1 for none (type entries carry it
    // from version 17).
    int16_t scriptTypeIndex = -1;
    // Present from version 13; the script identifier only for class 114 or -1.
    Hash128 scriptID;
    Hash128 typeHash;
    // Owned by the SerializedFileMetadata that holds the entry (label
    // kMemTypeTree); null when the file carries no trees. Whoever takes it
    // over clears this pointer.
    TypeTree* typeTree = nullptr;
};

struct SerializedFileObjectEntry
{
    int64_t localIdentifier = 0;
    // Counted from the data offset (from position 0 below version 9).
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    // As stored: an index into the type entries from version 16, a class ID
    // below it.
    uint32_t typeID = 0;
    // Set by parsing: the position of the type entry the type field names.
    int32_t typeIndex = -1;
    // Stored up to version 15 (16-bit); -1 when absent.
    int32_t classID = -1;
    // Stored in versions 11 to 16; -1 when absent.
    int16_t scriptTypeIndex = -1;
    // Stored in versions 15 and 16.
    uint8_t isStripped = 0;
};

struct SerializedFileScriptTypeReference
{
    // 0: this file; n >= 1: the n-th external file reference.
    int32_t fileIndex = 0;
    int64_t localIdentifier = 0;
};

struct SerializedFileExternalReference
{
    MiruxGUID guid = {{0, 0, 0, 0}};
    int32_t type = 0;
    core::string pathName;
};

// Everything the metadata block holds, except the strings the reader skips.
class SerializedFileMetadata
{
public:
    SerializedFileMetadata() = default;
    SerializedFileMetadata(const SerializedFileMetadata&) = delete;
    SerializedFileMetadata& operator=(const SerializedFileMetadata&) = delete;
    ~SerializedFileMetadata();

    // Frees the trees and empties every table.
    void Clear();

    // Version 7 and above.
    core::string engineVersion;
    // Version 8 and above.
    int32_t targetPlatform = kSerializedFileTargetPlatform;
    // Read from version 13; always set below it.
    bool hasTypeTrees = true;
    uint8_t byteOrder = kSerializedFileLittleEndian;

    std::vector<SerializedFileTypeEntry, stl_allocator<SerializedFileTypeEntry, kMemSerialization> > types;
    dynamic_array<SerializedFileObjectEntry> objects{kMemSerialization};
    dynamic_array<SerializedFileScriptTypeReference> scriptTypes{kMemSerialization};
    std::vector<SerializedFileExternalReference, stl_allocator<SerializedFileExternalReference, kMemSerialization> > externals;
};

// The 20-byte header of a serialized file that begins at startOffset inside
// data of availableSize bytes (counted from the underlying file's first
// byte); `bytes` holds byteCount bytes read at startOffset. Applies the
// accepted-version and size rules in their order.
SerializedFileResult ReadSerializedFileHeader(const uint8_t* bytes, size_t byteCount, uint64_t startOffset, uint64_t availableSize,
    SerializedFileHeader& header, SerializedFileRefusal& refusal);

// Parses the metadata block (exactly header.metadataSize bytes, as located by
// the header) in the file's byte order into `metadata` (emptied first).
// Options: kIsBuiltinResourcesFile exempts the file from the engine version
// rule. On failure `metadata` is left empty.
SerializedFileResult ParseSerializedFileMetadata(const SerializedFileHeader& header, const uint8_t* block, size_t blockSize, uint32_t options,
    SerializedFileMetadata& metadata, SerializedFileRefusal& refusal);

// A version string without a line feed must equal "2017.2.0f3"; one with a
// line feed must read exactly "2" after its first line feed.
bool IsSerializedFileEngineVersionAccepted(const char* engineVersion);
// Only files with objects and without type trees are checked, and never the
// built-in resources.
bool NeedsSerializedFileEngineVersionCheck(const SerializedFileMetadata& metadata, uint32_t options);
