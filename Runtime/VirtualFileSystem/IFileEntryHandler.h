// A file system handler whose open entries keep an IFile of the handler's
// own as their file handle (the archive and memory handlers). Reads,
// writes, seeks and the position of such an entry go straight to that
// file; an entry without one (not open here) fails them and tells 0.
//
// Opening, closing, resizing and the size of a closed entry stay with each
// handler: they differ in what a handler keeps beside the open file.
//
//   class MyHandler : public IFileEntryHandler
//   {
//       bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override
//       { ...; entry.SetFileHandle(myFile); return true; }
//       ...
//   };
#pragma once

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/IFile.h"

class IFileEntryHandler : public FileSystemHandler
{
public:
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Tell(FileEntryData& entry) override;

protected:
    // The entry's open file, or null.
    static IFile* OpenFileOf(const FileEntryData& entry) { return static_cast<IFile*>(entry.GetFileHandle()); }
};
