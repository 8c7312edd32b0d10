// One open file whose bytes a handler keeps itself (an archive node, a
// memory file). Handlers store it as an entry's file handle and forward the
// entry's I/O to it (IFileEntryHandler); IFileAdapter turns a single IFile into an entry.
//
// Threading: one file belongs to one thread at a time.
//
//   uint64_t read = 0;
//   if (file->Seek(16, kFileOriginBegin) && file->Read(sizeof(header), &header, read)) ...
#pragma once

#include <cstdint>

#include "Runtime/Utilities/NonCopyable.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"

class IFile : public NonCopyable
{
public:
    virtual ~IFile() {}

    virtual bool IsValid() const = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    // At the current position.
    virtual bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Tell() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
};
