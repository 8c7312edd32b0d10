#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
FileSystem* s_FileSystem = nullptr;
char s_DataFolder[FileSystem::kDataFolderCapacity];
Mutex& DataFolderMutex()
{
    static Mutex mutex;
    return mutex;
}
}

core::string FileSystem::SetDataFolder(const char* path)
{
    Mutex::AutoLock lock(DataFolderMutex());
    core::string previous(s_DataFolder);
    strncpy(s_DataFolder, path != nullptr ? path : "", sizeof(s_DataFolder) - 1);
    s_DataFolder[sizeof(s_DataFolder) - 1] = '\0';
    return previous;
}

core::string FileSystem::GetDataFolder()
{
    Mutex::AutoLock lock(DataFolderMutex());
    return core::string(s_DataFolder);
}

FileSystem* GetFileSystem()
{
    return s_FileSystem;
}

void CreateFileSystem()
{
    if (s_FileSystem == nullptr)
        s_FileSystem = MIRUX_NEW(FileSystem, kMemFile)();
}

void DestroyFileSystem()
{
    MIRUX_DELETE(s_FileSystem, kMemFile);
    s_FileSystem = nullptr;
}
