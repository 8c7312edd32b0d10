// Turns one IFile into a file entry: the entry has an empty path, no owning
// handler and an adapter as its accessor handler. An adapter serves exactly
// one open-close cycle and deletes itself at the close.
//
//   FileEntryData entry = CreateFileEntryForFile(kMemFile, file, true);
//   FileAccessor accessor;
//   accessor.Open(entry, kFilePermissionRead);   // reads go to file
//   accessor.Close();                             // deletes file and the adapter
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/IFile.h"

class IFileAdapter : public FileAccessorHandler
{
public:
    // When ownsFile is set, the file was allocated under label and is closed
    // and deleted with it at the close.
    IFileAdapter(MemLabelIdentifier label, IFile* file, bool ownsFile);

    // Stores the file as the entry's handle; true.
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // Closes and deletes an owned file (its result is the result), then
    // deletes this adapter and clears the entry's handle and accessor handler.
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Tell(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

private:
    IFile* m_File;
    MemLabelIdentifier m_Label;
    bool m_OwnsFile;
};

// The adapter is allocated under label.
FileEntryData CreateFileEntryForFile(MemLabelIdentifier label, IFile* file, bool ownsFile);
