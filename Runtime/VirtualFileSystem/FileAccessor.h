// An open file: opens an entry through the entry's accessor handler,
// forwards reads, writes and seeks to it and closes it on destruction.
// Without an accessor handler every operation answers false or zero.
//
// Threading: one accessor belongs to one thread at a time.
//
//   FileAccessor file;
//   uint64_t read = 0;
//   if (file.OpenPath("globalgamemanagers", kFilePermissionRead) && file.Read(sizeof(header), &header, read)) ...
#pragma once

#include <cstdint>

#include "Runtime/VirtualFileSystem/FileEntryData.h"

class FileAccessor
{
public:
    FileAccessor();
    // Closes an open file, then the entry detaches.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Takes a copy of the entry and opens it. The accessor counts as open
    // after every attempt, successful or not. A file still open from an
    // earlier open is closed first.
    bool Open(const FileEntryData& entry, FilePermission mode, uint32_t flags = 0);
    bool OpenPath(const char* path, FilePermission mode, uint32_t flags = 0);

    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead);
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead);
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten);
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten);
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t Tell();
    uint64_t Size();
    // True when not open; otherwise the handler's Close.
    bool Close();

    bool IsOpen() const { return m_Open; }
    FileEntryData& GetEntry() { return m_Entry; }
    const FileEntryData& GetEntry() const { return m_Entry; }

private:
    friend class FileEntryData;
    // Takes over an entry that already holds an open file (a lock held open).
    void AdoptOpenEntry(FileEntryData& entry);

    FileEntryData m_Entry;
    bool m_Open;
};
