/*
 * Builds archive files in memory from added files and directories and writes them in one of
 * several layouts. AddFile copies each file's bytes onto the end of one shared data buffer and
 * records a pending node with its path, flags, size and offset; nothing is encoded until Write.
 * Write checks the options, then dispatches on the signature. BuildStream turns pending nodes into
 * directory entries with stream offsets and copies the data, CompressBlocks cuts that stream into
 * blocks for the current and indexed layouts, and each layout writer assembles its big-endian
 * header fields, tables and payload, back-patching sizes and offsets once they are known.
 * WriteToPath runs Write and stores the result through FileAccessor.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Compression/LzmaCompressor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

namespace
{
// One named preset: every field except name is copied into ArchiveWriterOptions by
// GetArchiveWriterLayout, and a blockSize of 0 keeps the options' default block size.
struct ArchiveWriterLayoutEntry
{
    const char* name;
    ArchiveWriterSignature signature;
    CompressionType blockKind;
    bool streamedBlocks;
    uint32_t blockSize;
    CompressionType blocksInfoKind;
    bool directoryInBlocksInfo;
    bool blocksInfoAtEnd;
};

const uint32_t kArchiveWriterBlockSize = 128 * 1024;
// Block size of the lzma-streamed preset, larger than the 128 KiB the other block-based presets
// use.
const uint32_t kArchiveWriterStreamedBlockSize = 4 * 1024 * 1024;
const char* const kArchiveWriterMinimumPlayerVersion = "5.x.x";
const char* const kArchiveWriterEngineVersion = "2017.2.0f3";

// Row order matches kArchiveWriterLayoutNames; a preset added here also needs its name added
// there, before the null pointer.
const ArchiveWriterLayoutEntry kArchiveWriterLayouts[] = {
    { "stored", kArchiveWriterCurrent, kCompressionNone, false, kArchiveWriterBlockSize, kCompressionNone, true, false },
    { "lz4", kArchiveWriterCurrent, kCompressionLz4, false, kArchiveWriterBlockSize, kCompressionLz4, true, false },
    { "lz4-kind3", kArchiveWriterCurrent, kCompressionLz4HC, false, kArchiveWriterBlockSize, kCompressionLz4HC, true, false },
    { "lzma", kArchiveWriterCurrent, kCompressionLzma, false, kArchiveWriterBlockSize, kCompressionLzma, true, false },
    { "lzma-streamed", kArchiveWriterCurrent, kCompressionLzma, true, kArchiveWriterStreamedBlockSize, kCompressionLz4, true, false },
    { "blocks-info-at-end", kArchiveWriterCurrent, kCompressionLz4, false, kArchiveWriterBlockSize, kCompressionLz4, true, true },
    { "web-signature", kArchiveWriterWebCurrent, kCompressionLz4, false, kArchiveWriterBlockSize, kCompressionLz4, true, false },
    { "no-directory", kArchiveWriterCurrent, kCompressionLz4, false, kArchiveWriterBlockSize, kCompressionLz4, false, false },
    { "indexed", kArchiveWriterIndexed, kCompressionLz4, false, kArchiveWriterBlockSize, kCompressionNone, true, false },
    { "legacy-web", kArchiveWriterLegacyWeb, kCompressionLzma, true, 0, kCompressionNone, false, false },
    { "legacy-raw", kArchiveWriterLegacyRaw, kCompressionNone, true, 0, kCompressionNone, false, false },
};

// The same eleven names as kArchiveWriterLayouts, in the same order, closed by a null pointer so
// callers can walk the list without a count.
const char* const kArchiveWriterLayoutNames[] = {
    "stored", "lz4", "lz4-kind3", "lzma", "lzma-streamed", "blocks-info-at-end", "web-signature", "no-directory", "indexed", "legacy-web", "legacy-raw", nullptr,
};

void ArchiveWriterPutBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t size)
{
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), first, first + size);
}

// Multi-byte fields are big-endian: 0x1234 is written as 0x12 then 0x34.
void ArchiveWriterPutU16(dynamic_array<uint8_t>& out, uint16_t value)
{
    const uint8_t bytes[2] = { uint8_t(value >> 8), uint8_t(value) };
    ArchiveWriterPutBytes(out, bytes, sizeof(bytes));
}

// Overwrites four bytes already in out, so it serves both appending and back-patching a
// placeholder written earlier; at + 4 must not pass out.size().
void ArchiveWriterSetU32(dynamic_array<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

void ArchiveWriterPutU32(dynamic_array<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    // Grows by four bytes first so that SetU32 writes into existing storage.
    out.resize_uninitialized(at + 4);
    ArchiveWriterSetU32(out, at, value);
}

void ArchiveWriterSetU64(dynamic_array<uint8_t>& out, size_t at, uint64_t value)
{
    // High word first, keeping the whole 64-bit field big-endian.
    ArchiveWriterSetU32(out, at, uint32_t(value >> 32));
    ArchiveWriterSetU32(out, at + 4, uint32_t(value));
}

void ArchiveWriterPutU64(dynamic_array<uint8_t>& out, uint64_t value)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + 8);
    ArchiveWriterSetU64(out, at, value);
}

void ArchiveWriterPutCString(dynamic_array<uint8_t>& out, const char* text)
{
    // The terminating zero is written too: "abc" takes four bytes.
    ArchiveWriterPutBytes(out, text, strlen(text) + 1);
}

void ArchiveWriterPutVersions(dynamic_array<uint8_t>& out)
{
    // Minimum player version, then engine version, each zero-terminated; every layout writes this
    // pair right after its format version.
    ArchiveWriterPutCString(out, kArchiveWriterMinimumPlayerVersion);
    ArchiveWriterPutCString(out, kArchiveWriterEngineVersion);
}

void ArchiveWriterPutHash(dynamic_array<uint8_t>& out)
{
    // Value-initialised, so the field is kArchiveHashSize zero bytes.
    const uint8_t hash[kArchiveHashSize] = {};
    ArchiveWriterPutBytes(out, hash, sizeof(hash));
}

// Compresses with the kind's encoder; false when the encoder fails.
bool ArchiveWriterCompress(CompressionType kind, const uint8_t* data, size_t size, dynamic_array<uint8_t>& packed)
{
    // Both encoders are built on each call; LZMA is used only for kCompressionLzma, and every
    // other kind, kCompressionLz4HC included, goes through the LZ4 encoder.
    const Lz4Compressor lz4;
    const LzmaCompressor lzma;
    const ICompressor& compressor = kind == kCompressionLzma ? static_cast<const ICompressor&>(lzma) : static_cast<const ICompressor&>(lz4);
    // The worst-case output size sizes the buffer up front; a bound of 0 or above kMaxCodecSize is
    // refused before any allocation.
    const uint64_t bound = compressor.GetMaxCompressedSize(size);
    if (bound == 0 || bound > kMaxCodecSize)
        return false;
    packed.resize_uninitialized(size_t(bound));
    // A buffer shorter than the bound after resizing counts as a failed allocation.
    if (packed.size() != bound)
        return false;
    size_t packedSize = packed.size();
    if (!compressor.Compress(data, size, packed.data(), &packedSize))
        return false;
    // Shrinks to the length the encoder reported, so packed.size() is the compressed length
    // callers compare against the input.
    packed.resize_uninitialized(packedSize);
    return true;
}

void ArchiveWriterPutCurrentNode(dynamic_array<uint8_t>& out, const ArchiveNode& node)
{
    // Entry layout: 8-byte offset, 8-byte size, 4-byte flags, zero-terminated path; shared by the
    // current layout's blocks info and the indexed layout's directory.
    ArchiveWriterPutU64(out, node.offset);
    ArchiveWriterPutU64(out, node.size);
    ArchiveWriterPutU32(out, node.flags);
    ArchiveWriterPutCString(out, node.path.c_str());
}

// Logs the message and returns false, so a caller can report and fail in one return statement.
bool ArchiveWriterFail(const char* message)
{
    ErrorString(message);
    return false;
}
}

bool GetArchiveWriterLayout(const char* name, ArchiveWriterOptions& options)
{
    // A null name, like an unknown one, leaves options untouched.
    if (name == nullptr)
        return false;
    for (const ArchiveWriterLayoutEntry& layout : kArchiveWriterLayouts)
    {
        if (strcmp(layout.name, name) != 0)
            continue;
        // Starts from default options, so fields the table does not hold, such as legacyVersion,
        // take their defaults instead of keeping the caller's values.
        ArchiveWriterOptions chosen;
        chosen.signature = layout.signature;
        chosen.blockKind = layout.blockKind;
        chosen.streamedBlocks = layout.streamedBlocks;
        // The legacy rows have 0 here and keep the default 128 KiB; WriteLegacy writes their
        // single block without using the block size.
        chosen.blockSize = layout.blockSize != 0 ? layout.blockSize : chosen.blockSize;
        chosen.blocksInfoKind = layout.blocksInfoKind;
        chosen.directoryInBlocksInfo = layout.directoryInBlocksInfo;
        chosen.blocksInfoAtEnd = layout.blocksInfoAtEnd;
        options = chosen;
        return true;
    }
    return false;
}

const char* const* GetArchiveWriterLayoutNames()
{
    return kArchiveWriterLayoutNames;
}

// Nodes and data stay pending until Write, which does not clear them, so Write can run more than
// once on the same contents.
ArchiveStorageWriter::ArchiveStorageWriter(const ArchiveWriterOptions& options)
    : m_Options(options)
    , m_Data(kMemFile)
{
}

bool ArchiveStorageWriter::AddFile(const char* path, const void* data, uint64_t size, uint32_t flags)
{
    // Paths are checked only for emptiness and length; a repeated path is not detected and adds a
    // second node.
    if (path == nullptr || path[0] == '\0')
        return ArchiveWriterFail("An archive node needs a path.");
    if (strlen(path) > kArchiveMaxStringLength)
        return ArchiveWriterFail("An archive node path is longer than the archive format allows.");
    // Compared against the space left rather than summing, so a huge size cannot wrap the check.
    if (size > dynamic_array<uint8_t>::max_size() - m_Data.size())
        return ArchiveWriterFail("The archive's data is larger than memory allows.");
    PendingNode node;
    node.path = path;
    node.flags = flags;
    node.size = size;
    // Offset of this node's first byte within m_Data, which BuildStream later shifts by the
    // layout's prefix.
    node.dataOffset = m_Data.size();
    const size_t previous = m_Data.size();
    // Zero-size nodes read nothing from data, which lets AddDirectory pass nullptr.
    if (size != 0)
    {
        ArchiveWriterPutBytes(m_Data, data, size_t(size));
        // Catches an insert that did not grow the buffer by the full size.
        if (m_Data.size() != previous + size)
            return ArchiveWriterFail("The archive's data is larger than memory allows.");
    }
    m_Nodes.push_back(node);
    return true;
}

bool ArchiveStorageWriter::AddDirectory(const char* path)
{
    // A directory is a zero-size node flagged kArchiveNodeDirectory, so it takes no data bytes and
    // its offset is the current end of the data.
    return AddFile(path, nullptr, 0, kArchiveNodeDirectory);
}

bool ArchiveStorageWriter::ValidateOptions()
{
    const ArchiveWriterOptions& o = m_Options;
    // Each check applies whatever the signature, so legacyVersion must be in range even for the
    // current layouts; the default of 5 passes.
    if (o.blockSize == 0 || o.blockSize > kMaxCodecSize)
        return ArchiveWriterFail("Archive block size must be between 1 and 0x7FFFFFFE bytes.");
    if (o.blockKind > kCompressionLz4HC || o.blocksInfoKind > kCompressionLz4HC)
        return ArchiveWriterFail("Archive compression kind must be 0 (none), 1 (LZMA), 2 or 3 (LZ4).");
    if (o.streamedBlocks && o.blockKind != kCompressionNone && o.blockKind != kCompressionLzma)
        return ArchiveWriterFail("Streamed archive blocks must be LZMA or stored.");
    if (o.legacyVersion < 1 || o.legacyVersion > 5)
        return ArchiveWriterFail("Legacy archive version must be between 1 and 5.");
    // This limit applies only to compressed blocks that are not streamed; stored blocks and
    // streamed LZMA may use any size up to kMaxCodecSize.
    if (!o.streamedBlocks && o.blockKind != kCompressionNone && o.blockSize > kArchiveMaxWholeBlockSize)
        return ArchiveWriterFail("Archive blocks decoded whole may not exceed 256 MB.");
    return true;
}

bool ArchiveStorageWriter::BuildStream(uint64_t prefixSize, dynamic_array<uint8_t>& stream, ArchiveNodeList& nodes)
{
    // Offsets are the pending data offsets plus prefixSize: with a 40-byte prefix, a file at data
    // offset 300 gets offset 340.
    nodes.clear();
    nodes.reserve(m_Nodes.size());
    for (const PendingNode& pending : m_Nodes)
    {
        ArchiveNode node;
        node.offset = prefixSize + pending.dataOffset;
        node.size = pending.size;
        node.flags = pending.flags;
        node.path = pending.path;
        nodes.push_back(node);
    }
    // The first prefixSize bytes are left uninitialised for the caller to fill; current and
    // indexed layouts pass 0, and WriteLegacy fills them with its directory.
    stream.resize_uninitialized(size_t(prefixSize));
    ArchiveWriterPutBytes(stream, m_Data.data(), m_Data.size());
    return stream.size() == prefixSize + m_Data.size();
}

bool ArchiveStorageWriter::CompressBlocks(const dynamic_array<uint8_t>& stream, ArchiveBlockList& blocks, dynamic_array<uint8_t>& packed)
{
    blocks.clear();
    packed.clear();
    // The streamed bit is the same for every block, stored or compressed.
    const uint16_t streamedFlag = m_Options.streamedBlocks ? uint16_t(kArchiveBlockStreamed) : uint16_t(0);
    dynamic_array<uint8_t> compressed(kMemFile);
    // Fixed-size cuts with a shorter last block: 300000 bytes at 131072 give blocks of 131072,
    // 131072 and 37856; an empty stream gives no blocks.
    for (size_t start = 0; start < stream.size(); start += m_Options.blockSize)
    {
        const size_t size = std::min<size_t>(m_Options.blockSize, stream.size() - start);
        const uint8_t* bytes = stream.data() + start;
        ArchiveStorageBlock block;
        block.uncompressedSize = uint32_t(size);
        if (m_Options.blockKind == kCompressionNone)
        {
            block.compressedSize = uint32_t(size);
            block.flags = streamedFlag;
            ArchiveWriterPutBytes(packed, bytes, size);
        }
        else
        {
            // The compressed buffer is reused for every block; ArchiveWriterCompress resizes it
            // each time.
            if (!ArchiveWriterCompress(m_Options.blockKind, bytes, size, compressed))
                return ArchiveWriterFail("Compressing an archive block failed.");
            // A whole block that does not shrink is stored; a streamed one is decoded whatever its size.
            if (!m_Options.streamedBlocks && compressed.size() >= size)
            {
                block.compressedSize = uint32_t(size);
                // Only reached for blocks that are not streamed, so storing plain kCompressionNone
                // drops no streamed bit.
                block.flags = kCompressionNone;
                ArchiveWriterPutBytes(packed, bytes, size);
            }
            else
            {
                // compressed.size() is at most the encoder bound, which ArchiveWriterCompress caps
                // at kMaxCodecSize, so it fits 32 bits.
                block.compressedSize = uint32_t(compressed.size());
                // The kind, later read back through kArchiveBlockCompressionMask, combined with
                // the streamed bit.
                block.flags = uint16_t(m_Options.blockKind | streamedFlag);
                ArchiveWriterPutBytes(packed, compressed.data(), compressed.size());
            }
        }
        blocks.push_back(block);
    }
    return true;
}

bool ArchiveStorageWriter::WriteCurrent(dynamic_array<uint8_t>& archive)
{
    dynamic_array<uint8_t> stream(kMemFile);
    ArchiveNodeList nodes;
    ArchiveBlockList blocks(kMemFile);
    dynamic_array<uint8_t> packed(kMemFile);
    // Node offsets are relative to the uncompressed stream, which here starts with the first
    // file's bytes.
    if (!BuildStream(0, stream, nodes) || !CompressBlocks(stream, blocks, packed))
        return false;

    dynamic_array<uint8_t> info(kMemFile);
    // Blocks info: hash, block count, 10 bytes per block (uncompressed size, compressed size,
    // flags), then, if enabled, the node count and entries.
    ArchiveWriterPutHash(info);
    ArchiveWriterPutU32(info, uint32_t(blocks.size()));
    for (const ArchiveStorageBlock& block : blocks)
    {
        ArchiveWriterPutU32(info, block.uncompressedSize);
        ArchiveWriterPutU32(info, block.compressedSize);
        ArchiveWriterPutU16(info, block.flags);
    }
    // With the flag off no directory is written at all, as in the no-directory preset.
    if (m_Options.directoryInBlocksInfo)
    {
        ArchiveWriterPutU32(info, uint32_t(nodes.size()));
        for (const ArchiveNode& node : nodes)
            ArchiveWriterPutCurrentNode(info, node);
    }
    // Checked on the uncompressed size, which the header also records.
    if (info.size() > kArchiveMaxBlocksInfoSize)
        return ArchiveWriterFail("The archive's block table and directory exceed 256 MB.");

    CompressionType infoKind = m_Options.blocksInfoKind;
    dynamic_array<uint8_t> packedInfo(kMemFile);
    if (infoKind != kCompressionNone)
    {
        if (!ArchiveWriterCompress(infoKind, info.data(), info.size(), packedInfo))
            return ArchiveWriterFail("Compressing the archive's block table failed.");
        // The reader refuses a blocks info that grew.
        if (packedInfo.size() >= info.size())
            infoKind = kCompressionNone;
    }
    // Either blocksInfoKind was none or compression did not shrink it; the stored copy is then the
    // plain info and infoKind says so.
    if (infoKind == kCompressionNone)
        packedInfo = info;

    // The header flags start from the kind actually used for the blocks info, which may differ
    // from the requested one.
    uint32_t flags = infoKind;
    if (m_Options.directoryInBlocksInfo)
        flags |= kArchiveDirectoryInBlocksInfo;
    if (m_Options.blocksInfoAtEnd)
        flags |= kArchiveBlocksInfoAtEnd;
    // The web variant changes both the signature string and a header flag; the rest of the archive
    // is built the same way.
    const bool web = m_Options.signature == kArchiveWriterWebCurrent;
    if (web)
        flags |= kArchiveWebSignature;

    archive.clear();
    ArchiveWriterPutCString(archive, web ? kArchiveSignatureWeb : kArchiveSignatureCurrent);
    ArchiveWriterPutU32(archive, kArchiveCurrentFormatVersion);
    ArchiveWriterPutVersions(archive);
    // The total archive size is unknown until the payload is appended, so a zero is written here
    // and patched last.
    const size_t archiveSizeAt = archive.size();
    ArchiveWriterPutU64(archive, 0);
    // Compressed, then uncompressed, blocks info size; both fit 32 bits after the size check
    // above.
    ArchiveWriterPutU32(archive, uint32_t(packedInfo.size()));
    ArchiveWriterPutU32(archive, uint32_t(info.size()));
    ArchiveWriterPutU32(archive, flags);
    // The blocks info goes either before the block data or after it, never both.
    if (!m_Options.blocksInfoAtEnd)
        ArchiveWriterPutBytes(archive, packedInfo.data(), packedInfo.size());
    ArchiveWriterPutBytes(archive, packed.data(), packed.size());
    if (m_Options.blocksInfoAtEnd)
        ArchiveWriterPutBytes(archive, packedInfo.data(), packedInfo.size());
    // archive.size() now counts every byte written, header included.
    ArchiveWriterSetU64(archive, archiveSizeAt, archive.size());
    return true;
}

bool ArchiveStorageWriter::WriteIndexed(dynamic_array<uint8_t>& archive)
{
    dynamic_array<uint8_t> stream(kMemFile);
    ArchiveNodeList nodes;
    ArchiveBlockList blocks(kMemFile);
    dynamic_array<uint8_t> packed(kMemFile);
    if (!BuildStream(0, stream, nodes) || !CompressBlocks(stream, blocks, packed))
        return false;

    archive.clear();
    ArchiveWriterPutCString(archive, kArchiveSignatureIndexed);
    // The u64 written next points just past itself: if the signature takes N bytes, the field sits
    // at N and holds N + 8, where the format version starts.
    const size_t headerPosition = archive.size() + 8;
    ArchiveWriterPutU64(archive, headerPosition);
    ArchiveWriterPutU32(archive, kArchiveIndexedFormatVersion);
    ArchiveWriterPutVersions(archive);
    ArchiveWriterPutHash(archive);
    ArchiveWriterPutU32(archive, 0);
    ArchiveWriterPutU32(archive, 0);
    // Written as a placeholder, then set to its own end minus headerPosition, so it points at the
    // data offset field that follows, where the directory tables begin.
    const size_t directoryOffsetAt = archive.size();
    ArchiveWriterPutU32(archive, 0);
    ArchiveWriterSetU32(archive, directoryOffsetAt, uint32_t(archive.size() - headerPosition));

    // Absolute offset of the block data, known only after the tables are written; patched below.
    const size_t dataOffsetAt = archive.size();
    ArchiveWriterPutU32(archive, 0);
    ArchiveWriterPutU32(archive, uint32_t(nodes.size()));
    for (const ArchiveNode& node : nodes)
        ArchiveWriterPutCurrentNode(archive, node);
    ArchiveWriterPutU32(archive, uint32_t(blocks.size()));
    // An archive with no data has only the zero block count and no position tables.
    if (!blocks.empty())
    {
        // Uncompressed positions: block count + 1 running totals starting at 0; blocks of 131072
        // and 37856 bytes give 0, 131072, 168928.
        uint64_t position = 0;
        ArchiveWriterPutU64(archive, 0);
        for (const ArchiveStorageBlock& block : blocks)
        {
            position += block.uncompressedSize;
            ArchiveWriterPutU64(archive, position);
        }
        position = 0;
        // Compressed table: one 16-byte row per block (start offset in the packed data,
        // compression kind, streamed as 0 or 1) plus a final row holding the total packed size and
        // two zeros.
        for (size_t i = 0; i <= blocks.size(); ++i)
        {
            ArchiveWriterPutU64(archive, position);
            if (i == blocks.size())
            {
                ArchiveWriterPutU32(archive, 0);
                ArchiveWriterPutU32(archive, 0);
                break;
            }
            ArchiveWriterPutU32(archive, blocks[i].flags & kArchiveBlockCompressionMask);
            ArchiveWriterPutU32(archive, (blocks[i].flags & kArchiveBlockStreamed) != 0 ? 1 : 0);
            position += blocks[i].compressedSize;
        }
    }
    // The data offset field is 32 bits wide, so the header and tables must end below 4 GB.
    if (archive.size() > UINT32_MAX)
        return ArchiveWriterFail("The indexed archive's tables do not fit its 32-bit data offset.");
    ArchiveWriterSetU32(archive, dataOffsetAt, uint32_t(archive.size()));
    ArchiveWriterPutBytes(archive, packed.data(), packed.size());
    return true;
}

bool ArchiveStorageWriter::WriteLegacy(dynamic_array<uint8_t>& archive)
{
    const bool web = m_Options.signature == kArchiveWriterLegacyWeb;
    // Computed before the directory exists so BuildStream can reserve room for it: 4 bytes for the
    // count, then per node the path with its zero byte plus two 4-byte words; one node named
    // level0 gives 4 + 7 + 8 = 19.
    uint64_t directorySize = 4;
    for (const PendingNode& pending : m_Nodes)
        directorySize += pending.path.size() + 1 + 4 + 4;
    // The 32-bit offsets and sizes in the directory and header need the whole stream below 4 GB;
    // the web variant's stream must also fit one LZMA call.
    if (directorySize + m_Data.size() > UINT32_MAX || (web && directorySize + m_Data.size() > kMaxCodecSize))
        return ArchiveWriterFail("A legacy archive holds at most 4 GB of data (2 GB compressed).");

    dynamic_array<uint8_t> stream(kMemFile);
    ArchiveNodeList nodes;
    // Node offsets come out measured from the stream start, past the directory.
    if (!BuildStream(directorySize, stream, nodes))
        return false;
    dynamic_array<uint8_t> directory(kMemFile);
    ArchiveWriterPutU32(directory, uint32_t(nodes.size()));
    for (const ArchiveNode& node : nodes)
    {
        ArchiveWriterPutCString(directory, node.path.c_str());
        // Truncation loses nothing because the stream was limited to UINT32_MAX above.
        ArchiveWriterPutU32(directory, uint32_t(node.offset));
        ArchiveWriterPutU32(directory, uint32_t(node.size));
    }
    // The directory is built with the same field sizes that sized the prefix, so it fills the
    // reserved bytes exactly.
    memcpy(stream.data(), directory.data(), directory.size());

    dynamic_array<uint8_t> packed(kMemFile);
    if (web)
    {
        dynamic_array<uint8_t> compressed(kMemFile);
        if (!ArchiveWriterCompress(kCompressionLzma, stream.data(), stream.size(), compressed))
            return ArchiveWriterFail("Compressing the legacy archive's data failed.");
        // The stream header: the 5 property bytes, then the little-endian length the reader skips.
        ArchiveWriterPutBytes(packed, compressed.data(), 5);
        // Lowest byte first: a stream of 0x1234 bytes gives 34 12 followed by six zero bytes.
        for (int i = 0; i < 8; ++i)
            packed.push_back(uint8_t(uint64_t(stream.size()) >> (8 * i)));
        ArchiveWriterPutBytes(packed, compressed.data() + 5, compressed.size() - 5);
    }
    else
    {
        // The raw variant stores the stream uncompressed, so packed and unpacked sizes match.
        packed = stream;
    }
    if (packed.size() > UINT32_MAX)
        return ArchiveWriterFail("A legacy archive holds at most 4 GB of data.");

    // Header fields grow with the version: 4 and up add the hash and an extra word, 2 and up a
    // complete-file size, 3 and up the directory size.
    const uint32_t version = m_Options.legacyVersion;
    archive.clear();
    ArchiveWriterPutCString(archive, web ? kArchiveSignatureWeb : kArchiveSignatureRaw);
    ArchiveWriterPutU32(archive, version);
    ArchiveWriterPutVersions(archive);
    if (version >= 4)
    {
        ArchiveWriterPutHash(archive);
        ArchiveWriterPutU32(archive, 0);
    }
    ArchiveWriterPutU32(archive, 0);
    // Patched once the header is complete, so it equals the offset where the packed data begins.
    const size_t headerSizeAt = archive.size();
    ArchiveWriterPutU32(archive, 0);
    ArchiveWriterPutU32(archive, 1);
    ArchiveWriterPutU32(archive, 1);
    // Compressed, then uncompressed, size of the single block.
    ArchiveWriterPutU32(archive, uint32_t(packed.size()));
    ArchiveWriterPutU32(archive, uint32_t(stream.size()));
    size_t completeSizeAt = 0;
    if (version >= 2)
    {
        completeSizeAt = archive.size();
        ArchiveWriterPutU32(archive, 0);
    }
    if (version >= 3)
        ArchiveWriterPutU32(archive, uint32_t(directory.size()));
    ArchiveWriterSetU32(archive, headerSizeAt, uint32_t(archive.size()));
    ArchiveWriterPutBytes(archive, packed.data(), packed.size());
    if (archive.size() > UINT32_MAX)
        return ArchiveWriterFail("A legacy archive holds at most 4 GB of data.");
    // The complete size is the whole file's length, known only after the payload is appended.
    if (version >= 2)
        ArchiveWriterSetU32(archive, completeSizeAt, uint32_t(archive.size()));
    return true;
}

bool ArchiveStorageWriter::Write(dynamic_array<uint8_t>& archive)
{
    // Options are checked before any layout writer runs, so an invalid option leaves archive
    // unchanged.
    if (!ValidateOptions())
        return false;
    switch (m_Options.signature)
    {
        case kArchiveWriterCurrent:
        case kArchiveWriterWebCurrent:
            return WriteCurrent(archive);
        case kArchiveWriterIndexed:
            return WriteIndexed(archive);
        case kArchiveWriterLegacyWeb:
        case kArchiveWriterLegacyRaw:
            return WriteLegacy(archive);
    }
    // Reached only for a signature value outside the enum's named cases.
    return ArchiveWriterFail("Unknown archive layout.");
}

bool ArchiveStorageWriter::WriteToPath(const char* path)
{
    // The whole archive is built in memory before the file is opened, so a failed Write never
    // touches the file at path.
    dynamic_array<uint8_t> archive(kMemFile);
    if (!Write(archive))
        return false;
    FileAccessor file;
    uint64_t written = 0;
    // A short write counts as failure, not only a false return from Write.
    const bool ok = file.OpenPath(path, kFilePermissionWrite) && file.Write(archive.size(), archive.data(), written) && written == archive.size();
    // Close runs whatever the open and write results, and its own failure also fails the call.
    const bool closed = file.Close();
    if (!ok || !closed)
    {
        core::string message("Unable to write archive file: ");
        message += path;
        ErrorString(message.c_str());
        return false;
    }
    return true;
}
