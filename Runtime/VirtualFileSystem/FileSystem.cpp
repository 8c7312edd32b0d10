/*
 * Keeps the process-wide file system: the instance made and destroyed by the free functions at the
 * end, and, per FileSystem, the local, memory and optional archive handlers it owns plus the list
 * of handlers others mount. Lookups walk the mounted list from the newest element back and fall
 * back to the root handler. The root starts as the local handler and becomes a HandlerChain of the
 * local and archive handlers once InstallArchiveHandler succeeds. m_Lock guards the mounted list
 * and the handler pointers, shared for lookups and exclusive for changes; the data folder is a
 * static buffer under its own mutex, usable before any instance exists.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
// Set by CreateFileSystem, cleared by DestroyFileSystem.
FileSystem* s_FileSystemInstance = nullptr;
char s_FileSystemDataFolder[FileSystem::kDataFolderCapacity];

// A function-local static built on first use, so the mutex exists whenever SetDataFolder or
// GetDataFolder first run.
Mutex& FileSystemDataFolderMutex()
{
    static Mutex mutex;
    return mutex;
}
}

FileSystem::FileSystem()
    : m_RootHandler(nullptr)
    , m_LocalHandler(nullptr)
    , m_ArchiveHandler(nullptr)
    , m_HandlerChain(nullptr)
    , m_MemoryHandler(nullptr)
    , m_Mounted(kMemFile)
{
    // Until an archive is installed the local handler is the root; the memory handler is created
    // but never put in m_Mounted.
    m_LocalHandler = MIRUX_NEW(LocalFileSystemPosix, kMemFile)();
    m_RootHandler = m_LocalHandler;
    m_MemoryHandler = MIRUX_NEW(MemoryFileSystem, kMemFile)();
}

FileSystem::~FileSystem()
{
    // Only handlers this object created are deleted; elements of m_Mounted belong to whoever
    // mounted them and are merely forgotten.
    MIRUX_DELETE(m_MemoryHandler, kMemFile);
    MIRUX_DELETE(m_ArchiveHandler, kMemFile);
    MIRUX_DELETE(m_HandlerChain, kMemFile);
    MIRUX_DELETE(m_LocalHandler, kMemFile);
    m_MemoryHandler = nullptr;
    m_ArchiveHandler = nullptr;
    m_HandlerChain = nullptr;
    m_LocalHandler = nullptr;
    m_RootHandler = nullptr;
    m_Mounted.clear_dealloc();
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // Counts down from the last element: with two mounted handlers i takes 1 then 0, so the newest
    // mount wins when several claim the path.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->CanHandlePath(path))
            return m_Mounted[i];
    }
    return m_RootHandler;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // A handler already in the list is refused, so each appears once and one Unmount removes it
    // completely.
    for (size_t i = 0; i < m_Mounted.size(); i++)
    {
        if (m_Mounted[i] == handler)
            return false;
    }
    const size_t before = m_Mounted.size();
    m_Mounted.push_back(handler);
    // True only when push_back grew the array.
    return m_Mounted.size() != before;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); i++)
    {
        if (m_Mounted[i] == handler)
        {
            // erase keeps the relative order of the remaining handlers, so lookup priority is
            // unchanged.
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

FileSystemHandler* FileSystem::InstallArchiveHandler(const char* mountPath, ArchiveHandlerFactory create)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Once an archive handler exists, later calls return it and ignore the factory; a null factory
    // returns whatever is installed, possibly null.
    if (m_ArchiveHandler != nullptr || create == nullptr)
        return m_ArchiveHandler;
    FileSystemHandler* archive = create(mountPath);
    if (archive == nullptr)
        return nullptr;
    // Nothing changes unless the factory succeeded, so a failed factory leaves the local handler
    // as root.
    m_ArchiveHandler = archive;
    m_HandlerChain = MIRUX_NEW(HandlerChain, kMemFile)();
    m_HandlerChain->Add(m_LocalHandler);
    m_HandlerChain->Add(m_ArchiveHandler);
    m_RootHandler = m_HandlerChain;
    return m_ArchiveHandler;
}

FileSystemHandler* FileSystem::GetArchiveHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_ArchiveHandler;
}

FileSystemHandler* FileSystem::GetRootHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_RootHandler;
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // For each handler, newest first, the absolute check comes before resolving, so a handler that
    // treats the path as absolute returns it unchanged before any older handler can resolve it.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolutePath(path))
            return core::string(path);
        if (m_Mounted[i]->ResolvesRelativePaths(path))
            return m_Mounted[i]->ToAbsolutePath(path);
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolutePath(path))
            return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    // The entry's constructor finds the handler and applies the length check, so an over-long path
    // fails with no handler.
    FileEntryData entry(path);
    return entry.Delete(recursive);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t filterFlags)
{
    // Checked here because the path is copied straight into the entry's buffer below, bypassing
    // the constructor.
    if (path == nullptr || strlen(path) > FileEntryData::kMaxPathLength)
        return false;
    FileSystemHandler* handler = FindHandler(path);
    if (handler == nullptr)
        return false;
    FileEntryData entry;
    strcpy(entry.m_Path, path);
    entry.m_Handler = handler;
    entry.m_AccessorHandler = handler;
    // AttachEntry still runs, pairing with the detach the entry's destructor performs.
    handler->AttachEntry(entry);
    return handler->Enumerate(entry, list, recursive, nullptr, filterFlags);
}

core::string FileSystem::GetApplicationContentsPath()
{
    return m_LocalHandler->GetApplicationContentsPath();
}

core::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

core::string FileSystem::SetDataFolder(const char* path)
{
    Mutex::AutoLock lock(FileSystemDataFolderMutex());
    core::string previous(s_FileSystemDataFolder);
    // Null clears the folder; a longer path is cut to kDataFolderCapacity - 1 characters, and the
    // last byte is forced to the terminator that strncpy omits when it reaches the limit.
    strncpy(s_FileSystemDataFolder, path != nullptr ? path : "", sizeof(s_FileSystemDataFolder) - 1);
    s_FileSystemDataFolder[sizeof(s_FileSystemDataFolder) - 1] = '\0';
    return previous;
}

core::string FileSystem::GetDataFolder()
{
    Mutex::AutoLock lock(FileSystemDataFolderMutex());
    return core::string(s_FileSystemDataFolder);
}

FileSystem* GetFileSystem()
{
    return s_FileSystemInstance;
}

void CreateFileSystem()
{
    // A second call keeps the existing instance.
    if (s_FileSystemInstance == nullptr)
        s_FileSystemInstance = MIRUX_NEW(FileSystem, kMemFile)();
}

void DestroyFileSystem()
{
    FileSystem* fileSystem = s_FileSystemInstance;
    // Cleared before deleting, so GetFileSystem returns null while the handlers are being
    // destroyed.
    s_FileSystemInstance = nullptr;
    MIRUX_DELETE(fileSystem, kMemFile);
}
