// A handler made of other handlers: each request is offered to the children
// from the last added to the first. The file system's root becomes a chain
// of the local handler and the archive handler once the player data archive
// is installed, so the archive is asked first and the local disk serves what
// it lacks.
//
// A chain never holds an open file: a successful child Open makes that child
// the entry's accessor handler. It owns neither its children nor their entries.
//
// Threading: build the chain (Add) before it is shared; afterwards the
// children synchronise themselves.
//
//   HandlerChain chain;
//   chain.Add(&localHandler);
//   chain.Add(&archiveHandler);   // asked first
#pragma once

#include <vector>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    void Add(FileSystemHandler* handler);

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
    bool QueryEntryFlag(FileEntryData& entry, uint32_t argument) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override;
    bool ResolveRealPath(const char* path, FileEntryData& realPath) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileEntryWords QueryEntryWords(FileEntryData& entry) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void* reserved, uint32_t filterFlags) override;
    bool TouchFile(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

private:
    // The last-added child whose Exists is true for the entry's path, or null.
    FileSystemHandler* FindExistingChild(FileEntryData& entry);

    std::vector<FileSystemHandler*> m_Handlers;
};
