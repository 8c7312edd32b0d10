// One element of a directory enumeration (FileSystemHandler::Enumerate).
// A plain record so that listings can be kept in a dynamic_array.
#pragma once

#include "Runtime/VirtualFileSystem/DateTime.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"

struct FileEntryInfo
{
    // Zero-terminated, at most FileEntryData::kMaxPathLength characters.
    char path[FileEntryData::kPathCapacity];
    DateTime modificationTime;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};
