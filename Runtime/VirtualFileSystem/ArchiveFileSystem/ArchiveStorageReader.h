// Reads one archive file: recognises its layout by the signature, reads the
// header, the block table and the node directory, and then serves reads at
// any offset of the uncompressed data stream, decoding compressed blocks
// through the shared block cache (ArchiveBlockCache).
//
// Threading: the header is read once, before the reader is shared; the
// tables are read-only afterwards. Read may be called from any thread at
// once. The file mutex serialises the open count and every read of the
// archive file; the block cache has its own mutex.
// Limits: every count, size, offset and string of the file is checked
// against the file (and the caps of ArchiveStorageFormat.h) before anything
// is allocated for it; tables that do not fit are refused.
//
//   ArchiveStorageReader* reader = ArchiveStorageReader::Create();
//   if (reader->ReadHeader(FileEntryData(path)) == kArchiveReadOk)
//   {
//       uint64_t read = 0;
//       reader->Read(node.offset, node.size, buffer, read);
//       reader->ReleaseArchiveFile();
//   }
//   reader->Release();
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ThreadSharedObject.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveBlockCache.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"

class MemoryFile;

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    // A reader with one reference, allocated under label File.
    static ArchiveStorageReader* Create();
    explicit ArchiveStorageReader(MemLabelIdentifier label);

    // 0 success, 1 read failure (the file ended or an I/O error), -1 invalid
    // or unsupported (also when the file cannot be opened); only -1 is
    // logged. On success the file is open (one count) until
    // ReleaseArchiveFile. Without closeWhenIdle the file stays open until the
    // reader is destroyed.
    int ReadHeader(const FileEntryData& entry, uint64_t archiveStart = 0, bool closeWhenIdle = true);

    // The counted opening of the archive file. Every open counts, also a
    // failed one, so that each is matched by one release; a failed open is
    // retried by the next call.
    bool OpenArchiveFile();
    // With close-when-idle, the last release closes the file and empties the block cache.
    void ReleaseArchiveFile();

    // Reads of the uncompressed data stream. False at or past the end of the
    // stream, without blocks, or when a block read fails (bytesRead is then
    // 0); otherwise true with the bytes read (fewer than asked at the end of
    // the stream or when a streamed block runs dry).
    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const uint8_t* GetHash() const { return m_Hash; }
    const ArchiveBlockList& GetBlocks() const { return m_Blocks; }
    uint64_t GetDataStreamSize() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
    uint64_t GetDataStreamStart() const { return m_DataStreamStart; }

    // The legacy "MiruxWeb" layout keeps its directory inside the compressed
    // stream: it completes once reads from offset 0 have brought enough bytes.
    // Every other layout is complete after the header. The node list does not
    // change once complete.
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(); }
    // The legacy streamed layout keeps its directory at the start of the
    // compressed data: reads the stream from offset 0, at most `limit` bytes,
    // until the directory is known. True when it is complete.
    bool ReadDirectoryFromStream(uint64_t limit);
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }

    const FileEntryData& GetArchiveEntry() const { return m_ArchiveEntry; }
    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const core::string& prefix) { m_MountPrefix = prefix; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const core::string& folder) { m_ArchiveFolder = folder; }

    int32_t GetOpenCount();
    ArchiveBlockCache& GetBlockCache() { return m_BlockCache; }

private:
    friend class ThreadSharedObject<ArchiveStorageReader>;
    friend class ArchiveBlockCache;
    ~ArchiveStorageReader();

    bool OpenArchiveFileUnlocked();
    int ReadHeaderTables(uint64_t archiveStart);
    int ReadCurrentLayout(uint64_t archiveStart);
    int ReadLegacyLayout(uint64_t archiveStart, bool stored);
    int ValidateTables();
    // Reads at an offset of the compressed data stream, under the file mutex.
    bool ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead);
    bool ReadFileAt(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead);
    bool ReadFromBlock(uint32_t index, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer, uint32_t& bytesRead);
    void CollectDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size);
    int ParseDirectory(FileEntryData& entry, ArchiveNodeList& nodes);
    bool IsLegacyWeb() const;

    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[kArchiveHashSize];
    ArchiveBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_CompressedStarts;
    MemoryFile* m_DirectoryStream;
    std::atomic<bool> m_DirectoryComplete;
    // The collected directory turned out malformed: collection has stopped.
    bool m_DirectoryFailed;
    FileEntryData m_ArchiveEntry;
    FileAccessor m_FileAccessor;
    bool m_CloseWhenIdle;
    uint64_t m_DataStreamStart;
    int32_t m_OpenCount;
    // The accessor holds the file open; an open can fail while the count is raised.
    bool m_FileOpen;
    Mutex m_FileMutex;
    core::string m_MountPrefix;
    core::string m_ArchiveFolder;
    bool m_SkipLegacyLength;
    ArchiveBlockCache m_BlockCache;
};

// Reads the header and node table of an archive held in memory, or of the
// archive file at path, with a reader of its own, and answers ReadHeader's
// code. For the legacy "MiruxWeb" layout the start of the data stream is read
// until its directory is complete (a malformed directory answers -1).
int ReadArchiveHeaderFromMemory(const void* data, size_t size);
int ReadArchiveHeaderFromPath(const char* path);
