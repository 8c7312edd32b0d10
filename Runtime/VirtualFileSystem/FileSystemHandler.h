// The handler interfaces of the virtual file system.
//
// FileAccessorHandler is the I/O side: open, read, write, seek, size and
// close on an entry (FileEntryData). FileSystemHandler adds everything a
// handler knows about paths: which paths it serves, how they become
// absolute, existence, directories, flags, creation, deletion, copying,
// moving and enumeration. Every operation takes the entry whose path the
// handler owns; results are bool unless stated, and a failed operation may
// leave a FileSystemError in the entry.
//
// The operations marked "default" answer without the handler doing anything:
// IsReadOnly, SetReadOnly, Move and PerformEntryOperation set error
// kFileSystemErrorNotSupported and return false; DeleteRecursive runs
// Delete(entry, true) and returns true; QueryEntryFlag answers false,
// QueryEntryWords two zero words, ResolvesRelativePaths false.
//
// Threading: handlers synchronise their own state; one entry belongs to one
// thread at a time. A mounted handler must live until shut-down, because a
// lookup releases the file system's lock before the handler is used.
//
//   class MyHandler : public FileSystemHandler { ... every pure operation ... };
//   GetFileSystem()->Mount(&myHandler);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/NonCopyable.h"
#include "Runtime/VirtualFileSystem/DateTime.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"
#include "Runtime/VirtualFileSystem/FileEntryInfo.h"

typedef dynamic_array<FileEntryInfo> FileEntryInfoList;

// The two-word answer of QueryEntryWords.
struct FileEntryWords
{
    uint64_t first;
    uint64_t second;
};

class FileAccessorHandler : public NonCopyable
{
public:
    virtual ~FileAccessorHandler() {}

    // flags are passed through; no handler of this engine reads them.
    virtual bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    // At the current position.
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Tell(FileEntryData& entry) = 0;
    virtual bool SetLength(FileEntryData& entry, uint64_t length) = 0;
    // 0 when the size cannot be determined.
    virtual uint64_t Size(FileEntryData& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool CanHandlePath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Claims the entry: sets its handler and accessor handler.
    virtual void AttachEntry(FileEntryData& entry) = 0;
    virtual void DetachEntry(FileEntryData& entry) = 0;
    // "Local", "Chain", "Archive", "Memory", "AssetCatalog".
    virtual const char* Name() const = 0;
    // True when the path has a parent; it goes to parent.
    virtual bool GetParentDirectory(const char* path, core::string& parent) = 0;
    // A pointer into path.
    virtual const char* GetLastPathComponent(const char* path) = 0;
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    virtual bool HasFileFlag4(FileEntryData& entry) = 0;
    virtual bool IsSymLink(FileEntryData& entry) = 0;
    virtual bool IsReadOnly(FileEntryData& entry); // default
    // The zero value when it cannot be determined.
    virtual DateTime GetModificationTime(FileEntryData& entry) = 0;
    virtual bool IsLocked(FileEntryData& entry) = 0;
    // A query no handler of this engine implements.
    virtual bool QueryEntryFlag(FileEntryData& entry, uint32_t argument); // default
    virtual bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value) = 0;
    virtual bool CreateFile(FileEntryData& entry) = 0;
    virtual bool CreateDirectory(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    virtual bool DeleteRecursive(FileEntryData& entry); // default
    // The canonical form of path is set as realPath's path.
    virtual bool ResolveRealPath(const char* path, FileEntryData& realPath) = 0;
    virtual bool Lock(FileEntryData& entry, FileLockMode mode) = 0;
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly); // default
    virtual bool Copy(FileEntryData& from, FileEntryData& to) = 0;
    // The default sets the error on from.
    virtual bool Move(FileEntryData& from, FileEntryData& to); // default
    // A query with a two-word result no handler of this engine implements.
    virtual FileEntryWords QueryEntryWords(FileEntryData& entry); // default
    virtual bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) = 0;
    // Appends to list; reserved is always null. filterFlags are those of the local handler.
    virtual bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) = 0;
    // Sets the modification time to now.
    virtual bool TouchFile(FileEntryData& entry) = 0;
    virtual bool Exists(FileEntryData& entry) = 0;
    // An operation no handler of this engine implements.
    virtual bool PerformEntryOperation(FileEntryData& entry); // default
    // True when this handler's ToAbsolutePath should be used for path.
    virtual bool ResolvesRelativePaths(const char* path); // default
};
