/*
 * Forwards an open entry's reads, writes, seeks and position to the IFile stored as its file
 * handle, for handlers that keep their open files as IFile objects. Each call looks the file up
 * again from the entry. An entry closed in between, with a null handle, therefore fails the call
 * or tells 0 rather than reaching an old file.
 */
#include "Runtime/VirtualFileSystem/IFileEntryHandler.h"

bool IFileEntryHandler::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->ReadAt(offset, size, buffer, bytesRead);
}

bool IFileEntryHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Read(size, buffer, bytesRead);
}

bool IFileEntryHandler::WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->WriteAt(offset, size, data, bytesWritten);
}

bool IFileEntryHandler::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Write(size, data, bytesWritten);
}

bool IFileEntryHandler::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t IFileEntryHandler::Tell(FileEntryData& entry)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr ? file->Tell() : 0;
}
