/*
 * Defines the FileSystemHandler defaults a handler may leave unoverridden: the unsupported
 * operations record kFileSystemErrorNotSupported in the given entry and fail, and the queries
 * answer false or zero.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

bool FileSystemHandler::IsReadOnly(FileEntryData& entry)
{
    entry.SetError(kFileSystemErrorNotSupported);
    return false;
}

bool FileSystemHandler::QueryEntryFlag(FileEntryData&, uint32_t)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(FileEntryData& entry)
{
    // Delete's result is dropped, so the default answers true even when nothing was removed.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool)
{
    entry.SetError(kFileSystemErrorNotSupported);
    return false;
}

bool FileSystemHandler::Move(FileEntryData& from, FileEntryData&)
{
    // The error goes on the source entry only.
    from.SetError(kFileSystemErrorNotSupported);
    return false;
}

FileEntryWords FileSystemHandler::QueryEntryWords(FileEntryData&)
{
    FileEntryWords words = { 0, 0 };
    return words;
}

bool FileSystemHandler::PerformEntryOperation(FileEntryData& entry)
{
    entry.SetError(kFileSystemErrorNotSupported);
    return false;
}

bool FileSystemHandler::ResolvesRelativePaths(const char*)
{
    return false;
}
