// Files and directories that live only in memory, under a mount name. The
// file system keeps one instance named "mem:/" from its creation to its
// destruction (not mounted); others may be mounted like any handler.
//
// Keys: a path's key skips everything up to and including the first
// occurrence of the mount name and any '/' after it, drops one trailing '/'
// and folds the ASCII letters to lower case, so "mem:/Save/A.bin" and
// "mem:/save/a.BIN" name one entry (enumeration shows the path as first
// given). The root directory (the empty key) always exists.
//
// Open files: readers do not block a writer; a writer blocks readers and
// other writers until it closes. Deleting an open file's entry leaves the
// open file usable. A copy owns its own bytes from the start.
//
// Threading: one mutex serialises every entry operation; the open files'
// bytes lock themselves (MemoryFileData). Limits: see MemoryFileData. All
// failures are results (false, 0 bytes; error 14 on a failed open); nothing
// is logged.
//
//   MemoryFileSystem memory;                  // "mem:/"
//   GetFileSystem()->Mount(&memory);
//   FileAccessor file;
//   file.OpenPath("mem:/save/slot1.bin", kFilePermissionWrite);
#pragma once

#include <map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/IFileEntryHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

enum MemoryFileOpenState : int32_t
{
    kMemoryFileOpenForReading = 1,
    kMemoryFileOpenForWriting = 2,
    kMemoryFileClosed = 8,
};

// One file or directory (label File).
struct MemoryFileEntry
{
    // A reference; null marks a directory.
    MemoryFileData* data;
    // Zero at creation and never changed here.
    DateTime modificationTime;
    MemoryFileOpenState openState;
    uint32_t fileFlags;
    // The path (mount name skipped) as first given, when it differs from the key.
    core::string givenPath;
};

class MemoryFileSystem : public IFileEntryHandler
{
public:
    // One trailing '/' of the mount name is dropped ("mem:/" becomes "mem:").
    explicit MemoryFileSystem(const char* mountName = "mem:/");
    // Drops every entry's data reference and frees the entries.
    ~MemoryFileSystem() override;

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    bool CanHandlePath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void DetachEntry(FileEntryData& entry) override;
    const char* Name() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFileFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    // A directory with entries below it is deleted only when recursive.
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool ResolveRealPath(const char* path, FileEntryData& realPath) override;
    // Memory files take no locks: always false.
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    // The destination becomes a file with its own copy of the source's bytes.
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    // Moves a file, or a directory with everything below it. Refused onto an
    // existing directory, into the source's own subtree, and when a file
    // involved is open for writing.
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) override;
    bool TouchFile(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    const core::string& GetMountName() const { return m_MountName; }

private:
    typedef std::map<core::string, MemoryFileEntry*, std::less<core::string>,
        stl_allocator<std::pair<const core::string, MemoryFileEntry*>, kMemFile> > EntryMap;

    // The key of path; given receives it before case folding.
    core::string MakeKey(const char* path, core::string* given = nullptr) const;
    // Under m_Mutex. Null when missing.
    MemoryFileEntry* FindEntry(const core::string& key);
    // Under m_Mutex. An existing entry is returned as it is, whatever its kind.
    MemoryFileEntry* GetOrCreateEntry(const char* path, bool asDirectory);
    MemoryFileEntry* InsertEntry(const core::string& key, const core::string& given, MemoryFileData* data);
    static void FreeEntry(MemoryFileEntry* entry);

    EntryMap m_Entries;
    Mutex m_Mutex;
    core::string m_MountName;
};
