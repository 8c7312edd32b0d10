// The local file system: every path on the machine's own disk, through the C
// library's stdio streams and POSIX calls. The file system is created with
// it as its root handler; it serves every path no mounted handler claims and
// is the second child of the handler chain once the player data archive is
// installed. It also knows the special folders: the application, its data
// and managed-code folders, the caches folder and the per-user configuration
// folder "~/.config/Mirux" (created with mode 0700).
//
// LocalFileSystemHandler is the interface (the FileSystemHandler operations
// plus the folder queries); LocalFileSystemPosix implements it.
//
// Paths: absolute paths begin with '/'; "~" at the start stands for the home
// directory ($HOME, else the password database, looked up once per
// handler); any other path resolves against the data folder.
// Open files: the entry's handle is a stdio stream; failures leave the
// FileSystemError of the operating system's error number in the entry.
// Locks: Lock takes a non-blocking whole-file advisory lock (flock): a lock
// held by another open file, in any process, is refused at once.
//
// Threading: separate entries may be used on separate threads at once; one
// entry and its stream belong to one thread at a time. Limits: paths of
// FileEntryData (kMaxPathLength characters); enumeration leaves out elements
// whose path would be longer, and never enters a directory it is already
// inside (a symbolic link back to an ancestor).
//
//   FileEntryData entry("/tmp/save.dat");
//   FileAccessor file;
//   if (file.Open(entry, kFilePermissionReadWrite)) ...
//   LocalFileSystemHandler* local = GetFileSystem()->GetLocalHandler();
//   core::string caches = local->GetCachesFolderPath();
#pragma once

#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    // The application's own folder.
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    // The data folder joined with "Managed".
    virtual core::string GetManagedFolderPath() = 0;
    // The application contents folder joined with "Data".
    virtual core::string GetDataFolderPath() = 0;
    virtual core::string GetApplicationRootPath() = 0;
    virtual core::string GetCachesFolderPath() = 0;
    virtual core::string GetPersistentDataPath() = 0;
    // Empty when there is no home folder.
    virtual core::string GetUserConfigPath() = 0;
    virtual core::string GetLastErrorText() = 0;
    // Free bytes of the file system holding path.
    virtual bool GetFreeSpace(const char* path, uint64_t& bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    enum { kApplicationPathCapacity = 1040 };

    LocalFileSystemPosix();

    // Modes map to "rb", "wb", "r+b" and "ab"; read-and-write creates a
    // missing file, append starts at the end.
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    // True only when at least one byte was read (false with error 0 at the end).
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // True for an entry without a stream.
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Tell(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    bool CanHandlePath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void DetachEntry(FileEntryData& entry) override;
    const char* Name() const override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFileFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetModificationTime(FileEntryData& entry) override;
    // A file is locked when an exclusive lock on it is refused; a directory
    // when anything inside it is locked.
    bool IsLocked(FileEntryData& entry) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    // False when something exists there.
    bool CreateFile(FileEntryData& entry) override;
    // One directory, mode 0755.
    bool CreateDirectory(FileEntryData& entry) override;
    // Never follows a symbolic link: a link (also to a directory) is unlinked.
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool ResolveRealPath(const char* path, FileEntryData& realPath) override;
    // Shared or exclusive: opens the entry for reading and writing when it
    // has no stream (creating the file) and keeps it open while locked.
    // Unlock releases the lock and closes the stream.
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    // Read-only clears every write bit; writable sets the owner's.
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    // rename(2) of the two absolute paths; the error goes to from.
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override;
    // filterFlags: FileEnumerationFilter bits.
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) override;
    bool TouchFile(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool ResolvesRelativePaths(const char* path) override;

    // The process-wide application path, empty until set (cut to
    // kApplicationPathCapacity - 1 characters).
    core::string GetApplicationPath() override;
    static void SetApplicationPath(const char* path);
    core::string GetApplicationContentsPath() override;
    core::string GetManagedFolderPath() override;
    core::string GetDataFolderPath() override;
    core::string GetApplicationRootPath() override;
    // The persistent data folder joined with "Caches", created when the
    // persistent data folder is known.
    core::string GetCachesFolderPath() override;
    core::string GetPersistentDataPath() override;
    // $HOME/.config/Mirux; a missing folder is announced on the console and
    // created with mode 0700.
    core::string GetUserConfigPath() override;
    core::string GetLastErrorText() override;
    // Prints the error number and path on the console when the query fails.
    bool GetFreeSpace(const char* path, uint64_t& bytes) override;

private:
    struct DirectoryIdentity;

    const core::string& GetHomeDirectory();
    bool EnumerateDirectory(const char* directory, FileEntryInfoList& list, bool recursive, uint32_t filterFlags, const DirectoryIdentity* ancestors);
    bool IsLockedPath(const char* path, const DirectoryIdentity* ancestors);

    Mutex m_HomeMutex;
    bool m_HomeLookedUp;
    core::string m_HomeDirectory;
};
