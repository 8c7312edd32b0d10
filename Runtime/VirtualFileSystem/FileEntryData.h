// One path carried through the virtual file system, with the handler that
// owns it, the handler that performs I/O on it, the handler's state of the
// open file and the last error. A fixed-size value, copied freely.
//
// Threading: an entry belongs to one thread at a time.
// Limits: a path holds at most kMaxPathLength characters. A longer path is
// refused, never cut (a cut path could name a different file): the entry is
// left naming no file, its error is kFileSystemErrorFailed and every
// operation on it fails.
//
//   FileEntryData entry("level0");          // resolved against the data folder by its handler
//   if (entry.Exists() && !entry.IsDirectory()) ...
#pragma once

#include <cstdint>

class FileAccessor;
class FileAccessorHandler;
class FileSystemHandler;

// Codes left in an entry's error field by the last failed operation.
enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};

// The one mapping of an operating-system error number used by every local
// operation: 0 none, EPERM and EACCES access denied, ENOENT not found, EXDEV
// cross-device, anything else failed.
FileSystemError FileSystemErrorFromErrno(int error);

// Open modes (the permissions of File::Open).
enum FilePermission
{
    kFilePermissionRead = 0,
    kFilePermissionWrite = 1, // create or truncate
    kFilePermissionReadWrite = 2,
    kFilePermissionAppend = 3,
};

enum FileOrigin
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3,
};

// Kinds of FileSystemHandler::Lock (the system's advisory whole-file lock).
enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

class FileEntryData
{
public:
    enum
    {
        kPathCapacity = 1040,
        kMaxPathLength = kPathCapacity - 1,
    };

    // An empty entry: no path, no handler.
    FileEntryData();
    // Clears every field, then sets the path (see SetPath).
    explicit FileEntryData(const char* path);
    // Copies path and handlers without detaching (this entry is fresh), then
    // lets the handler attach the copy; handle, error and reserved start clear.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other) { Assign(other); return *this; }
    ~FileEntryData();

    // Detaches from the current handler, copies path, handler and accessor
    // handler, clears error, handle and reserved, and lets the new handler
    // attach the copy. Self-assignment does nothing.
    void Assign(const FileEntryData& other);

    // Detaches, stores the path with every backslash turned into a slash,
    // finds the serving handler (FileSystem::FindHandler) and lets it attach
    // the entry. A path longer than kMaxPathLength is refused (see above).
    void SetPath(const char* path);
    // Clears path, handlers, handle, reserved field and error (no detach).
    void Reset();

    const char* GetPath() const { return m_Path; }

    FileSystemHandler* GetHandler() const { return m_Handler; }
    void SetHandler(FileSystemHandler* handler) { m_Handler = handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    void SetAccessorHandler(FileAccessorHandler* handler) { m_AccessorHandler = handler; }
    void* GetFileHandle() const { return m_FileHandle; }
    void SetFileHandle(void* handle) { m_FileHandle = handle; }
    uint32_t GetError() const { return m_Error; }
    void SetError(uint32_t error) { m_Error = error; }

    // Forwarding operations: false (or zero) when the entry has no handler.
    bool Exists();
    bool IsDirectory();
    bool DirectoryExists();
    bool CreateDirectory();
    bool CreateFile();
    bool Delete(bool recursive);
    bool IsLocked();
    bool SetFileFlags(uint32_t mask, uint32_t value);
    // On the accessor handler.
    uint64_t Size();
    // When an accessor is given and the lock succeeds, the accessor takes
    // over a copy of this entry with its open file, so that the locked file
    // stays open in the accessor (this entry no longer holds the handle).
    bool Lock(FileLockMode mode, FileAccessor* accessor = nullptr);

private:
    friend class FileSystem;

    void CopyFields(const FileEntryData& other);
    void Detach();
    void Attach();

    char m_Path[kPathCapacity];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    uint64_t m_Reserved;
    void* m_FileHandle;
    uint32_t m_Error;
};
