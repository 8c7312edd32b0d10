// Archives mounted as a read-only file system: the nodes of every mounted
// archive appear as files and directories under one mount path. The engine
// keeps one instance for the player data archive ("data.mirux3d" in the data
// folder, FileSystem::InstallPlayerDataArchive): it sits in front of the
// local handler, so content files come from the archive and whatever the
// archive lacks still comes from the local disk.
//
// Mounted on its own (FileSystem::Mount) the handler claims every path under
// its mount path and under the folders of its archives, so paths it lacks
// would reach nothing: put it in a HandlerChain after the local handler, as
// the player data archive install does.
//
// Threading: one mutex serialises mounting, lookups, opens, existence and
// directory queries and enumeration. Reads of open files run without it and
// are synchronised by their archive's reader, so several files of one archive
// may be read on several threads at once.
// Limits: archives are never unmounted; a second mount of the same archive
// path is refused; when two archives bring the same node path the later one
// wins. Every open node keeps its archive's reader alive.
//
//   FileSystem::SetDataFolder("/game/Data");
//   GetFileSystem()->InstallPlayerDataArchive("/game/Data", "/game/Data/data.mirux3d");
//   FileAccessor file;
//   file.OpenPath("/game/Data/level0", kFilePermissionRead);   // the archive's level0, else the disk's
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include <google/dense_hash_map>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/IFileEntryHandler.h"

class ArchiveStorageReader;

class ArchiveFileSystem : public IFileEntryHandler
{
public:
    // One trailing '/' of mountPath is dropped.
    explicit ArchiveFileSystem(const char* mountPath);
    // Releases the reference held on every mounted archive's reader.
    ~ArchiveFileSystem() override;

    // Reads the archive's header and lists its nodes under prefix + node path
    // (prefix may be null). False when the header cannot be read or the path
    // is already mounted; the first mount is left as it was.
    bool MountArchive(const char* archivePath, const char* prefix);

    // A pointer into path: the rest after the mount path, else after the
    // folder of the first mounted archive it begins with, else the whole
    // path; one leading '/' skipped.
    const char* ToRelativePath(const char* path);

    const core::string& GetMountPath() const { return m_MountPath; }

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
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
    bool QueryEntryFlag(FileEntryData& entry, uint32_t argument) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool ResolveRealPath(const char* path, FileEntryData& realPath) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) override;
    bool TouchFile(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    struct MountedNode
    {
        ArchiveStorageReader* reader; // not a reference: the archive-path map holds it
        const ArchiveNode* node;
    };

    // Byte-wise order; lookups by a view of the path allocate nothing.
    struct NodeKeyLess
    {
        typedef void is_transparent;
        static std::string_view View(const core::string& key) { return std::string_view(key.c_str(), key.size()); }
        bool operator()(const core::string& a, const core::string& b) const { return View(a) < View(b); }
        bool operator()(const core::string& a, std::string_view b) const { return View(a) < b; }
        bool operator()(std::string_view a, const core::string& b) const { return a < View(b); }
    };

    typedef std::map<core::string, MountedNode, NodeKeyLess, stl_allocator<std::pair<const core::string, MountedNode>, kMemFile> > NodeMap;
    typedef google::dense_hash_map<core::string, ArchiveStorageReader*, std::hash<core::string>, std::equal_to<core::string>,
        stl_allocator<std::pair<const core::string, ArchiveStorageReader*>, kMemFile> > ArchivePathMap;

    // The node of the path's relative form, or null; call under the mutex.
    const MountedNode* FindNode(const char* path);
    bool BeginsWithMountedFolder(const char* path);

    core::string m_MountPath;
    dynamic_array<ArchiveStorageReader*> m_Archives;
    ArchivePathMap m_ArchivePaths;
    Mutex m_Mutex;
    NodeMap m_Nodes;
};

// The open file of one archive node; it keeps its archive's reader alive and
// the archive file open until closed.
class ArchiveReadFile : public IFile
{
public:
    // Takes a reference on reader.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsValid() const override;
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // From the end the target is size - offset; the end itself cannot be sought.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Tell() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};
