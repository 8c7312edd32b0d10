// Writes archives in every layout ArchiveStorageReader reads, for the tools
// and the tests (the engine itself only reads archives). Files and
// directories are added with their paths; Write lays their bytes back to back
// into the data stream, cuts it into blocks, compresses them and writes the
// header, the block table and the node directory of the chosen layout.
//
// Layouts are chosen by ArchiveWriterOptions, or by name through
// GetArchiveWriterLayout ("stored", "lz4", "lzma", "lzma-streamed", ...; the
// full list is GetArchiveWriterLayoutNames).
//
// Threading: one writer belongs to one thread. Limits: the legacy layouts
// hold at most 4 GB - 1 of data in their single block; blocks are at most
// kMaxCodecSize bytes. Problems are logged and answered with false.
//
//   ArchiveWriterOptions options;
//   GetArchiveWriterLayout("lz4", options);
//   ArchiveStorageWriter writer(options);
//   writer.AddFile("level0", bytes, size);
//   writer.WriteToPath("/tmp/data.mirux3d");
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Compression/CompressionType.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"

enum ArchiveWriterSignature
{
    // "MiruxFS", the current layout.
    kArchiveWriterCurrent,
    // The current layout under the 9-byte "MiruxWeb" signature with version 6.
    kArchiveWriterWebCurrent,
    // "MiruxArchive", the indexed layout.
    kArchiveWriterIndexed,
    // "MiruxWeb" below version 6: one streamed LZMA block holding the directory and the files.
    kArchiveWriterLegacyWeb,
    // "MiruxRaw": one streamed stored block holding the directory and the files.
    kArchiveWriterLegacyRaw,
};

struct ArchiveWriterOptions
{
    ArchiveWriterSignature signature = kArchiveWriterCurrent;
    // Kind of the data blocks (current and indexed layouts).
    CompressionType blockKind = kCompressionNone;
    // Streamed blocks are decoded incrementally by the reader; LZMA or stored only.
    bool streamedBlocks = false;
    uint32_t blockSize = 128 * 1024;
    // Kind of the blocks info (current layout).
    CompressionType blocksInfoKind = kCompressionNone;
    // Without it the current layout carries no node directory.
    bool directoryInBlocksInfo = true;
    bool blocksInfoAtEnd = false;
    // Format version of the legacy layouts, 1 to 5.
    uint32_t legacyVersion = 5;
};

// False for an unknown name (options unchanged).
bool GetArchiveWriterLayout(const char* name, ArchiveWriterOptions& options);
// Every layout name, ended by a null pointer.
const char* const* GetArchiveWriterLayoutNames();

class ArchiveStorageWriter
{
public:
    explicit ArchiveStorageWriter(const ArchiveWriterOptions& options);

    // The bytes are copied. False for an empty path or one with a zero byte.
    bool AddFile(const char* path, const void* data, uint64_t size, uint32_t flags = 0);
    bool AddDirectory(const char* path);

    // The whole archive as bytes.
    bool Write(dynamic_array<uint8_t>& archive);
    // Written through the file system, replacing any file at path.
    bool WriteToPath(const char* path);

private:
    struct PendingNode
    {
        core::string path;
        uint32_t flags;
        uint64_t size;
        uint64_t dataOffset; // into m_Data
    };

    bool ValidateOptions();
    bool BuildStream(uint64_t prefixSize, dynamic_array<uint8_t>& stream, ArchiveNodeList& nodes);
    bool CompressBlocks(const dynamic_array<uint8_t>& stream, ArchiveBlockList& blocks, dynamic_array<uint8_t>& packed);
    bool WriteCurrent(dynamic_array<uint8_t>& archive);
    bool WriteIndexed(dynamic_array<uint8_t>& archive);
    bool WriteLegacy(dynamic_array<uint8_t>& archive);

    ArchiveWriterOptions m_Options;
    std::vector<PendingNode, stl_allocator<PendingNode, kMemFile> > m_Nodes;
    dynamic_array<uint8_t> m_Data;
};
