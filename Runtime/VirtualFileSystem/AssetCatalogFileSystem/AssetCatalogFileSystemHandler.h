// The application's asset catalog as a read-only file system: a path made of
// the mount prefix and an asset name ("res:level0.bytes", "res:/levels/a")
// reads the catalog's data asset of that name (Platform/Device/DataAsset.h).
// The engine bridge mounts one handler under "res:" from engine start to
// shut-down.
//
// Only opening for reading, reading, seeking, size and existence work. Every
// other operation that receives an entry leaves kFileSystemErrorNotSupported
// (15) in it and fails; creation, deletion and flags answer false, Lock
// answers true without locking and Enumerate lists nothing.
//
// Asset names: the path without the characters it shares with the prefix,
// then without every "/" that follows, so "res:/a/b" and "res:a/b" both name
// "a/b". The two path helpers answer false and null: catalog names have no
// directories.
//
// Threading: no state is shared between entries; each entry is used by one
// thread at a time (the asynchronous read thread may read and seek).
//
//   AssetCatalogFileSystemHandler catalog("res:", GetDataAssetCatalogPath().c_str());
//   GetFileSystem()->Mount(&catalog);
//   FileAccessor file;
//   file.OpenPath("res:level0.bytes", kFilePermissionRead);
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    // catalogFolder is the folder of the data assets (GetDataAssetCatalogPath).
    AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder);
    ~AssetCatalogFileSystemHandler() override;

    // The asset name of a path (see above).
    const char* GetAssetName(const char* path) const;

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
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
    const char* Name() const override;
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
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool ResolveRealPath(const char* path, FileEntryData& realPath) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) override;
    bool TouchFile(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    core::string m_Prefix;
    core::string m_CatalogFolder;
};
