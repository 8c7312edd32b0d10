// The engine's virtual file system: every file the engine touches is reached
// through the one process-wide FileSystem, which decides for each path which
// handler serves it.
//
// Room contents: the handler interfaces (FileSystemHandler.h), one path with
// its handler (FileEntryData.h), open files (FileAccessor.h, File.h), files
// kept by handlers (IFile.h, IFileAdapter.h), the chain of handlers
// (HandlerChain.h), time stamps (DateTime.h), the path-level file and
// directory helpers (FileUtilities.h), and the local, memory and archive
// handlers in their folders.
//
// Handlers: the local handler serves every path no mounted handler claims
// (the root handler); once the player data archive is installed the root is
// a chain that asks the archive first and the local disk second. Mounted
// handlers are asked from the newest to the oldest. A memory handler named
// "mem:/" lives as long as the file system but is not mounted.
//
// Paths are 8-bit strings with '/' separators; a path its handler does not
// treat as absolute resolves against the data folder. A path longer than
// FileEntryData::kMaxPathLength characters names no file.
//
// Threading: lookups (FindHandler, ToAbsolutePath, IsAbsolutePath) run on
// any thread under the shared lock; Mount, Unmount and installing the
// archive take it exclusively. A lookup releases the lock before the handler
// is used, so a mounted handler must stay alive until shut-down; mounted
// handlers belong to whoever mounted them.
//
//   CreateFileSystem();                                   // runtime start
//   FileSystem::SetDataFolder("/path/to/Data");
//   GetFileSystem()->Mount(&assetCatalogHandler);
//   FileEntryData entry("level0");                        // served by the root handler
//   DestroyFileSystem();                                  // shut-down
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/NonCopyable.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class HandlerChain;
class LocalFileSystemHandler;

class FileSystem : public NonCopyable
{
public:
    enum { kDataFolderCapacity = 1040 };

    // Creates the local handler and the unmounted memory handler.
    FileSystem();
    // Deletes the memory, archive, chain and local handlers; mounted handlers
    // are left to their owners.
    ~FileSystem();

    // The newest mounted handler whose CanHandlePath is true, else the root.
    FileSystemHandler* FindHandler(const char* path);
    // Null or already mounted: false. Neither call takes ownership.
    bool Mount(FileSystemHandler* handler);
    // Keeps the order of the others; false when not mounted.
    bool Unmount(FileSystemHandler* handler);

    // Installs "data.mirux3d"-style archives in front of the local handler.
    // Defined with the archive file system (ArchiveFileSystem/), which uses
    // InstallArchiveHandler for the file-system side.
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);

    // Makes the archive handler on demand (label File); null when it cannot.
    typedef FileSystemHandler* (*ArchiveHandlerFactory)(const char* mountPath);
    // Under the exclusive lock: when no archive handler exists yet, creates
    // one with the factory for mountPath and makes a chain of the local
    // handler and it the root handler. Returns the archive handler (the
    // existing one when there was one; null when the factory failed). The
    // file system owns it from then on.
    FileSystemHandler* InstallArchiveHandler(const char* mountPath, ArchiveHandlerFactory create);
    FileSystemHandler* GetArchiveHandler();

    // The newest mounted handler that decides: one whose IsAbsolutePath is
    // true leaves the path unchanged, one whose ResolvesRelativePaths is true
    // resolves it; else the local handler resolves it.
    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    bool Delete(const char* path, bool recursive);
    // The path is used verbatim; list receives the elements.
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t filterFlags);

    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();

    FileSystemHandler* GetRootHandler();
    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    FileSystemHandler* GetMemoryHandler() { return m_MemoryHandler; }

    // Stores the path (cut to the buffer's size) and returns the previous value.
    static core::string SetDataFolder(const char* path);
    static core::string GetDataFolder();

private:
    FileSystemHandler* m_RootHandler;
    LocalFileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_ArchiveHandler;
    HandlerChain* m_HandlerChain;
    FileSystemHandler* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
};

// The instance: null before creation and after destruction.
FileSystem* GetFileSystem();
void CreateFileSystem();
void DestroyFileSystem();
