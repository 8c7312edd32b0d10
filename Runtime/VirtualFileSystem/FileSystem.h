// The engine's virtual file system: one process-wide instance, created by the
// runtime's start and destroyed at its shut-down. Relative paths resolve
// against the data folder.
//
// This room so far holds the instance and the data folder; the handlers
// (local files, memory files, archives) and the file operations join it as
// they are built.
//
//   CreateFileSystem();
//   FileSystem::SetDataFolder("/path/to/Data");
#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threads/Mutex.h"

class FileSystem
{
public:
    enum { kDataFolderCapacity = 1040 };

    // Stores the path (cut to the buffer's size) and returns the previous value.
    static core::string SetDataFolder(const char* path);
    static core::string GetDataFolder();
};

// The instance: null before creation and after destruction.
FileSystem* GetFileSystem();
void CreateFileSystem();
void DestroyFileSystem();
