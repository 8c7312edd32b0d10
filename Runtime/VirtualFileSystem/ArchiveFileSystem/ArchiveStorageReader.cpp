/*
 * Opens an archive, identifies its layout from the leading cstring signature, and loads the block
 * table and, where the layout carries one, the node directory. ReadHeader opens the file and runs
 * ReadHeaderTables, which picks the indexed, current or legacy reader, checks the tables against
 * the file size and builds prefix sums of block starts. Read uses those sums to split a
 * data-stream range over blocks and hands each piece to ReadFromBlock: stored blocks are read in
 * place through ReadRaw, the others through the block cache. When the directory lies inside the
 * compressed stream (legacy "MiruxWeb"), every Read passes its bytes to CollectDirectory, which
 * gathers contiguous bytes from offset 0 until a parse settles. m_FileMutex guards the open count,
 * the raw reads and the directory collection.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/IFileAdapter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

namespace
{
enum : uint64_t
{
    // Bytes 5-12 of a legacy "MiruxWeb" block hold a length field the decoder must not see.
    kArchiveLegacyPropertiesSize = 5,
    kArchiveLegacyLengthSize = 8,
    // Blocks-info buffers below this size live on the stack.
    kArchiveStackBufferSize = 2000,
    // How much of a legacy stream ReadArchiveHeaderFromMemory/Path read for its directory.
    kArchiveProbeDirectoryLimit = 16u * 1024 * 1024,
};

// A TempAlloc buffer, or the stack for small sizes.
class ArchiveScratchBuffer
{
public:
    // Sizes of kArchiveStackBufferSize or more come from TempAlloc with 16-byte alignment; smaller
    // ones use m_Stack, and a null m_Heap marks that case.
    explicit ArchiveScratchBuffer(size_t size)
        : m_Heap(size >= kArchiveStackBufferSize ? static_cast<uint8_t*>(MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__)) : nullptr)
    {
    }
    ~ArchiveScratchBuffer() { FreeWithLabel(m_Heap, kMemTempAlloc); }
    // A copy would share m_Heap, and both destructors would free it.
    ArchiveScratchBuffer(const ArchiveScratchBuffer&) = delete;
    ArchiveScratchBuffer& operator=(const ArchiveScratchBuffer&) = delete;

    uint8_t* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    uint8_t* m_Heap;
    uint8_t m_Stack[kArchiveStackBufferSize];
};

// The entry's path is appended to the text so the logged error names the archive.
void ReportArchiveReaderError(const char* text, const FileEntryData& entry)
{
    core::string message(text);
    message += entry.GetPath();
    ErrorString(message.c_str());
}

// A failed ReadHeader has already released the file, so its result is returned directly. Otherwise
// up to 16 MiB of the stream is read to complete the directory, and a directory still incomplete
// makes the probe invalid. The final release balances the open made by ReadHeader.
int ProbeArchiveReader(ArchiveStorageReader& reader, const FileEntryData& entry, bool closeWhenIdle)
{
    int result = reader.ReadHeader(entry, 0, closeWhenIdle);
    if (result != kArchiveReadOk)
        return result;
    if (!reader.ReadDirectoryFromStream(kArchiveProbeDirectoryLimit))
        result = kArchiveReadInvalid;
    reader.ReleaseArchiveFile();
    return result;
}
}

// Reads the stream from offset 0 in windows of kArchiveStreamWindowSize only for their side
// effect: each Read passes the bytes to CollectDirectory. The chunk's contents are then dropped.
// Example: a 10 MiB stream with a 16 MiB limit is read no further than 10 MiB.
bool ArchiveStorageReader::ReadDirectoryFromStream(uint64_t limit)
{
    limit = std::min<uint64_t>(GetDataStreamSize(), limit);
    dynamic_array<uint8_t> chunk(kMemTempAlloc);
    uint64_t offset = 0;
    while (!IsDirectoryComplete() && offset < limit)
    {
        const uint64_t length = std::min<uint64_t>(kArchiveStreamWindowSize, limit - offset);
        chunk.resize_uninitialized(size_t(length));
        uint64_t read = 0;
        // A zero-byte read would repeat the same offset forever, so it ends the loop just as a
        // failed read does.
        if (!Read(offset, length, chunk.data(), read) || read == 0)
            break;
        offset += read;
    }
    return IsDirectoryComplete();
}

ArchiveStorageReader* ArchiveStorageReader::Create()
{
    // The returned object is released with Release, as the probe functions below do.
    return MIRUX_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
}

ArchiveStorageReader::ArchiveStorageReader(MemLabelIdentifier label)
    : ThreadSharedObject<ArchiveStorageReader>(label)
    , m_Blocks(kMemFile)
    , m_UncompressedStarts(kMemDynamicArray)
    , m_CompressedStarts(kMemDynamicArray)
    , m_DirectoryStream(nullptr)
    , m_DirectoryComplete(false)
    , m_DirectoryFailed(false)
    , m_CloseWhenIdle(true)
    , m_DataStreamStart(0)
    , m_OpenCount(0)
    , m_FileOpen(false)
    , m_SkipLegacyLength(false)
    , m_BlockCache(*this)
{
    // The hash stays zero until a header reader fills it.
    memset(m_Hash, 0, sizeof(m_Hash));
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    // The file can still be open here when closeWhenIdle was false, because ReleaseArchiveFile
    // then never closes it.
    MIRUX_DELETE(m_DirectoryStream, kMemFile);
    m_BlockCache.FreeAll();
    if (m_FileOpen)
        m_FileAccessor.Close();
}

int32_t ArchiveStorageReader::GetOpenCount()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_OpenCount;
}

bool ArchiveStorageReader::OpenArchiveFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    return OpenArchiveFileUnlocked();
}

// The caller holds m_FileMutex or the reader is not yet shared. The count rises even when the open
// fails, so the caller must still call ReleaseArchiveFile, as ReadHeader does.
bool ArchiveStorageReader::OpenArchiveFileUnlocked()
{
    m_OpenCount++;
    if (m_FileOpen)
        return true;
    m_FileOpen = m_FileAccessor.Open(m_ArchiveEntry, kFilePermissionRead);
    if (!m_FileOpen)
        ReportArchiveReaderError("Unable to open archive file: ", m_ArchiveEntry);
    return m_FileOpen;
}

// With closeWhenIdle false nothing is counted down, and the file stays open until the destructor
// runs.
void ArchiveStorageReader::ReleaseArchiveFile()
{
    if (!m_CloseWhenIdle)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    // A release without a matching open leaves the count at zero instead of making it negative.
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount != 0)
        return;
    if (m_FileOpen)
        m_FileAccessor.Close();
    m_FileOpen = false;
    // The decoded blocks are dropped together with the file once its last user is gone.
    m_BlockCache.FreeAll();
}

// Only a malformed header is logged. A read failure is returned silently, and in both cases the
// open is released.
int ArchiveStorageReader::ReadHeader(const FileEntryData& entry, uint64_t archiveStart, bool closeWhenIdle)
{
    m_ArchiveEntry = entry;
    m_CloseWhenIdle = closeWhenIdle;
    // Not shared yet: the open goes without the file mutex, so that a handler
    // whose own lock is held around later opens and releases (the archive file
    // system's) never waits for it in the other order.
    if (!OpenArchiveFileUnlocked())
    {
        ReleaseArchiveFile();
        return kArchiveReadInvalid;
    }
    const int result = ReadHeaderTables(archiveStart);
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveReadInvalid)
            ReportArchiveReaderError("Unable to read header from archive file: ", m_ArchiveEntry);
        ReleaseArchiveFile();
        return result;
    }
    return kArchiveReadOk;
}

int ArchiveStorageReader::ReadHeaderTables(uint64_t archiveStart)
{
    // The tables are reset so that reading a header again does not append to the tables from the
    // earlier read.
    m_Blocks.clear();
    m_Nodes.clear();
    m_DirectoryComplete = false;
    m_SkipLegacyLength = false;
    // Seek takes a signed 64-bit position, so a start beyond INT64_MAX cannot be reached and
    // counts as a failed read.
    if (archiveStart > uint64_t(INT64_MAX) || !m_FileAccessor.Seek(int64_t(archiveStart), kFileOriginBegin))
        return kArchiveReadFailed;

    int result = ReadArchiveCString(m_FileAccessor, m_Header.signature);
    if (result != kArchiveReadOk)
        return result;
    const char* signature = m_Header.signature.c_str();
    if (strcmp(signature, kArchiveSignatureWeb) == 0)
    {
        // Version 6 of "MiruxWeb" is the current layout under the old signature.
        const uint64_t afterSignature = m_FileAccessor.Tell();
        uint32_t version = 0;
        if (!ReadArchiveUInt32(m_FileAccessor, version))
            return kArchiveReadFailed;
        // The version is only peeked at, and the seek below goes back to it so the header reader
        // sees it again. Example: "MiruxWeb" with version 6 is renamed "MiruxFS", so IsLegacyWeb
        // is false for it from here on.
        if (version == kArchiveCurrentFormatVersion)
            m_Header.signature = kArchiveSignatureCurrent;
        if (!m_FileAccessor.Seek(int64_t(afterSignature), kFileOriginBegin))
            return kArchiveReadFailed;
    }
    else if (strcmp(signature, kArchiveSignatureCurrent) != 0 && strcmp(signature, kArchiveSignatureRaw) != 0
        && strcmp(signature, kArchiveSignatureIndexed) != 0)
    {
        return kArchiveReadInvalid;
    }

    // The signature may have been replaced above, so its text is fetched again.
    signature = m_Header.signature.c_str();
    if (strcmp(signature, kArchiveSignatureIndexed) == 0)
    {
        uint32_t dataOffset = 0;
        // The indexed header holds the whole directory, and its data offset counts from
        // archiveStart.
        result = ReadArchiveIndexedHeader(m_FileAccessor, archiveStart, m_Header, m_Hash, m_Blocks, m_Nodes, dataOffset);
        m_DataStreamStart = archiveStart + dataOffset;
        m_DirectoryComplete = result == kArchiveReadOk;
    }
    else if (strcmp(signature, kArchiveSignatureCurrent) == 0)
        result = ReadCurrentLayout(archiveStart);
    else
        result = ReadLegacyLayout(archiveStart, strcmp(signature, kArchiveSignatureRaw) == 0);
    if (result != kArchiveReadOk)
        return result;

    result = ValidateTables();
    if (result != kArchiveReadOk)
        return result;
    if (m_DataStreamStart > uint64_t(INT64_MAX) || !m_FileAccessor.Seek(int64_t(m_DataStreamStart), kFileOriginBegin))
        return kArchiveReadFailed;

    // On disk the first legacy "MiruxWeb" block counts the 8-byte length field that ReadRaw skips.
    // Example: a compressed size of 1000 becomes 992, so the compressed starts match the bytes
    // ReadRaw hands out. A block of 8 bytes or less keeps its size and no skipping happens.
    if (IsLegacyWeb() && !m_Blocks.empty() && m_Blocks[0].compressedSize > kArchiveLegacyLengthSize)
    {
        m_SkipLegacyLength = true;
        m_Blocks[0].compressedSize -= kArchiveLegacyLengthSize;
    }

    const size_t count = m_Blocks.size();
    // Each table gets count+1 entries: entry i is where block i starts and the last entry is the
    // total. Example: uncompressed sizes 100, 0 and 50 give 0, 100, 100 and 150. A resize that
    // falls short of count+1 entries is treated as invalid.
    m_UncompressedStarts.resize_uninitialized(count + 1);
    m_CompressedStarts.resize_uninitialized(count + 1);
    if (m_UncompressedStarts.size() != count + 1 || m_CompressedStarts.size() != count + 1)
        return kArchiveReadInvalid;
    m_UncompressedStarts[0] = 0;
    m_CompressedStarts[0] = 0;
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + m_Blocks[i].uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + m_Blocks[i].compressedSize;
    }
    return kArchiveReadOk;
}

// The blocks info follows the header, or it ends the archive when kArchiveBlocksInfoAtEnd is set.
// Example: archiveStart 0, archiveSize 5000 and compressed size 200 put it at 4800, and the data
// stream then starts right after the header. Without the flag it sits at headerLength and the data
// starts 200 bytes later.
int ArchiveStorageReader::ReadCurrentLayout(uint64_t archiveStart)
{
    int result = ReadArchiveCurrentHeader(m_FileAccessor, m_Header);
    if (result != kArchiveReadOk)
        return result;
    const uint64_t headerLength = GetArchiveCurrentHeaderLength(m_Header);
    const uint64_t compressedSize = m_Header.blocksInfoCompressedSize;
    const uint64_t uncompressedSize = m_Header.blocksInfoUncompressedSize;
    const bool atEnd = (m_Header.flags & kArchiveBlocksInfoAtEnd) != 0;
    const bool withDirectory = (m_Header.flags & kArchiveDirectoryInBlocksInfo) != 0;

    uint64_t position = archiveStart + headerLength;
    if (atEnd)
    {
        // An archive size of 0 (or one smaller than the blocks info) gives no valid position.
        if (m_Header.archiveSize == 0 || m_Header.archiveSize > UINT64_MAX - archiveStart || archiveStart + m_Header.archiveSize < compressedSize)
            return kArchiveReadFailed;
        position = archiveStart + m_Header.archiveSize - compressedSize;
    }
    const uint64_t fileSize = m_FileAccessor.Size();
    // The whole blocks info must lie inside the file, and its position must fit the signed Seek
    // argument.
    if (position > fileSize || compressedSize > fileSize - position || position > uint64_t(INT64_MAX))
        return kArchiveReadFailed;
    if (!m_FileAccessor.Seek(int64_t(position), kFileOriginBegin))
        return kArchiveReadFailed;

    const uint32_t kind = m_Header.flags & kArchiveCompressionTypeMask;
    if (kind == kCompressionNone)
    {
        // An uncompressed blocks info is parsed straight from the file, with neither size limit
        // applied.
        result = ReadArchiveBlocksInfo(m_FileAccessor, withDirectory, false, m_Hash, m_Blocks, m_Nodes);
    }
    else
    {
        // The cap comes before anything is allocated from the size in the header.
        if (uncompressedSize > kArchiveMaxBlocksInfoSize)
            return kArchiveReadInvalid;
        // The block cache supplies the decoder for this compression kind. An unknown kind gives
        // null and counts as invalid.
        IDecompressor* decompressor = m_BlockCache.GetDecompressor(kind);
        if (decompressor == nullptr)
            return kArchiveReadInvalid;
        ArchiveScratchBuffer packed{size_t(compressedSize)};
        ArchiveScratchBuffer unpacked{size_t(uncompressedSize)};
        uint64_t read = 0;
        if (!m_FileAccessor.Read(compressedSize, packed.Get(), read) || read != compressedSize)
            return kArchiveReadFailed;
        size_t srcSize = size_t(compressedSize);
        size_t dstSize = size_t(uncompressedSize);
        // The decoded size must match the header exactly; anything else is a failed read.
        if (!decompressor->Decompress(packed.Get(), &srcSize, unpacked.Get(), &dstSize) || dstSize != uncompressedSize)
            return kArchiveReadFailed;
        // Wrapping the decoded bytes as a memory file lets the same table reader parse them. Both
        // buffers outlive `info`, which is closed before they go out of scope.
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFilePermissionRead, unpacked.Get(), uncompressedSize, false);
        FileAccessor info;
        if (!info.Open(entry, kFilePermissionRead))
            return kArchiveReadFailed;
        result = ReadArchiveBlocksInfo(info, withDirectory, false, m_Hash, m_Blocks, m_Nodes);
        info.Close();
    }
    if (result != kArchiveReadOk)
        return result;
    // The directory counts as complete even without kArchiveDirectoryInBlocksInfo, so nothing is
    // collected from the stream later.
    m_DirectoryComplete = true;
    m_DataStreamStart = archiveStart + headerLength + (atEnd ? 0 : compressedSize);
    return kArchiveReadOk;
}

// A legacy archive becomes a single streamed block over the whole stream: LZMA for "MiruxWeb" and
// stored for "MiruxRaw". The header size stands in for both blocks-info sizes. The "MiruxWeb"
// directory sits inside the LZMA data, so it is left for CollectDirectory.
int ArchiveStorageReader::ReadLegacyLayout(uint64_t archiveStart, bool stored)
{
    ArchiveLegacyHeaderInfo info;
    int result = ReadArchiveLegacyHeader(m_FileAccessor, m_Header, m_Hash, info);
    if (result != kArchiveReadOk)
        return result;
    ArchiveStorageBlock block;
    block.uncompressedSize = info.uncompressedSize;
    block.compressedSize = info.compressedSize;
    block.flags = uint16_t(kArchiveBlockStreamed | (stored ? kCompressionNone : kCompressionLzma));
    m_Blocks.push_back(block);
    // Any block list other than this single block is invalid.
    if (m_Blocks.size() != 1)
        return kArchiveReadInvalid;
    m_Header.blocksInfoCompressedSize = info.headerSize;
    m_Header.blocksInfoUncompressedSize = info.headerSize;
    m_Header.flags = 0;
    m_DataStreamStart = archiveStart + info.headerSize;
    if (!stored)
        return kArchiveReadOk;
    // A stored stream begins with its directory, which is read here directly.
    if (m_DataStreamStart > uint64_t(INT64_MAX) || !m_FileAccessor.Seek(int64_t(m_DataStreamStart), kFileOriginBegin))
        return kArchiveReadFailed;
    result = ReadArchiveLegacyDirectory(m_FileAccessor, m_Nodes);
    m_DirectoryComplete = result == kArchiveReadOk;
    return result;
}

// Stored blocks must have at least as many compressed bytes as uncompressed ones. Compressed
// blocks decoded whole are capped at kArchiveMaxWholeBlockSize. All compressed bytes must fit
// after the data start, and each node must lie inside the uncompressed total. Example: with a
// total of 100, a node at offset 90 with size 20 is invalid because 20 > 10. The totals add 32-bit
// sizes into 64 bits.
int ArchiveStorageReader::ValidateTables()
{
    // Blocks must lie inside the file: reads past its end could only fail later.
    const uint64_t fileSize = m_FileAccessor.Size();
    uint64_t compressedTotal = 0;
    uint64_t uncompressedTotal = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        const ArchiveStorageBlock& block = m_Blocks[i];
        const uint32_t kind = block.flags & kArchiveBlockCompressionMask;
        // A stored block is read in place: it may not reach into the next one.
        if (kind == kCompressionNone && block.compressedSize < block.uncompressedSize)
            return kArchiveReadInvalid;
        const bool whole = (block.flags & kArchiveBlockStreamed) == 0;
        if (kind != kCompressionNone && whole && block.uncompressedSize > kArchiveMaxWholeBlockSize)
            return kArchiveReadInvalid;
        compressedTotal += block.compressedSize;
        uncompressedTotal += block.uncompressedSize;
    }
    // A table that runs past the end of the file counts as a failed read rather than a malformed
    // one.
    if (m_DataStreamStart > fileSize || compressedTotal > fileSize - m_DataStreamStart)
        return kArchiveReadFailed;
    // The legacy "MiruxWeb" directory is checked when it arrives.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const ArchiveNode& node = m_Nodes[i];
        if (node.offset > uncompressedTotal || node.size > uncompressedTotal - node.offset)
            return kArchiveReadInvalid;
    }
    return kArchiveReadOk;
}

// True only for "MiruxWeb" below version 6, because ReadHeaderTables renames version 6 to the
// current signature.
bool ArchiveStorageReader::IsLegacyWeb() const
{
    return strcmp(m_Header.signature.c_str(), kArchiveSignatureWeb) == 0;
}

// A closed file gives false with zero bytes. The read is positional and does not depend on the
// seek position.
bool ArchiveStorageReader::ReadFileAt(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!m_FileOpen)
        return false;
    return m_FileAccessor.ReadAt(position, size, buffer, bytesRead);
}

// Presents a legacy "MiruxWeb" stream without the 8-byte length field that follows its first 5
// bytes. Example: offset 3 and size 10 read 2 bytes at start+3, then 8 bytes at start+13. Both
// reads happen under the file mutex.
bool ArchiveStorageReader::ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Mutex::AutoLock lock(m_FileMutex);
    if (m_SkipLegacyLength && offset < kArchiveLegacyPropertiesSize && size > 0)
    {
        const uint64_t head = std::min<uint64_t>(size, kArchiveLegacyPropertiesSize - offset);
        uint64_t read = 0;
        if (!ReadFileAt(m_DataStreamStart + offset, head, out, read))
            return false;
        bytesRead = read;
        // Going on after a short first part would leave a gap in the bytes.
        if (read != head)
            return true;
        offset += head;
        size -= head;
        out += head;
    }
    if (size == 0)
        return true;
    // When skipping, offset is at least 5 here, so adding 8 always steps over the length field.
    const uint64_t position = m_DataStreamStart + offset + (m_SkipLegacyLength ? uint64_t(kArchiveLegacyLengthSize) : 0);
    uint64_t read = 0;
    if (!ReadFileAt(position, size, out, read))
        return false;
    bytesRead += read;
    return true;
}

// index must be a valid block index; it is not checked here. A stored block is read in place at
// its compressed start, and any other block goes through the block cache.
bool ArchiveStorageReader::ReadFromBlock(uint32_t index, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer, uint32_t& bytesRead)
{
    bytesRead = 0;
    const ArchiveStorageBlock& block = m_Blocks[index];
    if ((block.flags & kArchiveBlockCompressionMask) == kCompressionNone)
    {
        uint64_t read = 0;
        const bool ok = ReadRaw(m_CompressedStarts[index] + offsetInBlock, length, buffer, read);
        bytesRead = uint32_t(read);
        return ok;
    }
    return m_BlockCache.ReadBlock(index, offsetInBlock, length, buffer, bytesRead);
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    const size_t count = m_Blocks.size();
    if (count == 0 || offset >= GetDataStreamSize())
        return false;
    // The first block whose start lies after the offset, minus one.
    size_t index = size_t(std::upper_bound(m_UncompressedStarts.begin(), m_UncompressedStarts.end(), offset) - m_UncompressedStarts.begin()) - 1;
    uint64_t offsetInBlock = offset - m_UncompressedStarts[index];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    while (total < size && index < count)
    {
        const uint64_t rest = m_Blocks[index].uncompressedSize - offsetInBlock;
        // The length fits in 32 bits because rest is at most one block's 32-bit size.
        const uint32_t length = uint32_t(std::min<uint64_t>(size - total, rest));
        // An empty block holds nothing to read; it must not end the read.
        if (length != 0)
        {
            uint32_t read = 0;
            if (!ReadFromBlock(uint32_t(index), uint32_t(offsetInBlock), length, out + total, read))
                return false;
            total += read;
            // The next block's bytes would land at the wrong place after a short block read.
            if (read != length)
                break;
        }
        index++;
        offsetInBlock = 0;
    }
    // The caller's buffer is passed on so the directory can be gathered from bytes already
    // decoded.
    if (total > 0 && !m_DirectoryComplete)
        CollectDirectory(offset, out, total);
    bytesRead = total;
    return true;
}

// The directory layout is picked by signature, and any other signature gives invalid.
// kArchiveReadFailed usually means the bytes ended too soon, and CollectDirectory waits for more
// on that result. Nodes must lie inside the data stream.
int ArchiveStorageReader::ParseDirectory(FileEntryData& entry, ArchiveNodeList& nodes)
{
    FileAccessor file;
    if (!file.Open(entry, kFilePermissionRead) || !file.Seek(0, kFileOriginBegin))
    {
        file.Close();
        return kArchiveReadFailed;
    }
    const char* signature = m_Header.signature.c_str();
    int result = kArchiveReadInvalid;
    if (strcmp(signature, kArchiveSignatureWeb) == 0 || strcmp(signature, kArchiveSignatureRaw) == 0)
        result = ReadArchiveLegacyDirectory(file, nodes);
    else if (strcmp(signature, kArchiveSignatureCurrent) == 0)
        result = ReadArchiveCurrentDirectory(file, nodes);
    file.Close();
    if (result != kArchiveReadOk)
        return result;
    const uint64_t streamSize = GetDataStreamSize();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i].offset > streamSize || nodes[i].size > streamSize - nodes[i].offset)
            return kArchiveReadInvalid;
    }
    return kArchiveReadOk;
}

void ArchiveStorageReader::CollectDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_DirectoryComplete || m_DirectoryFailed)
        return;
    ArchiveNodeList nodes;
    int result = kArchiveReadFailed;
    // The first read from offset 0 is parsed in place, with no copy.
    if (offset == 0 && m_DirectoryStream == nullptr)
    {
        FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFilePermissionRead, const_cast<uint8_t*>(bytes), size, false);
        result = ParseDirectory(entry, nodes);
    }
    if (result == kArchiveReadFailed)
    {
        if (m_DirectoryStream == nullptr)
            m_DirectoryStream = MIRUX_NEW(MemoryFile, kMemFile)(kMemFile, nullptr, kFilePermissionReadWrite);
        // Only bytes that continue the stream are kept: a gap would read as zeros.
        if (offset != m_DirectoryStream->Size())
            return;
        uint64_t written = 0;
        // The collected bytes are held whole; a directory does not need more.
        if (offset > kArchiveMaxBlocksInfoSize || size > kArchiveMaxBlocksInfoSize - offset || !m_DirectoryStream->WriteAt(offset, size, bytes, written) || written != size)
        {
            result = kArchiveReadInvalid;
        }
        else
        {
            FileEntryData entry = CreateFileEntryForFile(kMemTempAlloc, m_DirectoryStream, false);
            result = ParseDirectory(entry, nodes);
            // The whole stream is there and still holds no directory.
            if (result == kArchiveReadFailed && m_DirectoryStream->Size() >= GetDataStreamSize())
                result = kArchiveReadInvalid;
        }
    }
    if (result == kArchiveReadFailed)
        return;
    // Once the outcome is final the collected bytes are no longer needed.
    MIRUX_DELETE(m_DirectoryStream, kMemFile);
    m_DirectoryStream = nullptr;
    if (result != kArchiveReadOk)
    {
        // A malformed directory stops all later attempts.
        m_DirectoryFailed = true;
        return;
    }
    m_Nodes.swap(nodes);
    m_DirectoryComplete = true;
}

// Returns one of the ArchiveReadResult values. closeWhenIdle is false, so the memory entry is
// opened once and closed only when the reader is destroyed.
int ReadArchiveHeaderFromMemory(const void* data, size_t size)
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    // A memory entry serves one open and one close: the reader keeps it open.
    FileEntryData entry = CreateMemoryFileEntry(kMemFile, kFilePermissionRead, const_cast<void*>(data), size, false);
    const int result = ProbeArchiveReader(*reader, entry, false);
    reader->Release();
    return result;
}

// closeWhenIdle is true, so the probe's release closes the file before the reader is released.
int ReadArchiveHeaderFromPath(const char* path)
{
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    const int result = ProbeArchiveReader(*reader, FileEntryData(path), true);
    reader->Release();
    return result;
}
