// An IFile over reference-counted MemoryFileData: the open files of the
// memory file system, and byte buffers wrapped as files so that the readers
// of on-disk formats work on bytes already in memory.
//
// Threading: a file belongs to one thread at a time; files sharing data may
// be used on different threads (the data locks itself).
//
//   FileEntryData entry = CreateMemoryFileEntry(kMemTempAlloc, kFilePermissionRead, bytes, length, false);
//   FileAccessor accessor;
//   accessor.Open(entry, kFilePermissionRead);   // reads come from bytes
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

class MemoryFile : public IFile
{
public:
    // Takes a reference on data; without data the file makes its own empty
    // multi-block data under label.
    MemoryFile(MemLabelIdentifier label, MemoryFileData* data, FilePermission mode);
    ~MemoryFile() override;

    bool IsValid() const override { return m_Data != nullptr; }
    // Drops the reference; true.
    bool Close() override;
    // Modes read and read-write only. At or past the end: true, nothing
    // read, the position unchanged.
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    // Not in mode read.
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // From the end the offset counts backwards (target = size - offset). A
    // target past the end, or before the start, is refused; the end itself
    // is allowed.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Tell() override { return m_Position; }
    // Not in mode read; false when the data refuses the size.
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FilePermission m_Mode;
    MemLabelIdentifier m_Label;
    uint64_t m_Position;
};

// A file entry over size bytes at buffer (single-block data, owned only when
// adopt is set; then it must have been allocated under label), opened with
// the mode through an adapter that owns the file.
FileEntryData CreateMemoryFileEntry(MemLabelIdentifier label, FilePermission mode, void* buffer, uint64_t size, bool adopt);
